/*
 * Starts the GRAVADOR helper 30 times on one temporary preferences file and kills it with SIGKILL
 * after a random wait. Each time it reopens the file with Preferencias::abrir and checks that a
 * death mid-save never leaves a file that gets set aside as unreadable.
 */
#include "core/preferencias.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TstGravacaoInterrompida : public QObject {
    Q_OBJECT
private slots:
    // Um processo morto (SIGKILL) no meio de uma gravação deixa o arquivo antigo ou o novo, inteiro.
    void morteNoMeioNuncaDeixaArquivoTorto()
    {
        QTemporaryDir dir;
        const QString arq = dir.filePath("preferencias.json");
        QByteArray ultimaRodada;
        int legiveis = 0;
        for (int i = 0; i < 30; ++i) {
            QProcess p;
            p.start(QStringLiteral(GRAVADOR), {arq});
            QVERIFY(p.waitForStarted(5000));
            // The wait ranges from 30 to 429 ms, so the kills land at different points of the
            // save.
            QTest::qWait(30 + QRandomGenerator::global()->bounded(400));
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(5000));

            const Preferencias lido = Preferencias::abrir(arq);
            QVERIFY2(lido.arquivoPostoDeLado().isEmpty(), "arquivo torto depois de uma morte no meio da gravação");
            const auto rodada = lido.ler(QLatin1StringView("rodada"));
            if (!rodada) continue; // morreu antes da primeira gravação
            ++legiveis;
            // Equal "rodada" and "fim", and "grande" ending with "rodada", show that all three
            // values came from the same save.
            QCOMPARE(lido.ler(QLatin1StringView("fim")), rodada);
            QVERIFY(lido.ler(QLatin1StringView("grande"))->endsWith(*rodada));
            ultimaRodada = *rodada;
        }
        QVERIFY2(legiveis > 0, "nenhuma gravação chegou ao fim: o teste não provou nada");
    }
};

QTEST_GUILESS_MAIN(TstGravacaoInterrompida)
#include "tst_gravacao_interrompida.moc"
