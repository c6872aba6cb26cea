// Compartilhamento de ponta a ponta no loopback: o corvana-relay de verdade, captura da tela do
// Xvfb com conteúdo em movimento, WebRTC do GStreamer e dois espectadores; a captura de uma
// janela que some no meio; e os comandos transmitir/assistir do corvana-cli em processos próprios.
#include "comum/espera.h"
#include "relay/apoio_relay.h"
#include "tela/apoio_tela.h"
#include "tela/recepcao.h"
#include "tela/transmissao.h"
#include "tela/webrtc/fontes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#ifndef CORVANA_CLI_EXE
#error "CORVANA_CLI_EXE deve apontar para o corvana-cli"
#endif

using namespace std::chrono_literals;

namespace {

// WebRTC setup and screen capture are slow, so waits here allow 30 seconds instead of the relay
// test's 10.
constexpr int espera = 30000;

// The size every full-screen capture ("tela:0") is expected to arrive with at the viewer.
QSize tamanhoDaTela() { return QGuiApplication::primaryScreen()->geometry().size(); }

// "123 456": o código com um espaço no meio, como alguém digitaria.
QString comEspaco(const QString &codigo) { return codigo.left(3) + QLatin1Char(' ') + codigo.mid(3); }

// Returns only what is buffered on stdout right now, so callers that poll must accumulate the text
// themselves.
QString rodarSaida(QProcess &p) { return QString::fromUtf8(p.readAllStandardOutput()); }

} // namespace

// One relay and one full-screen animated window are set up once in initTestCase and shared by
// every test. Each capture therefore always has moving content.
class TstCompartilhamento : public QObject {
    Q_OBJECT

    ProcessoRelay m_relay;
    // Kept alive for the whole test case, because capture needs an image that keeps changing.
    std::unique_ptr<JanelaAnimada> m_fundo;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_relay.iniciar());
        prepararLoopback(m_relay.url());
        // A tela inteira com imagem em movimento.
        m_fundo = std::make_unique<JanelaAnimada>(QStringLiteral("fundo animado"), tamanhoDaTela());
        // At (0,0) and at screen size, the window covers the whole primary screen.
        m_fundo->setPosition(0, 0);
        m_fundo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fundo.get()));
    }

    void doisEspectadores()
    {
        Transmissao t;
        // Starts at {0} and appends only when the viewer count changes, so repeated `mudou`
        // signals with the same count add nothing. The expected history is 0, 1, 2, 1, 0.
        QList<int> contagens{0};
        connect(&t, &Transmissao::mudou, this, [&] {
            if (contagens.constLast() != t.espectadores()) contagens << t.espectadores();
        });
        teste::esperar(t.iniciarTarefa(QStringLiteral("tela:0")), 40s);
        QVERIFY2(t.erroTexto().isEmpty(), qPrintable(t.erroTexto()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.codigoTexto().isEmpty(), espera);
        QCOMPARE(t.estado(), QStringLiteral("aoVivo"));

        Recepcao r1, r2;
        teste::esperar(r1.entrarTarefa(t.codigoTexto()));
        QTRY_COMPARE_WITH_TIMEOUT(r1.situacao(), QStringLiteral("assistindo"), espera);
        // Five rendered frames shows video is actually flowing, not just that the connection was
        // made.
        QTRY_VERIFY_WITH_TIMEOUT(r1.renderizador()->quadros() >= 5, espera);
        QCOMPARE(r1.renderizador()->tamanho(), tamanhoDaTela());

        // The second viewer joins with the code typed with a space, which must also be accepted.
        teste::esperar(r2.entrarTarefa(comEspaco(t.codigoTexto())));
        QTRY_COMPARE_WITH_TIMEOUT(r2.situacao(), QStringLiteral("assistindo"), espera);
        QTRY_VERIFY_WITH_TIMEOUT(r2.renderizador()->quadros() >= 5, espera);
        QCOMPARE(r2.renderizador()->tamanho(), tamanhoDaTela());
        QCOMPARE(t.espectadores(), 2);
        // O primeiro continua recebendo depois que o segundo entrou.
        const qint64 antes = r1.renderizador()->quadros();
        // More than three new frames after the second viewer joined shows the first viewer's
        // stream was not interrupted.
        QTRY_VERIFY_WITH_TIMEOUT(r1.renderizador()->quadros() > antes + 3, espera);

        teste::esperar(r2.sairTarefa());
        QCOMPARE(r2.situacao(), QStringLiteral("parado"));
        QVERIFY(!r2.renderizador()->temQuadro());
        QTRY_COMPARE_WITH_TIMEOUT(t.espectadores(), 1, espera);

        teste::esperar(t.pararTarefa());
        // The count drops to zero as soon as the stop task finishes, with no extra wait.
        QCOMPARE(t.espectadores(), 0);
        QCOMPARE(t.estado(), QStringLiteral("parado"));
        QTRY_COMPARE_WITH_TIMEOUT(r1.situacao(), QStringLiteral("encerrada"), espera);
        QVERIFY(!r1.renderizador()->temQuadro());
        // Uma parada pedida nunca vira "Conexão com o servidor perdida.".
        QVERIFY(t.erroTexto().isEmpty());
        QCOMPARE(contagens, QList<int>({0, 1, 2, 1, 0}));
        // O relay fecha o canal de quem assistia; "encerrada" fica até a saída.
        QTest::qWait(300);
        QCOMPARE(r1.situacao(), QStringLiteral("encerrada"));
        teste::esperar(r1.sairTarefa());
        QCOMPARE(r1.situacao(), QStringLiteral("parado"));
    }

    void janelaQueSomeDuranteATransmissao()
    {
        JanelaAnimada janela(QStringLiteral("janela que some"));
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        QString id;
        // The lambda runs on every poll. It lists the capture sources again and looks for a window
        // source with this exact title, until the new window appears in the list.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const FonteCaptura &f : teste::esperar(listarFontes())) {
                    if (f.tipo == TipoFonte::janela && f.nome == QLatin1String("janela que some")) id = f.id;
                }
                return !id.isEmpty();
            }(),
            espera);

        Transmissao t;
        teste::esperar(t.iniciarTarefa(id), 40s);
        QVERIFY2(t.erroTexto().isEmpty(), qPrintable(t.erroTexto()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.codigoTexto().isEmpty(), espera);
        Recepcao r;
        teste::esperar(r.entrarTarefa(t.codigoTexto()));
        QTRY_VERIFY_WITH_TIMEOUT(r.renderizador()->quadros() >= 3, espera);
        // 640x360 is JanelaAnimada's default size, so a window capture arrives at the window's
        // size, not the screen's.
        QCOMPARE(r.renderizador()->tamanho(), QSize(640, 360));

        // Desmapeada e depois destruída com a captura em andamento: o processo segue.
        janela.hide();
        QTest::qWait(1000);
        janela.destroy();
        QTest::qWait(1000);
        // After the window is hidden and its native window destroyed, the transmission stays live
        // and keeps its viewer.
        QCOMPARE(t.estado(), QStringLiteral("aoVivo"));
        QCOMPARE(t.espectadores(), 1);
        teste::esperar(t.pararTarefa());
        QTRY_COMPARE_WITH_TIMEOUT(r.situacao(), QStringLiteral("encerrada"), espera);
        teste::esperar(r.sairTarefa());
    }

    void linhaDeComando()
    {
        const QStringList comuns{QStringLiteral("--relay"), m_relay.url().toString(), QStringLiteral("--ice-loopback")};
        QProcess transmitir;
        // Keeps stderr separate so the SALA pattern only ever sees stdout.
        transmitir.setProcessChannelMode(QProcess::SeparateChannels);
        transmitir.start(QStringLiteral(CORVANA_CLI_EXE), QStringList{QStringLiteral("transmitir")} + comuns);
        QVERIFY(transmitir.waitForStarted(10000));
        QString saidaT;
        static const QRegularExpression sala(QStringLiteral("^SALA (\\d{6})$"), QRegularExpression::MultilineOption);
        // The comma expression appends the newly read output and then matches against everything
        // read so far, since "SALA" can arrive split across reads.
        QTRY_VERIFY_WITH_TIMEOUT((saidaT += rodarSaida(transmitir), sala.match(saidaT).hasMatch()), espera);
        const QString codigo = sala.match(saidaT).captured(1);

        QTemporaryDir pasta;
        const QString png = pasta.filePath(QStringLiteral("quadro.png"));
        QProcess assistir;
        // Watches for 10 seconds and saves one frame as PNG, whose size is checked against the
        // screen.
        assistir.start(QStringLiteral(CORVANA_CLI_EXE),
                       QStringList{QStringLiteral("assistir"), codigo, QStringLiteral("--segundos"),
                                   QStringLiteral("10"), QStringLiteral("--salvar-quadro"), png} +
                           comuns);
        // Blocking is fine here because the transmitter runs in its own process.
        QVERIFY(assistir.waitForFinished(60000));
        const QString saidaA = rodarSaida(assistir);
        // On failure, the message joins both processes' stdout and stderr.
        QVERIFY2(assistir.exitCode() == 0,
                 qPrintable(saidaA + assistir.readAllStandardError() + QStringLiteral("\n--- transmitir:\n") + saidaT +
                            rodarSaida(transmitir) + transmitir.readAllStandardError()));
        QVERIFY2(saidaA.contains(QLatin1String("situacao assistindo")), qPrintable(saidaA));
        static const QRegularExpression resultado(
            QStringLiteral("^RESULTADO quadros=(\\d+) fps=([\\d.]+) tamanho=(\\d+)x(\\d+) primeiro_quadro_ms=(\\d+)$"),
            QRegularExpression::MultilineOption);
        const auto r = resultado.match(saidaA);
        QVERIFY2(r.hasMatch(), qPrintable(saidaA));
        QVERIFY(r.captured(1).toInt() > 0);
        QCOMPARE(QSize(r.captured(3).toInt(), r.captured(4).toInt()), tamanhoDaTela());
        QCOMPARE(QImage(png).size(), tamanhoDaTela());

        // The transmitter has to log the viewer leaving, with zero watching, before it is
        // terminated.
        QTRY_VERIFY_WITH_TIMEOUT(
            (saidaT += rodarSaida(transmitir), saidaT.contains(QLatin1String("espectador saiu (0 assistindo)"))),
            espera);
        QVERIFY2(saidaT.contains(QLatin1String("espectador entrou (1 assistindo)")), qPrintable(saidaT));
        // terminate asks the process to quit, and the test expects a normal exit with code 0.
        transmitir.terminate();
        QVERIFY(transmitir.waitForFinished(20000));
        QCOMPARE(transmitir.exitStatus(), QProcess::NormalExit);
        QCOMPARE(transmitir.exitCode(), 0);
    }

    // A transmissão deste processo (a da página) vista por um corvana-cli assistir noutro processo.
    void assistirOutroProcesso()
    {
        Transmissao t;
        teste::esperar(t.iniciarTarefa(QStringLiteral("tela:0")), 40s);
        QVERIFY2(t.erroTexto().isEmpty(), qPrintable(t.erroTexto()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.codigoTexto().isEmpty(), espera);

        QProcess assistir;
        assistir.start(QStringLiteral(CORVANA_CLI_EXE),
                       {QStringLiteral("assistir"), t.codigoTexto(), QStringLiteral("--segundos"), QStringLiteral("6"),
                        QStringLiteral("--relay"), m_relay.url().toString(), QStringLiteral("--ice-loopback")});
        QVERIFY(assistir.waitForStarted(10000));
        // O processo de fora só anda com este laço de eventos rodando (a transmissão é daqui).
        QTRY_VERIFY_WITH_TIMEOUT(assistir.state() == QProcess::NotRunning, 60000);
        const QString saida = rodarSaida(assistir);
        QVERIFY2(assistir.exitCode() == 0, qPrintable(saida + assistir.readAllStandardError()));
        static const QRegularExpression resultado(QStringLiteral("^RESULTADO quadros=(\\d+) .*tamanho=(\\d+)x(\\d+)"),
                                                  QRegularExpression::MultilineOption);
        const auto r = resultado.match(saida);
        QVERIFY2(r.hasMatch() && r.captured(1).toInt() > 0, qPrintable(saida));
        QCOMPARE(QSize(r.captured(2).toInt(), r.captured(3).toInt()), tamanhoDaTela());
        // When the external viewer exits, this process's count has to return to zero.
        QTRY_COMPARE_WITH_TIMEOUT(t.espectadores(), 0, espera);
        teste::esperar(t.pararTarefa());
    }

    // Each row holds the arguments, the expected exit code and a fragment stderr must contain. An
    // empty fragment always matches. By these rows, argument errors exit with 2 and connection or
    // source failures exit with 1.
    void linhaDeComandoFalhas_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("erro");
        QTest::newRow("ws fora do loopback") << QStringList{"assistir", "123456", "--relay", "ws://192.0.2.1/ws"} << 2
                                             << "ws:// só é aceito no loopback";
        QTest::newRow("esquema errado") << QStringList{"transmitir", "--relay", "http://127.0.0.1:1"} << 2
                                        << "o relay deve ser ws:// ou wss://";
        QTest::newRow("assistir sem código") << QStringList{"assistir"} << 2 << "";
        QTest::newRow("opção desconhecida") << QStringList{"transmitir", "--foo"} << 2 << "";
        QTest::newRow("relay fora do ar, assistir")
            << QStringList{"assistir", "123456", "--relay", "ws://127.0.0.1:1/ws"} << 1
            << "Não foi possível conectar ao servidor.";
        QTest::newRow("relay fora do ar, transmitir")
            << QStringList{"transmitir", "--relay", "ws://127.0.0.1:1/ws"} << 1
            << "Não foi possível iniciar o compartilhamento (conexão recusada).";
        QTest::newRow("fonte inexistente") << QStringList{"transmitir", "--fonte", "janela:1"} << 1
                                           << "Não foi possível iniciar o compartilhamento (janela não encontrada).";
    }

    void linhaDeComandoFalhas()
    {
        QFETCH(QStringList, args);
        QFETCH(int, codigo);
        QFETCH(QString, erro);
        QProcess p;
        p.start(QStringLiteral(CORVANA_CLI_EXE), args);
        // No relay or loopback option is added here, so each row's arguments alone decide the
        // outcome.
        QVERIFY(p.waitForFinished(60000));
        const QString saidaErro = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), codigo);
        QVERIFY2(saidaErro.contains(erro), qPrintable(saidaErro));
    }
};

// A full QGuiApplication is needed, because these tests open windows and read the primary screen.
QTEST_MAIN(TstCompartilhamento)
#include "tst_compartilhamento.moc"
