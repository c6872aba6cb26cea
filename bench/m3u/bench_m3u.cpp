// Tempo e memória do leitor M3U em listas do tamanho das de provedores reais, geradas em memória.
// Uso: bench_m3u [rodadas]   (padrão 9; imprime a mediana)
#include "m3u.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

using Relogio = std::chrono::steady_clock;

const char *const gruposBase[20] = {
    "Abertos", "Esportes", "Esportes Premium", "Notícias", "Filmes | Ação", "Filmes | Comédia",
    "Filmes | Terror", "Filmes | Drama", "Infantil", "Documentários", "Música", "Religiosos",
    "Séries | Lançamentos", "Séries | Clássicas", "Novelas", "Variedades", "Internacionais",
    "Canais 24h", "Adultos", "Rádios"};

// Lista estendida como a de um painel Xtream exportado: tvg-id, tvg-name, tvg-logo, group-title,
// um terço dos endereços em /movie/. Sem #EXTINF, cada endereço deriva o nome do caminho.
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
        const QString nome = filme ? QStringLiteral("Filme Número %1 (2019) [Dublado]").arg(id)
                                   : QStringLiteral("Canal %1 FHD").arg(id);
        if (estendida) {
            t += QStringLiteral("#EXTINF:-1 tvg-id=\"canal%1.br\" tvg-name=\"%2\" "
                                "tvg-logo=\"http://imagens.provedor-exemplo.com.br/logos/canais/%1/logo_%1.png\" "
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
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double medirMs(int rodadas, const std::function<void()> &f)
{
    QList<double> tempos;
    for (int i = 0; i < rodadas; ++i) {
        const auto ini = Relogio::now();
        f();
        tempos << std::chrono::duration<double, std::milli>(Relogio::now() - ini).count();
    }
    return mediana(tempos);
}

// Memória residente atual (kB) e o pico da vida do processo (kB).
long residenteKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> campos = f.readAll().split(' ');
    return campos.size() > 1 ? campos[1].toLong() * 4 : -1;
}

long picoKb()
{
#ifdef Q_OS_UNIX
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
#else
    return -1;
#endif
}

void medir(const char *titulo, int entradas, bool estendida, int rodadas)
{
    const QString texto = gerar(entradas, estendida);
    std::printf("\n%s: %d entradas, %.1f MB em UTF-8 (%.1f MB em UTF-16)\n", titulo, entradas,
                texto.toUtf8().size() / 1e6, texto.size() * 2 / 1e6);

    // A primeira leitura vem antes de qualquer outra alocação grande, para o pico ser dela.
    const long residenteAntes = residenteKb(), picoAntes = picoKb();
    qsizetype contagem = 0;
    {
        const QList<Item> itens = lerM3u(texto, QStringLiteral("lista-bench"));
        contagem = itens.size();
        std::printf("  itens: %lld; memória do resultado (residente): %.1f MB; aumento do pico: %.1f MB\n",
                    qlonglong(contagem), (residenteKb() - residenteAntes) / 1024.0,
                    (picoKb() - picoAntes) / 1024.0);
    }

    const double separar = medirMs(rodadas, [&] {
        QList<QStringView> linhas;
        QStringView resto(texto);
        for (qsizetype i = 0;;) {
            const qsizetype n = resto.indexOf(u'\n', i);
            linhas << resto.sliced(i, (n < 0 ? resto.size() : n) - i);
            if (n < 0) break;
            i = n + 1;
        }
        contagem += linhas.size();
    });
    const double split = medirMs(rodadas, [&] { contagem += texto.split(u'\n').size(); });
    const double ler = medirMs(rodadas, [&] { contagem += lerM3u(texto, QStringLiteral("lista-bench")).size(); });
    std::printf("  separar em linhas (vistas, sem cópia): %7.2f ms\n", separar);
    std::printf("  QString::split em linhas (com cópia):  %7.2f ms\n", split);
    std::printf("  lerM3u:                                %7.2f ms  (mediana de %d)\n", ler, rodadas);
    if (contagem < 0) std::puts("");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rodadas = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    medir("lista estendida", 100'000, true, rodadas);
    medir("lista estendida", 300'000, true, rodadas);
    medir("lista simples (nome derivado do endereço)", 100'000, false, rodadas);
    return 0;
}
