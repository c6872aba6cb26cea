#pragma once
// O corvana-relay de verdade num processo à parte, numa porta livre, para os benchmarks do relay, com a
// memória residente e o tempo de CPU dele lidos do /proc (Linux). Pede CORVANA_RELAY_EXE definido.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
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

class Relay {
public:
    // Sobe o relay com `--porta 0` e as opções dadas; verdadeiro quando ele disse em que porta ouve.
    bool iniciar(const QStringList &extras)
    {
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvana.relay.info=false"));
        m_processo.setProcessEnvironment(ambiente);
        m_processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_processo.start(QStringLiteral(CORVANA_RELAY_EXE),
                         QStringList{QStringLiteral("--porta"), QStringLiteral("0")} + extras);
        if (!m_processo.waitForStarted(10000)) return false;
        static const QRegularExpression ouvindo(QStringLiteral(":(\\d+)/ws"));
        QByteArray saida;
        while (m_processo.waitForReadyRead(10000)) {
            saida += m_processo.readAll();
            const auto c = ouvindo.match(QString::fromUtf8(saida));
            if (c.hasMatch()) {
                porta = quint16(c.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }

    ~Relay()
    {
        m_processo.terminate();
        if (!m_processo.waitForFinished(5000)) m_processo.kill();
        m_processo.waitForFinished(5000);
    }

    bool vivo() const { return m_processo.state() == QProcess::Running; }

    long rssKib() const { return medidas::rssKib(m_processo.processId()); }
    double cpu() const { return medidas::cpuSegundos(m_processo.processId()); }

    quint16 porta = 0;

private:
    QProcess m_processo;
};
