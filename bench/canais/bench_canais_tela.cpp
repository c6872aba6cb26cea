// A seção Canais do programa de verdade com uma lista de 100 mil itens servida em 127.0.0.1:
// - da escolha da lista no seletor até as primeiras linhas na tela, com o maior intervalo em que a
//   thread da interface ficou sem atender eventos durante a carga e o maior intervalo entre quadros;
// - memória residente com a lista carregada e mostrada (o processo se ajusta como o programa, com
//   memoria::ajustarProcesso; a lista é servida de um arquivo, fora da memória do processo);
// - arremessos (flick) da lista: intervalos entre quadros e tempo da thread da interface por quadro.
// - onde está a memória residente: o piso (um programa Qt Quick mínimo, o filho --filho-janela do
//   bench_partida, com o mesmo OpenGL na mesma tela), o programa logo depois de abrir e, do
//   /proc/self/smaps, os maiores mapeamentos de arquivos (bibliotecas) e as regiões anônimas.
// Roda numa tela (Xvfb): bash scripts/sessao-teste.sh build/bench/canais/bench_canais_tela [itens]
// Com --vazio: só o programa aberto com um perfil vazio (sem listas), a divisão da memória, o piso
// e quanto custa o preparo das conexões de compartilhamento (que não acontece mais na partida).
#include "app/app.h"
#include "comum/harness_ui.h"
#include "comum/servidor_http.h"
#include "core/memoria.h"
#include "tela/webrtc/captura.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/resource.h>

namespace {

const char *const palavras[] = {"Globo",       "SBT",      "Record",   "Band",         "ESPN",     "SporTV",
                                "Premiere",    "Telecine", "HBO",      "Discovery",    "History",  "Cartoon",
                                "Nickelodeon", "Disney",   "Warner",   "Sony",         "AXN",      "Universal",
                                "Megapix",     "Cinemax",  "Notícias", "Música",       "Esporte",  "Ação",
                                "Comédia",     "Terror",   "Drama",    "Documentário", "Infantil", "Novela"};
const char *const regioes[] = {"SP", "RJ", "MG", "RS", "PR", "BA", "PE", "CE", "DF", "GO", "Portugal", "EUA"};

QByteArray gerar(int entradas, const QString &base)
{
    QRandomGenerator r(7);
    QString t = u"#EXTM3U\n"_qs;
    t.reserve(qsizetype(entradas) * 200);
    for (int i = 0; i < entradas; ++i) {
        const bool filme = i % 3 == 0;
        t += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" tvg-logo=\"%2\" group-title=\"%3 | %4 %5\",%6 %7 %1 HD\n")
                 .arg(QString::number(i), i % 2 ? QString() : base + QStringLiteral("/logos/%1.png").arg(i % 50),
                      filme ? u"Filmes"_qs : u"Canais"_qs, QString::fromUtf8(palavras[r.bounded(30)]),
                      QString::number(r.bounded(6)), QString::fromUtf8(palavras[r.bounded(30)]),
                      QString::fromUtf8(regioes[r.bounded(12)]));
        t += filme ? base + QStringLiteral("/movie/u/s/%1.mp4\n").arg(i) : base + QStringLiteral("/u/s/%1.ts\n").arg(i);
    }
    return t.toUtf8();
}

long statusKb(const char *campo)
{
    QFile f(u"/proc/self/status"_qs);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith(campo)) return linha.mid(qstrlen(campo)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Residente total, anônima (heap e pilhas) e de arquivos (bibliotecas, fontes), em MB; com a glibc,
// também quanto do heap está em uso e quanto está livre mas retido pelo malloc.
QString residente()
{
    QString s = QStringLiteral("%1 MB (anônima %2, arquivos %3")
                    .arg(statusKb("VmRSS:") / 1024.0, 0, 'f', 0)
                    .arg(statusKb("RssAnon:") / 1024.0, 0, 'f', 0)
                    .arg(statusKb("RssFile:") / 1024.0, 0, 'f', 0);
#ifdef __GLIBC__
    const struct mallinfo2 m = mallinfo2();
    s += QStringLiteral("; malloc: %1 em uso, %2 livres retidos")
             .arg((m.uordblks + m.hblkhd) / 1048576.0, 0, 'f', 0)
             .arg(m.fordblks / 1048576.0, 0, 'f', 0);
#endif
    return s + u')';
}

// O piso: o pico de memória residente de um programa Qt Quick mínimo até o primeiro quadro (o filho
// --filho-janela do bench_partida), em MB; -1 sem ele. O pico vem do getrusage dos filhos: este é
// o único processo filho que o bench espera.
double residentePiso()
{
#ifdef CORVANA_BENCH_PARTIDA
    QProcess p;
    p.start(QStringLiteral(CORVANA_BENCH_PARTIDA), {QStringLiteral("--filho-janela")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
    struct rusage uso {};
    if (getrusage(RUSAGE_CHILDREN, &uso) != 0) return -1;
    return uso.ru_maxrss / 1024.0;
#else
    return -1;
#endif
}

// A divisão da memória residente pelo /proc/self/smaps: os maiores mapeamentos de arquivos (por
// arquivo, somando as partes), as regiões anônimas com nome ([heap], [stack] …) e as sem nome (as
// maiores, uma a uma: arenas do malloc, pilhas de threads, buffers do OpenGL).
void imprimirDivisao(int quantos = 15)
{
    QFile f(u"/proc/self/smaps"_qs);
    if (!f.open(QIODevice::ReadOnly)) return;
    QHash<QByteArray, long> arquivos, nomeadas;
    QList<std::pair<long, QByteArray>> semNome;
    long totalArquivos = 0, totalAnonima = 0, enormes = 0;
    QByteArray nome, faixa;
    bool temArquivo = false;
    for (const QByteArray &linha : f.readAll().split('\n')) {
        if (linha.isEmpty()) continue;
        const int espaco = linha.indexOf(' ');
        if (espaco > 0 && linha.at(espaco - 1) != ':') {
            // Cabeçalho: endereço perms deslocamento dispositivo inode [caminho]
            const QList<QByteArray> campos = linha.simplified().split(' ');
            faixa = campos.value(0);
            nome = campos.size() > 5 ? campos.mid(5).join(' ') : QByteArray();
            temArquivo = campos.value(4) != "0";
            continue;
        }
        if (linha.startsWith("AnonHugePages:")) enormes += linha.mid(14).trimmed().split(' ').value(0).toLong();
        if (!linha.startsWith("Rss:")) continue;
        const long kb = linha.mid(4).trimmed().split(' ').value(0).toLong();
        if (kb == 0) continue;
        if (temArquivo) {
            arquivos[nome] += kb;
            totalArquivos += kb;
        } else {
            totalAnonima += kb;
            if (nome.isEmpty())
                semNome.append({kb, faixa});
            else
                nomeadas[nome] += kb;
        }
    }
    auto maiores = [quantos](const QHash<QByteArray, long> &h) {
        QList<std::pair<long, QByteArray>> v;
        for (auto i = h.cbegin(); i != h.cend(); ++i) v.append({i.value(), i.key()});
        std::sort(v.begin(), v.end(), std::greater<>());
        if (v.size() > quantos) v.resize(quantos);
        return v;
    };
    std::printf("  divisão (smaps): arquivos %.1f MB em %lld arquivos; anônima %.1f MB (páginas enormes %.1f MB)\n",
                totalArquivos / 1024.0, qlonglong(arquivos.size()), totalAnonima / 1024.0, enormes / 1024.0);
    std::printf("  maiores arquivos mapeados:\n");
    for (const auto &[kb, n] : maiores(arquivos))
        std::printf("    %7.1f MB  %s\n", kb / 1024.0, n.mid(n.lastIndexOf('/') + 1).constData());
    long somaSemNome = 0;
    for (const auto &r : semNome) somaSemNome += r.first;
    std::printf("  regiões anônimas: sem nome %.1f MB em %lld regiões", somaSemNome / 1024.0,
                qlonglong(semNome.size()));
    for (const auto &[kb, n] : maiores(nomeadas)) std::printf("; %s %.1f MB", n.constData(), kb / 1024.0);
    std::printf("\n  maiores regiões anônimas sem nome:");
    std::sort(semNome.begin(), semNome.end(), std::greater<>());
    for (qsizetype i = 0; i < std::min<qsizetype>(semNome.size(), 8); ++i)
        std::printf(" %.1f", semNome[i].first / 1024.0);
    std::printf(" MB\n");
}

// Intervalos entre quadros e entre voltas do laço de eventos (a thread da interface travada).
struct Vigia {
    QElapsedTimer relogio;
    qint64 ultimoQuadro = -1, ultimaVolta = -1;
    QList<double> quadros;
    double maiorVolta = 0;
    QTimer pulso;

    void comecar(QQuickWindow *janela)
    {
        relogio.start();
        QObject::connect(janela, &QQuickWindow::frameSwapped, janela, [this] {
            const qint64 t = relogio.nsecsElapsed();
            if (ultimoQuadro >= 0) quadros.append((t - ultimoQuadro) / 1e6);
            ultimoQuadro = t;
        });
        pulso.setInterval(2);
        QObject::connect(&pulso, &QTimer::timeout, [this] {
            const qint64 t = relogio.nsecsElapsed();
            if (ultimaVolta >= 0) maiorVolta = std::max(maiorVolta, (t - ultimaVolta) / 1e6);
            ultimaVolta = t;
        });
        pulso.start();
    }
    void zerar()
    {
        quadros.clear();
        maiorVolta = 0;
        ultimoQuadro = ultimaVolta = -1;
    }
};

void resumo(const char *nome, QList<double> v)
{
    if (v.isEmpty()) {
        std::printf("  %s: sem quadros\n", nome);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("  %s: %lld quadros, mediana %.1f ms, p95 %.1f ms, máximo %.1f ms\n", nome, qlonglong(v.size()),
                v[v.size() / 2], v[qsizetype(v.size() * 0.95)], v.last());
}

} // namespace

int main(int argc, char **argv)
{
    app::antesDaAplicacao();
    memoria::ajustarProcesso();
    QGuiApplication aplicacao(argc, argv);
    app::prepararAplicacao();
    const bool vazio = argc > 1 && qstrcmp(argv[1], "--vazio") == 0;
    const int entradas = argc > 1 && !vazio ? std::atoi(argv[1]) : 100000;

    const double piso = residentePiso();
    if (piso < 0)
        std::printf("piso (programa Qt Quick mínimo): indisponível (compile o bench_partida)\n");
    else
        std::printf("piso (programa Qt Quick mínimo, pico até o primeiro quadro): %.0f MB\n", piso);

    if (vazio) {
        QTemporaryDir perfil;
        definirEstado(teste::esperar(
            Estado::abrir(perfil.filePath(u"preferencias.json"_qs), Cofre::doSistema(u"Corvana-bench"_qs))));
        harness::JanelaUi ui;
        if (!ui.abrir()) return 1;
        // As seções nascem depois do primeiro quadro; a última é a "Tela".
        if (!QTest::qWaitFor([&] { return ui.objeto(u"modeloTelaCompartilhada"_qs) != nullptr; }, 30000)) return 1;
        QTest::qWait(1500);
        std::printf("memória residente do programa aberto, perfil vazio, seções criadas: %s\n  pico: %.0f MB\n",
                    qPrintable(residente()), statusKb("VmHWM:") / 1024.0);
        imprimirDivisao();
        // O que a partida pagava antes de o preparo das conexões esperar a seção "Tela": a mesma
        // medida, no mesmo processo, antes e depois de prepará-las (CPU de todas as threads).
        struct rusage antes {
        }, depois{};
        getrusage(RUSAGE_SELF, &antes);
        const long rssAntes = statusKb("VmRSS:");
        QElapsedTimer relogio;
        relogio.start();
        adiantarConexoes().waitForFinished();
        const double parede = relogio.nsecsElapsed() / 1e6;
        getrusage(RUSAGE_SELF, &depois);
        auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        const double cpu = ms(depois.ru_utime) - ms(antes.ru_utime) + ms(depois.ru_stime) - ms(antes.ru_stime);
        std::printf(
            "preparo das conexões (certificado DTLS e plugins): %.0f ms, CPU %.0f ms, residente +%.1f MB (%s)\n",
            parede, cpu, (statusKb("VmRSS:") - rssAntes) / 1024.0, qPrintable(residente()));
        return 0;
    }

    teste::ServidorHttp srv({.threadPropria = true});
    if (!srv.iniciar()) return 1;
    const QByteArray pequena = gerar(20, srv.url(u""));
    srv.rota(u"/pequena.m3u"_qs, teste::Resposta::ok(pequena));
    srv.rota(u"/logos/*"_qs, teste::Resposta::comStatus(404));

    QTemporaryDir perfil;
    const QString arquivo = perfil.filePath(u"preferencias.json"_qs);
    QString idGrande;
    // A preparação do perfil lê a lista grande como se fosse a pequena: a lista de 100 mil itens só
    // passa pelo processo na escolha medida.
    srv.rota(u"/grande.m3u"_qs, teste::Resposta::ok(pequena));
    {
        auto cofre = Cofre::doSistema(u"Corvana-bench"_qs);
        std::unique_ptr<Estado> preparo = teste::esperar(Estado::abrir(arquivo, cofre));
        const auto lista = [](QString nome, QString url) {
            Lista l;
            l.id = Estado::novoId();
            l.nome = std::move(nome);
            l.tipo = TipoLista::m3uUrl;
            l.url = std::move(url);
            return l;
        };
        const Lista g = lista(u"Grande"_qs, srv.url(u"/grande.m3u"));
        const Lista p = lista(u"Pequena"_qs, srv.url(u"/pequena.m3u"));
        idGrande = g.id;
        // O perfil guarda as duas; na partida medida, só a pequena (ativa) está no cache.
        teste::esperar(preparo->adicionarLista(p));
        teste::esperar(preparo->adicionarLista(g));
        teste::esperar(preparo->escolherLista(p.id));
    }
    {
        QFile f(perfil.filePath(u"grande.m3u"_qs));
        const QByteArray grande = gerar(entradas, srv.url(u""));
        if (!f.open(QIODevice::WriteOnly) || f.write(grande) != grande.size()) return 1;
        std::printf("bench_canais_tela: %d itens, %.1f MB de M3U\n", entradas, grande.size() / 1e6);
        srv.rota(u"/grande.m3u"_qs, teste::Resposta::doArquivo(f.fileName(), "text/plain; charset=utf-8"));
    }
    definirEstado(teste::esperar(Estado::abrir(arquivo, Cofre::doSistema(u"Corvana-bench"_qs))));
    const QString residenteAntes = residente();

    harness::JanelaUi ui;
    if (!ui.abrir()) return 1;
    QQuickWindow *janela = ui.janela();
    QObject *modelo = ui.objeto(u"modeloCanais"_qs);
    QQuickItem *lista = ui.item(u"listaCanais"_qs);
    if (!modelo || !lista) return 1;
    if (!QTest::qWaitFor([&] { return modelo->property("corpo").toString() == u"itens"; }, 15000)) return 1;
    QTest::qWait(500);
    const QString residenteJanela = residente();

    Vigia vigia;
    vigia.comecar(janela);
    QElapsedTimer cronometro;
    cronometro.start();
    QMetaObject::invokeMethod(modelo, "escolherLista", Q_ARG(QString, idGrande));
    bool pronto = QTest::qWaitFor(
        [&] { return modelo->property("corpo").toString() == u"itens" && lista->property("count").toInt() > 1000; },
        120000);
    const double ateLinhas = cronometro.nsecsElapsed() / 1e6;
    const int quadrosAntes = int(vigia.quadros.size());
    const bool quadroNovo = QTest::qWaitFor([&] { return vigia.quadros.size() > quadrosAntes; }, 5000);
    const double ateQuadro = cronometro.nsecsElapsed() / 1e6;
    std::printf("escolher a lista de %d itens → primeiras linhas: %s em %.0f ms (%s %.0f ms)\n", entradas,
                pronto ? "linhas" : "NÃO CHEGOU", ateLinhas, quadroNovo ? "quadro na tela em" : "nenhum quadro novo em",
                ateQuadro);
    std::printf("  maior intervalo sem atender eventos durante a carga: %.0f ms\n", vigia.maiorVolta);
    resumo("quadros durante a carga", vigia.quadros);

    QTest::qWait(1500);
    std::printf("memória residente:\n  antes da janela: %s\n  com a janela e a lista pequena: %s\n  com a lista de %d "
                "itens carregada e mostrada: %s\n  pico do processo: %.0f MB\n",
                qPrintable(residenteAntes), qPrintable(residenteJanela), entradas, qPrintable(residente()),
                statusKb("VmHWM:") / 1024.0);
    imprimirDivisao();
    {
        // O que ainda sobra para devolver ao sistema (a carga já devolve o heap livre da leitura).
        QElapsedTimer relogio;
        relogio.start();
        memoria::devolverLivre().waitForFinished();
        std::printf("  depois de devolver o heap livre (%.0f ms): %s\n", relogio.nsecsElapsed() / 1e6,
                    qPrintable(residente()));
    }

    // Arremessos para baixo e para cima; só os quadros com a lista em movimento contam.
    QList<double> quadrosFling;
    double maiorVoltaFling = 0;
    for (int i = 0; i < 6; ++i) {
        vigia.zerar();
        QMetaObject::invokeMethod(lista, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, i % 2 ? 9000 : -9000));
        if (!QTest::qWaitFor([&] { return !lista->property("moving").toBool(); }, 10000))
            std::printf("  (a lista ainda se movia 10 s depois do arremesso %d)\n", i + 1);
        quadrosFling += vigia.quadros;
        maiorVoltaFling = std::max(maiorVoltaFling, vigia.maiorVolta);
    }
    resumo("arremesso da lista", quadrosFling);
    std::printf("  maior intervalo sem atender eventos durante os arremessos: %.0f ms\n", maiorVoltaFling);
    return pronto ? 0 : 1;
}
