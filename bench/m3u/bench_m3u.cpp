// Tempo e memória do leitor M3U em listas do tamanho das de provedores reais, geradas em memória.
// Uso: bench_m3u [rodadas]   (padrão 7; imprime medianas)
//
// Duas medidas, porque contam coisas diferentes:
// - primeira leitura: cada rodada é um processo novo, como a carga de uma lista ao abrir o
//   programa; inclui o custo de o sistema entregar memória nova (faltas de página), que nesta
//   máquina virtual é alto;
// - leitura repetida: no mesmo processo, com a memória já devolvida ao alocador e reaproveitada;
//   é o custo do próprio código.
// Ao lado do tempo de parede vai o tempo de CPU da thread: a máquina é dividida com outros
// processos, e a parede inclui a espera na fila.
#include "core/m3u.h"
#include "core/memoria.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <time.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using Relogio = std::chrono::steady_clock;

const char *const gruposBase[20] = {"Abertos",
                                    "Esportes",
                                    "Esportes Premium",
                                    "Notícias",
                                    "Filmes | Ação",
                                    "Filmes | Comédia",
                                    "Filmes | Terror",
                                    "Filmes | Drama",
                                    "Infantil",
                                    "Documentários",
                                    "Música",
                                    "Religiosos",
                                    "Séries | Lançamentos",
                                    "Séries | Clássicas",
                                    "Novelas",
                                    "Variedades",
                                    "Internacionais",
                                    "Canais 24h",
                                    "Adultos",
                                    "Rádios"};

// Lista estendida como a de um painel Xtream exportado: tvg-id, tvg-name, tvg-logo, group-title
// (20 grupos), um terço dos endereços em /movie/. Sem #EXTINF, cada endereço deriva o nome do caminho.
QString gerar(int entradas, bool estendida)
{
    QRandomGenerator aleatorio(42);
    QString t;
    t.reserve(qsizetype(entradas) * (estendida ? 250 : 70) + 16);
    t += QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < entradas; ++i) {
        const QString grupo = QString::fromUtf8(gruposBase[aleatorio.bounded(20)]);
        const bool filme = i % 3 == 0;
        const QString id = QString::number(100000 + i);
        const QString nome =
            filme ? QStringLiteral("Filme Número %1 (2019)").arg(id) : QStringLiteral("Canal %1 FHD").arg(id);
        if (estendida) {
            t += QStringLiteral("#EXTINF:-1 tvg-id=\"canal%1.br\" tvg-name=\"%2\" "
                                "tvg-logo=\"http://logos.exemplo.com.br/canais/%1.png\" "
                                "group-title=\"%3\",%2\n")
                     .arg(id, nome, grupo);
        }
        t += filme ? QStringLiteral("http://provedor-exemplo.com.br:8080/movie/usuario123/senha456/%1.mp4\n").arg(id)
                   : QStringLiteral("http://provedor-exemplo.com.br:8080/usuario123/senha456/%1.ts\n").arg(id);
    }
    return t;
}

double mediana(QList<double> v)
{
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double cpuMs()
{
#ifdef Q_OS_UNIX
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
#else
    return 0;
#endif
}

struct Tempo {
    double parede = 0, cpu = 0;
};

Tempo cronometrar(const std::function<void()> &f)
{
    const auto ini = Relogio::now();
    const double cpuIni = cpuMs();
    f();
    const double cpu = cpuMs() - cpuIni;
    return {std::chrono::duration<double, std::milli>(Relogio::now() - ini).count(), cpu};
}

// `preparar` roda fora da medida: é onde o resultado da rodada anterior é liberado, porque o
// programa guarda a lista lida e o custo de soltá-la não é o de ler.
Tempo medianas(int rodadas, const std::function<void()> &f, const std::function<void()> &preparar)
{
    QList<double> paredes, cpus;
    for (int i = 0; i < rodadas; ++i) {
        preparar();
        const Tempo t = cronometrar(f);
        paredes << t.parede;
        cpus << t.cpu;
    }
    return {mediana(paredes), mediana(cpus)};
}

// Memória residente atual e pico da vida do processo, em kB (Linux).
long residenteKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> campos = f.readAll().split(' ');
    return campos.size() > 1 ? campos[1].toLong() * 4 : -1;
}

// VmHWM e não getrusage: o Linux só atualiza o ru_maxrss em certos pontos (munmap, saída), e
// logo depois de uma leitura ele ainda mostra o pico antigo.
long picoKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith("VmHWM:")) return linha.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Processo filho: uma leitura só, em memória nova. Imprime parede, CPU, memória residente que o
// resultado ocupa e aumento do pico (kB).
int filho(int entradas, bool estendida)
{
    // Os bytes UTF-8, como chegam de um download.
    const QByteArray utf8 = gerar(entradas, estendida).toUtf8();
    const long residenteAntes = residenteKb(), picoAntes = picoKb();
    QList<Item> itens;
    const Tempo t = cronometrar([&] { itens = lerM3u(utf8, QStringLiteral("lista-bench")); });
    std::printf("%f %f %ld %ld %lld\n", t.parede, t.cpu, residenteKb() - residenteAntes, picoKb() - picoAntes,
                qlonglong(itens.size()));
    return 0;
}

void medir(const QString &programa, const char *titulo, int entradas, bool estendida, int rodadas)
{
    const QString texto = gerar(entradas, estendida);
    const QByteArray utf8 = texto.toUtf8();
    std::printf("\n%s: %d entradas, %.1f MB em UTF-8 (%.1f MB em UTF-16)\n", titulo, entradas, utf8.size() / 1e6,
                texto.size() * 2 / 1e6);

    QList<double> paredes, cpus, residentes, picos;
    qlonglong itensFilho = 0;
    for (int i = 0; i < rodadas; ++i) {
        QProcess p;
        p.start(programa, {QStringLiteral("--filho"), QString::number(entradas), estendida ? "1" : "0"});
        if (!p.waitForFinished(120'000)) {
            std::printf("  processo filho não terminou\n");
            return;
        }
        const QList<QByteArray> v = p.readAllStandardOutput().simplified().split(' ');
        if (v.size() != 5) continue;
        paredes << v[0].toDouble();
        cpus << v[1].toDouble();
        residentes << v[2].toDouble() / 1024;
        picos << v[3].toDouble() / 1024;
        itensFilho = v[4].toLongLong();
    }

    QList<QStringView> linhas;
    const Tempo separar = medianas(
        rodadas,
        [&] {
            const QStringView resto(texto);
            for (qsizetype i = 0;;) {
                const qsizetype n = resto.indexOf(u'\n', i);
                linhas << resto.sliced(i, (n < 0 ? resto.size() : n) - i);
                if (n < 0) break;
                i = n + 1;
            }
        },
        [&] { linhas = {}; });
    QStringList partes;
    const Tempo split = medianas(
        rodadas, [&] { partes = texto.split(u'\n'); }, [&] { partes = {}; });
    QList<Item> itens = lerM3u(utf8, QStringLiteral("aquecimento"));
    const QString listaId = QStringLiteral("lista-bench");
    const Tempo ler = medianas(
        rodadas, [&] { itens = lerM3u(utf8, listaId); }, [&] { itens = {}; });
    const Tempo lerUtf16 = medianas(
        rodadas, [&] { itens = lerM3u(texto, listaId); }, [&] { itens = {}; });

    std::printf("  itens: %lld; memória do resultado: %.1f MB residentes, pico do processo +%.1f MB\n", itensFilho,
                mediana(residentes), mediana(picos));
    std::printf("  medianas de %d rodadas                     parede       CPU\n", rodadas);
    std::printf("  lerM3u, primeira leitura (processo novo): %8.2f ms %8.2f ms\n", mediana(paredes), mediana(cpus));
    std::printf("  lerM3u, leitura repetida:                 %8.2f ms %8.2f ms\n", ler.parede, ler.cpu);
    std::printf("  lerM3u de um texto UTF-16 (importada):    %8.2f ms %8.2f ms\n", lerUtf16.parede, lerUtf16.cpu);
    std::printf("  separar em linhas (vistas, sem cópia):    %8.2f ms %8.2f ms\n", separar.parede, separar.cpu);
    std::printf("  QString::split em linhas (com cópia):     %8.2f ms %8.2f ms\n", split.parede, split.cpu);
    if (linhas.size() + partes.size() + itens.size() < 0) std::puts("");
}

} // namespace

int main(int argc, char **argv)
{
    // Como o programa e o corvana-cli: os limiares de memória do processo, decididos na partida.
    memoria::ajustarProcesso();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1StringView("--filho")) return filho(args[2].toInt(), args[3] == u'1');

#ifdef __GLIBC__
    // Sem isso o glibc devolve ao sistema a memória liberada entre as rodadas e cada leitura
    // "repetida" pagaria de novo as faltas de página da primeira.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    const int rodadas = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;
    const QString programa = QCoreApplication::applicationFilePath();
    medir(programa, "lista estendida", 100'000, true, rodadas);
    medir(programa, "lista estendida", 300'000, true, rodadas);
    medir(programa, "lista simples (nome derivado do endereço)", 100'000, false, rodadas);
    return 0;
}
