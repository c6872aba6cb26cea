// A página do player numa pilha de páginas, com um Estado de verdade (arquivo temporário e o
// chaveiro da sessão de teste) e a libmpv tocando por HTTP em 127.0.0.1.
#include "player/apoio_player.h"
#include "comum/espera.h"
#include "core/estado.h"
#include "player/motor.h"
#include "player/player_tela_modelo.h"

#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace std::chrono_literals;

// Every case opens the player page in one shared window and drives it with the mouse or by calling
// the model, and cleanup brings the stack back to depth 1 so the next case starts from the bottom
// page.
class TstPlayerTela : public QObject {
    Q_OBJECT

    QTemporaryDir m_pasta;
    // Built with the threadPropria option on; initTestCase registers its routes only after
    // iniciar() succeeds.
    teste::ServidorHttp m_srv{teste::ServidorHttp::Opcoes{.threadPropria = true}};
    // Reset in cleanupTestCase, so the QML scene and its players are torn down while qExec is
    // still running.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Not owned: this is the engine's first root object, and it is valid only while m_engine
    // lives.
    QQuickWindow *m_janela = nullptr;

    // The last field is "arquivos" for TipoItem::arquivo and "lista-1" for every other type, and
    // the group is always "Testes". For example, itemDe("X", url) gives an aoVivo item in
    // "lista-1".
    Item itemDe(const QString &nome, const QString &url, TipoItem tipo = TipoItem::aoVivo)
    {
        return Item{
            nome,      url,  QStringLiteral("Testes"),
            QString(), tipo, tipo == TipoItem::arquivo ? QStringLiteral("arquivos") : QStringLiteral("lista-1")};
    }

    // Empilha a página como `tocar` fará: a URL do módulo e as propriedades feitas a partir do Item.
    QQuickItem *abrir(const Item &item)
    {
        // If the invocation fails, pagina stays invalid, the cast below yields null, and every
        // caller catches that with QVERIFY(pagina).
        QVariant pagina;
        QMetaObject::invokeMethod(m_janela, "abrir", Q_RETURN_ARG(QVariant, pagina),
                                  Q_ARG(QVariant, PlayerTelaModelo::urlDaPagina()),
                                  Q_ARG(QVariant, PlayerTelaModelo::propriedadesPara(item)));
        // qobject_cast gives null when the returned object is not a QQuickItem.
        return qobject_cast<QQuickItem *>(pagina.value<QObject *>());
    }

    // The stack is looked up again on each call, not cached. cleanup and the tests read its depth
    // and busy properties.
    QQuickItem *pilha() const { return m_janela->findChild<QQuickItem *>("pilha"); }
    // Walks the visual tree through acharItem and returns null when no item has that objectName.
    static QQuickItem *filho(QQuickItem *p, const char *nome) { return apoio::acharItem(p, QString::fromLatin1(nome)); }
    // Unlike filho, this searches QObject children, so it finds the view only if it is parented in
    // the object tree.
    static PlayerView *video(QQuickItem *p) { return p->findChild<PlayerView *>("video"); }
    // Null when the page has no "modelo" property or the property holds another type.
    static PlayerTelaModelo *modelo(QQuickItem *p) { return p->property("modelo").value<PlayerTelaModelo *>(); }

    void clicar(QQuickItem *alvo)
    {
        // Takes the centre of the target in scene coordinates, rounded to whole pixels, for both
        // the move and the click.
        const QPoint p = alvo->mapToScene(QPointF(alvo->width() / 2, alvo->height() / 2)).toPoint();
        // Chega ao alvo antes de clicar, como uma pessoa: a dica de um botão onde o mouse estava
        // some e não fica por cima do alvo.
        QTest::mouseMove(m_janela, p);
        QTest::qWait(300);
        QTest::mouseClick(m_janela, Qt::LeftButton, {}, p);
    }

    void capturar(const QString &nome)
    {
        // Screenshots go under the build directory. mkpath does nothing when the folder already
        // exists, and a failed save does not fail the test.
        const QString pasta = QStringLiteral(CORVANA_BUILD "/capturas");
        QDir().mkpath(pasta);
        m_janela->grabWindow().save(pasta + u'/' + nome);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_pasta.isValid());
        QString erro;
        // Only video.ts is generated. Cases that play a file use either its server route or its
        // local path.
        QVERIFY2(apoio::gerarMidia(m_pasta.path(), {"video.ts"}, &erro), qPrintable(erro));
        QVERIFY(m_srv.iniciar());
        m_srv.rota(QStringLiteral("/video.ts"), teste::Resposta::doArquivo(m_pasta.filePath("video.ts"), "video/mp2t"));
        // A 404 delayed by 1500 ms keeps a request pending long enough for
        // voltarDescartaAPaginaEOMotor to close the page while the motor is still waiting.
        teste::Resposta lento = teste::Resposta::comStatus(404);
        lento.atraso = 1500ms;
        m_srv.rota(QStringLiteral("/lento-404.ts"), lento);

        // The random suffix gives each run its own keyring entry.
        const auto cofre =
            Cofre::doSistema(QStringLiteral("Corvana-teste-player-%1").arg(QRandomGenerator::global()->generate()));
        // esperar blocks until the Estado::abrir task finishes. The preferences file lives inside
        // the temporary folder, so it disappears with m_pasta.
        auto e = teste::esperar(Estado::abrir(m_pasta.filePath("perfil/preferencias.json"), cofre));
        QVERIFY(e);
        // The state is installed before the QML is loaded, so it already exists when any page is
        // opened.
        definirEstado(std::move(e));

        m_engine = std::make_unique<QQmlApplicationEngine>();
        apoio::prepararMotorQml(m_engine.get());
        m_engine->load(QUrl(QStringLiteral("qrc:/teste/PaginaTeste.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        // Null if the root object of PaginaTeste.qml is not a QQuickWindow, and the next QVERIFY
        // stops the run in that case.
        m_janela = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_janela);
        QVERIFY(QTest::qWaitForWindowExposed(m_janela));
        // Sem gerenciador de janelas no Xvfb ninguém ativa a janela (e sem isso não há foco ativo).
        m_janela->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_janela));
    }

    void cleanup()
    {
        // Volta à página de baixo entre os casos.
        QMetaObject::invokeMethod(m_janela, "voltarAoInicio");
        // O mouse sai de cima da barra: a página seguinte não abre com a dica de um botão aberta.
        QTest::mouseMove(m_janela, QPoint(m_janela->width() / 2, m_janela->height() - 10));
        // These QTRY checks wait until the pop has finished and the stack is idle, so the next
        // abrir does not push onto a stack that is still moving.
        QTRY_COMPARE(pilha()->property("depth").toInt(), 1);
        QTRY_VERIFY(!pilha()->property("busy").toBool());
    }

    void cleanupTestCase() { m_engine.reset(); }

    void itemTocaNaPaginaComTituloEEstrela()
    {
        QQuickItem *pagina = abrir(itemDe(QStringLiteral("Canal de teste"), m_srv.url(u"/video.ts")));
        QVERIFY(pagina);
        PlayerView *v = video(pagina);
        QVERIFY(v);
        QSignalSpy quadro(v, &PlayerView::primeiroQuadro);
        QVERIFY(quadro.wait(30000));
        // First frame alone is not enough: the view must also report playing and a position above
        // 1.
        QTRY_VERIFY_WITH_TIMEOUT(v->tocando() && v->posicao() > 1, 20000);

        QCOMPARE(filho(pagina, "titulo")->property("text").toString(), QStringLiteral("Canal de teste"));
        QCOMPARE(filho(pagina, "barraPlayer")->property("color").value<QColor>(), QColor(Qt::black));
        QQuickItem *estrela = filho(pagina, "estrela");
        QVERIFY(estrela->isVisible());
        QCOMPARE(estrela->property("icone").toString(), QStringLiteral("star_border"));
        QCOMPARE(estrela->property("corIcone").value<QColor>(), QColor(Qt::white));
        QCOMPARE(estrela->property("dica").toString(), QStringLiteral("Favoritar"));
        QVERIFY(!filho(pagina, "avisoErro")->isVisible());
        QVERIFY(v->hasActiveFocus());

        // The two moves land on different points, so the view receives real motion. The test then
        // waits for the controls to reach full opacity.
        QTest::mouseMove(m_janela, v->mapToScene(QPointF(v->width() / 2, v->height() / 2)).toPoint());
        QTest::mouseMove(m_janela, v->mapToScene(QPointF(v->width() / 2 + 4, v->height() / 2)).toPoint());
        QTRY_COMPARE(filho(pagina, "controles")->opacity(), 1.0);
        // More than 30% of the sampled centre pixels must be bright, meaning video is actually
        // painted in the window.
        QTRY_VERIFY(apoio::fracaoClara(m_janela->grabWindow()) > 0.3);
        capturar(QStringLiteral("player_tela.png"));
    }

    void favoritoAlternaSemInterromper()
    {
        const Item item = itemDe(QStringLiteral("Canal favorito"), m_srv.url(u"/video.ts"));
        QQuickItem *pagina = abrir(item);
        QVERIFY(pagina);
        PlayerView *v = video(pagina);
        QTRY_VERIFY_WITH_TIMEOUT(v->tocando() && v->posicao() > 1, 30000);
        // The spy is created after playback has started, so any count here comes from restarts
        // caused by toggling.
        QSignalSpy inicios(v->motor(), &player::Motor::arquivoIniciado);
        player::Motor *motor = v->motor();

        QQuickItem *estrela = filho(pagina, "estrela");
        clicar(estrela);
        QTRY_VERIFY_WITH_TIMEOUT(estado().favorito(item), 10000);
        QTRY_COMPARE(estrela->property("icone").toString(), QStringLiteral("star"));
        QCOMPARE(estrela->property("corIcone").value<QColor>(), QColor(QStringLiteral("#F97806")));
        QCOMPARE(estrela->property("dica").toString(), QStringLiteral("Tirar dos favoritos"));

        clicar(estrela);
        QTRY_VERIFY_WITH_TIMEOUT(!estado().favorito(item), 10000);
        QTRY_COMPARE(estrela->property("icone").toString(), QStringLiteral("star_border"));

        // A página se refez duas vezes com o estado; o vídeo nem percebeu.
        QCOMPARE(inicios.size(), 0);
        // The same motor pointer shows that the view was not recreated when the page rebuilt.
        QCOMPARE(v->motor(), motor);
        QVERIFY(v->tocando());
    }

    void arquivoLocalNaoTemEstrela()
    {
        const Item item = itemDe(QStringLiteral("video.ts"), m_pasta.filePath("video.ts"), TipoItem::arquivo);
        // esperar blocks until the toggle completes. The closing toggle runs only if every check
        // passes, and it returns the item to not favourite for later cases.
        teste::esperar(estado().alternarFavorito(item));
        QVERIFY(estado().favorito(item));
        QQuickItem *pagina = abrir(item);
        QVERIFY(pagina);
        QVERIFY(!filho(pagina, "estrela")->isVisible());
        // Caminho local abre do mesmo jeito.
        QSignalSpy quadro(video(pagina), &PlayerView::primeiroQuadro);
        QVERIFY(quadro.wait(30000));
        teste::esperar(estado().alternarFavorito(item));
    }

    void nomeLongoCortadoEmUmaLinha()
    {
        // The phrase has 36 characters, repeated 8 times for 288 characters, far more than the
        // bar's width.
        const QString nome = QStringLiteral("Um canal com um nome muito comprido ").repeated(8);
        QQuickItem *pagina = abrir(itemDe(nome, m_srv.url(u"/video.ts")));
        QVERIFY(pagina);
        QQuickItem *titulo = filho(pagina, "titulo");
        QQuickItem *estrela = filho(pagina, "estrela");
        QQuickItem *barra = filho(pagina, "barraPlayer");
        QTRY_VERIFY(titulo->property("truncated").toBool());
        QCOMPARE(titulo->property("lineCount").toInt(), 1);
        // The title must end before the star, and the star's right edge must sit 4 px inside the
        // bar.
        QVERIFY(titulo->x() + titulo->width() <= estrela->x());
        QCOMPARE(estrela->x() + estrela->width(), barra->width() - 4);
    }

    void avisoMostraSoOUltimoErroEFecha()
    {
        QQuickItem *pagina = abrir(itemDe(QStringLiteral("Canal quebrado"), m_srv.url(u"/nada.ts")));
        QVERIFY(pagina);
        PlayerView *v = video(pagina);
        QSignalSpy erros(v, &PlayerView::erro);
        QQuickItem *aviso = filho(pagina, "avisoErro");
        QQuickItem *texto = filho(pagina, "textoErro");
        QTRY_VERIFY_WITH_TIMEOUT(aviso->isVisible(), 20000);
        // The extra second lets any further errors from the motor arrive, so the text is compared
        // against the last one emitted.
        QTest::qWait(1000);
        QVERIFY(!erros.isEmpty());
        QCOMPARE(texto->property("text").toString(), erros.constLast().at(0).toString());
        QCOMPARE(aviso->property("radius").toReal(), 10.0);
        QCOMPARE(aviso->property("color").value<QColor>(), QColor::fromRgba(0xE6201A16));
        // The 12 px offset together with a width 24 px narrower than the view gives 12 px margins
        // on every side.
        QCOMPARE(aviso->mapToItem(v, QPointF(0, 0)), QPointF(12, 12));
        QCOMPARE(aviso->width(), v->width() - 24);
        capturar(QStringLiteral("player_tela_erro.png"));

        // Dois erros seguidos: fica só o último.
        modelo(pagina)->receberErro(QStringLiteral("primeiro"));
        modelo(pagina)->receberErro(QStringLiteral("segundo"));
        QCOMPARE(texto->property("text").toString(), QStringLiteral("segundo"));

        clicar(filho(pagina, "fecharErro"));
        QTRY_VERIFY(!aviso->isVisible());

        // Um erro novo do motor depois de fechar mostra o aviso de novo, e o vídeo segue de pé.
        erros.clear();
        // Changing endereco makes the view load a new address, and the expected error text names
        // that new path.
        v->setProperty("endereco", m_srv.url(u"/outro-que-nao-existe.ts"));
        QTRY_VERIFY_WITH_TIMEOUT(aviso->isVisible(), 20000);
        QVERIFY(texto->property("text").toString().contains(u"outro-que-nao-existe"));
    }

    void voltarDescartaAPaginaEOMotor()
    {
        QQuickItem *pagina = abrir(itemDe(QStringLiteral("Lento"), m_srv.url(u"/lento-404.ts")));
        QVERIFY(pagina);
        QPointer<PlayerTelaModelo> m = modelo(pagina);
        QPointer<QQuickItem> p = pagina;
        // Waiting until the server has logged a request guarantees the motor has one pending when
        // the page is closed.
        QTRY_VERIFY_WITH_TIMEOUT(!m_srv.requisicoes().isEmpty(), 10000);
        QTRY_VERIFY(!pilha()->property("busy").toBool());
        clicar(filho(pagina, "voltar"));
        QTRY_COMPARE(pilha()->property("depth").toInt(), 1);
        // A QPointer turns null once its object is destroyed, so these checks prove that both the
        // page and its model were freed.
        QTRY_VERIFY_WITH_TIMEOUT(p.isNull(), 5000);
        QVERIFY(m.isNull());
        // O pedido ficou sem resposta do lado do motor destruído; o servidor vê a conexão fechar.
        QTRY_COMPARE_WITH_TIMEOUT(m_srv.conexoesAbertas(), 0, 10000);
    }

    void erroDepoisDeSairEIgnorado()
    {
        // The model is used alone, with no page. After definirNaTela(false), incoming errors leave
        // erro at the last value received while on screen.
        PlayerTelaModelo m;
        m.receberErro(QStringLiteral("antes"));
        m.definirNaTela(false);
        m.receberErro(QStringLiteral("depois"));
        QCOMPARE(m.erro(), QStringLiteral("antes"));
    }
};

// Expands to main, which sets up graphics, a silent ALSA device, the locale and libmpv, then runs
// this class.
CORVANA_MAIN_PLAYER(TstPlayerTela)
#include "tst_player_tela.moc"
