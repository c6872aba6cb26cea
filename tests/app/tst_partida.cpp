// A partida: a libmpv é exigida antes do armazém, `estado` só se define uma vez, a janela de aviso
// aparece quando a partida para, e o programa de verdade chega ao primeiro quadro.
#include "app/app.h"
#include "core/estado.h"
#include "host/falha.h"
#include "comum/harness_ui.h"

#include <QCoroTimer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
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

    // Uma abertura que lança (ou que não termina) vira a frase da janela de aviso, sem travar a
    // partida e sem definir `estado`.
    void aberturaQueFalhaViraMensagem_data()
    {
        QTest::addColumn<bool>("suspende");
        QTest::addColumn<bool>("termina");
        QTest::newRow("lança na hora") << false << true;
        QTest::newRow("lança depois de esperar") << true << true;
        QTest::newRow("não termina no limite") << true << false;
    }

    void aberturaQueFalhaViraMensagem()
    {
        QFETCH(bool, suspende);
        QFETCH(bool, termina);
        auto abertura = [](bool suspende, bool termina) -> QCoro::Task<std::unique_ptr<Estado>> {
            if (suspende) {
                QTimer t;
                t.start(termina ? 10 : 5000);
                co_await t;
            }
            throw std::runtime_error("chaveiro indisponível");
        };
        const QString erro = app::publicarEstado(abertura(suspende, termina), std::chrono::milliseconds(500));
        QVERIFY2(erro.startsWith(u"Não foi possível abrir os dados do Corvana ("_qs), qPrintable(erro));
        QVERIFY2(erro.endsWith(u")."_qs), qPrintable(erro));
        if (termina) QVERIFY2(erro.contains(u"chaveiro indisponível"_qs), qPrintable(erro));
        QVERIFY(!estadoDefinido());
    }

    // A lista de módulos QML que o programa importa tem o player: a página que `tocar` empilha
    // existe no programa de verdade, não só nos testes do player.
    void modulosDoProgramaIncluemOPlayer_data()
    {
        QTest::addColumn<QString>("fonte");
        QTest::newRow("Corvana.Player") << u"import Corvana.Player\nPlayerTela {}"_qs;
        QTest::newRow("Corvana.Telas") << u"import Corvana.Telas\nSobreDialogo {}"_qs;
        QTest::newRow("Corvana.Telas, tipo C++") << u"import Corvana.Telas\nLicencas {}"_qs;
    }

    void modulosDoProgramaIncluemOPlayer()
    {
        QFETCH(QString, fonte);
        QQmlEngine motor;
        app::prepararMotor(motor);
        QQmlComponent componente(&motor);
        componente.setData(fonte.toUtf8(), QUrl(u"qrc:/teste/Modulos.qml"_qs));
        QVERIFY2(componente.isReady(), qPrintable(componente.errorString()));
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
        std::unique_ptr<Estado> outro = teste::esperar(Estado::abrir(segundo, Cofre::doSistema(u"Corvana-teste"_qs)));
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
