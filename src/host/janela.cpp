#include "host/janela.h"

#include "app/app.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <utility>

#ifdef Q_OS_WIN
#include "host/windows/janela_win32.h"
#endif

Q_LOGGING_CATEGORY(lcJanela, "corvana.host.janela")

namespace host {
namespace {

#ifdef Q_OS_WIN
// As mensagens da janela principal que o Qt não trata (ou trata diferente), vistas antes dele; o
// Qt as recebe depois do mesmo jeito.
class FiltroJanela final : public QAbstractNativeEventFilter {
public:
    explicit FiltroJanela(HWND janela) : m_janela(janela) {}

    bool nativeEventFilter(const QByteArray &tipo, void *mensagem, qintptr *) override
    {
        if (tipo != "windows_generic_MSG") return false;
        const MSG *m = static_cast<const MSG *>(mensagem);
        if (m->hwnd != m_janela) return false;
        if (windows::ReagirAMensagem(m->hwnd, m->message, m->wParam, m->lParam) == windows::Reacao::recarregarFontes)
            recarregarFontesDoSistema();
        return false;
    }

private:
    HWND m_janela;
};

// Cria a janela nativa, ainda invisível, no retângulo da escala do monitor, com o véu e a barra
// de título do tema do Windows.
void prepararNativa(QQuickWindow &janela)
{
    const HWND hwnd = reinterpret_cast<HWND>(janela.winId());
    const windows::Retangulo r = windows::EscalarRetangulo(
        windows::retanguloLogico, windows::DpiPerto({windows::retanguloLogico.x, windows::retanguloLogico.y}));
    SetWindowPos(hwnd, nullptr, r.x, r.y, r.largura, r.altura, SWP_NOZORDER | SWP_NOACTIVATE);
    windows::ApplyTitleBarTheme(hwnd);
    windows::Velar(hwnd, true);
    auto *filtro = new FiltroJanela(hwnd);
    qApp->installNativeEventFilter(filtro);
    QObject::connect(&janela, &QObject::destroyed, qApp, [filtro] {
        qApp->removeNativeEventFilter(filtro);
        delete filtro;
    });
}

void revelar(QQuickWindow &janela) { windows::Velar(reinterpret_cast<HWND>(janela.winId()), false); }
#else
// No Wayland uma superfície só aparece com o primeiro quadro, e o Qt não muda a opacidade nela.
bool usaOpacidade() { return QGuiApplication::platformName() != QLatin1String("wayland"); }

void prepararNativa(QQuickWindow &janela)
{
    janela.setFramePosition(origemJanela);
    janela.resize(tamanhoJanela);
    if (usaOpacidade()) janela.setOpacity(0);
}

void revelar(QQuickWindow &janela)
{
    if (usaOpacidade()) janela.setOpacity(1);
}
#endif

} // namespace

void mostrarJanela(QQuickWindow &janela) { mostrarJanelaCom(janela, EsperaQuadro{}); }

void mostrarJanelaCom(QQuickWindow &janela, EsperaQuadro espera)
{
    janela.setTitle(QStringLiteral("Corvana"));
    QObject::connect(&janela, &QQuickWindow::sceneGraphError, qApp,
                     [](QQuickWindow::SceneGraphError, const QString &motivo) {
                         qCWarning(lcJanela) << "grafo de cena:" << motivo;
                         std::fprintf(stderr, "%s\n", app::falhaVista);
                         std::fflush(stderr);
                         QCoreApplication::exit(1);
                     });
    prepararNativa(janela);
    // Revela uma vez só: no primeiro quadro ou no limite, o que vier antes.
    auto conexao = std::make_shared<QMetaObject::Connection>();
    auto revelada = std::make_shared<bool>(false);
    auto revelarUmaVez = [conexao, revelada, &janela] {
        QObject::disconnect(*conexao);
        if (std::exchange(*revelada, true)) return false;
        revelar(janela);
        return true;
    };
    // O sinal vem da thread de renderização: a revelação vai para a thread da interface.
    if (espera.ouvirQuadro)
        *conexao = QObject::connect(&janela, &QQuickWindow::frameSwapped, &janela, revelarUmaVez, Qt::QueuedConnection);
    QTimer::singleShot(espera.limite, &janela, [revelarUmaVez, limite = espera.limite] {
        if (revelarUmaVez())
            qCWarning(lcJanela).nospace() << "o primeiro quadro não chegou em " << limite.count()
                                          << " ms (driver OpenGL travado?); a janela aparece assim mesmo";
    });
    janela.show();
}

void recarregarFontesDoSistema()
{
    // O Qt não tem uma chamada pública para reler as fontes instaladas. Acrescentar e tirar uma
    // fonte do programa invalida o banco de fontes, que é repovoado do sistema (mais as fontes do
    // programa) no próximo uso, e avisa quem observa QGuiApplication::fontDatabaseChanged.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/corvana/fontes/Roboto-Regular.ttf"));
    if (id < 0) {
        qCWarning(lcJanela) << "não foi possível reler as fontes do sistema";
        return;
    }
    QFontDatabase::removeApplicationFont(id);
}

} // namespace host
