#include "tela/webrtc/conexao_par.h"

#include "tela/webrtc/captura_interno.h"
#include "tela/webrtc/fluxo_interno.h"
#include "tela/webrtc/gst_apoio.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcConexao, "corvana.tela.conexao_par", QtInfoMsg)

constexpr auto prazoOperacao = 10s;
constexpr auto prazoDesligar = 3s;
// A desmontagem inteira (ramo fora do tee e elementos a NULL) leva bem menos; vencido o prazo,
// quem fecha segue e ela termina sozinha.
constexpr auto prazoDesmontar = 10s;
constexpr auto prazoPrimeiroPacote = 3s;
constexpr int tipoCarga = 96;
// Latência do jitterbuffer de quem recebe: folga para uma retransmissão no loopback ou na rede
// local sem somar muito ao atraso da imagem.
constexpr guint latenciaRecepcao = 60;

constexpr char uriTwcc[] = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";

QString textoSdp(GstSDPMessage *sdp)
{
    gchar *t = gst_sdp_message_as_text(sdp);
    QString s = QString::fromUtf8(t);
    g_free(t);
    return s;
}

// A oferta de quem transmite, na forma que qualquer par padrão entende:
// - o H.264 anunciado como constrained baseline nível 3.1 (profile-level-id 42e01f), com
//   packetization-mode 1 e assimetria de nível permitida: o x264 marca o nível real do fluxo
//   (4.0 em 1080p) e os pares decodificam qualquer nível de constrained baseline;
// - o fluxo também na linha de mídia "a=msid:" (o webrtcbin 1.22 só o põe nas linhas de ssrc).
QString ajustarOferta(const QString &sdp)
{
    const QStringList linhas = sdp.split(QStringLiteral("\r\n"));
    QSet<QString> tiposH264;
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) H264/"));
    for (const QString &l : linhas) {
        const auto m = rtpmap.match(l);
        if (m.hasMatch()) tiposH264.insert(m.captured(1));
    }
    static const QRegularExpression ssrcMsid(QStringLiteral("^a=ssrc:\\d+ msid:(\\S+ \\S+)"));
    QStringList saida;
    QString msid;
    bool temMsid = false;
    qsizetype posMid = -1;
    auto fecharMidia = [&] {
        if (!temMsid && !msid.isEmpty() && posMid >= 0) saida.insert(posMid + 1, QStringLiteral("a=msid:") + msid);
        msid.clear();
        temMsid = false;
        posMid = -1;
    };
    for (const QString &l : linhas) {
        if (l.startsWith(QLatin1String("m="))) fecharMidia();
        if (l.startsWith(QLatin1String("a=msid:"))) temMsid = true;
        if (const auto m = ssrcMsid.match(l); m.hasMatch() && msid.isEmpty()) msid = m.captured(1);
        if (l.startsWith(QLatin1String("a=fmtp:"))) {
            const QString pt = l.mid(7).section(QLatin1Char(' '), 0, 0);
            if (tiposH264.contains(pt)) {
                QStringList parametros;
                for (const QString &p : l.mid(7).section(QLatin1Char(' '), 1).split(QLatin1Char(';'))) {
                    const QString chave = p.section(QLatin1Char('='), 0, 0).trimmed();
                    if (chave.isEmpty() || chave == QLatin1String("profile-level-id") ||
                        chave == QLatin1String("packetization-mode") ||
                        chave == QLatin1String("level-asymmetry-allowed"))
                        continue;
                    parametros << p.trimmed();
                }
                parametros << QStringLiteral("packetization-mode=1") << QStringLiteral("profile-level-id=42e01f")
                           << QStringLiteral("level-asymmetry-allowed=1");
                tiposH264.remove(pt);
                saida << QStringLiteral("a=fmtp:%1 %2").arg(pt, parametros.join(QLatin1Char(';')));
                continue;
            }
        }
        saida << l;
        if (l.startsWith(QLatin1String("a=mid:"))) posMid = saida.size() - 1;
        // Um H.264 sem fmtp ganha o seu logo depois do rtpmap.
        if (const auto m = rtpmap.match(l);
            m.hasMatch() && !sdp.contains(QStringLiteral("a=fmtp:%1 ").arg(m.captured(1)))) {
            saida << QStringLiteral("a=fmtp:%1 packetization-mode=1;profile-level-id=42e01f;level-asymmetry-allowed=1")
                         .arg(m.captured(1));
            tiposH264.remove(m.captured(1));
        }
    }
    fecharMidia();
    return saida.join(QStringLiteral("\r\n"));
}

GstSDPMessage *lerSdp(const QString &texto)
{
    GstSDPMessage *sdp = nullptr;
    gst_sdp_message_new(&sdp);
    const QByteArray b = texto.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(b.constData()), guint(b.size()), sdp) !=
        GST_SDP_OK) {
        gst_sdp_message_free(sdp);
        throw FalhaWebrtc(QStringLiteral("descrição de sessão inválida"));
    }
    return sdp;
}

// O fluxo (primeira palavra do msid) da mídia `indice`, se o par anunciou.
QString msidDe(const GstSDPMessage *sdp, guint indice)
{
    if (!sdp || indice >= gst_sdp_message_medias_len(sdp)) return {};
    const GstSDPMedia *m = gst_sdp_message_get_media(sdp, indice);
    if (const gchar *v = gst_sdp_media_get_attribute_val(m, "msid"))
        return QString::fromUtf8(v).section(QLatin1Char(' '), 0, 0);
    // Forma antiga: a=ssrc:N msid:fluxo faixa.
    for (guint i = 0; i < gst_sdp_media_attributes_len(m); ++i) {
        const GstSDPAttribute *a = gst_sdp_media_get_attribute(m, i);
        if (g_strcmp0(a->key, "ssrc") == 0 && a->value) {
            const QString v = QString::fromUtf8(a->value);
            const qsizetype p = v.indexOf(QLatin1String(" msid:"));
            if (p >= 0) return v.mid(p + 6).section(QLatin1Char(' '), 0, 0);
        }
    }
    return {};
}

std::optional<int> indicePorMid(const GstSDPMessage *sdp, const QString &mid)
{
    if (!sdp) return std::nullopt;
    for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
        const gchar *v = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, i), "mid");
        if (v && mid == QString::fromUtf8(v)) return int(i);
    }
    return std::nullopt;
}

// As preferências de codec de quem responde: o H.264 (packetization-mode 1) da oferta, com o
// retorno de RTCP e a extensão transport-cc que ela trouxe. Sem isto o webrtcbin responde sem as
// extensões de cabeçalho e o par que envia não recebe o retorno de congestionamento.
GstCaps *preferenciasDaOferta(const GstSDPMedia *m)
{
    GstCaps *preferencias = gst_caps_new_empty();
    std::optional<int> idTwcc;
    for (guint i = 0; i < gst_sdp_media_attributes_len(m); ++i) {
        const GstSDPAttribute *a = gst_sdp_media_get_attribute(m, i);
        if (g_strcmp0(a->key, "extmap") != 0 || !a->value) continue;
        const QString v = QString::fromUtf8(a->value);
        if (v.section(QLatin1Char(' '), 1, 1) == QLatin1String(uriTwcc))
            idTwcc = v.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('/'), 0, 0).toInt();
    }
    for (guint i = 0; i < gst_sdp_media_formats_len(m); ++i) {
        const int pt = atoi(gst_sdp_media_get_format(m, i));
        GstCaps *c = gst_sdp_media_get_caps_from_media(m, pt);
        if (!c) continue;
        GstStructure *s = gst_caps_get_structure(c, 0);
        const gchar *codec = gst_structure_get_string(s, "encoding-name");
        const gchar *modo = gst_structure_get_string(s, "packetization-mode");
        if (g_strcmp0(codec, "H264") == 0 && g_strcmp0(modo, "1") == 0) {
            gst_structure_set_name(s, "application/x-rtp");
            gst_structure_set(s, "media", G_TYPE_STRING, "video", nullptr);
            if (idTwcc) {
                const QByteArray campo = "extmap-" + QByteArray::number(*idTwcc);
                gst_structure_set(s, campo.constData(), G_TYPE_STRING, uriTwcc, nullptr);
                gst_structure_set(s, "rtcp-fb-transport-cc", G_TYPE_BOOLEAN, TRUE, nullptr);
            }
            gst_caps_append(preferencias, c);
        } else {
            gst_caps_unref(c);
        }
    }
    return preferencias;
}

std::atomic<int> g_perdaUmACada{0};
std::atomic<bool> g_perdaRetransmissoes{false};
std::atomic<quint64> g_descartados{0}, g_retransmissoes{0}, g_contagemEnvio{0}, g_pedidosQuadroChave{0};

// O elemento posto pelo webrtcbin depois da sessão RTP de envio quando a perda de teste está
// ligada: descarta um de cada N pacotes e conta as retransmissões que passam.
GstElement *elementoDePerda(GstElement *, GstWebRTCDTLSTransport *, gpointer)
{
    const int n = g_perdaUmACada;
    if (n <= 0) return nullptr;
    GstElement *e = gst_element_factory_make("identity", nullptr);
    GstPad *saida = gst_element_get_static_pad(e, "src");
    gst_pad_add_probe(
        saida, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer d) -> GstPadProbeReturn {
            const int n = GPOINTER_TO_INT(d);
            GstBuffer *b = GST_PAD_PROBE_INFO_BUFFER(info);
            guint8 cabecalho[2] = {0, 0};
            const bool retransmissao =
                gst_buffer_extract(b, 0, cabecalho, 2) == 2 && (cabecalho[1] & 0x7f) != tipoCarga;
            if (retransmissao) ++g_retransmissoes;
            if (!(retransmissao && g_perdaRetransmissoes) && ++g_contagemEnvio % quint64(n) != 0)
                return GST_PAD_PROBE_OK;
            ++g_descartados;
            return GST_PAD_PROBE_DROP;
        },
        GINT_TO_POINTER(n), nullptr);
    gst_object_unref(saida);
    return e;
}

template <typename F>
gulong ligar(GstElement *e, const char *sinal, F retorno, std::weak_ptr<ConexaoPar::Interno> alvo)
{
    return g_signal_connect_data(
        e, sinal, G_CALLBACK(retorno), new std::weak_ptr<ConexaoPar::Interno>(std::move(alvo)),
        [](gpointer d, GClosure *) { delete static_cast<std::weak_ptr<ConexaoPar::Interno> *>(d); }, GConnectFlags(0));
}

} // namespace

struct ConexaoPar::Interno {
    GstElement *pipeline = nullptr;
    bool pipelineProprio = false;
    GstElement *webrtc = nullptr;
    // Os retornos ligados ao webrtcbin levam uma referência fraca a este Interno e conferem
    // `fechada` na thread da interface: não é preciso desligá-los; morrem com o elemento.

    // Envio: o ramo pendurado no tee da captura.
    std::shared_ptr<MidiaCaptura> midia;
    GstElement *fila = nullptr, *carga = nullptr, *filtro = nullptr;
    GstPad *padTee = nullptr;

    // Recepção: depay, decodificação e appsink, prontos antes da faixa chegar.
    GstElement *ramoRecepcao = nullptr;
    std::atomic<bool> faixaLigada{false};
    std::shared_ptr<FluxoRemoto::Interno> saida;

    GstSDPMessage *sdpRemoto = nullptr;
    GstSDPMessage *sdpLocal = nullptr;
    QPointer<ConexaoPar> dono; // só na thread da interface
    bool fechada = false;

    ~Interno()
    {
        if (sdpRemoto) gst_sdp_message_free(sdpRemoto);
        if (sdpLocal) gst_sdp_message_free(sdpLocal);
    }
};

namespace {

// Os elementos de uma conexão fechada, cada um com uma referência própria: a desmontagem roda na
// thread de desmontagem e não depende da captura continuar viva (ela pode ser solta antes).
struct Desmontagem {
    GstElement *pipeline = nullptr;
    bool pipelineProprio = false;
    GstElement *tee = nullptr;
    GstPad *padTee = nullptr;
    GstElement *webrtc = nullptr, *fila = nullptr, *carga = nullptr, *filtro = nullptr;
};

// Desliga o ramo do tee quando nenhum buffer estiver passando por ele (na hora, se nada corre;
// no máximo `prazoDesligar`). Thread de desmontagem.
void desligarDoTee(GstPad *padTee)
{
    struct Espera {
        std::mutex trava;
        std::condition_variable cond;
        bool feito = false;
    };
    auto espera = std::make_shared<Espera>();
    gst_pad_add_probe(
        padTee, GST_PAD_PROBE_TYPE_IDLE,
        [](GstPad *pad, GstPadProbeInfo *, gpointer d) -> GstPadProbeReturn {
            if (GstPad *par = gst_pad_get_peer(pad)) {
                gst_pad_unlink(pad, par);
                gst_object_unref(par);
            }
            auto espera = *static_cast<std::shared_ptr<Espera> *>(d);
            {
                std::lock_guard g(espera->trava);
                espera->feito = true;
            }
            espera->cond.notify_all();
            return GST_PAD_PROBE_REMOVE;
        },
        new std::shared_ptr<Espera>(espera), [](gpointer d) { delete static_cast<std::shared_ptr<Espera> *>(d); });
    std::unique_lock trava(espera->trava);
    if (!espera->cond.wait_for(trava, prazoDesligar, [&] { return espera->feito; }))
        qCWarning(lcConexao) << "o ramo não ficou ocioso no prazo; desligado assim mesmo";
}

// Thread de desmontagem. A ordem importa: o ramo sai do tee antes de tudo (um FLUSHING voltando
// por ele pararia a captura de todos); depois o webrtcbin vai a NULL primeiro, o que solta a
// thread da fila se ela estiver parada na entrada bloqueada de um webrtcbin que ainda negocia
// (parar a fila antes esperaria por essa thread para sempre); por fim o resto do ramo.
void desmontar(Desmontagem d)
{
    if (d.pipelineProprio) {
        gst_element_set_state(d.pipeline, GST_STATE_NULL);
    } else {
        if (d.padTee) {
            desligarDoTee(d.padTee);
            gst_element_release_request_pad(d.tee, d.padTee);
        }
        for (GstElement *e : {d.webrtc, d.filtro, d.carga, d.fila}) {
            if (e) gst_element_set_state(e, GST_STATE_NULL);
        }
        for (GstElement *e : {d.webrtc, d.filtro, d.carga, d.fila}) {
            if (e && d.pipeline && GST_OBJECT_PARENT(e) == GST_OBJECT(d.pipeline))
                gst_bin_remove(GST_BIN(d.pipeline), e);
        }
    }
    for (gpointer o : {gpointer(d.padTee), gpointer(d.tee), gpointer(d.webrtc), gpointer(d.fila), gpointer(d.carga),
                       gpointer(d.filtro), gpointer(d.pipeline)}) {
        if (o) gst_object_unref(o);
    }
}

} // namespace

ConexaoPar::ConexaoPar(const ConfiguracaoPeer &configuracao, QObject *pai)
    : QObject(pai), m_configuracao(configuracao), m_interno(std::make_shared<Interno>())
{
    m_interno->dono = this;
}

namespace {

// Passa os elementos da conexão à thread de desmontagem (os campos ficam vazios) e avisa `aviso`
// quando ela terminar. false se não havia nada a desmontar.
bool soltarElementos(ConexaoPar::Interno &in, std::shared_ptr<gstapoio::Aviso> aviso)
{
    if (!in.webrtc) return false;
    Desmontagem d;
    d.pipelineProprio = in.pipelineProprio;
    d.webrtc = std::exchange(in.webrtc, nullptr); // a referência própria passa adiante
    d.padTee = std::exchange(in.padTee, nullptr);
    if (in.pipeline)
        d.pipeline =
            in.pipelineProprio ? std::exchange(in.pipeline, nullptr) : GST_ELEMENT(gst_object_ref(in.pipeline));
    in.pipeline = nullptr;
    if (in.midia && in.midia->interno()->tee) d.tee = GST_ELEMENT(gst_object_ref(in.midia->interno()->tee));
    auto comRef = [](GstElement *e) { return e ? GST_ELEMENT(gst_object_ref(e)) : nullptr; };
    d.fila = comRef(std::exchange(in.fila, nullptr));
    d.carga = comRef(std::exchange(in.carga, nullptr));
    d.filtro = comRef(std::exchange(in.filtro, nullptr));
    in.midia.reset();
    gstapoio::emSegundoPlano([d, aviso] {
        desmontar(d);
        if (aviso) gstapoio::naInterface([aviso] { aviso->concluir(); });
    });
    return true;
}

} // namespace

void ConexaoPar::definirPerdaDeTeste(int umACada, bool retransmissoes)
{
    g_perdaUmACada = qMax(0, umACada);
    g_perdaRetransmissoes = retransmissoes;
}
quint64 ConexaoPar::pedidosDeQuadroChaveDeTeste() { return g_pedidosQuadroChave; }
quint64 ConexaoPar::pacotesDescartadosDeTeste() { return g_descartados; }
quint64 ConexaoPar::retransmissoesDeTeste() { return g_retransmissoes; }

ConexaoPar::~ConexaoPar()
{
    // Sem `fechar`: a desmontagem segue em segundo plano, sem ninguém esperar.
    m_interno->dono = nullptr;
    if (m_interno->fechada) return;
    m_interno->fechada = true;
    soltarElementos(*m_interno, nullptr);
}

void ConexaoPar::garantirElemento(MidiaCaptura::Interno *midia)
{
    Interno &in = *m_interno;
    if (in.webrtc) {
        if (midia && in.pipeline != midia->pipeline) throw FalhaWebrtc(QStringLiteral("a conexão já tem outra mídia"));
        return;
    }
    if (in.fechada) throw FalhaWebrtc(QStringLiteral("conexão fechada"));
    gstapoio::iniciar();
    in.webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!in.webrtc) throw FalhaWebrtc(QStringLiteral("falta o webrtcbin do GStreamer"));
    // Uma referência própria: o elemento pode sair do pipeline da captura antes desta conexão.
    gst_object_ref_sink(in.webrtc);
    g_object_set(in.webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    if (m_configuracao.iceSomenteLoopback) {
        // Só 127.0.0.1: a libnice deixa de descobrir as outras interfaces e nada sai da máquina.
        GObject *ice = nullptr;
        g_object_get(in.webrtc, "ice-agent", &ice, nullptr);
        gboolean ok = FALSE;
        if (ice) {
            // Nem a busca de roteador UPnP (multicast na rede local).
            GObject *agente = nullptr;
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent"))
                g_object_get(ice, "agent", &agente, nullptr);
            if (agente) {
                g_object_set(agente, "upnp", FALSE, nullptr);
                g_object_unref(agente);
            }
            g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &ok);
            g_object_unref(ice);
        }
        if (!ok) throw FalhaWebrtc(QStringLiteral("não foi possível restringir o ICE ao loopback"));
    } else if (!m_configuracao.iceServers.isEmpty()) {
        // O webrtcbin aceita um só servidor STUN: o primeiro.
        QString stun = m_configuracao.iceServers.first().urls;
        if (stun.startsWith(QLatin1String("stun:")) && !stun.startsWith(QLatin1String("stun://")))
            stun.insert(5, QLatin1String("//"));
        g_object_set(in.webrtc, "stun-server", stun.toUtf8().constData(), nullptr);
    }

    std::weak_ptr<Interno> fraco = m_interno;
    ligar(
        in.webrtc, "on-ice-candidate",
        +[](GstElement *, guint linha, gchar *candidato, gpointer d) {
            std::weak_ptr<Interno> alvo = *static_cast<std::weak_ptr<Interno> *>(d);
            const QString texto = QString::fromUtf8(candidato ? candidato : "");
            gstapoio::naInterface([alvo, linha, texto] {
                auto in = alvo.lock();
                if (!in || !in->dono || in->fechada) return;
                CandidatoIce c;
                c.candidate = texto;
                c.sdpMLineIndex = int(linha);
                if (in->sdpLocal && linha < gst_sdp_message_medias_len(in->sdpLocal)) {
                    if (const gchar *mid =
                            gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(in->sdpLocal, linha), "mid"))
                        c.sdpMid = QString::fromUtf8(mid);
                }
                Q_EMIT in->dono->candidatoLocal(c);
            });
        },
        fraco);
    ligar(
        in.webrtc, "notify::connection-state",
        +[](GstElement *, GParamSpec *, gpointer d) {
            std::weak_ptr<Interno> alvo = *static_cast<std::weak_ptr<Interno> *>(d);
            gstapoio::naInterface([alvo] {
                auto in = alvo.lock();
                if (!in || !in->dono || in->fechada) return;
                GstWebRTCPeerConnectionState estado = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
                g_object_get(in->webrtc, "connection-state", &estado, nullptr);
                ConexaoPar *dono = in->dono;
                switch (estado) {
                case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: dono->m_estado = QStringLiteral("novo"); break;
                case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: dono->m_estado = QStringLiteral("conectando"); break;
                case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: dono->m_estado = QStringLiteral("conectada"); break;
                case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
                    dono->m_estado = QStringLiteral("desconectada");
                    break;
                case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: dono->m_estado = QStringLiteral("falhou"); break;
                case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: dono->m_estado = QStringLiteral("fechada"); break;
                }
                qCInfo(lcConexao) << "conexão par a par:" << dono->m_estado;
                // Quem entra começa num quadro-chave: sem ele a imagem só apareceria no próximo.
                if (estado == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED && in->midia) in->midia->pedirQuadroChave();
                Q_EMIT dono->estadoConexaoMudou();
            });
        },
        fraco);

    if (midia) {
        if (g_perdaUmACada > 0) g_signal_connect(in.webrtc, "request-aux-sender", G_CALLBACK(elementoDePerda), nullptr);
        in.pipeline = midia->pipeline;
        gst_bin_add(GST_BIN(in.pipeline), in.webrtc);
        return;
    }

    // Quem recebe: pipeline próprio, com o ramo de decodificação pronto antes da faixa chegar
    // (ligar o pad novo é tudo o que o retorno pad-added faz fora da thread da interface).
    in.pipelineProprio = true;
    in.pipeline = gst_pipeline_new("recepcao");
    g_object_set(in.webrtc, "latency", latenciaRecepcao, nullptr);
    GError *erro = nullptr;
    in.ramoRecepcao = gst_parse_bin_from_description(
        "rtph264depay request-keyframe=true wait-for-keyframe=true ! h264parse ! avdec_h264 ! "
        "videoconvert n-threads=2 ! video/x-raw,format=RGBx ! appsink name=saida sync=false max-buffers=1 drop=true",
        TRUE, &erro);
    if (!in.ramoRecepcao) {
        const QString texto = erro ? QString::fromUtf8(erro->message) : QString();
        if (erro) g_error_free(erro);
        throw FalhaWebrtc(QStringLiteral("decodificador indisponível: %1").arg(texto));
    }
    in.saida = std::make_shared<FluxoRemoto::Interno>();
    GstElement *appsink = gst_bin_get_by_name(GST_BIN(in.ramoRecepcao), "saida");
    GstAppSinkCallbacks retornos{};
    retornos.new_sample = [](GstAppSink *sink, gpointer d) -> GstFlowReturn {
        // Thread de decodificação: a imagem aponta para o buffer (sem cópia) e só um aviso vai
        // para a interface por vez.
        auto saida = *static_cast<std::shared_ptr<FluxoRemoto::Interno> *>(d);
        GstSample *amostra = gst_app_sink_pull_sample(sink);
        if (!amostra) return GST_FLOW_EOS;
        GstVideoInfo info;
        GstBuffer *buffer = gst_sample_get_buffer(amostra);
        auto *mapa = new GstMapInfo;
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(amostra)) ||
            !gst_buffer_map(buffer, mapa, GST_MAP_READ)) {
            delete mapa;
            gst_sample_unref(amostra);
            return GST_FLOW_OK;
        }
        struct Segura {
            GstSample *amostra;
            GstMapInfo *mapa;
        };
        QImage imagem(
            mapa->data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
            qsizetype(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)), QImage::Format_RGBX8888,
            [](void *p) {
                auto *s = static_cast<Segura *>(p);
                gst_buffer_unmap(gst_sample_get_buffer(s->amostra), s->mapa);
                delete s->mapa;
                gst_sample_unref(s->amostra);
                delete s;
            },
            new Segura{amostra, mapa});
        {
            std::lock_guard g(saida->trava);
            saida->ultimo = std::move(imagem);
        }
        if (!saida->postado.exchange(true)) {
            std::weak_ptr<FluxoRemoto::Interno> fraca = saida;
            gstapoio::naInterface([fraca] {
                if (auto s = fraca.lock()) {
                    s->postado = false;
                    Q_EMIT s->aviso->quadro();
                }
            });
        }
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &retornos, new std::shared_ptr<FluxoRemoto::Interno>(in.saida),
                               [](gpointer d) { delete static_cast<std::shared_ptr<FluxoRemoto::Interno> *>(d); });
    gst_object_unref(appsink);
    gst_bin_add_many(GST_BIN(in.pipeline), in.webrtc, in.ramoRecepcao, nullptr);

    ligar(
        in.webrtc, "pad-added",
        +[](GstElement *, GstPad *pad, gpointer d) {
            if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
            std::weak_ptr<Interno> alvo = *static_cast<std::weak_ptr<Interno> *>(d);
            auto in = alvo.lock();
            if (!in) return;
            guint linha = 0;
            if (GstWebRTCRTPTransceiver *t = nullptr; (g_object_get(pad, "transceiver", &t, nullptr), t)) {
                g_object_get(t, "mlineindex", &linha, nullptr);
                gst_object_unref(t);
            }
            // Uma faixa só: a primeira vai para o decodificador; outras ficam sem destino.
            if (!in->faixaLigada.exchange(true)) {
                GstPad *entrada = gst_element_get_static_pad(in->ramoRecepcao, "sink");
                gst_pad_link(pad, entrada);
                gst_object_unref(entrada);
            }
            gstapoio::naInterface([alvo, linha] {
                auto in = alvo.lock();
                if (!in || !in->dono || in->fechada) return;
                EventoFaixa evento;
                const QString fluxo = msidDe(in->sdpRemoto, linha);
                qCInfo(lcConexao) << "faixa remota na mídia" << linha << "do fluxo" << fluxo;
                if (!fluxo.isEmpty() && fluxo != QLatin1String("-")) {
                    auto f = std::make_shared<FluxoRemoto>();
                    f->m_id = fluxo;
                    f->m_interno = in->saida;
                    evento.fluxos.append(f);
                }
                Q_EMIT in->dono->faixaRemota(evento);
            });
        },
        fraco);

    if (gst_element_set_state(in.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw FalhaWebrtc(QStringLiteral("a conexão não iniciou"));
}

QCoro::Task<void> ConexaoPar::adicionarFaixa(std::shared_ptr<FaixaVideo> faixa, std::shared_ptr<MidiaCaptura> fluxo)
{
    if (!faixa || !fluxo || !fluxo->interno()->pipeline) throw FalhaWebrtc(QStringLiteral("faixa sem captura"));
    garantirElemento(fluxo->interno());
    Interno &in = *m_interno;
    if (in.fila) throw FalhaWebrtc(QStringLiteral("a conexão já tem uma faixa"));
    in.midia = fluxo;
    in.fila = gst_element_factory_make("queue", nullptr);
    g_object_set(in.fila, "leaky", 2 /* downstream */, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(500 * GST_MSECOND), nullptr);
    in.carga = gst_element_factory_make("rtph264pay", nullptr);
    // O ssrc fixado já nas caps: a oferta sai com ele (e com o msid) mesmo antes do primeiro pacote.
    const guint ssrc = QRandomGenerator::global()->bounded(1u, 0xffffffffu);
    g_object_set(in.carga, "config-interval", -1, "pt", guint(tipoCarga), "mtu", 1200u, "ssrc", ssrc, nullptr);
    gst_util_set_object_arg(G_OBJECT(in.carga), "aggregate-mode", "zero-latency");
    in.filtro = gst_element_factory_make("capsfilter", nullptr);
    const QByteArray caps = QByteArrayLiteral("application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,"
                                              "payload=") +
                            QByteArray::number(tipoCarga) + ",packetization-mode=(string)1,ssrc=(uint)" +
                            QByteArray::number(ssrc) + ",extmap-1=(string)" + uriTwcc;
    GstCaps *c = gst_caps_from_string(caps.constData());
    g_object_set(in.filtro, "caps", c, nullptr);
    gst_caps_unref(c);
    gst_bin_add_many(GST_BIN(in.pipeline), in.fila, in.carga, in.filtro, nullptr);
    gst_element_link_many(in.fila, in.carga, in.filtro, nullptr);
    GstPad *saidaFiltro = gst_element_get_static_pad(in.filtro, "src");
    GstPad *entrada = gst_element_request_pad_simple(in.webrtc, "sink_%u");
    const bool ligado = entrada && gst_pad_link(saidaFiltro, entrada) == GST_PAD_LINK_OK;
    gst_object_unref(saidaFiltro);
    if (!ligado) {
        if (entrada) gst_object_unref(entrada);
        throw FalhaWebrtc(QStringLiteral("não foi possível ligar a faixa"));
    }
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(entrada), "msid")) {
        const QByteArray msid = fluxo->id().toUtf8();
        g_object_set(entrada, "msid", msid.constData(), nullptr);
    }
    GstWebRTCRTPTransceiver *transceptor = nullptr;
    g_object_get(entrada, "transceiver", &transceptor, nullptr);
    gst_object_unref(entrada);
    if (transceptor) {
        g_object_set(transceptor, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "do-nack", TRUE, nullptr);
        gst_object_unref(transceptor);
    }
    if (g_perdaUmACada > 0) {
        // Com a perda de teste: conta os pedidos de quadro-chave que sobem pelo ramo.
        GstPad *saidaFila = gst_element_get_static_pad(in.fila, "src");
        gst_pad_add_probe(
            saidaFila, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
            [](GstPad *, GstPadProbeInfo *info, gpointer) -> GstPadProbeReturn {
                if (gst_video_event_is_force_key_unit(GST_PAD_PROBE_INFO_EVENT(info))) ++g_pedidosQuadroChave;
                return GST_PAD_PROBE_OK;
            },
            nullptr, nullptr);
        gst_object_unref(saidaFila);
    }
    // O ramo já em PLAYING antes de o tee começar a empurrar por ele.
    for (GstElement *e : {in.webrtc, in.filtro, in.carga, in.fila}) gst_element_sync_state_with_parent(e);
    in.padTee = gst_element_request_pad_simple(fluxo->interno()->tee, "src_%u");
    GstPad *entradaFila = gst_element_get_static_pad(in.fila, "sink");
    // Consultas serializadas (a de alocação que o codificador faz a cada nova negociação) não
    // entram no ramo: a fila as seguraria até a sua thread passá-las adiante, e essa thread fica
    // parada na entrada do webrtcbin enquanto a conexão negocia — a captura de todos pararia
    // junto. O ramo não precisa de nada delas (o payloader não propõe alocação): são respondidas
    // aqui, vazias, e o tee junta as respostas dos outros ramos.
    gst_pad_add_probe(
        entradaFila, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer) -> GstPadProbeReturn {
            return GST_QUERY_IS_SERIALIZED(GST_PAD_PROBE_INFO_QUERY(info)) ? GST_PAD_PROBE_HANDLED : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    const bool ok = gst_pad_link(in.padTee, entradaFila) == GST_PAD_LINK_OK;
    gst_object_unref(entradaFila);
    if (!ok) throw FalhaWebrtc(QStringLiteral("não foi possível ligar a faixa à captura"));
    // O ramo novo entra na conta de latência do pipeline (a sessão RTP precisa dela).
    gst_bin_recalculate_latency(GST_BIN(in.pipeline));
    // A oferta sai mais completa com o fluxo já passando pela entrada do webrtcbin (parâmetros
    // do H.264 no SDP); o primeiro buffer chega em menos de um quadro. Sem ele no prazo, segue.
    std::shared_ptr<gstapoio::Aviso> passou(new gstapoio::Aviso, gstapoio::ApagarDepois{});
    GstPad *saida = gst_element_get_static_pad(in.filtro, "src");
    gst_pad_add_probe(
        saida, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer d) -> GstPadProbeReturn {
            std::shared_ptr<gstapoio::Aviso> aviso = *static_cast<std::shared_ptr<gstapoio::Aviso> *>(d);
            gstapoio::naInterface([aviso] { aviso->concluir(); });
            return GST_PAD_PROBE_REMOVE;
        },
        new std::shared_ptr<gstapoio::Aviso>(passou),
        [](gpointer d) { delete static_cast<std::shared_ptr<gstapoio::Aviso> *>(d); });
    gst_object_unref(saida);
    fluxo->pedirQuadroChave();
    co_await passou->aguardar(prazoPrimeiroPacote);
}

QCoro::Task<DescricaoSessao> ConexaoPar::criarOferta()
{
    garantirElemento(nullptr);
    std::shared_ptr<Interno> in = m_interno;
    // Argumentos nomeados: o g++ 12 destrói duas vezes temporários construídos dentro de um co_await.
    std::function<void(GstPromise *)> emitir = [in](GstPromise *p) {
        g_signal_emit_by_name(in->webrtc, "create-offer", nullptr, p);
    };
    const QString oque = QStringLiteral("criar a oferta");
    auto resposta = co_await gstapoio::aguardarPromessa(std::move(emitir), oque, prazoOperacao);
    GstWebRTCSessionDescription *oferta = nullptr;
    if (!resposta->estrutura ||
        !gst_structure_get(resposta->estrutura, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &oferta, nullptr) ||
        !oferta)
        throw FalhaWebrtc(QStringLiteral("criar a oferta: sem descrição"));
    DescricaoSessao d{QStringLiteral("offer"), ajustarOferta(textoSdp(oferta->sdp))};
    gst_webrtc_session_description_free(oferta);
    co_return d;
}

QCoro::Task<DescricaoSessao> ConexaoPar::criarResposta()
{
    garantirElemento(nullptr);
    std::shared_ptr<Interno> in = m_interno;
    // O webrtcbin 1.22 só cria os transceptores da oferta ao responder, e sem preferências de
    // codec a resposta perde as extensões de cabeçalho (transport-cc) e o NACK. Um transceptor
    // de recepção por mídia de vídeo, com as preferências tiradas da própria oferta, resolve.
    if (in->sdpRemoto) {
        GArray *lista = nullptr;
        g_signal_emit_by_name(in->webrtc, "get-transceivers", &lista);
        const bool semTransceptores = !lista || lista->len == 0;
        if (lista) g_array_unref(lista);
        for (guint i = 0; semTransceptores && i < gst_sdp_message_medias_len(in->sdpRemoto); ++i) {
            const GstSDPMedia *m = gst_sdp_message_get_media(in->sdpRemoto, i);
            if (g_strcmp0(gst_sdp_media_get_media(m), "video") != 0) continue;
            GstCaps *pref = preferenciasDaOferta(m);
            gchar *textoPref = gst_caps_to_string(pref);
            qCDebug(lcConexao) << "preferências da resposta:" << textoPref;
            g_free(textoPref);
            if (!gst_caps_is_empty(pref)) {
                GstWebRTCRTPTransceiver *t = nullptr;
                g_signal_emit_by_name(in->webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY,
                                      pref, &t);
                if (t) {
                    g_object_set(t, "do-nack", TRUE, nullptr);
                    gst_object_unref(t);
                }
            }
            gst_caps_unref(pref);
        }
    }
    // Argumentos nomeados: o g++ 12 destrói duas vezes temporários construídos dentro de um co_await.
    std::function<void(GstPromise *)> emitir = [in](GstPromise *p) {
        g_signal_emit_by_name(in->webrtc, "create-answer", nullptr, p);
    };
    const QString oque = QStringLiteral("criar a resposta");
    auto resposta = co_await gstapoio::aguardarPromessa(std::move(emitir), oque, prazoOperacao);
    GstWebRTCSessionDescription *r = nullptr;
    if (!resposta->estrutura ||
        !gst_structure_get(resposta->estrutura, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &r, nullptr) || !r)
        throw FalhaWebrtc(QStringLiteral("criar a resposta: sem descrição"));
    DescricaoSessao d{QStringLiteral("answer"), textoSdp(r->sdp)};
    gst_webrtc_session_description_free(r);
    co_return d;
}

namespace {

GstWebRTCSDPType tipoDe(const QString &tipo)
{
    if (tipo == QLatin1String("offer")) return GST_WEBRTC_SDP_TYPE_OFFER;
    if (tipo == QLatin1String("answer")) return GST_WEBRTC_SDP_TYPE_ANSWER;
    if (tipo == QLatin1String("pranswer")) return GST_WEBRTC_SDP_TYPE_PRANSWER;
    if (tipo == QLatin1String("rollback")) return GST_WEBRTC_SDP_TYPE_ROLLBACK;
    throw FalhaWebrtc(QStringLiteral("tipo de descrição desconhecido"));
}

} // namespace

namespace {

// Uma descrição lida: o tipo, o SDP (que a descrição do webrtcbin toma para si) e uma cópia dele.
struct DescricaoLida {
    GstWebRTCSDPType tipo;
    GstSDPMessage *sdp;
    GstSDPMessage *copia;
};

DescricaoLida lerDescricao(const DescricaoSessao &descricao)
{
    const GstWebRTCSDPType tipo = tipoDe(descricao.tipo);
    GstSDPMessage *sdp = lerSdp(descricao.sdp);
    GstSDPMessage *copia = nullptr;
    gst_sdp_message_copy(sdp, &copia);
    return {tipo, sdp, copia};
}

// Entrega `sdp` (já lido; a descrição fica com ele) ao sinal `sinal` do webrtcbin e espera a
// promessa. `sinal` é um literal: vive mais que a corrotina.
QCoro::Task<void> aplicarDescricao(std::shared_ptr<ConexaoPar::Interno> in, const char *sinal, GstWebRTCSDPType tipo,
                                   GstSDPMessage *sdp, QString oque);

} // namespace

QCoro::Task<void> ConexaoPar::definirDescricaoLocal(DescricaoSessao descricao)
{
    garantirElemento(nullptr);
    std::shared_ptr<Interno> in = m_interno;
    const DescricaoLida lida = lerDescricao(descricao);
    GstSDPMessage *copia = lida.copia;
    // Nomeado: o g++ 12 destrói duas vezes temporários construídos dentro de um co_await.
    const QString oque = QStringLiteral("aplicar a descrição local");
    try {
        co_await aplicarDescricao(in, "set-local-description", lida.tipo, lida.sdp, oque);
    } catch (...) {
        gst_sdp_message_free(copia);
        throw;
    }
    if (in->sdpLocal) gst_sdp_message_free(in->sdpLocal);
    in->sdpLocal = copia;
}

QCoro::Task<void> ConexaoPar::definirDescricaoRemota(DescricaoSessao descricao)
{
    garantirElemento(nullptr);
    std::shared_ptr<Interno> in = m_interno;
    const DescricaoLida lida = lerDescricao(descricao);
    GstSDPMessage *copia = lida.copia;
    // O msid da faixa que chegar é lido desta descrição; guardada antes, porque a faixa pode
    // chegar antes de a promessa voltar.
    GstSDPMessage *anterior = in->sdpRemoto;
    in->sdpRemoto = copia;
    const QString oque = QStringLiteral("aplicar a descrição remota");
    try {
        co_await aplicarDescricao(in, "set-remote-description", lida.tipo, lida.sdp, oque);
    } catch (...) {
        if (in->sdpRemoto == copia) {
            in->sdpRemoto = anterior;
            anterior = copia;
        }
        if (anterior) gst_sdp_message_free(anterior);
        throw;
    }
    if (anterior) gst_sdp_message_free(anterior);
}

namespace {

QCoro::Task<void> aplicarDescricao(std::shared_ptr<ConexaoPar::Interno> in, const char *sinal, GstWebRTCSDPType tipo,
                                   GstSDPMessage *sdp, QString oque)
{
    GstWebRTCSessionDescription *d = gst_webrtc_session_description_new(tipo, sdp);
    // Argumentos nomeados: o g++ 12 destrói duas vezes temporários construídos dentro de um co_await.
    std::function<void(GstPromise *)> emitir = [in, d, sinal](GstPromise *p) {
        g_signal_emit_by_name(in->webrtc, sinal, d, p);
        gst_webrtc_session_description_free(d);
    };
    co_await gstapoio::aguardarPromessa(std::move(emitir), oque, prazoOperacao);
}

} // namespace

QCoro::Task<void> ConexaoPar::adicionarCandidato(CandidatoIce candidato)
{
    garantirElemento(nullptr);
    Interno &in = *m_interno;
    int linha = 0;
    if (candidato.sdpMLineIndex) {
        linha = *candidato.sdpMLineIndex;
    } else if (candidato.sdpMid) {
        const std::optional<int> i = indicePorMid(in.sdpRemoto, *candidato.sdpMid);
        if (!i) throw FalhaWebrtc(QStringLiteral("candidato de mídia desconhecida"));
        linha = *i;
    }
    if (linha < 0) throw FalhaWebrtc(QStringLiteral("candidato inválido"));
    // Vazio: fim dos candidatos do par.
    const QByteArray texto = candidato.candidate.toUtf8();
    g_signal_emit_by_name(in.webrtc, "add-ice-candidate", guint(linha), texto.isEmpty() ? nullptr : texto.constData());
    co_return;
}

QCoro::Task<void> ConexaoPar::fechar()
{
    std::shared_ptr<Interno> in = m_interno;
    if (in->fechada) co_return;
    in->fechada = true;
    std::shared_ptr<gstapoio::Aviso> aviso(new gstapoio::Aviso, gstapoio::ApagarDepois{});
    if (!soltarElementos(*in, aviso)) co_return;
    if (!co_await aviso->aguardar(prazoDesmontar))
        qCWarning(lcConexao) << "a desmontagem da conexão passou do prazo; segue em segundo plano";
}
