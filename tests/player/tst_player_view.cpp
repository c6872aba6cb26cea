// A vista de vídeo com a libmpv de verdade, numa janela OpenGL (Xvfb), tocando mídia gerada na
// hora e servida por HTTP em 127.0.0.1.
#include "player/apoio_player.h"
#include "player/motor.h"

#include <QDBusConnection>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

// Um protetor de tela falso no barramento da sessão de teste, numa conexão própria: o pedido
// do player atravessa o D-Bus de verdade.
class ProtetorFalso : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Cookies currently held. Inhibit appends one and UnInhibit removes it, so the tests read its
    // size to see whether the player is still asking to keep the screen on.
    QList<uint> ativos;
    // Counts every Inhibit call, including those released later. This tells "held once" apart from
    // "released and requested again".
    int pedidos = 0;
    // Application name from the most recent Inhibit call.
    QString aplicativo;

public Q_SLOTS:
    // Exported by slot name through ExportAllSlots, so the name must match the interface method.
    // Each call hands out a new cookie: 1, then 2, and so on, because m_proximo is incremented
    // before use. The second argument is ignored.
    uint Inhibit(const QString &app, const QString &)
    {
        aplicativo = app;
        ++pedidos;
        ativos << ++m_proximo;
        return m_proximo;
    }
    // Removes every copy of the cookie. An unknown cookie leaves the list unchanged.
    void UnInhibit(uint biscoito) { ativos.removeAll(biscoito); }

private:
    // Last cookie handed out; 0 until the first Inhibit.
    uint m_proximo = 0;
};

// Each test function opens its own window and engine in m_janela, and cleanup drops it. Only the
// rows of teclado share a window, m_janelaTeclado, and init drops that window for any other
// function.
class TstPlayerView : public QObject {
    Q_OBJECT

    QTemporaryDir m_pasta;
    // One server for the whole run. initTestCase registers its routes once, and each test function
    // asks it for URLs.
    teste::ServidorHttp m_srv{teste::ServidorHttp::Opcoes{.threadPropria = true}};
    std::unique_ptr<QQuickView> m_janela;
    // Uma vista tocando video.ts, reaproveitada pelos casos de teclado (abrir um motor por linha
    // só deixaria a rodada mais lenta).
    std::unique_ptr<QQuickView> m_janelaTeclado;

    // Returns null if VistaTeste.qml fails to load (its errors are printed) or if the window never
    // becomes active. Callers then get null from vista() and fail their first QVERIFY. The address
    // is an initial property, so the root object already has it when it is created.
    std::unique_ptr<QQuickView> criarJanela(const QString &endereco)
    {
        auto w = std::make_unique<QQuickView>();
        // Runs before setSource, so the engine is prepared before the QML is loaded.
        apoio::prepararMotorQml(w->engine());
        w->setInitialProperties({{QStringLiteral("endereco"), endereco}});
        w->setSource(QUrl(QStringLiteral("qrc:/teste/VistaTeste.qml")));
        if (w->status() != QQuickView::Ready) {
            qWarning() << w->errors();
            return {};
        }
        w->show();
        // Sem gerenciador de janelas no Xvfb ninguém ativa a janela; sem janela ativa nenhum
        // item tem o foco ativo e o teclado não chega à vista.
        w->requestActivate();
        if (!QTest::qWaitForWindowActive(w.get())) return {};
        return w;
    }

    // Finds the PlayerView by its objectName "video" under the root object. Returns null for a
    // null window.
    static PlayerView *vista(QQuickView *w) { return w ? w->rootObject()->findChild<PlayerView *>("video") : nullptr; }

    // Centre of the view in scene coordinates, which for a QQuickView are also window coordinates.
    // The view must exist.
    static QPoint centro(QQuickView *w)
    {
        PlayerView *v = vista(w);
        return v->mapToScene(QPointF(v->width() / 2, v->height() / 2)).toPoint();
    }

    // Pausa e leva a posição a `segundos`, esperando o motor confirmar.
    static bool posicionar(PlayerView *v, double segundos)
    {
        // Pausing first keeps the position still while it is compared against the target with a
        // 0.05 s tolerance. Waiting for bufferizando to clear means the caller starts from a
        // settled state. Returns false if either 10 s wait times out.
        v->pausar();
        if (!QTest::qWaitFor([&] { return v->pausado(); }, 10000)) return false;
        v->buscar(segundos);
        return QTest::qWaitFor([&] { return std::abs(v->posicao() - segundos) < 0.05 && !v->bufferizando(); }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_pasta.isValid());
        QString erro;
        // The four media files are generated once per run and served by the routes below for every
        // test function.
        QVERIFY2(apoio::gerarMidia(m_pasta.path(), {"video.ts", "video.mp4", "audio.m4a", "legenda.mkv"}, &erro),
                 qPrintable(erro));
        QVERIFY(m_srv.iniciar());
        m_srv.rota(QStringLiteral("/video.ts"), teste::Resposta::doArquivo(m_pasta.filePath("video.ts"), "video/mp2t"));
        m_srv.rota(QStringLiteral("/video.mp4"),
                   teste::Resposta::doArquivo(m_pasta.filePath("video.mp4"), "video/mp4"));
        m_srv.rota(QStringLiteral("/audio.m4a"),
                   teste::Resposta::doArquivo(m_pasta.filePath("audio.m4a"), "audio/mp4"));
        m_srv.rota(QStringLiteral("/legenda.mkv"),
                   teste::Resposta::doArquivo(m_pasta.filePath("legenda.mkv"), "video/x-matroska"));
        // A 404 that arrives 1.5 s after the request, so a view can be destroyed while its engine
        // is still opening the address.
        teste::Resposta lento = teste::Resposta::comStatus(404);
        lento.atraso = 1500ms;
        m_srv.rota(QStringLiteral("/lento-404.ts"), lento);
        // Built by a callback on each request: the real video.ts with a 2 s delay. That is long
        // enough for the loading indicator to appear before the first frame.
        m_srv.rota(QStringLiteral("/demorado.ts"), [this](const teste::Requisicao &) {
            teste::Resposta r = teste::Resposta::doArquivo(m_pasta.filePath("video.ts"), "video/mp2t");
            r.atraso = 2000ms;
            return r;
        });
    }

    void init()
    {
        // Every row of teclado has the same function name, so the keyboard window survives between
        // its rows and is released as soon as another function runs.
        if (QTest::currentTestFunction() != QByteArrayView("teclado")) m_janelaTeclado.reset();
    }

    // Does not touch m_janelaTeclado, so the shared keyboard window stays alive between rows.
    void cleanup() { m_janela.reset(); }

    void cleanupTestCase() { m_janelaTeclado.reset(); }

    void tocaComOAgenteDoPrograma_data()
    {
        QTest::addColumn<QString>("caminho");
        QTest::newRow("H.264 em MPEG-TS") << "/video.ts";
        QTest::newRow("H.264 em MP4") << "/video.mp4";
    }

    void tocaComOAgenteDoPrograma()
    {
        QFETCH(QString, caminho);
        // Clears earlier rows' requests, so the user-agent count sees only this row's address.
        m_srv.limparRequisicoes();
        m_janela = criarJanela(m_srv.url(caminho));
        PlayerView *v = vista(m_janela.get());
        QVERIFY(v && v->motor());
        QSignalSpy quadro(v, &PlayerView::primeiroQuadro);
        QSignalSpy erros(v, &PlayerView::erro);
        QVERIFY(quadro.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(v->tocando(), 10000);
        // Requires the window grab to be more than half bright according to apoio::fracaoClara.
        // This shows the video is actually drawn, not only decoded.
        QTRY_VERIFY_WITH_TIMEOUT(apoio::fracaoClara(m_janela->grabWindow()) > 0.5, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(v->posicao() > 0.5, 10000);
        // The generated media is 60 s long.
        QVERIFY(std::abs(v->duracao() - 60) < 0.5);

        int outros = 0;
        // contarUa must find at least one request for this path, and the other count it writes to
        // outros must be zero.
        QVERIFY(apoio::contarUa(m_srv.requisicoes(), caminho.toUtf8(), &outros) >= 1);
        QCOMPARE(outros, 0);
        // On failure, the message shows the text of the first error emitted.
        QVERIFY2(erros.isEmpty(), qPrintable(erros.value(0).value(0).toString()));
    }

    void audioSemVideoTocaComQuadroPreto()
    {
        m_janela = criarJanela(m_srv.url(u"/audio.m4a"));
        PlayerView *v = vista(m_janela.get());
        QSignalSpy erros(v, &PlayerView::erro);
        QTRY_VERIFY_WITH_TIMEOUT(v->tocando() && v->posicao() > 0.5 && !v->bufferizando(), 20000);
        // Audio only: the grab must have no bright pixels at all.
        QTRY_COMPARE(apoio::fracaoClara(m_janela->grabWindow()), 0.0);
        // Os mesmos controles aparecem com o mouse.
        QTest::mouseMove(m_janela.get(), centro(m_janela.get()));
        // A second move to a different point, so the view sees the pointer actually moving and not
        // just a single position.
        QTest::mouseMove(m_janela.get(), centro(m_janela.get()) + QPoint(3, 3));
        QTRY_VERIFY(apoio::acharItem(v, u"tocarPausar"));
        QVERIFY(erros.isEmpty());
    }

    void errosDoMotor_data()
    {
        // The placeholders {srv}, {srvs}, {pasta} and {fechada} are replaced in errosDoMotor,
        // because the server port, the temporary folder and the closed port are only known at run
        // time.
        QTest::addColumn<QString>("endereco");
        // Um trecho que algum texto de erro deve ter, e um que nenhum pode ter.
        QTest::addColumn<QString>("presente");
        QTest::addColumn<QString>("ausente");

        QTest::newRow("404") << "{srv}/nada.ts"
                             << "Failed to open"
                             << "";
        QTest::newRow("arquivo que não existe") << "{pasta}/nao-existe.mp4"
                                                << "Cannot open file"
                                                << "";
        QTest::newRow("conexão recusada (ffmpeg tcp:)") << "http://127.0.0.1:{fechada}/x.ts"
                                                        << "tcp: Connection to"
                                                        << "";
        // O ffmpeg registra "tls: ..." como erro: não pode virar texto para o usuário.
        QTest::newRow("TLS num servidor HTTP (ffmpeg não tcp:)") << "{srvs}/video.ts"
                                                                 << "Failed to open"
                                                                 << "tls:";
    }

    void errosDoMotor()
    {
        QFETCH(QString, endereco);
        QFETCH(QString, presente);
        QFETCH(QString, ausente);
        const QString base = m_srv.url(u"/").chopped(1);
        // Replacing on a copy of base keeps base itself as http: for the {srv} replacement that
        // follows.
        endereco.replace(QStringLiteral("{srvs}"),
                         QString(base).replace(QStringLiteral("http:"), QStringLiteral("https:")));
        endereco.replace(QStringLiteral("{srv}"), base).replace(QStringLiteral("{pasta}"), m_pasta.path());
        endereco.replace(QStringLiteral("{fechada}"), QString::number(teste::portaFechada()));

        m_janela = criarJanela(endereco);
        PlayerView *v = vista(m_janela.get());
        QVERIFY(v && v->motor());
        QSignalSpy erros(v, &PlayerView::erro);
        // The engine's raw messages are captured separately, so the expected error list can be
        // rebuilt independently of the view.
        QSignalSpy mensagens(v->motor(), &player::Motor::mensagem);
        QTRY_VERIFY_WITH_TIMEOUT(erros.size() >= 1, 20000);
        // Deixa chegar o resto das mensagens desta abertura.
        QTest::qWait(1500);

        // Um retorno por mensagem de erro do motor que a regra aceita, na ordem, e nada mais.
        QStringList esperados;
        bool houveIgnorada = false;
        // Each engine message goes through the same rule the view uses, with argument 0 as the
        // prefix and argument 2 as the text. A non-empty result is an expected error, kept in
        // order. houveIgnorada records whether any message with the exact prefix "ffmpeg" was
        // dropped by the rule.
        for (const auto &m : mensagens) {
            const QString t = player::textoDeErro(m.at(0).toString(), m.at(2).toString());
            if (t.isEmpty())
                houveIgnorada = houveIgnorada || m.at(0).toString() == u"ffmpeg";
            else
                esperados << t;
        }
        QStringList recebidos;
        for (const auto &e : erros) recebidos << e.at(0).toString();
        // The view must emit exactly the messages the rule accepts, in the same order, with
        // nothing added.
        QCOMPARE(recebidos, esperados);
        QVERIFY2(recebidos.join(u'\n').contains(presente), qPrintable(recebidos.join(u'\n')));
        // For the TLS row, the "tls:" text must be absent and an ffmpeg message must really have
        // been dropped. Otherwise the absence would prove nothing.
        if (!ausente.isEmpty()) {
            QVERIFY(!recebidos.join(u'\n').contains(ausente));
            QVERIFY2(houveIgnorada, "o motor deveria ter registrado uma mensagem do ffmpeg fora da regra");
        }

        // A vista segue de pé: outro endereço toca no mesmo motor.
        player::Motor *motor = v->motor();
        QSignalSpy quadro(v, &PlayerView::primeiroQuadro);
        // Changing the address property on the root object reuses the view. The pointer comparison
        // below checks that the same Motor now plays the new address.
        m_janela->rootObject()->setProperty("endereco", m_srv.url(u"/video.ts"));
        QVERIFY(quadro.wait(30000));
        QCOMPARE(v->motor(), motor);
        QTRY_VERIFY_WITH_TIMEOUT(apoio::fracaoClara(m_janela->grabWindow()) > 0.5, 10000);
    }

    void indicadorDeCargaSoQuandoACargaDemora()
    {
        m_janela = criarJanela(m_srv.url(u"/demorado.ts"));
        PlayerView *v = vista(m_janela.get());
        auto *indicador = m_janela->rootObject()->findChild<QQuickItem *>("indicadorCarga");
        QVERIFY(indicador);
        // The order matters: buffering starts first, and mostrarCarga follows within 5 s while the
        // 2 s delay on /demorado.ts is still running.
        QTRY_VERIFY_WITH_TIMEOUT(v->bufferizando(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(v->mostrarCarga(), 5000);
        QTRY_COMPARE(indicador->opacity(), 1.0);
        QSignalSpy quadro(v, &PlayerView::primeiroQuadro);
        QVERIFY(quadro.wait(30000));
        QTRY_VERIFY(!v->mostrarCarga());
        QTRY_COMPARE(indicador->opacity(), 0.0);
    }

    void mesmoEnderecoNaoReiniciaEOutroTrocaNoMesmoMotor()
    {
        m_janela = criarJanela(m_srv.url(u"/video.ts"));
        PlayerView *v = vista(m_janela.get());
        // Counts file loads. Exactly one is expected for the first address.
        QSignalSpy inicios(v->motor(), &player::Motor::arquivoIniciado);
        QTRY_VERIFY_WITH_TIMEOUT(v->posicao() > 2, 20000);
        QCOMPARE(inicios.size(), 1);
        // The raw mpv handle is saved so that, after the address changes, the test can show the
        // same instance is still in use.
        const mpv_handle *handle = v->motor()->instancia()->handle();

        // A new QString with the same content. After 500 ms there is still one start and the
        // position is still past 2 s, so the same address did not reload.
        m_janela->rootObject()->setProperty("endereco", QString(m_srv.url(u"/video.ts")));
        QTest::qWait(500);
        QCOMPARE(inicios.size(), 1);
        QVERIFY(v->posicao() > 2);

        // Cleared so the user-agent check below sees only the /video.mp4 requests.
        m_srv.limparRequisicoes();
        // A primeira posição andando do endereço novo, e não a que se lê depois: com a máquina
        // carregada o vídeo pode já ter passado dos 2 s quando a espera abaixo olha.
        std::optional<double> primeira;
        const QMetaObject::Connection ouvinte = connect(v, &PlayerView::tempoMudou, this, [&] {
            // Records only after the second start and once the position passes 0.2, which skips
            // readings still at zero before playback moves.
            if (!primeira && inicios.size() == 2 && v->posicao() > 0.2) primeira = v->posicao();
        });
        // If a QTRY fails, the function returns early. Disconnecting then prevents the lambda from
        // later writing to locals that no longer exist.
        const auto soltar = qScopeGuard([&] { disconnect(ouvinte); });
        m_janela->rootObject()->setProperty("endereco", m_srv.url(u"/video.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(inicios.size(), 2, 10000);
        QCOMPARE(v->motor()->instancia()->handle(), handle);
        QTRY_VERIFY_WITH_TIMEOUT(v->tocando() && primeira, 20000);
        // The old address was already past 2 s, so a first reading below 2 shows the new address
        // started from the beginning.
        QVERIFY2(*primeira < 2, "o endereço novo começa do início");
        int outros = 0;
        QVERIFY(apoio::contarUa(m_srv.requisicoes(), "/video.mp4", &outros) >= 1);
        QCOMPARE(outros, 0);
    }

    void sairDuranteAAberturaNaoDeixaRetorno()
    {
        m_janela = criarJanela(m_srv.url(u"/lento-404.ts"));
        PlayerView *v = vista(m_janela.get());
        int depois = 0;
        bool saiu = false;
        connect(v, &PlayerView::erro, this, [&] {
            if (saiu) ++depois;
        });
        // Waiting until the server has received the request means the engine is in the middle of
        // opening the address when the view is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(m_srv.requisicoes().size() >= 1, 10000);
        saiu = true;
        // Deletes the view while the delayed 404 is still pending.
        delete v;
        // O 404 chega 1,5 s depois do pedido; o tempo de rede do motor é 5 s.
        QTest::qWait(3000);
        QCOMPARE(depois, 0);
        // The cancelled opening must also close its socket on the server side.
        QTRY_COMPARE_WITH_TIMEOUT(m_srv.conexoesAbertas(), 0, 10000);

        // E uma vista nova na mesma janela abre outro motor normalmente.
        m_janela.reset();
        m_janela = criarJanela(m_srv.url(u"/video.ts"));
        QSignalSpy quadro(vista(m_janela.get()), &PlayerView::primeiroQuadro);
        QVERIFY(quadro.wait(30000));
    }

    void teclado_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("tocandoAntes");
        QTest::addColumn<double>("volumeAntes");
        QTest::addColumn<double>("posicaoEsperada");
        QTest::addColumn<double>("volumeEsperado");
        QTest::addColumn<bool>("pausadoEsperado");

        // A NaN expected position means "don't check the position". It is used in rows where
        // playback may be running.
        const double nan = std::nan("");
        QTest::newRow("J volta 10 s") << int(Qt::Key_J) << false << 50.0 << 20.0 << 50.0 << true;
        QTest::newRow("I avança 10 s") << int(Qt::Key_I) << false << 50.0 << 40.0 << 50.0 << true;
        QTest::newRow("← volta 2 s") << int(Qt::Key_Left) << false << 50.0 << 28.0 << 50.0 << true;
        QTest::newRow("→ avança 2 s") << int(Qt::Key_Right) << false << 50.0 << 32.0 << 50.0 << true;
        QTest::newRow("↑ volume +5") << int(Qt::Key_Up) << false << 50.0 << 30.0 << 55.0 << true;
        QTest::newRow("↓ volume −5") << int(Qt::Key_Down) << false << 50.0 << 30.0 << 45.0 << true;
        // Volume is clamped: 98 + 5 stops at 100, and 3 − 5 stops at 0.
        QTest::newRow("↑ não passa de 100") << int(Qt::Key_Up) << false << 98.0 << 30.0 << 100.0 << true;
        QTest::newRow("↓ não passa de 0") << int(Qt::Key_Down) << false << 3.0 << 30.0 << 0.0 << true;
        QTest::newRow("espaço pausa") << int(Qt::Key_Space) << true << 50.0 << nan << 50.0 << true;
        QTest::newRow("espaço retoma") << int(Qt::Key_Space) << false << 50.0 << nan << 50.0 << false;
        QTest::newRow("tecla de pausa") << int(Qt::Key_MediaPause) << true << 50.0 << nan << 50.0 << true;
        // The pause key does not toggle: pressing it while already paused leaves playback paused.
        QTest::newRow("tecla de pausa já pausado") << int(Qt::Key_MediaPause) << false << 50.0 << nan << 50.0 << true;
        QTest::newRow("tecla de tocar") << int(Qt::Key_MediaPlay) << false << 50.0 << nan << 50.0 << false;
        QTest::newRow("tecla tocar/pausar") << int(Qt::Key_MediaTogglePlayPause) << true << 50.0 << nan << 50.0 << true;
    }

    void teclado()
    {
        QFETCH(int, tecla);
        QFETCH(bool, tocandoAntes);
        QFETCH(double, volumeAntes);
        QFETCH(double, posicaoEsperada);
        QFETCH(double, volumeEsperado);
        QFETCH(bool, pausadoEsperado);

        // Created on the first row and reused by later rows, because init and cleanup leave
        // m_janelaTeclado alone while teclado runs.
        if (!m_janelaTeclado) m_janelaTeclado = criarJanela(m_srv.url(u"/video.ts"));
        PlayerView *v = vista(m_janelaTeclado.get());
        QVERIFY(v);
        // Waiting for a known duration means the media is loaded before posicionar seeks.
        QTRY_VERIFY_WITH_TIMEOUT(v->duracao() > 0, 20000);
        QVERIFY(posicionar(v, 30));
        v->definirVolume(volumeAntes);
        QTRY_COMPARE(v->volume(), volumeAntes);
        if (tocandoAntes) {
            v->tocar();
            QTRY_VERIFY_WITH_TIMEOUT(v->tocando(), 10000);
        }
        // Without active focus the key events never reach the view (see criarJanela).
        QVERIFY(v->hasActiveFocus());

        // Teclas de mídia não têm ASCII, e o QTest::keyClick as recusa: o evento vai direto à janela.
        QKeyEvent aperta(QEvent::KeyPress, tecla, Qt::NoModifier);
        QKeyEvent solta(QEvent::KeyRelease, tecla, Qt::NoModifier);
        QGuiApplication::sendEvent(m_janelaTeclado.get(), &aperta);
        QGuiApplication::sendEvent(m_janelaTeclado.get(), &solta);
        // All three checks use retries, because the view's state follows the engine
        // asynchronously.
        QTRY_COMPARE_WITH_TIMEOUT(v->pausado(), pausadoEsperado, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(v->volume(), volumeEsperado, 10000);
        if (!std::isnan(posicaoEsperada))
            QTRY_VERIFY2_WITH_TIMEOUT(std::abs(v->posicao() - posicaoEsperada) < 0.05,
                                      qPrintable(QString::number(v->posicao())), 10000);
    }

    void rodaEArrastoMudamOVolume()
    {
        m_janela = criarJanela(m_srv.url(u"/video.ts"));
        PlayerView *v = vista(m_janela.get());
        QTRY_VERIFY_WITH_TIMEOUT(v->tocando(), 20000);
        v->definirVolume(50);
        const QPoint c = centro(m_janela.get());

        // A delta of 120 is one wheel notch, which changes the volume by 5.
        auto roda = [&](int delta) {
            QWheelEvent e(c, m_janela->mapToGlobal(c), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(m_janela.get(), &e);
        };
        roda(120);
        QTRY_COMPARE(v->volume(), 55.0);
        roda(-120);
        roda(-120);
        // One notch up takes 50 to 55; two notches down take it to 45.
        QTRY_COMPARE(v->volume(), 45.0);

        // Cada passo do arrasto para cima: +5; para baixo: −5.
        QTest::mousePress(m_janela.get(), Qt::LeftButton, {}, c);
        QTest::mouseMove(m_janela.get(), c - QPoint(0, 20));
        QTest::mouseMove(m_janela.get(), c - QPoint(0, 40));
        QTest::mouseMove(m_janela.get(), c - QPoint(0, 60));
        QTest::mouseRelease(m_janela.get(), Qt::LeftButton, {}, c - QPoint(0, 60));
        // Three 20 px steps upward add 15: 45 + 15 = 60. One 20 px step downward then gives 55.
        QTRY_COMPARE(v->volume(), 60.0);
        QTest::mousePress(m_janela.get(), Qt::LeftButton, {}, c);
        QTest::mouseMove(m_janela.get(), c + QPoint(0, 20));
        QTest::mouseRelease(m_janela.get(), Qt::LeftButton, {}, c + QPoint(0, 20));
        QTRY_COMPARE(v->volume(), 55.0);
        // Um arrasto não conta como clique: nada de tela cheia.
        QVERIFY(!v->telaCheia());

        // Passos seguidos, com os avisos do motor sobre os anteriores chegando entre eles: nenhum se perde.
        for (int i = 0; i < 8; ++i) {
            roda(120);
            QTest::qWait(3);
        }
        // Eight notches from 55 give 55 + 8 × 5 = 95. This is a plain QCOMPARE, not a retry, so
        // each wheel event must update the volume right away. The second check after 300 ms shows
        // that late engine notifications did not overwrite it.
        QCOMPARE(v->volume(), 95.0);
        QTest::qWait(300);
        QCOMPARE(v->volume(), 95.0);
    }

    void telaCheiaMantemAReproducao()
    {
        m_janela = criarJanela(m_srv.url(u"/video.ts"));
        PlayerView *v = vista(m_janela.get());
        QTRY_VERIFY_WITH_TIMEOUT(v->tocando() && v->posicao() > 1, 20000);
        // Created after playback has started, so any later start would mean the stream restarted.
        QSignalSpy inicios(v->motor(), &player::Motor::arquivoIniciado);
        QQuickItem *moldura = m_janela->rootObject()->findChild<QQuickItem *>("moldura");
        QQuickItem *irmao = m_janela->rootObject()->findChild<QQuickItem *>("irmao");
        const QSizeF tamanhoAntes = v->size();

        // Dois cliques a mais de 400 ms um do outro não mudam nada.
        const QPoint c = centro(m_janela.get());
        QTest::mouseClick(m_janela.get(), Qt::LeftButton, {}, c);
        // Waiting longer than duploCliqueMs keeps the two clicks from pairing into a double click.
        QTest::qWait(PlayerView::duploCliqueMs + 150);
        QTest::mouseClick(m_janela.get(), Qt::LeftButton, {}, c);
        QVERIFY(!v->telaCheia());

        // Clique duplo: a mesma vista vai para a raiz da janela, que fica em tela cheia.
        QTest::qWait(PlayerView::duploCliqueMs + 150);
        QTest::mouseClick(m_janela.get(), Qt::LeftButton, {}, c);
        QTest::mouseClick(m_janela.get(), Qt::LeftButton, {}, c);
        QVERIFY(v->telaCheia());
        // The same view object is reparented under the window's content item, not recreated.
        QCOMPARE(v->parentItem(), m_janela->contentItem());
        QTRY_VERIFY(m_janela->windowStates() & Qt::WindowFullScreen);
        QTRY_COMPARE(v->size(), m_janela->contentItem()->size());
        QVERIFY(v->hasActiveFocus());
        // Os controles vão junto, na mesma peça, e cobrem a janela inteira.
        QQuickItem *controles = apoio::acharItem(v, u"controles");
        QVERIFY(controles);
        // The bottom edge of the controls in scene coordinates must reach the full content height.
        QTRY_COMPARE(controles->mapRectToScene(controles->boundingRect()).bottom(), m_janela->contentItem()->height());

        // Esc sai e devolve a vista ao lugar, abaixo do irmão que estava por cima.
        QTest::keyClick(m_janela.get(), Qt::Key_Escape);
        QVERIFY(!v->telaCheia());
        QCOMPARE(v->parentItem(), moldura);
        // Children earlier in childItems are drawn beneath later ones, so the view goes back below
        // irmao as before.
        QVERIFY(moldura->childItems().indexOf(v) < moldura->childItems().indexOf(irmao));
        QTRY_VERIFY(!(m_janela->windowStates() & Qt::WindowFullScreen));
        QTRY_COMPARE(v->size(), tamanhoAntes);

        // F entra e sai; a reprodução nunca recomeçou.
        QTest::keyClick(m_janela.get(), Qt::Key_F);
        QVERIFY(v->telaCheia());
        QTest::keyClick(m_janela.get(), Qt::Key_F);
        QVERIFY(!v->telaCheia());
        // No arquivoIniciado across any of the fullscreen changes: playback was never restarted.
        QCOMPARE(inicios.size(), 0);
        QVERIFY(v->posicao() > 1);
        QTRY_VERIFY_WITH_TIMEOUT(apoio::fracaoClara(m_janela->grabWindow()) > 0.3, 10000);
    }

    void controlesAparecemComOMouseESomem()
    {
        m_janela = criarJanela(m_srv.url(u"/video.ts"));
        PlayerView *v = vista(m_janela.get());
        QQuickItem *controles = m_janela->rootObject()->findChild<QQuickItem *>("controles");
        QVERIFY(controles);
        QTRY_VERIFY_WITH_TIMEOUT(v->duracao() > 0, 20000);
        // Controls start hidden until the mouse moves.
        QVERIFY(!v->controlesVisiveis());

        const QPoint c = centro(m_janela.get());
        QTest::mouseMove(m_janela.get(), c);
        QTest::mouseMove(m_janela.get(), c + QPoint(5, 5));
        QTRY_VERIFY(v->controlesVisiveis());
        QTRY_COMPARE(controles->opacity(), 1.0);
        QTRY_VERIFY(apoio::acharItem(controles, u"tempo"));
        QQuickItem *tempo = apoio::acharItem(controles, u"tempo");
        // With the 60 s media, the duration half of the time text reads 01:00.
        QTRY_VERIFY2_WITH_TIMEOUT(tempo->property("text").toString().endsWith(u" / 01:00"),
                                  qPrintable(tempo->property("text").toString()), 5000);
        // Sem movimento, somem sozinhos.
        QTRY_VERIFY_WITH_TIMEOUT(!v->controlesVisiveis(), PlayerView::esconderControlesMs + 3000);
        QTRY_VERIFY(!controles->isVisible());

        // O mudo pelo botão: zera, e o segundo clique devolve o volume de antes.
        v->definirVolume(40);
        QTest::mouseMove(m_janela.get(), c);
        QTRY_VERIFY(controles->isVisible());
        QTRY_VERIFY(apoio::acharItem(controles, u"mudo"));
        auto *mudo = apoio::acharItem(controles, u"mudo");
        const QPoint pMudo = mudo->mapToScene(QPointF(mudo->width() / 2, mudo->height() / 2)).toPoint();
        QTest::mouseClick(m_janela.get(), Qt::LeftButton, {}, pMudo);
        // The mute button remembers 40 and sets the volume to 0. The second click restores 40,
        // following the Mudo rule.
        QTRY_COMPARE(v->volume(), 0.0);
        QVERIFY(v->mudo());
        QTest::mouseClick(m_janela.get(), Qt::LeftButton, {}, pMudo);
        QTRY_COMPARE(v->volume(), 40.0);
        // O clique no botão não tira o foco da vista.
        QVERIFY(v->hasActiveFocus());

        // Clicar na barra de busca leva a posição para aquele ponto.
        auto *busca = apoio::acharItem(controles, u"barraBusca");
        QVERIFY(busca);
        // Pausing keeps the position from moving past the target while the seek is checked.
        v->pausar();
        // A click at 75% of the bar width on 60 s media means 0.75 × 60 = 45 s, checked with a 1 s
        // tolerance.
        const QPoint pBusca = busca->mapToScene(QPointF(busca->width() * 0.75, busca->height() / 2)).toPoint();
        QTest::mouseClick(m_janela.get(), Qt::LeftButton, {}, pBusca);
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(v->posicao() - 45) < 1, qPrintable(QString::number(v->posicao())), 10000);

        // O mouse sai da janela: os controles somem na hora.
        QTest::mouseMove(m_janela.get(), c);
        QTRY_VERIFY(v->controlesVisiveis());
        // A Leave event sent directly to the window hides the controls without waiting for the
        // timer.
        QEvent saida(QEvent::Leave);
        QGuiApplication::sendEvent(m_janela.get(), &saida);
        QTRY_VERIFY(!v->controlesVisiveis());
    }

    void legendaDesenhadaPelaVista()
    {
        m_janela = criarJanela(m_srv.url(u"/legenda.mkv"));
        PlayerView *v = vista(m_janela.get());
        QTRY_COMPARE_WITH_TIMEOUT(v->legenda(), QStringLiteral("Olá legenda"), 20000);
        auto *texto = m_janela->rootObject()->findChild<QQuickItem *>("legenda");
        QVERIFY(texto && texto->isVisible());
        QCOMPARE(texto->property("text").toString(), QStringLiteral("Olá legenda"));
        const qreal baseSemControles = texto->mapToScene(QPointF(0, texto->height())).y();
        // With the controls hidden, the bottom of the subtitle sits 24 px above the bottom of the
        // view.
        QCOMPARE(qRound(v->mapToScene(QPointF(0, v->height())).y() - baseSemControles), 24);

        // Com os controles à vista a legenda sobe acima da barra.
        QTest::mouseMove(m_janela.get(), centro(m_janela.get()));
        QTest::mouseMove(m_janela.get(), centro(m_janela.get()) + QPoint(3, 3));
        QTRY_VERIFY(v->controlesVisiveis());
        // Once the controls are shown, the subtitle must rise more than 50 px above its earlier
        // baseline.
        QTRY_VERIFY(texto->mapToScene(QPointF(0, texto->height())).y() < baseSemControles - 50);
    }

    void telaAcesaSoEnquantoToca()
    {
        ProtetorFalso protetor;
        // A separate named connection owns the service name, so the player reaches the fake
        // through the session bus rather than in-process.
        QDBusConnection conexao =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("protetor-falso"));
        QVERIFY2(conexao.isConnected(), "o teste precisa de um barramento de sessão (scripts/sessao-teste.sh)");
        QVERIFY(conexao.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &protetor,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(conexao.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        // Declared after protetor, so it is destroyed first: the service and connection are
        // removed before the object they export. It also runs when a check fails early.
        auto fim = qScopeGuard([&] {
            conexao.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
            QDBusConnection::disconnectFromBus(QStringLiteral("protetor-falso"));
        });

        m_janela = criarJanela(m_srv.url(u"/video.ts"));
        PlayerView *v = vista(m_janela.get());
        QTRY_VERIFY_WITH_TIMEOUT(v->tocando(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(protetor.ativos.size(), 1, 5000);
        QCOMPARE(protetor.aplicativo, QStringLiteral("Corvana"));

        v->pausar();
        QTRY_VERIFY_WITH_TIMEOUT(protetor.ativos.isEmpty(), 5000);
        v->tocar();
        QTRY_COMPARE_WITH_TIMEOUT(protetor.ativos.size(), 1, 5000);
        // Pausing released the first cookie, and resuming asked again, which gives two Inhibit
        // calls in total.
        QCOMPARE(protetor.pedidos, 2);

        // Sair da tela solta o pedido.
        m_janela.reset();
        // Destroying the window and its view must release the cookie that is still held.
        QTRY_VERIFY_WITH_TIMEOUT(protetor.ativos.isEmpty(), 5000);
    }
};

CORVANA_MAIN_PLAYER(TstPlayerView)
#include "tst_player_view.moc"
