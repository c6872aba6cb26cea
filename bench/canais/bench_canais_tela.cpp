// A seção Canais do programa de verdade com uma lista de 100 mil itens servida em 127.0.0.1:
// - da escolha da lista no seletor até as primeiras linhas na tela, com o maior intervalo em que a
//   thread da interface ficou sem atender eventos durante a carga e o maior intervalo entre quadros;
// - memória residente com a lista carregada e mostrada (o processo se ajusta como o programa, com
//   memoria::ajustarProcesso; a lista é servida de um arquivo, fora da memória do processo);
// - arremessos (flick) da lista: intervalos entre quadros e tempo da thread da interface por quadro.
// Roda numa tela (Xvfb): bash scripts/sessao-teste.sh build/bench/canais/bench_canais_tela [itens]
#include "app/app.h"
#include "comum/harness_ui.h"
#include "comum/servidor_http.h"
#include "core/memoria.h"

#include <QElapsedTimer>
#include <QFile>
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
    const int entradas = argc > 1 ? std::atoi(argv[1]) : 100000;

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
        Lista g{
            .id = Estado::novoId(), .nome = u"Grande"_qs, .tipo = TipoLista::m3uUrl, .url = srv.url(u"/grande.m3u")};
        Lista p{
            .id = Estado::novoId(), .nome = u"Pequena"_qs, .tipo = TipoLista::m3uUrl, .url = srv.url(u"/pequena.m3u")};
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
    QTest::qWaitFor([&] { return vigia.quadros.size() > quadrosAntes; }, 5000);
    const double ateQuadro = cronometro.nsecsElapsed() / 1e6;
    std::printf("escolher a lista de %d itens → primeiras linhas: %s em %.0f ms (quadro na tela em %.0f ms)\n",
                entradas, pronto ? "linhas" : "NÃO CHEGOU", ateLinhas, ateQuadro);
    std::printf("  maior intervalo sem atender eventos durante a carga: %.0f ms\n", vigia.maiorVolta);
    resumo("quadros durante a carga", vigia.quadros);

    QTest::qWait(1500);
    std::printf("memória residente:\n  antes da janela: %s\n  com a janela e a lista pequena: %s\n  com a lista de %d "
                "itens carregada e mostrada: %s\n  pico do processo: %.0f MB\n",
                qPrintable(residenteAntes), qPrintable(residenteJanela), entradas, qPrintable(residente()),
                statusKb("VmHWM:") / 1024.0);

    // Arremessos para baixo e para cima; só os quadros com a lista em movimento contam.
    QList<double> quadrosFling;
    double maiorVoltaFling = 0;
    for (int i = 0; i < 6; ++i) {
        vigia.zerar();
        QMetaObject::invokeMethod(lista, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, i % 2 ? 9000 : -9000));
        QTest::qWaitFor([&] { return !lista->property("moving").toBool(); }, 10000);
        quadrosFling += vigia.quadros;
        maiorVoltaFling = std::max(maiorVoltaFling, vigia.maiorVolta);
    }
    resumo("arremesso da lista", quadrosFling);
    std::printf("  maior intervalo sem atender eventos durante os arremessos: %.0f ms\n", maiorVoltaFling);
    return pronto ? 0 : 1;
}
