// A raiz e a casca de verdade, num perfil vazio: tema inicial e troca, leiaute por largura,
// navegação, seções que não se perdem, Sobre e licenças.
#include "comum/harness_ui.h"
#include "telas/licencas.h"
#include "telas/tema.h"

#include <QDirIterator>
#include <QFont>
#include <QTextLayout>
#include <QJSValue>
#include <QQmlComponent>
#include <QTemporaryDir>

// Drives the real root QML window, through harness::JanelaUi, on an empty profile kept in a
// temporary directory. initTestCase opens one 1280x720 window that every case shares except the
// last two, and init puts it back into a known state before each case: stack popped to the shell,
// About dialog closed, dark theme, wide size, section 0. Cases find QML objects by objectName,
// read their properties, and use QTRY_* polling because theme, navigation and dialog changes land
// asynchronously. Some cases leave the theme light or the stack deeper, which is why init must run
// first. The last two cases build their own engine with app::mostrarRaiz to watch deferred section
// creation at startup, apart from the shared window.
class TstCasca : public QObject {
    Q_OBJECT

private:
    // Empty profile for the whole run; being declared before ui, it is constructed before the
    // window and destroyed after it.
    QTemporaryDir m_perfil;
    // The single shared window; every helper below looks objects up in it by objectName.
    harness::JanelaUi ui;

    // Looked up again on every call instead of being cached.
    QObject *casca() { return ui.objeto(u"casca"_qs); }
    int indice() { return casca()->property("indice").toInt(); }
    // Returns an invalid QColor when no object has that name, so a QCOMPARE against a real colour
    // fails instead of crashing; the property read defaults to "color".
    QColor cor(const QString &nome, const char *propriedade = "color")
    {
        QObject *o = ui.objeto(nome);
        return o ? o->property(propriedade).value<QColor>() : QColor();
    }
    // Calls the QML method by name and ignores the result; callers confirm the change by polling
    // indice().
    void irPara(int i) { QMetaObject::invokeMethod(casca(), "irPara", Q_ARG(int, i)); }
    QObject *dialogoSobre() { return ui.objeto(u"dialogoSobre"_qs); }
    // O anel de foco do controle está à mostra, contornando a forma com folga.
    bool anelAMostra(QQuickItem *controle)
    {
        // True only if a child named anelFoco exists, is shown, and its border is exactly 3 wide;
        // a hidden ring or one with another width counts as not shown.
        auto *anel = qobject_cast<QQuickItem *>(harness::procurar(controle, u"anelFoco"_qs));
        return anel && ui.mostrado(anel) && anel->property("border").value<QObject *>()->property("width").toInt() == 3;
    }
    // Can be null when nothing has focus, so callers check it before reading objectName.
    QQuickItem *focado() { return ui.janela()->activeFocusItem(); }
    bool abrirSobre()
    {
        // Returns false without waiting if the click does not land; otherwise it gives the dialog
        // up to 5 s to report opened.
        if (!ui.clicar(u"botaoSobre"_qs)) return false;
        return QTest::qWaitFor([&] { return dialogoSobre()->property("opened").toBool(); }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Stops the run early if the temporary directory could not be created.
        QVERIFY(m_perfil.isValid());
        // Points the state at preferencias.json inside the empty profile, before the window is
        // opened.
        harness::publicarEstado(m_perfil.filePath(u"preferencias.json"_qs));
        QVERIFY(ui.abrir({1280, 720}));
    }

    void init()
    {
        // Cada caso começa na casca, larga, escura e sem nada aberto.
        QObject *pilha = ui.objeto(u"pilha"_qs);
        // Wrapping the stack in a QJSValue lets its QML pop be called with the stack as this; the
        // loop pops until only the shell, at depth 1, remains.
        QJSValue js = ui.motor().newQObject(pilha);
        while (pilha->property("depth").toInt() > 1) js.property(u"pop"_qs).callWithInstance(js);
        // close is called only when needed; then the wait is on visible, because a Popup stops
        // being opened as its exit transition starts and turns invisible only when that transition
        // ends.
        if (dialogoSobre()->property("opened").toBool()) QMetaObject::invokeMethod(dialogoSobre(), "close");
        QTRY_VERIFY(!dialogoSobre()->property("visible").toBool());
        // Toggles only when the theme is light, since a previous case may have left it that way
        // and toggling from dark would undo the reset.
        if (!estado().temaEscuro()) teste::esperar(estado().alternarTema());
        // Back to the wide size, above the 840 breakpoint, so the rail is the navigation.
        QVERIFY(ui.redimensionar({1280, 720}));
        irPara(0);
    }

    // Cada arquivo QML dos módulos do programa compila sem erro, inclusive os que só aparecem
    // depois de um toque. A lista vem dos recursos: um módulo ou uma tela nova entra sozinha.
    void componentesCompilam_data()
    {
        QTest::addColumn<QString>("url");
        QStringList arquivos;
        // Walks the resource tree recursively, so QML files in any module subfolder become rows
        // without being listed here.
        QDirIterator it(u":/qt/qml/Corvana"_qs, {u"*.qml"_qs}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) arquivos << it.next().mid(1);
        // Sorting keeps the row order stable between runs.
        arquivos.sort();
        // Known files must appear, so a wrong prefix or an empty listing cannot pass by producing
        // zero rows.
        for (const char *esperado : {"/qt/qml/Corvana/Telas/Casca.qml", "/qt/qml/Corvana/Componentes/Botao.qml",
                                     "/qt/qml/Corvana/Player/PlayerTela.qml"})
            QVERIFY2(arquivos.contains(QLatin1StringView(esperado)), esperado);
        for (const QString &a : arquivos) QTest::newRow(qPrintable(a)) << u"qrc:"_qs + a;
    }

    void componentesCompilam()
    {
        QFETCH(QString, url);
        // Compiled in the shared engine, so the imports registered there resolve; the error string
        // becomes the failure message.
        QQmlComponent componente(&ui.motor(), QUrl(url));
        QVERIFY2(componente.isReady(), qPrintable(componente.errorString()));
    }

    void partidaEscuraNaSecaoCanais()
    {
        // Relies on init: dark theme and section 0, with no click made.
        QVERIFY(estado().temaEscuro());
        QCOMPARE(cor(u"corvanaApp"_qs), QColor(0x11, 0x11, 0x11));
        QCOMPARE(ui.janela()->title(), u"Corvana"_qs);
        QCOMPARE(indice(), 0);
        QVERIFY(ui.mostrado(ui.item(u"secaoCanais"_qs)));
        for (const char *outra : {"secaoFavoritos", "secaoListas", "secaoArquivos", "secaoTela"})
            QVERIFY2(!ui.mostrado(ui.item(QString::fromLatin1(outra))), outra);
        // With an empty profile the Canais section shows its no-lists empty state.
        QCOMPARE(ui.objeto(u"vazioSemListasTitulo"_qs)->property("text").toString(), u"Adicione sua primeira lista"_qs);
    }

    void barraDoAppComMarcaETitulo()
    {
        QQuickItem *marca = ui.item(u"marcaBarra"_qs);
        QVERIFY(marca);
        QCOMPARE(marca->size(), QSizeF(36, 36));
        QCOMPARE(marca->property("raio").toReal(), 8.0);
        QVERIFY(marca->property("carregada").toBool());
        QObject *titulo = ui.objeto(u"tituloBarra"_qs);
        QCOMPARE(titulo->property("text").toString(), u"Corvana"_qs);
        const QFont fonte = titulo->property("font").value<QFont>();
        QCOMPARE(fonte.weight(), QFont::ExtraBold);
        // Letter spacing is a real number, so -0.3 is checked with a 0.01 tolerance instead of
        // exact equality.
        QVERIFY(qAbs(fonte.letterSpacing() + 0.3) < 0.01);
        QCOMPARE(fonte.letterSpacingType(), QFont::AbsoluteSpacing);
    }

    void trocaDeTemaReestilizaTudo()
    {
        QObject *botao = ui.objeto(u"botaoTema"_qs);
        // In dark the button offers the light theme, so icon and hint name the opposite of the
        // current theme.
        QCOMPARE(botao->property("icone").toString(), u"light_mode"_qs);
        QCOMPARE(botao->property("dica").toString(), u"Usar tema claro"_qs);

        QVERIFY(ui.clicar(u"botaoTema"_qs));
        // Polls the state first; the labels and colours are then checked as consequences of the
        // change.
        QTRY_VERIFY_WITH_TIMEOUT(!estado().temaEscuro(), 10000);
        QTRY_COMPARE(botao->property("icone").toString(), u"dark_mode"_qs);
        QCOMPARE(botao->property("dica").toString(), u"Usar tema escuro"_qs);

        // Página, barra do app, navegação e textos chegam às cores do tema claro.
        QTRY_COMPARE_WITH_TIMEOUT(cor(u"corvanaApp"_qs), QColor(0xFB, 0xF8, 0xF5), 5000);
        QTRY_COMPARE(cor(u"barraApp"_qs), QColor(Qt::white));
        QCOMPARE(cor(u"tituloBarra"_qs), QColor(0x11, 0x11, 0x11));
        QCOMPARE(cor(u"trilhoNavegacao"_qs), QColor(Qt::white));
        QCOMPARE(cor(u"barraNavegacao"_qs), QColor(Qt::white));
        // Compared with the light palette's on_surface role rather than a literal colour.
        QCOMPARE(cor(u"vazioSemListasTitulo"_qs), tema::temaClaro().cor(u"on_surface"_qs));

        QVERIFY(ui.clicar(u"botaoTema"_qs));
        // The second click returns to dark, so this case also checks that the toggle goes both
        // ways.
        QTRY_VERIFY_WITH_TIMEOUT(estado().temaEscuro(), 10000);
        QTRY_COMPARE(botao->property("icone").toString(), u"light_mode"_qs);
        QCOMPARE(botao->property("dica").toString(), u"Usar tema claro"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(cor(u"corvanaApp"_qs), QColor(0x11, 0x11, 0x11), 5000);
        // In dark the rail takes its own shade, distinct from the page colour checked just above.
        QTRY_COMPARE(cor(u"trilhoNavegacao"_qs), QColor(0x16, 0x15, 0x14));
    }

    void leiautePelaLargura_data()
    {
        QTest::addColumn<int>("largura");
        QTest::addColumn<bool>("trilho");
        // 839 and 840 sit on either side of the breakpoint: below 840 the bottom bar shows, from
        // 840 on the rail.
        QTest::newRow("839 mostra a barra de baixo") << 839 << false;
        QTest::newRow("840 mostra o trilho") << 840 << true;
        QTest::newRow("600 mostra a barra de baixo") << 600 << false;
    }

    void leiautePelaLargura()
    {
        QFETCH(int, largura);
        QFETCH(bool, trilho);
        // Leaves section 0 first, so the final checks show that the chosen section survives the
        // layout change rather than falling back to the first one.
        irPara(3);
        QVERIFY(ui.redimensionar({largura, 600}));
        QTRY_COMPARE(ui.mostrado(ui.item(u"trilhoNavegacao"_qs)), trilho);
        // Exactly one of the two navigations is shown at any width.
        QCOMPARE(ui.mostrado(ui.item(u"barraNavegacao"_qs)), !trilho);
        // A seção escolhida continua a mesma ao trocar de leiaute.
        QCOMPARE(indice(), 3);
        QVERIFY(ui.mostrado(ui.item(u"secaoArquivos"_qs)));
    }

    void navegacao_data()
    {
        QTest::addColumn<int>("largura");
        QTest::addColumn<QString>("prefixo");
        // Navigation buttons are named prefix plus index, trilho_N on the rail and barra_N on the
        // bottom bar; 800 is below the breakpoint.
        QTest::newRow("trilho") << 1280 << u"trilho_"_qs;
        QTest::newRow("barra de baixo") << 800 << u"barra_"_qs;
    }

    void navegacao()
    {
        QFETCH(int, largura);
        QFETCH(QString, prefixo);
        QVERIFY(ui.redimensionar({largura, 720}));
        const char *secoes[] = {"secaoCanais", "secaoFavoritos", "secaoListas", "secaoArquivos", "secaoTela"};
        // An out-of-order sequence, so every click changes the section and no case depends on
        // neighbouring indices; it ends on 0.
        for (int i : {1, 4, 2, 3, 0}) {
            QVERIFY(ui.clicar(prefixo + QString::number(i)));
            QTRY_COMPARE(indice(), i);
            QVERIFY(ui.objeto(prefixo + QString::number(i))->property("atual").toBool());
            // After each click exactly one section is shown, the clicked one, and only its button
            // reports atual.
            for (int j = 0; j < 5; ++j) {
                QCOMPARE(ui.mostrado(ui.item(QString::fromLatin1(secoes[j]))), i == j);
                if (j != i) QVERIFY(!ui.objeto(prefixo + QString::number(j))->property("atual").toBool());
            }
        }
    }

    // Cada ícone da casca é uma ligadura da fonte em que é desenhado (contornado fora de foco, cheio na
    // seção escolhida): um nome sem glifo apareceria escrito por extenso.
    void iconesDaCascaSaoGlifos()
    {
        // Counts the glyphs laid out for the name in the given family at 24 px: a ligature icon
        // font turns a known name into 1 glyph, while a name with no ligature is set letter by
        // letter.
        const auto glifos = [](const QString &familia, const QString &nome) {
            QFont fonte(familia);
            fonte.setPixelSize(24);
            QTextLayout leiaute(nome, fonte);
            leiaute.beginLayout();
            leiaute.createLine();
            leiaute.endLayout();
            qsizetype n = 0;
            // A layout can hold several glyph runs, for example after a font fallback, so the
            // indexes of every run are added.
            for (const QGlyphRun &r : leiaute.glyphRuns()) n += r.glyphIndexes().size();
            return n;
        };
        const QString contornada = u"Material Icons Outlined"_qs, cheia = u"Material Icons"_qs;
        // secoes is a list of maps: icone is drawn in the outlined family, ativo in the filled
        // family for the chosen section.
        for (const QVariant &v : casca()->property("secoes").toList()) {
            const QVariantMap secao = v.toMap();
            QCOMPARE(glifos(contornada, secao.value(u"icone"_qs).toString()), 1);
            QCOMPARE(glifos(cheia, secao.value(u"ativo"_qs).toString()), 1);
        }
        for (const char *botao : {"botaoTema", "botaoSobre"}) {
            QObject *b = ui.objeto(QString::fromLatin1(botao));
            // The app bar buttons must declare the outlined style, which is the family their names
            // are checked against.
            QVERIFY(b->property("iconeContornado").toBool());
            QCOMPARE(glifos(contornada, b->property("icone").toString()), 1);
        }
        // O controle: um nome que não existe não vira um glifo só.
        QVERIFY(glifos(contornada, u"nao_existe_icone"_qs) > 1);
    }

    void secoesNuncaSaoRecriadas()
    {
        const char *nomes[] = {"secaoCanais", "secaoFavoritos", "secaoListas", "secaoArquivos", "secaoTela"};
        QList<QPointer<QObject>> secoes;
        for (const char *n : nomes) {
            QObject *s = ui.objeto(QString::fromLatin1(n));
            QVERIFY2(s, n);
            // A dynamic property tags each instance; a recreated section would come back without
            // it.
            s->setProperty("marcaDoTeste", QString::fromLatin1(n));
            secoes << s;
        }
        // Visits every section in a scrambled order.
        for (int i : {2, 4, 1, 3, 0}) {
            irPara(i);
            QTRY_COMPARE(indice(), i);
        }
        // 700 is below the 840 breakpoint, so the layout switches to the bottom bar and back while
        // other sections are chosen.
        QVERIFY(ui.redimensionar({700, 600}));
        irPara(2);
        QVERIFY(ui.redimensionar({1280, 720}));
        irPara(0);
        for (int i = 0; i < 5; ++i) {
            // QPointer turns null if the object was destroyed, so this catches deletion even if a
            // new object took the same name.
            QVERIFY2(secoes[i], nomes[i]);
            QCOMPARE(ui.objeto(QString::fromLatin1(nomes[i])), secoes[i].data());
            QCOMPARE(secoes[i]->property("marcaDoTeste").toString(), QString::fromLatin1(nomes[i]));
        }
    }

    void canaisLevaParaListas()
    {
        QObject *canais = ui.objeto(u"secaoCanais"_qs);
        // The empty-state action is a JS function held in a property; calling it directly tests
        // the routing without locating a button.
        QJSValue chamada = canais->property("aoAdicionarLista").value<QJSValue>();
        QVERIFY(chamada.isCallable());
        chamada.call();
        // Index 2 is Listas; the window is wide, so the rail's trilho_2 must show it as current.
        QTRY_COMPARE(indice(), 2);
        QVERIFY(ui.mostrado(ui.item(u"secaoListas"_qs)));
        QVERIFY(ui.objeto(u"trilho_2"_qs)->property("atual").toBool());
    }

    void sobreMostraOConteudo()
    {
        QVERIFY(abrirSobre());
        QCOMPARE(ui.objeto(u"nomeSobre"_qs)->property("text").toString(), u"Corvana"_qs);
        QCOMPARE(ui.objeto(u"versaoSobre"_qs)->property("text").toString(), u"v0.1.0"_qs);
        QQuickItem *marca = ui.item(u"marcaSobre"_qs);
        // The About mark is 56 wide with radius 10, compared with 36 and 8 in the app bar.
        QCOMPARE(marca->width(), 56.0);
        QCOMPARE(marca->property("raio").toReal(), 10.0);
        QVERIFY(marca->property("carregada").toBool());
        const QStringList paragrafos{
            u"Player para listas IPTV (M3U e Xtream Codes), arquivos do aparelho e tela compartilhada."_qs,
            u"O Corvana é somente um reprodutor: não fornece, vende nem hospeda canais ou conteúdo. Use apenas listas que você tem direito de acessar."_qs,
            u"Suas listas, favoritos e arquivos ficam salvos só neste aparelho."_qs};
        for (int i = 0; i < 3; ++i) {
            QQuickItem *p = ui.item(u"paragrafoSobre"_qs + QString::number(i));
            QVERIFY(ui.mostrado(p));
            QCOMPARE(p->property("text").toString(), paragrafos[i]);
        }
        const QString quarto = ui.objeto(u"paragrafoSobre3"_qs)->property("text").toString();
        // The fourth paragraph is checked only for this fragment, the rest of its text is not
        // compared.
        QVERIFY2(quarto.contains(u" · Desenvolvido pelo "_qs), qPrintable(quarto));
        // The dialog buttons carry English labels, unlike the rest of the screen.
        QCOMPARE(ui.objeto(u"botaoLicencas"_qs)->property("text").toString(), u"View licenses"_qs);
        QCOMPARE(ui.objeto(u"botaoFechar"_qs)->property("text").toString(), u"Close"_qs);
        // Os parágrafos vêm um depois do outro, na ordem, com 8 e depois 12 de intervalo.
        const auto topo = [&](int i) {
            QQuickItem *p = ui.item(u"paragrafoSobre"_qs + QString::number(i));
            // Positions are mapped to scene coordinates, so paragraphs with different parents can
            // still be compared.
            return p->mapToScene({0, 0}).y();
        };
        const auto base = [&](int i) {
            QQuickItem *p = ui.item(u"paragrafoSobre"_qs + QString::number(i));
            return p->mapToScene({0, p->height()}).y();
        };
        // Only the gap after paragraph 0 and the gap after paragraph 2 are measured, both as
        // exactly 12.
        QCOMPARE(topo(1) - base(0), 12.0);
        QCOMPARE(topo(3) - base(2), 12.0);
    }

    // Pelo teclado: Tab percorre a barra do app e o trilho na ordem de leitura, e cada controle
    // focado assim mostra o anel de foco; um clique dá o foco sem o anel.
    void tabPercorreBarraETrilhoComAnel()
    {
        QQuickItem *tema = ui.item(u"botaoTema"_qs);
        // TabFocusReason matters: Qt Quick Controls set visualFocus only for Tab, Backtab or
        // shortcut focus, and the ring follows it.
        tema->forceActiveFocus(Qt::TabFocusReason);
        QCOMPARE(focado(), tema);
        QVERIFY(anelAMostra(tema));
        const QStringList ordem{u"botaoSobre"_qs, u"trilho_0"_qs, u"trilho_1"_qs,
                                u"trilho_2"_qs,   u"trilho_3"_qs, u"trilho_4"_qs};
        // Each Tab must land on the next name, and the message names both the expected and the
        // actual item.
        for (const QString &nome : ordem) {
            ui.tecla(Qt::Key_Tab);
            QVERIFY2(focado() && focado()->objectName() == nome,
                     qPrintable(nome + u" esperado, veio "_qs + (focado() ? focado()->objectName() : QString())));
            QVERIFY2(anelAMostra(focado()), qPrintable(nome));
        }
        // Once focus has left the theme button, its ring is gone.
        QVERIFY(!anelAMostra(tema));
        // Backtab from trilho_4 goes back one step.
        ui.tecla(Qt::Key_Backtab);
        QCOMPARE(focado()->objectName(), u"trilho_3"_qs);

        // A mouse click gives focus with a mouse reason, so visualFocus stays false and no ring
        // shows even on the control just clicked.
        QVERIFY(ui.clicar(u"trilho_1"_qs));
        QTRY_COMPARE(indice(), 1);
        QVERIFY(!anelAMostra(ui.item(u"trilho_1"_qs)));
    }

    void tecladoAtiva_data()
    {
        QTest::addColumn<QString>("controle");
        QTest::addColumn<int>("tecla");
        QTest::newRow("trilho com Enter") << u"trilho_2"_qs << int(Qt::Key_Return);
        // Key_Enter is the keypad key, different from Key_Return, and both must activate.
        QTest::newRow("trilho com Enter numérico") << u"trilho_1"_qs << int(Qt::Key_Enter);
        QTest::newRow("trilho com Espaço") << u"trilho_3"_qs << int(Qt::Key_Space);
        QTest::newRow("tema com Enter") << u"botaoTema"_qs << int(Qt::Key_Return);
        QTest::newRow("Sobre com Espaço") << u"botaoSobre"_qs << int(Qt::Key_Space);
    }

    void tecladoAtiva()
    {
        QFETCH(QString, controle);
        QFETCH(int, tecla);
        // Focus is given the Tab way so the control behaves as if reached by keyboard before the
        // key is pressed.
        ui.item(controle)->forceActiveFocus(Qt::TabFocusReason);
        ui.tecla(Qt::Key(tecla));
        // mid(7) drops "trilho_" (7 characters): "trilho_2" gives index 2.
        if (controle.startsWith(u"trilho_"))
            QTRY_COMPARE(indice(), controle.mid(7).toInt());
        else if (controle == u"botaoTema")
            QTRY_VERIFY_WITH_TIMEOUT(!estado().temaEscuro(), 10000);
        else
            QTRY_VERIFY(dialogoSobre()->property("opened").toBool());
    }

    // O Sobre aberto pelo teclado: Tab passa pelos botões do diálogo, com o anel, e Enter fecha.
    void sobrePeloTeclado()
    {
        ui.item(u"botaoSobre"_qs)->forceActiveFocus(Qt::TabFocusReason);
        ui.tecla(Qt::Key_Return);
        QTRY_VERIFY(dialogoSobre()->property("opened").toBool());
        for (const QString &nome : {u"botaoLicencas"_qs, u"botaoFechar"_qs}) {
            // From the About button, Tab moves into the open dialog: first the licences button,
            // then Close.
            ui.tecla(Qt::Key_Tab);
            QVERIFY2(focado() && focado()->objectName() == nome,
                     qPrintable(nome + u" esperado, veio "_qs + (focado() ? focado()->objectName() : QString())));
            QVERIFY2(anelAMostra(focado()), qPrintable(nome));
        }
        // Return on Close, the last focused button, closes the dialog.
        ui.tecla(Qt::Key_Return);
        QTRY_VERIFY(!dialogoSobre()->property("visible").toBool());
    }

    // A dica do botão de ícone: abaixo dele sem cobri-lo, na superfície inversa com texto de 12 px,
    // e o texto acompanha o estado enquanto ela está aberta.
    void dicaDoBotaoDeIcone()
    {
        QQuickItem *botao = ui.item(u"botaoTema"_qs);
        QObject *dica = ui.objeto(u"botaoTemaDica"_qs);
        QVERIFY(dica);
        const QPointF centro = botao->mapToScene(QPointF(botao->width() / 2, botao->height() / 2));
        // Moving one pixel off the centre first makes the second move a real position change,
        // which is what starts the hover.
        QTest::mouseMove(ui.janela(), centro.toPoint() + QPoint(1, 0));
        QTest::mouseMove(ui.janela(), centro.toPoint());
        // Atraso da dica mais a animação de entrada: com folga para a máquina carregada.
        QTRY_VERIFY_WITH_TIMEOUT(dica->property("opened").toBool(), 20000);
        QCOMPARE(dica->property("text").toString(), u"Usar tema claro"_qs);
        // y is compared with the button's height, so it is read as relative to the button: at or
        // below its bottom edge.
        QVERIFY2(dica->property("y").toReal() >= botao->height(), "a dica cobre o botão");
        auto *fundo = dica->property("background").value<QQuickItem *>();
        auto *texto = dica->property("contentItem").value<QQuickItem *>();
        QCOMPARE(fundo->property("radius").toReal(), 4.0);
        QCOMPARE(texto->property("font").value<QFont>().pixelSize(), 12);
        // Dark theme at this point, so the background and text use the dark palette's inverse
        // roles.
        QCOMPARE(fundo->property("color").value<QColor>(), tema::temaEscuro().cor(u"inverse_surface"_qs));
        QCOMPARE(texto->property("color").value<QColor>(), tema::temaEscuro().cor(u"inverse_on_surface"_qs));

        // Clicking while the tip is open toggles the theme; the tip must stay open and update its
        // text and colour in place.
        QTest::mouseClick(ui.janela(), Qt::LeftButton, {}, centro.toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!estado().temaEscuro(), 10000);
        QTRY_COMPARE(dica->property("text").toString(), u"Usar tema escuro"_qs);
        QVERIFY(dica->property("opened").toBool());
        QTRY_COMPARE(fundo->property("color").value<QColor>(), tema::temaClaro().cor(u"inverse_surface"_qs));
        // Moving to the window centre leaves the button, and the tip must then hide.
        QTest::mouseMove(ui.janela(), QPoint(ui.janela()->width() / 2, ui.janela()->height() / 2));
        QTRY_VERIFY(!dica->property("visible").toBool());
    }

    // As linhas das licenças pelo teclado: anel dentro da linha e Enter abre o texto.
    void licencasPeloTeclado()
    {
        QVERIFY(abrirSobre());
        QVERIFY(ui.clicar(u"botaoLicencas"_qs));
        QObject *pilha = ui.objeto(u"pilha"_qs);
        // Depth 2 is the licences list pushed over the shell; waiting for busy to clear lets the
        // push transition finish before any input.
        QTRY_COMPARE(pilha->property("depth").toInt(), 2);
        QTRY_VERIFY(!pilha->property("busy").toBool());
        QTRY_VERIFY(ui.mostrado(ui.item(u"licenca_1"_qs)));
        QQuickItem *linha = ui.item(u"licenca_1"_qs);
        // TabFocusReason so the row shows its ring, checked to be drawn inside the row.
        linha->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(anelAMostra(linha));
        ui.tecla(Qt::Key_Return);
        // Enter on a row pushes the licence text as depth 3.
        QTRY_COMPARE(pilha->property("depth").toInt(), 3);
        QTRY_VERIFY(ui.mostrado(ui.item(u"textoLicenca"_qs)));
        QTRY_VERIFY(!pilha->property("busy").toBool());
        QVERIFY(ui.clicar(u"botaoVoltarTexto"_qs));
        QTRY_COMPARE(pilha->property("depth").toInt(), 2);
        QTRY_VERIFY(!pilha->property("busy").toBool());
        // QTRY around the click retries it until the back button can be hit.
        QTRY_VERIFY(ui.clicar(u"botaoVoltar"_qs));
        QTRY_COMPARE(pilha->property("depth").toInt(), 1);
        QTRY_VERIFY(!pilha->property("busy").toBool());
    }

    void sobreFecha_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("Close") << u"Close"_qs;
        QTest::newRow("Escape") << u"Escape"_qs;
        QTest::newRow("clique fora") << u"fora"_qs;
    }

    void sobreFecha()
    {
        QFETCH(QString, como);
        QVERIFY(abrirSobre());
        if (como == u"Close")
            QVERIFY(ui.clicar(u"botaoFechar"_qs));
        else if (como == u"Escape")
            ui.tecla(Qt::Key_Escape);
        else
            ui.clicarEm({5, ui.janela()->height() - 5});
        QTRY_VERIFY(!dialogoSobre()->property("opened").toBool());
        QTRY_VERIFY(!dialogoSobre()->property("visible").toBool());
        // Closing About, whichever way, does not change the chosen section.
        QCOMPARE(indice(), 0);
    }

    void licencasListamTodosOsComponentes()
    {
        // Uses the licence model directly, without the UI; each text must exceed 200 characters,
        // so an empty or placeholder entry fails.
        Licencas licencas;
        QStringList nomes;
        for (int i = 0; i < licencas.rowCount(); ++i) {
            nomes << licencas.nome(i);
            QVERIFY2(licencas.texto(i).size() > 200, qPrintable(licencas.nome(i)));
        }
        for (const char *esperado : {"Qt 6", "QCoro", "QtKeychain", "libmpv", "FFmpeg", "GStreamer", "libnice", "x264",
                                     "OpenSSL", "Roboto", "Material Icons"}) {
            const bool presente = std::any_of(nomes.cbegin(), nomes.cend(), [&](const QString &n) {
                // Matched by prefix, so a name with more words after the expected one still
                // counts.
                return n.startsWith(QLatin1StringView(esperado));
            });
            QVERIFY2(presente, esperado);
        }
    }

    void verLicencasAbrePaginaEVolta()
    {
        QVERIFY(abrirSobre());
        QVERIFY(ui.clicar(u"botaoLicencas"_qs));
        QObject *pilha = ui.objeto(u"pilha"_qs);
        QTRY_COMPARE(pilha->property("depth").toInt(), 2);
        // Opening the licences page also closes the About dialog.
        QTRY_VERIFY(!dialogoSobre()->property("visible").toBool());
        QTRY_VERIFY(!pilha->property("busy").toBool());
        QTRY_VERIFY(ui.mostrado(ui.item(u"licenca_0"_qs)));
        QVERIFY(ui.clicar(u"licenca_0"_qs));
        QTRY_COMPARE(pilha->property("depth").toInt(), 3);
        QTRY_VERIFY(ui.mostrado(ui.item(u"textoLicenca"_qs)));
        QVERIFY(ui.objeto(u"textoLicenca"_qs)->property("text").toString().size() > 200);
        QTRY_VERIFY(!pilha->property("busy").toBool());
        QVERIFY(ui.clicar(u"botaoVoltarTexto"_qs));
        QTRY_COMPARE(pilha->property("depth").toInt(), 2);
        QTRY_VERIFY(!pilha->property("busy").toBool());
        QTRY_VERIFY(ui.clicar(u"botaoVoltar"_qs));
        QTRY_COMPARE(pilha->property("depth").toInt(), 1);
        // Back at depth 1 the shell is shown again.
        QTRY_VERIFY(ui.mostrado(ui.item(u"casca"_qs)));
    }

    // A partida do programa (raiz entregue ao host): só Canais nasce com a raiz, para que o primeiro
    // quadro não espere pelas outras; elas nascem depois dele, e a casca navega entre as cinco.
    void partidaCriaAsOutrasSecoesDepoisDoPrimeiroQuadro()
    {
        // A separate engine and window, independent of the shared one, to watch startup from the
        // very beginning.
        QQmlApplicationEngine motor;
        QQuickWindow *janela = nullptr;
        // The callback receives the root window; this one shows it, so a first frame can be drawn.
        QVERIFY(app::mostrarRaiz(motor, [&](QQuickWindow &j) {
            janela = &j;
            j.show();
        }));
        QVERIFY(janela);
        const auto achar = [&](const char *nome) {
            return qobject_cast<QQuickItem *>(harness::procurar(janela->contentItem(), QString::fromLatin1(nome)));
        };
        const char *outras[] = {"secaoFavoritos", "secaoListas", "secaoArquivos", "secaoTela"};
        QVERIFY(achar("secaoCanais"));
        // Checked before any event loop runs: no frame drawn yet and only Canais exists.
        QVERIFY(!janela->property("primeiroQuadroDesenhado").toBool());
        for (const char *outra : outras) QVERIFY2(!achar(outra), outra);

        QTRY_VERIFY_WITH_TIMEOUT(janela->property("primeiroQuadroDesenhado").toBool(), 20000);
        // The other sections appear only after the first-frame flag; 20 s allows for a slow
        // machine.
        for (const char *outra : outras) QTRY_VERIFY2_WITH_TIMEOUT(achar(outra), outra, 20000);
        // Ainda ocultas, já têm o tamanho da pilha: ao aparecer, o texto não é refeito noutra largura.
        QQuickItem *pilha = achar("secoes");
        // A deferred section already has the stack's size while hidden.
        QVERIFY(pilha && pilha->width() > 0);
        for (const char *outra : outras) {
            QCOMPARE(achar(outra)->width(), pilha->width());
            QCOMPARE(achar(outra)->height(), pilha->height());
        }
        QObject *casca = harness::procurar(janela->contentItem(), u"casca"_qs);
        for (int i : {4, 2, 0}) {
            QMetaObject::invokeMethod(casca, "irPara", Q_ARG(int, i));
            // Index i above 0 maps to outras[i - 1]: 4 to secaoTela, 2 to secaoListas.
            const char *nome = i == 0 ? "secaoCanais" : outras[i - 1];
            QTRY_VERIFY2(harness::JanelaUi::mostrado(achar(nome)), nome);
        }
    }

    // Sem primeiro quadro (a janela nunca aparece: um driver OpenGL travado), as outras seções
    // nascem assim mesmo quando o limite passa.
    void semPrimeiroQuadroAsSecoesNascemNoLimite()
    {
        QQmlApplicationEngine motor;
        QQuickWindow *janela = nullptr;
        // The callback never shows the window, so no frame is ever drawn and only the time limit
        // can create the sections.
        QVERIFY(app::mostrarRaiz(motor, [&](QQuickWindow &j) { janela = &j; }));
        QVERIFY(janela && !janela->isVisible());
        const auto achar = [&](const char *nome) {
            return qobject_cast<QQuickItem *>(harness::procurar(janela->contentItem(), QString::fromLatin1(nome)));
        };
        // Waits until one second before the limit, taking count() as milliseconds; time spent
        // since mostrarRaiz adds to this, so the margin keeps the check before the limit.
        QTest::qWait(int(app::limiteSecoesAdiadas.count()) - 1000);
        QVERIFY(!janela->property("primeiroQuadroDesenhado").toBool());
        QVERIFY(!achar("secaoFavoritos"));
        // Once the limit passes, the first-frame flag is set even though no frame was drawn, and
        // the sections follow.
        QTRY_VERIFY_WITH_TIMEOUT(janela->property("primeiroQuadroDesenhado").toBool(), 5000);
        for (const char *outra : {"secaoFavoritos", "secaoListas", "secaoArquivos", "secaoTela"})
            QTRY_VERIFY2_WITH_TIMEOUT(achar(outra), outra, 20000);
    }
};

CORVANA_TESTE_UI(TstCasca)
#include "tst_casca.moc"
