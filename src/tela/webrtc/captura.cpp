#include "tela/webrtc/captura.h"

#include "core/espera.h"

#include "tela/webrtc/captura_interno.h"
#include "tela/webrtc/gst_apoio.h"
#include "tela/webrtc/origem.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>
#include <qcorosignal.h>
#include <QUuid>

#include <atomic>

#include <gst/video/video.h>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcCaptura, "corvana.tela.captura", QtInfoMsg)

// Prazo para o primeiro quadro codificado: abrir a tela e codificar um quadro leva bem menos.
constexpr auto prazoPrimeiroQuadro = 8s;
// Prazo para o preparo das conexões (certificado DTLS e plugins), que leva de 0,3 s a 2 s aqui.
constexpr auto prazoPreparo = 5s;

// O que o barramento e a sonda do primeiro quadro entregam à thread da interface.
struct Partida {
    GstElement *bin = nullptr; // só comparado, nunca usado fora da thread da interface
    QPointer<MidiaCaptura> midia;
    std::unique_ptr<gstapoio::Aviso, gstapoio::ApagarDepois> aviso{new gstapoio::Aviso};
    bool iniciada = false;
    QString falha;
};

} // namespace

MidiaCaptura::MidiaCaptura() : m_interno(std::make_unique<Interno>())
{
    m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace {

// Prazo da espera (sem bloquear) pela desmontagem da captura: parar a origem leva bem menos.
constexpr auto prazoDesmontar = 5s;

// A última desmontagem de captura posta em segundo plano neste processo (vazia depois do fim): uma
// captura nova espera por ela (com prazo) antes de abrir a origem, que pode ser a mesma.
std::weak_ptr<gstapoio::Aviso> g_ultimaDesmontagem;

// Leva o pipeline a NULL na thread de desmontagem do GStreamer, com o barramento já desligado:
// nada disso roda na thread da interface, que uma origem presa (servidor gráfico travado) pararia.
// `soltar`: a referência de quem chama passa adiante; sem ele, quem chama fica com a sua. Devolve
// o aviso de fim (concluído na thread da interface), ou nada se não havia pipeline.
std::shared_ptr<gstapoio::Aviso> desmontarEmSegundoPlano(GstElement *pipeline, bool soltar)
{
    if (!pipeline) return {};
    std::shared_ptr<gstapoio::Aviso> aviso(new gstapoio::Aviso, gstapoio::ApagarDepois{});
    if (!soltar) gst_object_ref(pipeline); // quem chamou continua com a sua
    gstapoio::emSegundoPlano([pipeline, aviso] {
        GstBus *bus = gst_element_get_bus(pipeline);
        // Desligado antes da parada: um erro da origem ao parar não vira "a captura falhou".
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        gstapoio::naInterface([aviso] { aviso->concluir(); });
    });
    g_ultimaDesmontagem = aviso;
    return aviso;
}

QCoro::Task<void> aguardarDesmontagem(std::shared_ptr<gstapoio::Aviso> aviso)
{
    if (aviso && !co_await aviso->aguardar(prazoDesmontar))
        qCWarning(lcCaptura) << "a desmontagem da captura passou do prazo; segue em segundo plano";
}

} // namespace

MidiaCaptura::~MidiaCaptura()
{
    // Sem `liberar`: a desmontagem segue em segundo plano, sem ninguém esperar.
    desmontarEmSegundoPlano(std::exchange(m_interno->pipeline, nullptr), true);
}

QCoro::Task<void> MidiaCaptura::pararFaixa(std::shared_ptr<FaixaVideo> faixa)
{
    if (faixa) faixa->m_ativa = false;
    bool restaAtiva = false;
    for (const auto &f : m_faixas) restaAtiva = restaAtiva || f->m_ativa;
    if (restaAtiva || !m_interno->pipeline) co_return;
    // O barramento sai junto: a captura parada de propósito não avisa falha.
    co_await aguardarDesmontagem(desmontarEmSegundoPlano(m_interno->pipeline, false));
}

QCoro::Task<void> MidiaCaptura::liberar()
{
    for (const auto &f : m_faixas) f->m_ativa = false;
    m_interno->captura = m_interno->codificador = m_interno->tee = nullptr;
    co_await aguardarDesmontagem(desmontarEmSegundoPlano(std::exchange(m_interno->pipeline, nullptr), true));
}

void MidiaCaptura::pedirQuadroChave()
{
    if (!m_interno->codificador) return;
    GstPad *saida = gst_element_get_static_pad(m_interno->codificador, "src");
    gst_pad_send_event(saida, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(saida);
}

namespace {
std::atomic_bool g_conexoesAdiantadas{false};
} // namespace

QFuture<void> prepararConexoes()
{
    g_conexoesAdiantadas.store(true);
    // O conjunto global de threads: a aplicação espera por ele ao terminar.
    static const QFuture<void> pronto = QtConcurrent::run([] {
        try {
            gstapoio::iniciar();
        } catch (const FalhaWebrtc &) {
            return;
        }
        // O dtlsdec pega (e, na primeira vez, gera) o certificado compartilhado do processo.
        if (GstElement *e = gst_element_factory_make("dtlsdec", nullptr)) {
            gst_object_ref_sink(e);
            gst_object_unref(e);
        }
        for (const char *nome : {"webrtcbin", "dtlssrtpenc", "dtlssrtpdec", "srtpenc", "srtpdec", "nicesrc", "nicesink",
                                 "rtpbin", "rtph264pay", "rtph264depay", "h264parse", "avdec_h264"}) {
            if (GstElementFactory *f = gst_element_factory_find(nome)) {
                if (GstPluginFeature *carregada = gst_plugin_feature_load(GST_PLUGIN_FEATURE(f)))
                    gst_object_unref(carregada);
                gst_object_unref(f);
            }
        }
    });
    return pronto;
}

QFuture<void> adiantarConexoes() { return prepararConexoes(); }

bool conexoesAdiantadas() { return g_conexoesAdiantadas.load(); }

QCoro::Task<std::shared_ptr<MidiaCaptura>> capturarTela(RestricoesCaptura restricoes)
{
    gstapoio::iniciar();
    const QFuture<void> conexoesProntas = prepararConexoes();
    // A captura anterior (a mesma origem, talvez) termina de parar antes de a nova abrir.
    if (std::shared_ptr<gstapoio::Aviso> anterior = g_ultimaDesmontagem.lock(); anterior && !anterior->feito())
        co_await aguardarDesmontagem(anterior);
    if (restricoes.audio) throw FalhaWebrtc(QStringLiteral("captura de áudio não suportada"));
    QString motivo;
    const std::optional<origem::Origem> o = origem::para(restricoes.fonte, &motivo);
    if (!o) throw FalhaWebrtc(motivo);

    const int fps = qMax(1, qRound(restricoes.frameRate));
    const QString descricao =
        QStringLiteral("%1 ! video/x-raw,framerate=%2/1 ! videoconvert n-threads=2 ! videoscale ! "
                       "video/x-raw,format=I420,width=%3,height=%4,pixel-aspect-ratio=1/1 ! "
                       "queue leaky=downstream max-size-buffers=2 max-size-time=0 max-size-bytes=0 ! "
                       "x264enc name=codificador tune=zerolatency speed-preset=ultrafast bitrate=6000 "
                       "key-int-max=%5 ! capsfilter caps=video/x-h264,profile=constrained-baseline,"
                       "stream-format=byte-stream,alignment=au")
            .arg(o->elemento)
            .arg(fps)
            .arg(o->tamanho.width())
            .arg(o->tamanho.height())
            .arg(fps * 2);

    GError *erro = nullptr;
    GstElement *captura = gst_parse_bin_from_description(descricao.toUtf8().constData(), TRUE, &erro);
    if (!captura) {
        const QString texto = erro ? QString::fromUtf8(erro->message) : QStringLiteral("erro");
        if (erro) g_error_free(erro);
        throw FalhaWebrtc(QStringLiteral("captura indisponível: %1").arg(texto));
    }

    std::shared_ptr<MidiaCaptura> midia(new MidiaCaptura());
    auto faixa = std::make_shared<FaixaVideo>(QUuid::createUuid().toString(QUuid::WithoutBraces));
    midia->m_faixas.append(faixa);
    MidiaCaptura::Interno *in = midia->m_interno.get();
    in->pipeline = gst_pipeline_new("transmissao");
    in->captura = captura;
    in->codificador = gst_bin_get_by_name(GST_BIN(captura), "codificador");
    gst_object_unref(in->codificador); // o bin guarda a referência
    in->tee = gst_element_factory_make("tee", "tee");
    g_object_set(in->tee, "allow-not-linked", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(in->pipeline), captura, in->tee, nullptr);
    gst_element_link(captura, in->tee);

    auto partida = std::make_shared<Partida>();
    partida->bin = captura;
    partida->midia = midia.get();

    // Barramento: erros da captura (não dos ramos das conexões) vão para a thread da interface.
    GstBus *bus = gst_element_get_bus(in->pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *m, gpointer dados) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(m) != GST_MESSAGE_ERROR) return GST_BUS_DROP;
            auto *p = static_cast<std::shared_ptr<Partida> *>(dados);
            // Só erros da captura interessam; os de um ramo de conexão ficam com a conexão.
            bool daCaptura = false;
            for (GstObject *o = GST_MESSAGE_SRC(m); o && !daCaptura; o = GST_OBJECT_PARENT(o))
                daCaptura = o == GST_OBJECT(p->get()->bin);
            const QString texto = gstapoio::textoErro(m);
            if (!daCaptura) {
                qCInfo(lcCaptura) << "erro num ramo de conexão:" << texto;
                return GST_BUS_DROP;
            }
            std::shared_ptr<Partida> partida = *p;
            gstapoio::naInterface([partida, texto] {
                if (!partida->iniciada) {
                    partida->falha = texto;
                    partida->aviso->concluir();
                } else if (partida->midia) {
                    qCWarning(lcCaptura) << "a captura falhou:" << texto;
                    Q_EMIT partida->midia->falhou(texto);
                }
            });
            return GST_BUS_DROP;
        },
        new std::shared_ptr<Partida>(partida), [](gpointer d) { delete static_cast<std::shared_ptr<Partida> *>(d); });
    gst_object_unref(bus);

    // Primeiro quadro codificado: a captura funciona.
    GstPad *entradaTee = gst_element_get_static_pad(in->tee, "sink");
    gst_pad_add_probe(
        entradaTee, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer dados) -> GstPadProbeReturn {
            std::shared_ptr<Partida> partida = *static_cast<std::shared_ptr<Partida> *>(dados);
            gstapoio::naInterface([partida] { partida->aviso->concluir(); });
            return GST_PAD_PROBE_REMOVE;
        },
        new std::shared_ptr<Partida>(partida), [](gpointer d) { delete static_cast<std::shared_ptr<Partida> *>(d); });
    gst_object_unref(entradaTee);

    if (gst_element_set_state(in->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // O motivo chega pelo barramento, já postado; espera-o um pouco.
        co_await partida->aviso->aguardar(2s);
        const QString falha = partida->falha.isEmpty() ? QStringLiteral("a captura não iniciou") : partida->falha;
        co_await midia->liberar();
        throw FalhaWebrtc(falha);
    }
    const bool aTempo = co_await partida->aviso->aguardar(prazoPrimeiroQuadro);
    partida->iniciada = true;
    if (!aTempo || !partida->falha.isEmpty()) {
        const QString falha = !partida->falha.isEmpty() ? partida->falha : QStringLiteral("a captura não deu imagem");
        co_await midia->liberar();
        throw FalhaWebrtc(falha);
    }
    if (!conexoesProntas.isFinished()) {
        QFutureWatcher<void> observador;
        observador.setFuture(conexoesProntas);
        // Com limite: se algo ali travar, a sala abre assim mesmo e a primeira conexão espera o resto.
        co_await tarefa::sinal(&observador, &QFutureWatcher<void>::finished, prazoPreparo);
    }
    qCInfo(lcCaptura) << "captura iniciada:" << o->tamanho;
    co_return midia;
}
