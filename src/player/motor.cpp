#include "player/motor.h"

#include "player/regras.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcMotor, "corvana.player.motor")

namespace player {

namespace {

// Fila de serviço: uma thread, criada na primeira tarefa, que vive até o fim do processo.
class Servico {
public:
    ~Servico()
    {
        {
            std::lock_guard trava(m_mutex);
            if (!m_thread.joinable()) return;
            m_fim = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

    void pedir(std::function<void()> tarefa)
    {
        {
            std::lock_guard trava(m_mutex);
            m_fila.push_back(std::move(tarefa));
            if (!m_thread.joinable()) m_thread = std::thread([this] { laco(); });
        }
        m_cond.notify_one();
    }

private:
    void laco()
    {
        std::unique_lock trava(m_mutex);
        for (;;) {
            m_cond.wait(trava, [this] { return m_fim || !m_fila.empty(); });
            if (m_fila.empty()) return;
            auto tarefa = std::move(m_fila.front());
            m_fila.pop_front();
            trava.unlock();
            tarefa();
            trava.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_fila;
    std::thread m_thread;
    bool m_fim = false;
};

Servico &servico()
{
    static Servico s;
    return s;
}

constexpr uint64_t ganchoCarga = 1;
constexpr uint64_t ganchoDescarga = 2;

QString textoDe(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

// Lista de textos como nó da libmpv, para "http-header-fields" não passar pelo analisador de
// listas (que separaria um valor que tivesse vírgula).
void definirLista(mpv_handle *h, const char *nome, const QStringList &itens)
{
    QList<QByteArray> utf8;
    for (const QString &s : itens) utf8 << s.toUtf8();
    QList<mpv_node> nos(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        nos[i].format = MPV_FORMAT_STRING;
        nos[i].u.string = utf8[i].data();
    }
    mpv_node_list lista{static_cast<int>(nos.size()), nos.data(), nullptr};
    mpv_node no;
    no.format = MPV_FORMAT_NODE_ARRAY;
    no.u.list = &lista;
    const int r = mpv::api().mpv_set_property(h, nome, MPV_FORMAT_NODE, &no);
    if (r < 0) qCWarning(lcMotor) << "falha ao definir" << nome << mpv::api().mpv_error_string(r);
}

// Sem esperar o núcleo: os pedidos assíncronos de um cliente são atendidos na ordem feita.
void definir(mpv_handle *h, const char *nome, const char *valor)
{
    const char *v = valor;
    if (const int r = mpv::api().mpv_set_property_async(h, 0, nome, MPV_FORMAT_STRING, &v); r < 0)
        qCWarning(lcMotor) << "falha ao definir" << nome << mpv::api().mpv_error_string(r);
}

} // namespace

void emSerie(std::function<void()> tarefa) { servico().pedir(std::move(tarefa)); }

QByteArray opcoesDoDemuxer()
{
    const QByteArrayList protocolos{"udp", "rtp", "tcp", "tls", "data", "file", "http", "https", "crypto"};
    return QByteArrayList{"seg_max_retry=5", "strict=experimental", "allowed_extensions=ALL",
                          "protocol_whitelist=[" + protocolos.join(',') + ']'}
        .join(',');
}

QList<std::pair<QByteArray, QByteArray>> opcoesDoMotor()
{
    QList<std::pair<QByteArray, QByteArray>> o{
        {"idle", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"audio-display", "no"},
        {"network-timeout", "5"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"dither", "no"},
        {"correct-downscaling", "no"},
        {"linear-downscaling", "no"},
        {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},
        {"cache", "yes"},
        {"cache-on-disk", "yes"},
        {"hr-seek", "yes"},
        {"hr-seek-framedrop", "no"},
        {"subs-fallback", "yes"},
        {"subs-with-matching-audio", "yes"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"title", "Corvana"},
        {"demuxer-max-bytes", "33554432"},
        {"demuxer-max-back-bytes", "33554432"},
        {"vo", "null"},
        {"demuxer-lavf-o", opcoesDoDemuxer()},
        {"sub-ass", "no"},
        {"sub-visibility", "no"},
        {"secondary-sub-visibility", "no"},
    };
    // A libmpv 0.35 só grava o cache em disco se tiver uma pasta; sem ela registra um erro e
    // fica só na memória.
    const QString pasta = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString cache = (pasta.isEmpty() ? QDir::tempPath() : pasta) + QStringLiteral("/mpv");
    if (QDir().mkpath(cache)) o.append({"cache-dir", QDir::toNativeSeparators(cache).toUtf8()});
    return o;
}

std::shared_ptr<InstanciaMpv> InstanciaMpv::criar()
{
    const auto &a = mpv::api();
    mpv_handle *h = a.mpv_create();
    if (!h) {
        qCWarning(lcMotor) << "mpv_create falhou";
        return {};
    }
    a.mpv_set_option_string(h, "vid", "no");
    if (const int r = a.mpv_initialize(h); r < 0) {
        qCWarning(lcMotor) << "mpv_initialize falhou:" << a.mpv_error_string(r);
        a.mpv_terminate_destroy(h);
        return {};
    }
    for (const auto &[nome, valor] : opcoesDoMotor()) {
        // Uma opção que esta versão da libmpv não conhece não impede as outras.
        if (const int r = a.mpv_set_property_string(h, nome.constData(), valor.constData()); r < 0)
            qCDebug(lcMotor) << "opção" << nome << "recusada:" << a.mpv_error_string(r);
    }
    return std::shared_ptr<InstanciaMpv>(new InstanciaMpv(h));
}

InstanciaMpv::~InstanciaMpv()
{
    mpv_handle *h = m_handle;
    // Destruir espera a reprodução parar (rede, disco): nunca na interface nem na renderização.
    emSerie([h] { mpv::api().mpv_terminate_destroy(h); });
}

Motor::Motor(QObject *pai) : QObject(pai)
{
    m_instancia = InstanciaMpv::criar();
    if (!m_instancia) return;
    const auto &a = mpv::api();
    mpv_handle *h = m_instancia->handle();
    a.mpv_request_log_messages(h, "error");
    a.mpv_hook_add(h, ganchoCarga, "on_load", 50);
    a.mpv_hook_add(h, ganchoDescarga, "on_unload", 50);
    a.mpv_observe_property(h, 0, "time-pos", MPV_FORMAT_DOUBLE);
    a.mpv_observe_property(h, 0, "duration", MPV_FORMAT_DOUBLE);
    a.mpv_observe_property(h, 0, "pause", MPV_FORMAT_FLAG);
    a.mpv_observe_property(h, 0, "volume", MPV_FORMAT_DOUBLE);
    a.mpv_observe_property(h, 0, "paused-for-cache", MPV_FORMAT_FLAG);
    a.mpv_observe_property(h, 0, "seeking", MPV_FORMAT_FLAG);
    a.mpv_observe_property(h, 0, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
    a.mpv_observe_property(h, 0, "sub-text", MPV_FORMAT_STRING);
    a.mpv_observe_property(h, 0, "secondary-sub-text", MPV_FORMAT_STRING);
    a.mpv_observe_property(h, 0, "idle-active", MPV_FORMAT_FLAG);
    // Chamado numa thread da libmpv, com a trava dela: só agenda o dreno na thread da interface.
    // `descartar()` tira o retorno antes de o motor morrer, e a libmpv garante que nenhum retorno
    // está em curso quando mpv_set_wakeup_callback volta.
    a.mpv_set_wakeup_callback(
        h,
        [](void *ctx) {
            auto *m = static_cast<Motor *>(ctx);
            if (m->m_drenoAgendado.exchange(true)) return;
            QMetaObject::invokeMethod(m, &Motor::drenarEventos, Qt::QueuedConnection);
        },
        this);
}

Motor::~Motor() { descartar(); }

void Motor::descartar()
{
    if (!m_instancia) return;
    const auto &a = mpv::api();
    mpv_handle *h = m_instancia->handle();
    a.mpv_set_wakeup_callback(h, nullptr, nullptr);
    disconnect();
    // Parar já, sem esperar: o áudio cala mesmo que a destruição demore na fila de serviço.
    const char *parar[] = {"stop", nullptr};
    a.mpv_command_async(h, 0, parar);
    m_instancia.reset();
    m_aberturaPendente = false;
}

void Motor::anexarSaida()
{
    if (!m_instancia || m_saidaAnexada) return;
    mpv_handle *h = m_instancia->handle();
    definir(h, "vo", "libmpv");
    // "auto-safe" e não "auto": o "auto" experimenta decodificadores que falham em máquinas sem
    // eles (v4l2m2m, por exemplo), e a libmpv registra "Could not open codec." como erro do "vd"
    // antes de cair no software — o que viraria um aviso de erro falso a cada abertura.
    definir(h, "hwdec", "auto-safe");
    definir(h, "vid", "auto");
    m_saidaAnexada = true;
    if (m_aberturaPendente) executarAbertura();
}

void Motor::abrir(const QString &endereco, const QStringList &cabecalhos)
{
    if (!m_instancia) return;
    m_endereco = endereco;
    m_cabecalhos.insert(endereco, cabecalhos);
    m_aberturaPendente = true;
    if (m_saidaAnexada) executarAbertura();
}

void Motor::executarAbertura()
{
    m_aberturaPendente = false;
    const QByteArray endereco = m_endereco.toUtf8();
    // "loadfile ... replace" para o que tocava, deixa a lista só com esta entrada e a seleciona.
    comando({"loadfile", endereco.constData(), "replace"});
    definir(m_instancia->handle(), "pause", "no");
}

void Motor::comando(std::initializer_list<const char *> args)
{
    if (!m_instancia) return;
    QList<const char *> v(args);
    v.append(nullptr);
    if (const int r = mpv::api().mpv_command_async(m_instancia->handle(), 0, v.data()); r < 0)
        qCWarning(lcMotor) << "comando" << *args.begin() << "falhou:" << mpv::api().mpv_error_string(r);
}

void Motor::parar() { comando({"stop"}); }

void Motor::tocar()
{
    if (m_instancia) definir(m_instancia->handle(), "pause", "no");
}

void Motor::pausar()
{
    if (m_instancia) definir(m_instancia->handle(), "pause", "yes");
}

void Motor::alternarPausa() { m_pausado ? tocar() : pausar(); }

void Motor::buscar(double segundos)
{
    const QByteArray alvo = QByteArray::number(std::max(0.0, segundos), 'f', 3);
    comando({"seek", alvo.constData(), "absolute"});
}

void Motor::buscarRelativo(double segundos)
{
    const QByteArray passo = QByteArray::number(segundos, 'f', 3);
    comando({"seek", passo.constData(), "relative"});
}

void Motor::definirVolume(double volume)
{
    if (!m_instancia) return;
    double v = limitarVolume(volume);
    if (mpv::api().mpv_set_property_async(m_instancia->handle(), respostaDeVolume, "volume", MPV_FORMAT_DOUBLE, &v) < 0)
        return;
    // O valor já vale para o próximo passo (teclas seguidas somam antes de o motor confirmar), e os
    // avisos de mudança que chegam antes da última confirmação trazem valores de passos anteriores.
    m_volume = v;
    ++m_volumesPendentes;
    Q_EMIT estadoMudou();
}

void Motor::proximo() { comando({"playlist-next"}); }
void Motor::anterior() { comando({"playlist-prev"}); }

void Motor::drenarEventos()
{
    m_drenoAgendado = false;
    // Quem ouve um sinal pode destruir a vista (e o motor) ali mesmo.
    const QPointer<Motor> vivo(this);
    while (vivo && m_instancia) {
        mpv_event *e = mpv::api().mpv_wait_event(m_instancia->handle(), 0);
        if (!e || e->event_id == MPV_EVENT_NONE) break;
        tratarEvento(*e);
    }
}

void Motor::tratarEvento(const mpv_event &e)
{
    switch (e.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *m = static_cast<const mpv_event_log_message *>(e.data);
        const QString prefixo = textoDe(m->prefix);
        const QString texto = textoDe(m->text);
        Q_EMIT mensagem(prefixo, textoDe(m->level), texto);
        const QString erroTexto = textoDeErro(prefixo, texto);
        if (!erroTexto.isEmpty()) {
            qCDebug(lcMotor) << "erro do motor:" << prefixo;
            Q_EMIT erro(erroTexto);
        }
        break;
    }
    case MPV_EVENT_HOOK: tratarGancho(*static_cast<const mpv_event_hook *>(e.data)); break;
    case MPV_EVENT_PROPERTY_CHANGE: tratarPropriedade(*static_cast<const mpv_event_property *>(e.data)); break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (e.reply_userdata == respostaDeVolume && m_volumesPendentes > 0) --m_volumesPendentes;
        break;
    case MPV_EVENT_START_FILE:
        m_carregando = true;
        m_arquivoCarregado = false;
        m_esperandoQuadro = true;
        m_temVideo = false;
        Q_EMIT arquivoIniciado();
        Q_EMIT estadoMudou();
        break;
    case MPV_EVENT_FILE_LOADED:
        m_arquivoCarregado = true;
        Q_EMIT estadoMudou();
        break;
    case MPV_EVENT_VIDEO_RECONFIG:
        // Vem antes do primeiro quadro do arquivo; num arquivo só de áudio não vem.
        if (m_esperandoQuadro) m_temVideo = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        m_carregando = false;
        Q_EMIT estadoMudou();
        Q_EMIT reproducaoReiniciada();
        // A saída "libmpv" só dá a reprodução por reiniciada depois de o renderizador ter
        // desenhado o quadro que recebeu: é o primeiro quadro na superfície.
        if (m_esperandoQuadro && m_temVideo) {
            m_esperandoQuadro = false;
            Q_EMIT primeiroQuadro();
        }
        break;
    case MPV_EVENT_END_FILE:
        m_carregando = false;
        m_arquivoCarregado = false;
        m_posicao = 0;
        m_duracao = 0;
        m_bufferizado = 0;
        Q_EMIT tempoMudou();
        Q_EMIT estadoMudou();
        break;
    default: break;
    }
}

void Motor::tratarGancho(const mpv_event_hook &g)
{
    const auto &a = mpv::api();
    mpv_handle *h = m_instancia->handle();
    const QString nome = textoDe(g.name);
    if (nome == u"on_load") {
        char *arquivo = a.mpv_get_property_string(h, "stream-open-filename");
        const QString endereco = textoDe(arquivo);
        a.mpv_free(arquivo);
        definirLista(h, "http-header-fields", m_cabecalhos.value(endereco));
    } else if (nome == u"on_unload") {
        definirLista(h, "http-header-fields", {});
    }
    a.mpv_hook_continue(h, g.id);
}

void Motor::tratarPropriedade(const mpv_event_property &p)
{
    const bool vazio = p.format == MPV_FORMAT_NONE || !p.data;
    const double real = !vazio && p.format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(p.data) : 0;
    const bool flag = !vazio && p.format == MPV_FORMAT_FLAG ? *static_cast<int *>(p.data) != 0 : false;
    const QString texto = !vazio && p.format == MPV_FORMAT_STRING ? textoDe(*static_cast<char **>(p.data)) : QString();
    const QByteArrayView nome(p.name);
    if (nome == "time-pos" || nome == "duration" || nome == "demuxer-cache-time") {
        (nome == "time-pos" ? m_posicao : nome == "duration" ? m_duracao : m_bufferizado) = real;
        Q_EMIT tempoMudou();
        return;
    }
    if (nome == "pause")
        m_pausado = vazio ? m_pausado : flag;
    else if (nome == "volume")
        m_volume = vazio || m_volumesPendentes > 0 ? m_volume : real;
    else if (nome == "paused-for-cache")
        m_pausadoPorCache = flag;
    else if (nome == "seeking")
        m_buscando = flag;
    else if (nome == "idle-active")
        m_ocioso = flag;
    else if (nome == "sub-text" || nome == "secondary-sub-text") {
        (nome == "sub-text" ? m_legenda : m_legendaSecundaria) = texto;
        Q_EMIT legendaMudou();
        return;
    }
    Q_EMIT estadoMudou();
}

} // namespace player
