// Custo de abrir o estado e de uma mudança com gravação (alternarFavorito), num perfil pesado:
// três listas (uma M3U importada de ~20 MB), 200 favoritos e 30 recentes. Imprime medianas.
// Rode dentro de scripts/sessao-teste.sh (usa o chaveiro do sistema).
#include "core/espera.h"
#include "core/estado.h"
#include "core/memoria.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

QString m3uGrande(qsizetype alvoBytes)
{
    QString s = QStringLiteral("#EXTM3U\n");
    // The 1024 spare characters cover that last overshooting entry, which is far shorter than
    // 1024, so the loop never reallocates.
    s.reserve(alvoBytes + 1024);
    // Appends whole entries until the text reaches alvoBytes, so it overshoots by at most one
    // entry; the entries are ASCII, so the UTF-8 size after toUtf8 equals this character count.
    for (int i = 0; s.size() < alvoBytes; ++i) {
        s += QStringLiteral(
                 "#EXTINF:-1 tvg-id=\"canal%1.br\" tvg-name=\"Canal %1\" tvg-logo=\"http://logos.exemplo/%1.png\" "
                 "group-title=\"Grupo %2\",Canal %1 HD\nhttp://servidor.exemplo:8080/%3/usuario/senha/%1.ts\n")
                 .arg(i)
                 .arg(i % 20)
                 .arg(i % 3 == 0 ? "movie" : "live");
    }
    return s;
}

// Takes the list by value so the caller's order is kept; with the 9 and 15 rounds used here it
// returns index 4 or 7, the exact middle.
double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// Memória do heap em uso, em MB; -1 fora da glibc.
double emUsoMb()
{
#ifdef __GLIBC__
    // uordblks counts bytes in use inside the arenas and hblkhd the bytes in separately mmapped
    // blocks, so the sum covers both kinds of allocation.
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1048576.0;
#else
    return -1;
#endif
}

int main(int argc, char **argv)
{
    // Como o programa e o corvana-cli: os limiares de memória do processo, decididos na partida.
    memoria::ajustarProcesso();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Com um caminho na linha de comando, o perfil gerado fica lá para inspeção.
    const QString arq = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir.filePath("preferencias.json");
    // Starting without the file makes the setup below build the profile from an empty state, even
    // when a path from the command line already holds one.
    QFile::remove(arq);
    // The random number gives each run its own keychain name, so secrets stored by an earlier run
    // are not reused.
    auto cofre = Cofre::doSistema(QStringLiteral("Corvana-bench-%1").arg(QRandomGenerator::global()->generate()));
    {
        auto e = tarefa::esperar(Estado::abrir(arq, cofre));
        Lista grande;
        grande.id = Estado::novoId();
        grande.nome = "Grande";
        grande.tipo = TipoLista::m3uArquivo;
        grande.conteudo = m3uGrande(20 * 1024 * 1024).toUtf8();
        Lista url;
        url.id = Estado::novoId();
        url.nome = "Por endereço";
        url.url = "http://127.0.0.1:1/lista.m3u";
        Lista xt;
        xt.id = Estado::novoId();
        xt.nome = "Conta";
        xt.tipo = TipoLista::xtream;
        xt.servidor = "http://127.0.0.1:1";
        xt.usuario = "u";
        xt.senha = "segredo";
        for (const Lista &l : {url, xt, grande}) tarefa::esperar(e->adicionarLista(l));
        for (int i = 0; i < 200; ++i)
            tarefa::esperar(e->alternarFavorito(Item{QStringLiteral("Fav %1").arg(i),
                                                     QStringLiteral("http://s/movie/u/p/%1.mp4").arg(i), "G", "",
                                                     TipoItem::filme, xt.id}));
        for (int i = 0; i < 30; ++i)
            tarefa::esperar(e->registrarAssistido(Item{QStringLiteral("Rec %1").arg(i),
                                                       QStringLiteral("http://s/live/u/p/%1.ts").arg(i), "G", "",
                                                       TipoItem::aoVivo, xt.id}));
    }
    std::printf("arquivo de preferências: %.1f MB\n", QFileInfo(arq).size() / 1048576.0);

    QList<double> tAbrir, tFav;
    std::unique_ptr<Estado> e;
    // Each open replaces e and destroys the previous Estado, so after the loop only the ninth one
    // is alive for the toggles and the memory reading.
    for (int r = 0; r < 9; ++r) {
        QElapsedTimer t;
        t.start();
        e = tarefa::esperar(Estado::abrir(arq, cofre));
        // Nanoseconds divided by 1e6 keep fractional milliseconds.
        tAbrir << t.nsecsElapsed() / 1e6;
    }
    const double depoisDeAbrir = emUsoMb();
    // Toggled 15 times, alvo alternates between being added and removed; each write still carries
    // the 200 favorites and the 20 MB list.
    const Item alvo{"Alvo", "http://s/live/u/p/alvo.ts", "G", "", TipoItem::aoVivo, "x"};
    for (int r = 0; r < 15; ++r) {
        QElapsedTimer t;
        t.start();
        tarefa::esperar(e->alternarFavorito(alvo));
        tFav << t.nsecsElapsed() / 1e6;
    }
    std::printf("abrir:            mediana %.1f ms (min %.1f, max %.1f, %lld rodadas)\n", mediana(tAbrir),
                *std::min_element(tAbrir.begin(), tAbrir.end()), *std::max_element(tAbrir.begin(), tAbrir.end()),
                qlonglong(tAbrir.size()));
    std::printf("alternarFavorito: mediana %.1f ms (min %.1f, max %.1f, %lld rodadas)\n", mediana(tFav),
                *std::min_element(tFav.begin(), tFav.end()), *std::max_element(tFav.begin(), tFav.end()),
                qlonglong(tFav.size()));
    // emUsoMb returns -1 outside glibc, and then the memory line is not printed.
    if (depoisDeAbrir >= 0)
        std::printf("memória do estado aberto (malloc em uso, sem a aplicação): %.1f MB depois de abrir, %.1f MB "
                    "depois de gravar\n",
                    depoisDeAbrir, emUsoMb());
    return 0;
}
