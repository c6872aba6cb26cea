// O filtro da tela de canais numa lista de 100 mil itens com nomes de verdade e mais de 300 grupos:
// o índice de uma carga e o recálculo das linhas visíveis depois de cada tecla da busca, de uma
// troca de tipo e de um chip de grupo (filtro + troca das linhas no modelo da lista), com a
// contagem de alocações de memória dentro de cada recálculo.
// Uso: bench_filtro_canais [itens]   (padrão 100000)
#include "core/m3u.h"
#include "telas/filtro_canais.h"
#include "telas/modelo_itens.h"

#include <QCoreApplication>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <time.h>

// Conta as alocações do processo (só para este benchmark).
static std::atomic<long> g_alocacoes{0};
void *operator new(std::size_t n)
{
    g_alocacoes.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using Relogio = std::chrono::steady_clock;

const char *const palavras[] = {"Globo",       "SBT",      "Record",   "Band",         "ESPN",     "SporTV",
                                "Premiere",    "Telecine", "HBO",      "Discovery",    "History",  "Cartoon",
                                "Nickelodeon", "Disney",   "Warner",   "Sony",         "AXN",      "Universal",
                                "Megapix",     "Cinemax",  "Notícias", "Música",       "Esporte",  "Ação",
                                "Comédia",     "Terror",   "Drama",    "Documentário", "Infantil", "Novela"};
const char *const sufixos[] = {"HD", "FHD", "SD", "4K", "H265", "[Alt]", "(Legendado)", "(Dublado)", "24h", ""};
const char *const regioes[] = {"SP", "RJ", "MG", "RS", "PR", "BA", "PE", "CE", "DF", "GO", "Portugal", "EUA"};

// 100 mil entradas de uma lista estendida: nomes compostos (com acentos), 360 grupos por tipo (30 × 12),
// um terço de filmes, logos em metade.
QString gerar(int entradas)
{
    QRandomGenerator r(7);
    QString t;
    t.reserve(qsizetype(entradas) * 220);
    t += u"#EXTM3U\n"_qs;
    for (int i = 0; i < entradas; ++i) {
        const bool filme = i % 3 == 0;
        const QString nome =
            QStringLiteral("%1 %2 %3 %4")
                .arg(QString::fromUtf8(palavras[r.bounded(30)]), QString::fromUtf8(regioes[r.bounded(12)]),
                     QString::number(i), QString::fromUtf8(sufixos[r.bounded(10)]));
        const QString grupo = QStringLiteral("%1 | %2 %3")
                                  .arg(filme ? u"Filmes"_qs : u"Canais"_qs, QString::fromUtf8(palavras[r.bounded(30)]),
                                       QString::number(r.bounded(12)));
        t += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" tvg-logo=\"%2\" group-title=\"%3\",%4\n")
                 .arg(QString::number(i),
                      i % 2 ? QStringLiteral("http://127.0.0.1:9/logos/%1.png").arg(i % 5000) : QString(), grupo, nome);
        t += filme ? QStringLiteral("http://127.0.0.1:9/movie/u/s/%1.mp4\n").arg(i)
                   : QStringLiteral("http://127.0.0.1:9/u/s/%1.ts\n").arg(i);
    }
    return t;
}

struct Medida {
    QList<double> ms;  // parede
    QList<double> cpu; // tempo de CPU da thread: sem a espera na fila de uma máquina dividida
    long alocacoesMax = 0;
};

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void imprimir(const char *nome, Medida m)
{
    if (m.ms.isEmpty()) return;
    std::sort(m.ms.begin(), m.ms.end());
    std::sort(m.cpu.begin(), m.cpu.end());
    std::printf("  %-24s parede: mediana %6.3f ms, máximo %6.3f ms | CPU: mediana %6.3f ms, máximo %6.3f ms"
                " (%lld medidas, até %ld alocações por recálculo)\n",
                nome, m.ms[m.ms.size() / 2], m.ms.last(), m.cpu[m.cpu.size() / 2], m.cpu.last(), qlonglong(m.ms.size()),
                m.alocacoesMax);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int entradas = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString texto = gerar(entradas);
    const QList<Item> itens = lerM3u(texto, u"bench"_qs);

    FiltroCanais filtro;
    ModeloItens modelo;
    std::vector<qint32> visiveis;
    const auto inicio = Relogio::now();
    filtro.indexar(itens);
    const double indexar = std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count();
    std::printf("bench_filtro_canais: %lld itens, %lld grupos (ao vivo), %lld grupos (filmes)\n",
                qlonglong(itens.size()), qlonglong(filtro.grupos(FiltroCanais::Recorte::naoFilmes).size()),
                qlonglong(filtro.grupos(FiltroCanais::Recorte::filmes).size()));
    std::printf("  índice da carga (uma vez por carga): %.1f ms\n", indexar);

    // Um recálculo como o da tela: chave da busca, filtro, troca das linhas do modelo.
    const auto recalcular = [&](FiltroCanais::Recorte r, const QString *grupo, const QString &busca, Medida &m) {
        const long antes = g_alocacoes.load();
        const double c0 = cpuMs();
        const auto t0 = Relogio::now();
        filtro.filtrar(r, grupo, FiltroCanais::chaveDe(busca), visiveis);
        modelo.definir(filtro.itens(), visiveis);
        m.ms.append(std::chrono::duration<double, std::milli>(Relogio::now() - t0).count());
        m.cpu.append(cpuMs() - c0);
        m.alocacoesMax = std::max(m.alocacoesMax, g_alocacoes.load() - antes);
    };

    // Aquece (a primeira passada dimensiona os vetores reaproveitados).
    Medida aquece;
    recalcular(FiltroCanais::Recorte::naoFilmes, nullptr, QString(), aquece);
    recalcular(FiltroCanais::Recorte::filmes, nullptr, QString(), aquece);

    Medida teclas, apagar, tipo, grupo;
    const QStringList buscas = {u"globo sp"_qs, u"espn 12"_qs, u"notícias"_qs, u"hd"_qs, u"telecine rj 4"_qs, u"zz"_qs};
    for (int rodada = 0; rodada < 5; ++rodada) {
        for (const QString &b : buscas) {
            for (qsizetype n = 1; n <= b.size(); ++n)
                recalcular(FiltroCanais::Recorte::naoFilmes, nullptr, b.left(n), teclas);
            for (qsizetype n = b.size() - 1; n >= 0; --n)
                recalcular(FiltroCanais::Recorte::naoFilmes, nullptr, b.left(n), apagar);
        }
        for (int i = 0; i < 6; ++i) {
            recalcular(FiltroCanais::Recorte::filmes, nullptr, QString(), tipo);
            recalcular(FiltroCanais::Recorte::naoFilmes, nullptr, QString(), tipo);
        }
        const QStringList &grupos = filtro.grupos(FiltroCanais::Recorte::naoFilmes);
        for (int i = 0; i < 12; ++i) {
            const QString g = grupos.at((i * 37 + rodada) % grupos.size());
            recalcular(FiltroCanais::Recorte::naoFilmes, &g, QString(), grupo);
            recalcular(FiltroCanais::Recorte::naoFilmes, nullptr, QString(), grupo);
        }
    }
    imprimir("tecla digitada na busca", teclas);
    imprimir("tecla apagada na busca", apagar);
    imprimir("troca de tipo", tipo);
    imprimir("chip de grupo (e Todos)", grupo);
    return 0;
}
