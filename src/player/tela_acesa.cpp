/*
 * Keeps the display awake for the whole process while any TelaAcesa is active. Each instance
 * changes a shared counter once when it turns on and once when it turns off. Every change
 * reapplies the platform request for "counter above zero". Windows uses the UI thread's execution
 * state. Linux sends asynchronous Inhibit/UnInhibit calls on the session bus and keeps the
 * returned cookie; other platforms do nothing.
 */
#include "player/tela_acesa.h"

#include <QLoggingCategory>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

Q_LOGGING_CATEGORY(lcTelaAcesa, "corvana.player.tela_acesa")

namespace player {

namespace {

// The number of TelaAcesa objects active right now; it has no lock because only the UI thread
// touches it.
int g_pedidos = 0;

#ifdef Q_OS_LINUX
// Estado do pedido ao serviço. Um "soltar" que chega antes da resposta do Inhibit é feito
// quando o biscoito chega.
struct Inibicao {
    // querInibido is what the process wants, esperando marks an Inhibit still awaiting its reply,
    // and biscoito is the cookie needed to release it.
    bool querInibido = false;
    bool esperando = false;
    std::optional<uint> biscoito;
};
Inibicao g_inibicao;

constexpr auto servicoDbus = "org.freedesktop.ScreenSaver";
constexpr auto caminhoDbus = "/org/freedesktop/ScreenSaver";

void soltarBiscoito()
{
    // With no cookie there is nothing to release yet; if an Inhibit is pending, its reply handler
    // calls sincronizar and releases it then.
    if (!g_inibicao.biscoito) return;
    QDBusMessage m = QDBusMessage::createMethodCall(servicoDbus, caminhoDbus, servicoDbus, QStringLiteral("UnInhibit"));
    m << *g_inibicao.biscoito;
    // The cookie is cleared before sending, so a repeated call cannot UnInhibit twice.
    g_inibicao.biscoito.reset();
    QDBusConnection::sessionBus().asyncCall(m);
}

void sincronizar()
{
    if (!g_inibicao.querInibido) {
        soltarBiscoito();
        return;
    }
    // Only one Inhibit is held or in flight at a time.
    if (g_inibicao.biscoito || g_inibicao.esperando) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus this gives up quietly; the next ativar retries.
    if (!bus.isConnected()) {
        qCDebug(lcTelaAcesa) << "sem barramento de sessão: a tela pode apagar durante a reprodução";
        return;
    }
    QDBusMessage m = QDBusMessage::createMethodCall(servicoDbus, caminhoDbus, servicoDbus, QStringLiteral("Inhibit"));
    m << QStringLiteral("Corvana") << QStringLiteral("Reproduzindo vídeo");
    // Set before sending, so calls made while the reply is pending do not send a second Inhibit.
    g_inibicao.esperando = true;
    auto *espera = new QDBusPendingCallWatcher(bus.asyncCall(m));
    QObject::connect(espera, &QDBusPendingCallWatcher::finished, espera, [](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        g_inibicao.esperando = false;
        const QDBusPendingReply<uint> r = *w;
        // On error no cookie is stored, so the next change in the count tries again.
        if (r.isError()) {
            qCDebug(lcTelaAcesa) << "protetor de tela não atendeu:" << r.error().name();
            return;
        }
        g_inibicao.biscoito = r.value();
        // The wish may have changed while waiting; if it was released meanwhile, this sends
        // UnInhibit right away.
        sincronizar();
    });
}
#endif

void aplicar(bool inibir)
{
#ifdef Q_OS_WIN
    // ES_CONTINUOUS on its own clears the display and system requirements set earlier.
    SetThreadExecutionState(inibir ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS);
#elif defined(Q_OS_LINUX)
    g_inibicao.querInibido = inibir;
    sincronizar();
#else
    Q_UNUSED(inibir);
#endif
}

} // namespace

void TelaAcesa::ativar(bool sim)
{
    // Repeated calls with the same value are ignored, so each instance counts at most once.
    if (sim == m_ativo) return;
    m_ativo = sim;
    // With two views: the first on gives 1 (inhibit), the second on gives 2, the first off gives 1
    // (still inhibited), and the second off gives 0 (released).
    g_pedidos += sim ? 1 : -1;
    // Cada pedido novo reaplica: se o serviço não atendeu antes (ainda não existia), tenta de novo.
    aplicar(g_pedidos > 0);
}

} // namespace player
