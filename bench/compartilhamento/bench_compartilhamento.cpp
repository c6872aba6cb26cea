// Benchmark do compartilhamento de tela (não faz parte dos testes; imprime seus números).
//
// Uma tela 1080p do Xvfb, coberta por uma janela deste processo que desenha um carimbo de tempo
// (32 bits em blocos pretos e brancos, mais o complemento para conferir a leitura) e uma faixa
// em movimento, é transmitida por um `corvana-cli transmitir` (processo próprio, para medir a
// CPU só de quem transmite) pelo corvana-relay, no loopback, para 1 e depois 3 espectadores
// (`Recepcao` neste processo). Para cada rodada:
//   - quadros por segundo recebidos por espectador;
//   - latência "vidro a vidro": do desenho do carimbo à chegada do quadro decodificado que o
//     mostra (média e p95); inclui a espera da captura pelo próximo quadro (até 33 ms a 30 fps);
//   - CPU de quem transmite (núcleos: tempo de CPU / tempo de parede);
//   - tempo da entrada ao primeiro quadro, e as etapas de cada entrada: "entrou" do relay, faixa
//     remota (ICE e DTLS prontos) e primeiro quadro, em ms desde a entrada.
//
// Para ver onde o tempo vai em cada elemento, rode `corvana-cli transmitir` e `assistir` com
// GST_TRACERS="latency(flags=pipeline+element)" GST_DEBUG="GST_TRACER:7": em regime, na máquina de
// 2 núcleos carregada, quem transmite gasta ~20 ms do ximagesrc ao webrtcbin (conversão BGRx→I420
// 6-10 ms, x264 7-11 ms) e quem recebe ~12 ms do nicesrc ao appsink (avdec_h264 ~4 ms, I420→RGBx
// ~5 ms, jitterbuffer ~1 ms); a espera da captura pelo próximo quadro soma até 33 ms. Na entrada,
// o que pesava era o certificado DTLS e a carga de plugins na primeira conexão de cada processo
// (hoje preparados antes: captura.cpp, prepararConexoes).
//
// Rode dentro de scripts/sessao-teste.sh (Xvfb 1920x1080). Uso:
//   bench_compartilhamento [--segundos S] [--rodadas R]
#include "tela/configuracao_peer.h"
#include "tela/webrtc/captura.h"
#include "tela/recepcao.h"
#include "tela/sinal.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include <unistd.h>

#ifndef CORVANA_RELAY_EXE
#error "CORVANA_RELAY_EXE deve apontar para o corvana-relay"
#endif

namespace {

constexpr int bloco = 24; // lado de cada bit do carimbo, em pixels
constexpr int bits = 32;

QElapsedTimer g_relogio;

// A janela que cobre a tela: fundo, faixa em movimento (~30 Hz) e o carimbo, redesenhado a cada 4 ms.
class Carimbo : public QRasterWindow {
public:
    Carimbo()
    {
        connect(&m_tique, &QTimer::timeout, this, [this] {
            ++m_passo;
            // O carimbo a cada tique; a faixa, que só dá trabalho ao codificador, a ~30 Hz. Redesenhar
            // a faixa a cada 4 ms pesava neste processo e no Xvfb, e isso entrava nas medidas.
            update(QRect(0, 0, bits * bloco, bloco * 2));
            if (m_passo % 8 == 0) update(QRect(0, bloco * 2, width(), 200));
        });
        m_tique.setTimerType(Qt::PreciseTimer);
        m_tique.start(4);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.setClipRegion(e->region());
        p.fillRect(QRect(0, 0, width(), bloco * 2 + 200), QColor(40, 90, 160));
        const int x = (m_passo / 8 * 64) % width();
        p.fillRect(QRect(x, bloco * 2, 200, 200), QColor(240, 180, 40));
        const quint32 agora = quint32(g_relogio.elapsed());
        for (int i = 0; i < bits; ++i) {
            const bool um = (agora >> i) & 1u;
            p.fillRect(QRect(i * bloco, 0, bloco, bloco), um ? Qt::white : Qt::black);
            p.fillRect(QRect(i * bloco, bloco, bloco, bloco), um ? Qt::black : Qt::white);
        }
    }

private:
    QTimer m_tique;
    int m_passo = 0;
};

// O carimbo lido de um quadro; nada se a leitura não conferir com o complemento.
std::optional<quint32> lerCarimbo(const QImage &q)
{
    if (q.width() < bits * bloco || q.height() < 2 * bloco) return std::nullopt;
    quint32 v = 0;
    for (int i = 0; i < bits; ++i) {
        const int cx = i * bloco + bloco / 2;
        const bool um = qGreen(q.pixel(cx, bloco / 2)) > 128;
        const bool complemento = qGreen(q.pixel(cx, bloco + bloco / 2)) > 128;
        if (um == complemento) return std::nullopt;
        if (um) v |= 1u << i;
    }
    return v;
}

double cpuDoProcesso(qint64 pid)
{
    FILE *f = std::fopen(QStringLiteral("/proc/%1/stat").arg(pid).toUtf8().constData(), "r");
    if (!f) return 0;
    char linha[2048] = {};
    const size_t n = std::fread(linha, 1, sizeof(linha) - 1, f);
    std::fclose(f);
    const QString s = QString::fromLatin1(linha, qsizetype(n));
    const QStringList campos = s.mid(s.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    if (campos.size() < 13) return 0;
    return (campos[11].toDouble() + campos[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

bool esperarAte(const std::function<bool()> &pronto, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pronto()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Espectador {
    std::unique_ptr<Recepcao> recepcao = std::make_unique<Recepcao>();
    qint64 entrada = 0;
    qint64 primeiroQuadro = -1;
    qint64 aguardando = -1; // "entrou" do relay
    qint64 assistindo = -1; // a faixa remota chegou (ICE e DTLS prontos)
    qint64 quadrosNaJanela = 0;
    std::vector<double> latencias;
    bool medindo = false;
};

double percentil(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    g_relogio.start();
    double segundos = 10;
    int rodadas = 1;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--segundos")) segundos = args[i + 1].toDouble();
        if (args[i] == QLatin1String("--rodadas")) rodadas = args[i + 1].toInt();
    }

    // Como a seção "Tela", que ao aparecer, bem antes de alguém digitar um código, começa o preparo
    // das conexões (certificado DTLS, plugins): aqui e não na primeira entrada.
    adiantarConexoes();

    Carimbo janela;
    janela.setGeometry(QGuiApplication::primaryScreen()->geometry());
    janela.show();
    esperarAte([&] { return janela.isExposed(); }, 10000);

    QProcess relay;
    relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    relay.start(QStringLiteral(CORVANA_RELAY_EXE), {QStringLiteral("--porta"), QStringLiteral("0")});
    relay.waitForStarted();
    QString saidaRelay;
    static const QRegularExpression ouvindo(QStringLiteral("ouvindo em (\\S+)"));
    esperarAte(
        [&] {
            saidaRelay += QString::fromUtf8(relay.readAllStandardOutput());
            return ouvindo.match(saidaRelay).hasMatch();
        },
        10000);
    QUrl urlRelay(ouvindo.match(saidaRelay).captured(1));
    urlRelay.setPath(QStringLiteral("/ws"));
    Sinal::definirEndereco(urlRelay);
    definirIceSomenteLoopback(true);

    std::printf("compartilhamento: tela %dx%d do Xvfb, %d núcleo(s), %.0f s por medida, %d rodada(s)\n", janela.width(),
                janela.height(), int(sysconf(_SC_NPROCESSORS_ONLN)), segundos, rodadas);
    // cpu_espect: este processo inteiro (os espectadores, o carimbo e a leitura dele), em núcleos; com
    // a máquina carregada é o lado de quem assiste, não quem transmite, que perde quadros primeiro.
    std::printf("%-11s %-6s %8s %8s %8s %8s %10s %11s %12s  %s\n", "espectadores", "rodada", "fps_min", "fps_med",
                "lat_med", "lat_p95", "cpu_transm", "cpu_espect", "1o_quadro_ms",
                "(entrou/faixa/quadro ms de cada um)");

    for (int n : {1, 3}) {
        for (int rodada = 1; rodada <= rodadas; ++rodada) {
            QProcess transmissor;
            transmissor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            transmissor.start(QStringLiteral(CORVANA_CLI_EXE), {QStringLiteral("transmitir"), QStringLiteral("--relay"),
                                                                urlRelay.toString(), QStringLiteral("--ice-loopback")});
            QString saida;
            static const QRegularExpression sala(QStringLiteral("SALA (\\d{6})"));
            if (!esperarAte(
                    [&] {
                        saida += QString::fromUtf8(transmissor.readAllStandardOutput());
                        return sala.match(saida).hasMatch();
                    },
                    30000)) {
                std::fprintf(stderr, "o transmissor não abriu a sala\n");
                return 1;
            }
            const QString codigo = sala.match(saida).captured(1);

            std::vector<std::unique_ptr<Espectador>> espectadores;
            for (int i = 0; i < n; ++i) {
                auto e = std::make_unique<Espectador>();
                Espectador *ep = e.get();
                QObject::connect(ep->recepcao->renderizador(), &Renderizador::quadroNovo, [ep] {
                    const QImage q = ep->recepcao->renderizador()->quadro();
                    if (q.isNull()) return;
                    const qint64 agora = g_relogio.elapsed();
                    if (ep->primeiroQuadro < 0) ep->primeiroQuadro = agora - ep->entrada;
                    if (!ep->medindo) return;
                    ++ep->quadrosNaJanela;
                    if (const auto c = lerCarimbo(q)) {
                        const qint64 atraso = qint64(quint32(agora) - *c);
                        if (atraso >= 0 && atraso < 5000) ep->latencias.push_back(double(atraso));
                    }
                });
                QObject::connect(ep->recepcao.get(), &Recepcao::mudou, [ep] {
                    const qint64 t = g_relogio.elapsed() - ep->entrada;
                    if (ep->aguardando < 0 && ep->recepcao->situacao() == QLatin1String("aguardando"))
                        ep->aguardando = t;
                    if (ep->assistindo < 0 && ep->recepcao->situacao() == QLatin1String("assistindo"))
                        ep->assistindo = t;
                });
                ep->entrada = g_relogio.elapsed();
                ep->recepcao->entrar(codigo);
                espectadores.push_back(std::move(e));
                // Um de cada vez: o tempo até o primeiro quadro é o de uma entrada sozinha.
                esperarAte([ep] { return ep->primeiroQuadro >= 0; }, 20000);
            }
            esperarAte([] { return false; }, 1000); // acomoda
            for (auto &e : espectadores) e->medindo = true;
            const double cpu0 = cpuDoProcesso(transmissor.processId());
            const double cpuEspect0 = cpuDoProcesso(QCoreApplication::applicationPid());
            const qint64 t0 = g_relogio.elapsed();
            esperarAte([] { return false; }, int(segundos * 1000));
            const double parede = (g_relogio.elapsed() - t0) / 1000.0;
            const double cpu = (cpuDoProcesso(transmissor.processId()) - cpu0) / parede;
            const double cpuEspect = (cpuDoProcesso(QCoreApplication::applicationPid()) - cpuEspect0) / parede;
            for (auto &e : espectadores) e->medindo = false;

            std::vector<double> fps, lat, primeiro;
            QStringList etapas;
            for (auto &e : espectadores) {
                etapas << QStringLiteral("%1/%2/%3").arg(e->aguardando).arg(e->assistindo).arg(e->primeiroQuadro);
                fps.push_back(double(e->quadrosNaJanela) / parede);
                lat.insert(lat.end(), e->latencias.begin(), e->latencias.end());
                primeiro.push_back(double(e->primeiroQuadro));
            }
            const double media = lat.empty() ? 0 : std::accumulate(lat.begin(), lat.end(), 0.0) / double(lat.size());
            std::printf("%-11d %-6d %8.1f %8.1f %8.1f %8.1f %10.2f %11.2f %12.0f  %s\n", n, rodada,
                        *std::min_element(fps.begin(), fps.end()), percentil(fps, 0.5), media, percentil(lat, 0.95),
                        cpu, cpuEspect, percentil(primeiro, 0.5), qPrintable(etapas.join(QLatin1Char(' '))));
            std::fflush(stdout);

            for (auto &e : espectadores) e->recepcao->sair();
            esperarAte([] { return false; }, 500);
            espectadores.clear();
            transmissor.terminate();
            transmissor.waitForFinished(10000);
        }
    }
    relay.terminate();
    relay.waitForFinished(5000);
    return 0;
}
