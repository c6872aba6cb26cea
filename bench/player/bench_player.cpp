// Tempo de abrir um endereço HTTP (em 127.0.0.1) até o primeiro quadro desenhado, na PlayerView
// e no mpv de linha de comando dado com as mesmas opções, medidos da mesma forma:
//  - os dois motores já estão de pé, com janela de 1280 × 720 e saída de vídeo prontas (a
//    partida de cada um não entra na conta);
//  - o relógio começa ao pedir a abertura (PlayerView: `endereco`; mpv: "loadfile ... replace" e
//    "pause" no pelo IPC) e para quando o primeiro quadro está na janela: no mpv, o evento
//    "playback-restart" (dado depois de trocar os buffers da janela dele); na PlayerView, a
//    primeira troca de quadro da janela Qt depois do "playback-restart" do motor dela (que vem
//    quando o quadro já foi desenhado na superfície do Qt Quick);
//  - as execuções se alternam (vista, mpv, vista, mpv ...), cada uma com um endereço novo; depois
//    de medir, cada um para o que abriu e espera 300 ms, para a leitura adiantada de um não
//    disputar a CPU com a abertura do outro;
//  - o mesmo servidor HTTP serve os dois, num processo à parte (no mesmo processo da vista ele
//    disputaria a CPU só com ela).
// Também mede, à parte, a página aberta do zero (motor novo a cada vez), que é o que a pessoa vê.
// Uso: bench_player [execuções]   (padrão 15; dentro de scripts/sessao-teste.sh; precisa do mpv)
#include "app/modulos_qml.h"
#include "player/libmpv.h"
#include "player/motor.h"
#include "player/player_view.h"
#include "comum/servidor_http.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

bool esperar(const std::function<bool()> &condicao, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double mediana(QList<double> v)
{
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void imprimir(const char *nome, const QList<double> &v)
{
    std::printf("%-44s mediana %7.1f ms   mín %7.1f   máx %7.1f   (n=%lld)\n", nome, mediana(v),
                v.isEmpty() ? 0 : *std::min_element(v.begin(), v.end()),
                v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end()), static_cast<long long>(v.size()));
}

bool gerarVideo(const QString &arquivo)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y",
                                       "-f",           "lavfi",     "-i",    "testsrc2=size=1280x720:rate=25",
                                       "-f",           "lavfi",     "-i",    "sine=frequency=440:sample_rate=48000",
                                       "-t",           "30",        "-c:v",  "libx264",
                                       "-preset",      "veryfast",  "-g",    "50",
                                       "-pix_fmt",     "yuv420p",   "-c:a",  "aac",
                                       "-b:a",         "128k",      "-f",    "mpegts",
                                       arquivo});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg falhou: %s\n", p.readAll().constData());
        return false;
    }
    return true;
}

// A mesma lista de opções que o motor recebe, como argumentos do mpv, com a saída de vídeo
// própria do mpv no lugar da superfície do Qt Quick (gpu, que aceita o OpenGL por software do Xvfb).
// Opções que esta versão do mpv não conhece (a libmpv as recusa e segue; o mpv sairia) ficam de fora.
QStringList argumentosMpv(const QString &soquete)
{
    QProcess lista;
    lista.start(QStringLiteral("mpv"), {"--list-options"});
    lista.waitForFinished(20000);
    const QByteArray conhecidas = lista.readAllStandardOutput();
    QStringList a{"--no-config", "--force-window=yes", "--geometry=1280x720", "--input-ipc-server=" + soquete};
    for (const auto &[nome, valor] : player::opcoesDoMotor()) {
        if (nome == "vo" || !conhecidas.contains(" --" + nome + ' ')) continue;
        a << QStringLiteral("--%1=%2").arg(QString::fromUtf8(nome), QString::fromUtf8(valor));
    }
    a << "--vo=gpu"
      << "--gpu-sw"
      << "--hwdec=auto-safe"
      << "--vid=auto" << QStringLiteral("--http-header-fields=User-Agent: ") + player::agenteUsuario;
    return a;
}

class MpvIpc {
public:
    bool iniciar(const QString &pasta)
    {
        const QString soquete = pasta + QStringLiteral("/mpv.sock");
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.setStandardOutputFile(QProcess::nullDevice());
        m_proc.start(QStringLiteral("mpv"), argumentosMpv(soquete));
        if (!m_proc.waitForStarted(10000)) return false;
        QObject::connect(&m_sock, &QLocalSocket::readyRead, [this] {
            while (m_sock.canReadLine()) {
                const QJsonObject o = QJsonDocument::fromJson(m_sock.readLine()).object();
                const QString e = o.value(QStringLiteral("event")).toString();
                if (e == u"playback-restart") m_reinicios++;
            }
        });
        return esperar(
            [&] {
                if (m_sock.state() == QLocalSocket::ConnectedState) return true;
                m_sock.connectToServer(soquete);
                return m_sock.waitForConnected(50);
            },
            20000);
    }

    void enviar(const QByteArray &json)
    {
        m_sock.write(json + '\n');
        m_sock.flush();
    }

    // Milissegundos do pedido até o "playback-restart"; negativo se não chegou.
    double abrir(const QString &url)
    {
        const int antes = m_reinicios;
        QElapsedTimer t;
        t.start();
        enviar(QJsonDocument(QJsonObject{{"command", QJsonArray{"loadfile", url, "replace"}}})
                   .toJson(QJsonDocument::Compact));
        enviar(R"({"command":["set_property","pause",false]})");
        if (!esperar([&] { return m_reinicios > antes; }, 30000)) return -1;
        const double ms = t.nsecsElapsed() / 1e6;
        enviar(R"({"command":["stop"]})");
        return ms;
    }

    ~MpvIpc()
    {
        if (m_sock.state() == QLocalSocket::ConnectedState) enviar(R"({"command":["quit"]})");
        if (!m_proc.waitForFinished(5000)) m_proc.kill();
    }

private:
    QProcess m_proc;
    QLocalSocket m_sock;
    int m_reinicios = 0;
};

PlayerView *criarVista(QQmlEngine &engine, QQuickWindow &janela)
{
    QQmlComponent c(&engine);
    c.setData("import Corvana.Player\nVistaVideo { width: 1280; height: 720 }", QUrl(QStringLiteral("qrc:/bench.qml")));
    auto *v = qobject_cast<PlayerView *>(c.create());
    if (!v) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return nullptr;
    }
    v->setParentItem(janela.contentItem());
    return v;
}

// Milissegundos de `t` até a janela apresentar o primeiro quadro da vista: o "playback-restart"
// do motor dela (o quadro já está na superfície) e depois a próxima troca de quadro da janela,
// como o mpv, que só dá o quadro por mostrado depois de trocar os buffers da janela dele.
// Negativo se não chegou.
double abrirNaVista(PlayerView *v, const QString &url, const QElapsedTimer &t)
{
    std::atomic_bool quadro{false};
    std::atomic<double> ms{-1};
    auto c = QObject::connect(v, &PlayerView::primeiroQuadro, [&] { quadro = true; });
    // frameSwapped vem da thread de renderização.
    auto cq = QObject::connect(
        v->window(), &QQuickWindow::frameSwapped, v->window(),
        [&] {
            if (quadro && ms < 0) ms = t.nsecsElapsed() / 1e6;
        },
        Qt::DirectConnection);
    v->setProperty("endereco", url);
    esperar([&] { return ms >= 0; }, 30000);
    QObject::disconnect(c);
    QObject::disconnect(cq);
    return ms;
}

} // namespace

// O servidor HTTP num processo só dele: `bench_player --servir arquivo` imprime a porta e serve
// até a entrada padrão fechar.
int servir(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    teste::ServidorHttp srv;
    if (argc < 3 || !srv.iniciar()) return 1;
    srv.rota(QStringLiteral("/video.ts"), teste::Resposta::doArquivo(QString::fromLocal8Bit(argv[2]), "video/mp2t"));
    std::printf("%u\n", srv.porta());
    std::fflush(stdout);
    QSocketNotifier fim(0, QSocketNotifier::Read);
    QObject::connect(&fim, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(0, &c, 1) <= 0) app.quit();
    });
    return app.exec();
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--servir") == 0) return servir(argc, argv);
    player::prepararGraficos();
    QGuiApplication app(argc, argv);
    player::prepararLocale();
    QString erro;
    if (!mpv::carregar(&erro)) {
        std::fprintf(stderr, "%s\n", qPrintable(erro));
        return 1;
    }
    const int execucoes = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    QTemporaryDir pasta;
    // Sem placa de som na sessão de teste: um ALSA "null" dá aos dois uma saída de áudio.
    if (!qEnvironmentVariableIsSet("ALSA_CONFIG_PATH")) {
        QFile f(pasta.filePath(QStringLiteral("asound.conf")));
        if (f.open(QIODevice::WriteOnly)) f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
        f.close();
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(f.fileName()));
    }
    const QString video = pasta.filePath(QStringLiteral("video.ts"));
    if (!gerarVideo(video)) return 1;
    QProcess servidor;
    servidor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    servidor.start(QCoreApplication::applicationFilePath(), {"--servir", video});
    if (!servidor.waitForReadyRead(20000)) {
        std::fprintf(stderr, "o servidor não subiu\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(servidor.readLine()).trimmed());
    auto url = [&](const QString &caminho) { return base + caminho; };

    QQmlEngine engine;
    app::prepararMotor(engine);
    QQuickWindow janela;
    janela.resize(1280, 720);
    janela.show();

    PlayerView *v = criarVista(engine, janela);
    if (!v || !esperar([&] { return v->motor() && v->motor()->saidaAnexada(); }, 20000)) {
        std::fprintf(stderr, "a vista não ficou pronta\n");
        return 1;
    }
    MpvIpc mpvCli;
    if (!mpvCli.iniciar(pasta.path())) {
        std::fprintf(stderr, "mpv não respondeu no IPC\n");
        return 1;
    }

    // Uma abertura de aquecimento em cada (disco, caches do sistema, shaders).
    {
        QElapsedTimer t;
        t.start();
        abrirNaVista(v, url(QStringLiteral("/video.ts?aquecimento")), t);
        v->motor()->parar();
        mpvCli.abrir(url(QStringLiteral("/video.ts?aquecimento")));
    }

    QList<double> vista, cli, razoes;
    for (int i = 0; i < execucoes; ++i) {
        QElapsedTimer t;
        t.start();
        const double m = abrirNaVista(v, url(QStringLiteral("/video.ts?v=%1").arg(i)), t);
        // Cada um para o que abriu e a máquina assenta antes do outro: a leitura adiantada de
        // um não disputa a CPU (nem o servidor) com a abertura do outro.
        v->motor()->parar();
        esperar([] { return false; }, 300);
        const double c = mpvCli.abrir(url(QStringLiteral("/video.ts?c=%1").arg(i)));
        esperar([] { return false; }, 300);
        if (m < 0 || c < 0) {
            std::fprintf(stderr, "execução %d sem quadro (vista %.1f, mpv %.1f)\n", i, m, c);
            continue;
        }
        vista << m;
        cli << c;
        razoes << m / c;
    }

    // A página aberta do zero: motor novo, contexto de renderização, saída e abertura.
    QList<double> frio;
    for (int i = 0; i < std::max(3, execucoes / 3); ++i) {
        delete v;
        QElapsedTimer t;
        t.start();
        v = criarVista(engine, janela);
        const double m = abrirNaVista(v, url(QStringLiteral("/video.ts?f=%1").arg(i)), t);
        if (m >= 0) frio << m;
        v->motor()->parar();
        esperar([] { return false; }, 300);
    }
    delete v;
    servidor.closeWriteChannel();
    servidor.waitForFinished(5000);

    std::printf("Abrir %s (H.264 1280x720 em MPEG-TS) até o primeiro quadro, %d execuções alternadas:\n",
                "http://127.0.0.1/video.ts", execucoes);
    imprimir("PlayerView (primeiro quadro na janela)", vista);
    imprimir("mpv de linha de comando (playback-restart)", cli);
    std::printf("%-44s mediana %7.3f ×   mín %7.3f   máx %7.3f\n", "razão PlayerView / mpv (par a par)",
                mediana(razoes), razoes.isEmpty() ? 0 : *std::min_element(razoes.begin(), razoes.end()),
                razoes.isEmpty() ? 0 : *std::max_element(razoes.begin(), razoes.end()));
    imprimir("página do zero (motor novo) até o quadro", frio);
    return 0;
}
