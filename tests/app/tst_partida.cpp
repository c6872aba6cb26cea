// A partida: a libmpv é exigida antes do armazém, `estado` só se define uma vez, a janela de aviso
// aparece quando a partida para, e o programa de verdade chega ao primeiro quadro.
#include "app/app.h"
#include "core/estado.h"
#include "host/falha.h"
#include "comum/harness_ui.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>

class TstPartida : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Os casos correm nesta ordem: o `estado` do processo só pode ser definido uma vez.
    void lerEstadoAntesDeDefinirFalha()
    {
        QVERIFY(!estadoDefinido());
        try {
            estado();
            QFAIL("estado() não falhou antes de ser definido");
        } catch (const std::logic_error &e) {
            QVERIFY2(QByteArray(e.what()).contains("estado"), e.what());
        }
    }

    void semLibmpvAPartidaParaAntesDoArmazem()
    {
        qputenv("LIBMPV_LIBRARY_PATH", "/nao/existe/libmpv.so.2");
        const QString erro = app::iniciarServicos();
        qunsetenv("LIBMPV_LIBRARY_PATH");
        QVERIFY(!erro.isEmpty());
        QVERIFY2(erro.endsWith(u'.'), qPrintable(erro));
        QVERIFY(!estadoDefinido());
    }

    void janelaDeAvisoMostraOMotivoESaiComErro()
    {
        const QString motivo = u"Não foi possível carregar a biblioteca de vídeo (teste)."_qs;
        QString mostrado;
        bool achou = false;
        QTimer vigia;
        vigia.setInterval(50);
        connect(&vigia, &QTimer::timeout, this, [&] {
            for (QWindow *w : QGuiApplication::topLevelWindows()) {
                if (w->objectName() != u"avisoPartida" || !w->isExposed()) continue;
                if (QObject *texto =
                        harness::procurar(qobject_cast<QQuickWindow *>(w)->contentItem(), u"mensagemAviso"_qs))
                    mostrado = texto->property("text").toString();
                achou = true;
                w->close();
            }
        });
        vigia.start();
        QTimer limite;
        limite.setSingleShot(true);
        connect(&limite, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        limite.start(20000);
        const int codigo = host::mostrarFalha(motivo);
        QVERIFY2(achou, "a janela de aviso não apareceu");
        QCOMPARE(mostrado, motivo);
        QCOMPARE(codigo, 1);
    }

    void estadoDefinidoUmaVezSo()
    {
        QCOMPARE(app::iniciarServicos(), QString());
        QVERIFY(estadoDefinido());
        QVERIFY(estado().temaEscuro());
        const QString segundo = QDir::temp().filePath(u"corvana-tst-partida.json"_qs);
        std::unique_ptr<Estado> outro = QCoro::waitFor(Estado::abrir(segundo, Cofre::doSistema(u"Corvana-teste"_qs)));
        Estado *primeiro = &estado();
        try {
            definirEstado(std::move(outro));
            QFAIL("definir o estado duas vezes não falhou");
        } catch (const std::logic_error &e) {
            QVERIFY2(QByteArray(e.what()).contains("estado"), e.what());
        }
        QCOMPARE(&estado(), primeiro);
    }

    // O executável de verdade, num perfil vazio, desenha o primeiro quadro e sai quando pedido.
    void programaChegaAoPrimeiroQuadro()
    {
        QTemporaryDir perfil;
        QVERIFY(perfil.isValid());
        QProcess programa;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(u"XDG_DATA_HOME"_qs, perfil.path());
        ambiente.insert(u"CORVANA_MEDIR_PARTIDA"_qs, u"sair"_qs);
        programa.setProcessEnvironment(ambiente);
        programa.start(QStringLiteral(CORVANA_BUILD "/corvana"), {});
        if (!programa.waitForFinished(60000)) {
            programa.kill();
            programa.waitForFinished(5000);
            QFAIL(programa.readAllStandardError().constData());
        }
        const QByteArray saida = programa.readAllStandardOutput();
        QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
        QVERIFY2(programa.exitCode() == 0, programa.readAllStandardError().constData());
        QVERIFY2(saida.contains("primeiro quadro em"), saida.constData());
    }
};

CORVANA_TESTE_UI(TstPartida)
#include "tst_partida.moc"
