#pragma once
// Medidas de outro processo lidas do /proc (Linux): memória residente e tempo de CPU. Os benchmarks do
// relay as usam sobre o corvana-relay que sobem.
#include <QString>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace medidas {

// Memória residente, em KiB; -1 quando o processo não existe mais.
inline long rssKib(qint64 pid)
{
    FILE *f = std::fopen(QStringLiteral("/proc/%1/status").arg(pid).toUtf8().constData(), "r");
    if (!f) return -1;
    char linha[256];
    long kib = -1;
    while (std::fgets(linha, sizeof linha, f)) {
        if (std::sscanf(linha, "VmRSS: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib;
}

// Tempo de CPU (usuário + sistema), em segundos.
inline double cpuSegundos(qint64 pid)
{
    FILE *f = std::fopen(QStringLiteral("/proc/%1/stat").arg(pid).toUtf8().constData(), "r");
    if (!f) return 0;
    char texto[1024] = {};
    const size_t n = std::fread(texto, 1, sizeof texto - 1, f);
    std::fclose(f);
    texto[n] = 0;
    const char *p = std::strrchr(texto, ')');
    unsigned long utime = 0, stime = 0;
    if (p) std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

} // namespace medidas
