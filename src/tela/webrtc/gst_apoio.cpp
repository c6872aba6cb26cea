/*
 * Implements the folder's GStreamer plumbing: one-time initialisation with a check for each
 * required element factory, a single-thread queue for teardown work, posting of closures to the
 * interface thread, and a bounded wait on webrtcbin promises. A promise's change callback runs on
 * a GStreamer thread, copies the reply and posts it through `naInterface`. The coroutine in
 * `aguardarPromessa` waits on an `Aviso` whose own timer can fire first. Both sides share an
 * `EstadoPromessa` through shared_ptr, so a reply that arrives after the timeout still finds live
 * state.
 */
#include "tela/webrtc/gst_apoio.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <qcorosignal.h>

#include <mutex>

namespace gstapoio {

namespace {

Q_LOGGING_CATEGORY(lcGst, "corvana.tela.gst_apoio", QtInfoMsg)

struct EstadoPromessa {
    // Deleted with deleteLater because the last reference to the state may be dropped on a
    // GStreamer thread.
    std::unique_ptr<Aviso, ApagarDepois> aviso{new Aviso};
    std::shared_ptr<RespostaPromessa> resposta = std::make_shared<RespostaPromessa>();
};

// Promessa respondida (thread do GStreamer): copia a resposta e posta o aviso.
void promessaRespondida(GstPromise *promessa, gpointer dados)
{
    // Copies the shared_ptr out of the promise data, so the state outlives the lambda posted below
    // even after the promise frees its data.
    auto estado = *static_cast<std::shared_ptr<EstadoPromessa> *>(dados);
    auto resposta = std::make_shared<RespostaPromessa>();
    // The change function runs once the promise has left the pending state, so this wait returns
    // at once with the outcome.
    resposta->resultado = gst_promise_wait(promessa);
    if (resposta->resultado == GST_PROMISE_RESULT_REPLIED) {
        // The reply belongs to the promise, hence the copy, which the RespostaPromessa destructor
        // frees.
        if (const GstStructure *s = gst_promise_get_reply(promessa)) resposta->estrutura = gst_structure_copy(s);
    }
    naInterface([estado, resposta] {
        estado->resposta = resposta;
        estado->aviso->concluir();
    });
}

// Destroy notify for the heap-allocated shared_ptr handed to the promise; it drops only that one
// reference.
void soltarEstado(gpointer dados) { delete static_cast<std::shared_ptr<EstadoPromessa> *>(dados); }

} // namespace

void iniciar()
{
    static std::once_flag uma;
    // Kept outside call_once, so every later call throws again for the same missing element.
    static QString faltando;
    std::call_once(uma, [] {
        gst_init(nullptr, nullptr);
        for (const char *nome : {"webrtcbin", "x264enc", "rtph264pay", "rtph264depay", "avdec_h264", "h264parse",
                                 "videoconvert", "videoscale", "videorate", "appsink", "tee", "queue"}) {
            GstElementFactory *f = gst_element_factory_find(nome);
            if (!f) {
                faltando = QString::fromLatin1(nome);
                // Only the first missing element, in list order, is reported.
                break;
            }
            // gst_element_factory_find returns a reference, which is released once the factory is
            // known to exist.
            gst_object_unref(f);
        }
    });
    if (!faltando.isEmpty()) throw FalhaWebrtc(QStringLiteral("falta o componente %1 do GStreamer").arg(faltando));
}

void emSegundoPlano(std::function<void()> trabalho)
{
    // Um GThreadPool de uma thread só: fila própria e ordem de chegada.
    static GThreadPool *fila = g_thread_pool_new(
        [](gpointer dado, gpointer) {
            // Owning the heap function here frees it even when it throws. Exceptions are logged
            // and swallowed, so the single worker goes on to later jobs.
            std::unique_ptr<std::function<void()>> t(static_cast<std::function<void()> *>(dado));
            try {
                (*t)();
            } catch (...) {
                qCWarning(lcGst) << "um trabalho de desmontagem lançou uma exceção";
            }
        },
        nullptr, 1, TRUE, nullptr);
    // The pool is created once, on first use, with at most one exclusive thread. The function
    // wrapper is allocated here and freed by the worker.
    g_thread_pool_push(fila, new std::function<void()>(std::move(trabalho)), nullptr);
}

void naInterface(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    // With no application object, the closure is dropped without running.
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

QCoro::Task<bool> Aviso::aguardar(std::chrono::milliseconds prazo)
{
    // An Aviso that has already finished answers at once, keeping whether it ended by timeout.
    if (m_feito) co_return !m_expirou;
    QTimer relogio;
    relogio.setSingleShot(true);
    // The timeout marks expiry before calling concluir, so the resumed coroutine sees it. If
    // concluir has already run, the second call does nothing.
    QObject::connect(&relogio, &QTimer::timeout, this, [this] {
        m_expirou = true;
        concluir();
    });
    relogio.start(prazo);
    co_await qCoro(this, &Aviso::concluido);
    co_return !m_expirou;
}

QCoro::Task<std::shared_ptr<RespostaPromessa>> aguardarPromessa(std::function<void(GstPromise *)> emitir, QString oque,
                                                                std::chrono::milliseconds prazo)
{
    auto estado = std::make_shared<EstadoPromessa>();
    GstPromise *promessa =
        gst_promise_new_with_change_func(promessaRespondida, new std::shared_ptr<EstadoPromessa>(estado), soltarEstado);
    emitir(promessa);
    // Drops this function's reference right after emitting; the state keeps living through
    // `estado` and the promise's copy.
    gst_promise_unref(promessa);
    const bool aTempo = co_await estado->aviso->aguardar(prazo);
    // After a timeout the state stays referenced by the promise, so a late reply only updates an
    // object nobody waits on.
    if (!aTempo) throw FalhaWebrtc(oque + QStringLiteral(": tempo esgotado"));
    std::shared_ptr<RespostaPromessa> resposta = estado->resposta;
    // Any outcome other than REPLIED, such as interrupted or expired, becomes an exception.
    if (resposta->resultado != GST_PROMISE_RESULT_REPLIED) throw FalhaWebrtc(oque + QStringLiteral(": interrompido"));
    // A reply structure with an "error" field becomes an exception carrying that GError's message.
    if (resposta->estrutura && gst_structure_has_field(resposta->estrutura, "error")) {
        GError *erro = nullptr;
        gst_structure_get(resposta->estrutura, "error", G_TYPE_ERROR, &erro, nullptr);
        const QString motivo = erro ? QString::fromUtf8(erro->message) : QStringLiteral("erro");
        if (erro) g_error_free(erro);
        qCInfo(lcGst) << oque << "falhou:" << motivo;
        throw FalhaWebrtc(oque + QStringLiteral(": ") + motivo);
    }
    co_return resposta;
}

QString textoErro(GstMessage *mensagem)
{
    GError *erro = nullptr;
    gchar *depuracao = nullptr;
    // Only error and warning messages are parsed; any other type yields the text "erro".
    if (GST_MESSAGE_TYPE(mensagem) == GST_MESSAGE_ERROR)
        gst_message_parse_error(mensagem, &erro, &depuracao);
    else if (GST_MESSAGE_TYPE(mensagem) == GST_MESSAGE_WARNING)
        gst_message_parse_warning(mensagem, &erro, &depuracao);
    QString texto = erro ? QString::fromUtf8(erro->message) : QStringLiteral("erro");
    if (depuracao) qCDebug(lcGst) << "detalhe:" << depuracao;
    if (erro) g_error_free(erro);
    g_free(depuracao);
    return texto;
}

} // namespace gstapoio
