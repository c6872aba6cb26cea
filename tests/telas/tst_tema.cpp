// O gerador de cores contra a biblioteca de referência, as substituições fixas dos dois temas e a
// transição entre eles.
#include "telas/cor_dinamica.h"
#include "telas/tema.h"
#include "telas/tema_qml.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <utility>

// Each private slot is a test case. Qt Test runs initTestCase before the others, so m_referencia
// is filled before esquemaIgualAoDeReferencia reads it. Each *_data slot supplies the rows for the
// slot of the same name without the suffix.
class TstTema : public QObject {
    Q_OBJECT

private:
    QJsonObject m_referencia;

private Q_SLOTS:
    void initTestCase()
    {
        // CORVANA_FONTE must expand to a string literal so it concatenates with the relative path.
        // The file is therefore read from the source tree, whatever the working directory is.
        QFile arquivo(QStringLiteral(CORVANA_FONTE "/tests/telas/dados/esquema_referencia.json"));
        QVERIFY(arquivo.open(QIODevice::ReadOnly));
        // fromJson returns a null document on a parse error, and object() of that is empty, so the
        // next check catches both a malformed file and a missing top-level object.
        m_referencia = QJsonDocument::fromJson(arquivo.readAll()).object();
        QVERIFY(!m_referencia.isEmpty());
    }

    void esquemaIgualAoDeReferencia_data()
    {
        QTest::addColumn<QString>("semente");
        QTest::addColumn<bool>("escuro");
        // A semente do programa primeiro; as outras passam por matizes em que o solucionador HCT
        // precisa cortar o croma na borda do gamut (azul, amarelo, verde).
        for (const char *s : {"#F97806", "#4285F4", "#E8D44D", "#00A86B"}) {
            // Each seed yields two rows, tagged for example "#4285F4 escuro" and "#4285F4 claro".
            QTest::addRow("%s escuro", s) << QString::fromLatin1(s) << true;
            QTest::addRow("%s claro", s) << QString::fromLatin1(s) << false;
        }
    }

    void esquemaIgualAoDeReferencia()
    {
        QFETCH(QString, semente);
        QFETCH(bool, escuro);
        // A seed or brightness missing from the reference gives an empty object here. The size
        // check below then fails instead of letting the loop pass with nothing to compare.
        const QJsonObject esperado =
            m_referencia.value(semente).toObject().value(escuro ? u"escuro" : u"claro").toObject();
        // Requiring at least 49 roles keeps a truncated reference from passing while checking only
        // part of the scheme.
        QVERIFY(esperado.size() >= 49);
        const QHash<QString, QRgb> gerado = cordinamica::esquemaTonalSpot(QColor(semente).rgb(), escuro);
        QStringList diferencas;
        for (auto it = esperado.begin(); it != esperado.end(); ++it) {
            // name() yields lowercase "#rrggbb" without alpha, so toUpper matches the reference
            // form. A role the generator did not produce is reported as "ausente" instead of being
            // compared as black.
            const QString obtido =
                gerado.contains(it.key()) ? QColor(gerado.value(it.key())).name().toUpper() : u"ausente"_qs;
            if (obtido != it.value().toString())
                diferencas << QStringLiteral("%1: %2 em vez de %3").arg(it.key(), obtido, it.value().toString());
        }
        // All mismatches are collected before failing, so a single run lists every wrong role.
        QVERIFY2(diferencas.isEmpty(), qPrintable(diferencas.join(u"; ")));
    }

    void substituicoes_data()
    {
        QTest::addColumn<bool>("escuro");
        QTest::addColumn<QString>("elemento");
        QTest::addColumn<QColor>("esperado");
        const QColor acento(0xF9, 0x78, 0x06);
        // The lambda takes the colour by value and returns a copy with the given alpha, so the
        // same acento can produce 0.18, 0.22 and 0.25 variants.
        auto translucido = [](QColor c, float a) {
            c.setAlphaF(a);
            return c;
        };
        struct Linha {
            const char *elemento;
            QColor escuro;
            QColor claro;
        };
        // primary, on_primary and surface are not Tema fields, so they are checked through t.cor.
        // surface and fundoPagina expect the same colour, which ties the page background to the
        // scheme role.
        const Linha linhas[] = {
            {"primary", QColor(0xFF, 0x9A, 0x3C), QColor(0xC2, 0x5A, 0x00)},
            {"on_primary", Qt::black, Qt::white},
            {"surface", QColor(0x11, 0x11, 0x11), QColor(0xFB, 0xF8, 0xF5)},
            {"fundoPagina", QColor(0x11, 0x11, 0x11), QColor(0xFB, 0xF8, 0xF5)},
            {"barraAppFundo", QColor(0x11, 0x11, 0x11), Qt::white},
            {"barraAppFrente", Qt::white, QColor(0x11, 0x11, 0x11)},
            {"cartaoFundo", QColor(0x1B, 0x1A, 0x19), Qt::white},
            {"cartaoBorda", translucido(acento, 0.18f), translucido(acento, 0.22f)},
            {"botaoPreenchidoFundo", acento, acento},
            {"botaoPreenchidoFrente", Qt::white, Qt::white},
            {"botaoContornadoBorda", acento, acento},
            {"campoBordaFoco", acento, acento},
            {"navegacaoFundo", QColor(0x16, 0x15, 0x14), Qt::white},
            {"navegacaoIndicador", translucido(acento, 0.25f), translucido(acento, 0.25f)},
        };
        for (const Linha &l : linhas) {
            QTest::addRow("escuro %s", l.elemento) << true << QString::fromLatin1(l.elemento) << l.escuro;
            QTest::addRow("claro %s", l.elemento) << false << QString::fromLatin1(l.elemento) << l.claro;
        }
    }

    void substituicoes()
    {
        QFETCH(bool, escuro);
        QFETCH(QString, elemento);
        QFETCH(QColor, esperado);
        // The brilho check makes sure temaPara did not return the other theme, before any colour
        // is compared.
        const tema::Tema &t = tema::temaPara(escuro);
        QCOMPARE(t.brilho, escuro ? tema::Brilho::escuro : tema::Brilho::claro);
        const QHash<QString, QColor> campos{{u"fundoPagina"_qs, t.fundoPagina},
                                            {u"barraAppFundo"_qs, t.barraAppFundo},
                                            {u"barraAppFrente"_qs, t.barraAppFrente},
                                            {u"cartaoFundo"_qs, t.cartaoFundo},
                                            {u"cartaoBorda"_qs, t.cartaoBorda},
                                            {u"botaoPreenchidoFundo"_qs, t.botaoPreenchidoFundo},
                                            {u"botaoPreenchidoFrente"_qs, t.botaoPreenchidoFrente},
                                            {u"botaoContornadoBorda"_qs, t.botaoContornadoBorda},
                                            {u"campoBordaFoco"_qs, t.campoBordaFoco},
                                            {u"navegacaoFundo"_qs, t.navegacaoFundo},
                                            {u"navegacaoIndicador"_qs, t.navegacaoIndicador}};
        const QColor obtido = campos.contains(elemento) ? campos.value(elemento) : t.cor(elemento);
        // Comparing rgba() checks the alpha too, so the translucent borders and indicator must
        // match their exact alpha.
        QCOMPARE(obtido.rgba(), esperado.rgba());
    }

    // Fora das substituições, o tema é o esquema gerado, sem retoques.
    void restoDoEsquemaVemDoGerador()
    {
        // Both brightnesses are rebuilt from tema::destaqueRgb. The roles listed are outside the
        // overrides, so any retouching of them makes the compare fail.
        for (bool escuro : {true, false}) {
            const QHash<QString, QRgb> gerado = cordinamica::esquemaTonalSpot(tema::destaqueRgb, escuro);
            const tema::Tema &t = tema::temaPara(escuro);
            for (const char *papel :
                 {"secondary", "tertiary", "on_surface", "outline", "surface_container_high", "error"})
                QCOMPARE(t.cor(QString::fromLatin1(papel)).rgb(), gerado.value(QString::fromLatin1(papel)));
        }
    }

    // Cada cor do singleton vem do papel certo: a tabela de origens não troca um papel por outro.
    void coresDoSingletonPorPapel_data()
    {
        QTest::addColumn<QString>("propriedade");
        QTest::addColumn<QString>("papel");
        const std::pair<const char *, const char *> linhas[] = {
            {"primaria", "primary"},
            {"recipienteSecundario", "secondary_container"},
            {"sobreRecipienteTerciario", "on_tertiary_container"},
            {"erro", "error"},
            {"sobreSuperficieVariante", "on_surface_variant"},
            {"superficieRecipienteMaisBaixo", "surface_container_lowest"},
            {"superficieRecipienteMaisAlto", "surface_container_highest"},
            {"superficieInversa", "inverse_surface"},
            {"sobreSuperficieInversa", "inverse_on_surface"},
            {"primariaInversa", "inverse_primary"},
            {"contornoVariante", "outline_variant"},
            {"veu", "scrim"},
            {"sombra", "shadow"},
            {"fundoPagina", ""},
            {"navegacaoIndicador", ""},
        };
        // The property name doubles as the row tag. Each row is then checked for both themes in
        // the test body.
        for (const auto &[propriedade, papel] : linhas)
            QTest::newRow(propriedade) << QString::fromLatin1(propriedade) << QString::fromLatin1(papel);
    }

    void coresDoSingletonPorPapel()
    {
        QFETCH(QString, propriedade);
        QFETCH(QString, papel);
        for (bool escuro : {true, false}) {
            const TemaQml t(escuro);
            const tema::Tema &fonte = tema::temaPara(escuro);
            // An empty role marks a property that comes from a Tema field rather than from the
            // scheme. Only fundoPagina and navegacaoIndicador use this.
            const QColor esperado = papel.isEmpty()
                                        ? (propriedade == u"fundoPagina" ? fonte.fundoPagina : fonte.navegacaoIndicador)
                                        : fonte.cor(papel);
            // The property is read through the meta-object by name. An undeclared name gives an
            // invalid QVariant and an invalid QColor, so the compare also catches a property that
            // was never declared.
            QCOMPARE(t.property(qPrintable(propriedade)).value<QColor>(), esperado);
        }
    }

    // Dicas (texto sobre a superfície inversa) com contraste de texto, e o anel de foco (cor
    // secundária) visível sobre as superfícies em que os controles ficam, nos dois temas.
    void contrastesDaDicaEDoFoco_data()
    {
        QTest::addColumn<QString>("frente");
        QTest::addColumn<QString>("fundo");
        QTest::addColumn<double>("minimo");
        // 4.5:1 is the WCAG minimum for text, and 3:1 is the WCAG minimum for non-text elements
        // such as a focus ring.
        QTest::newRow("dica") << u"sobreSuperficieInversa"_qs << u"superficieInversa"_qs << 4.5;
        QTest::newRow("foco na página") << u"secundaria"_qs << u"fundoPagina"_qs << 3.0;
        QTest::newRow("foco na barra do app") << u"secundaria"_qs << u"barraAppFundo"_qs << 3.0;
        QTest::newRow("foco na navegação") << u"secundaria"_qs << u"navegacaoFundo"_qs << 3.0;
        QTest::newRow("foco no diálogo") << u"secundaria"_qs << u"superficieRecipienteAlto"_qs << 3.0;
    }

    void contrastesDaDicaEDoFoco()
    {
        QFETCH(QString, frente);
        QFETCH(QString, fundo);
        QFETCH(double, minimo);
        // WCAG relative luminance: each sRGB channel is linearized, then weighted. For example,
        // white gives 1.0 and black gives 0.0.
        const auto luminancia = [](const QColor &c) {
            const auto canal = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
        };
        for (bool escuro : {true, false}) {
            const TemaQml t(escuro);
            const double a = luminancia(t.property(qPrintable(frente)).value<QColor>());
            const double b = luminancia(t.property(qPrintable(fundo)).value<QColor>());
            // WCAG contrast ratio. Using max and min makes it independent of which colour is
            // foreground. White on black gives (1 + 0.05) / (0 + 0.05) = 21.
            const double razao = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
            // The message names the row tag, the theme and the measured ratio, so a failure shows
            // how far below the minimum it fell.
            QVERIFY2(razao >= minimo, qPrintable(u"%1 tema %2: %3"_qs.arg(QTest::currentDataTag())
                                                     .arg(escuro ? u"escuro"_qs : u"claro"_qs)
                                                     .arg(razao)));
        }
    }

    void temasMontadosUmaVez()
    {
        // The same address on every call shows that each theme is built once and then reused, and
        // the last check shows that the two themes are distinct objects.
        QCOMPARE(&tema::temaClaro(), &tema::temaClaro());
        QCOMPARE(&tema::temaEscuro(), &tema::temaEscuro());
        QVERIFY(&tema::temaClaro() != &tema::temaEscuro());
    }

    void trocaFazTransicaoAteOOutroTema()
    {
        TemaQml t(true);
        QCOMPARE(t.fundoPagina(), tema::temaEscuro().fundoPagina);
        // The spy is attached before the switch, so every emission during the transition is
        // counted.
        QSignalSpy mudancas(&t, &TemaQml::coresMudaram);
        t.definirEscuro(false);
        // escuro() already reports the requested brightness, while the colours, checked below, are
        // still the old ones.
        QVERIFY(!t.escuro());
        // A troca não é instantânea: começa nas cores de antes e anda até as novas.
        QVERIFY(t.emTransicao());
        QCOMPARE(t.fundoPagina(), tema::temaEscuro().fundoPagina);
        // QTRY_VERIFY_WITH_TIMEOUT keeps processing events, so the transition's timers can
        // advance. It gives up after 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!t.emTransicao(), 5000);
        // At least two emissions means the colours passed through intermediate steps rather than
        // jumping once.
        QVERIFY(mudancas.count() >= 2);
        QCOMPARE(t.fundoPagina(), tema::temaClaro().fundoPagina);
        QCOMPARE(t.barraAppFundo(), tema::temaClaro().barraAppFundo);
        QCOMPARE(t.navegacaoFundo(), tema::temaClaro().navegacaoFundo);
        QCOMPARE(t.cartaoBorda(), tema::temaClaro().cartaoBorda);
        QCOMPARE(t.primaria(), tema::temaClaro().cor(u"primary"_qs));
    }

    void voltarNoMeioTerminaNoTemaPedido()
    {
        TemaQml t(true);
        t.definirEscuro(false);
        // Letting events run for 50 ms moves the first transition forward before the reverse
        // request arrives.
        QTest::qWait(50);
        t.definirEscuro(true);
        QTRY_VERIFY_WITH_TIMEOUT(!t.emTransicao(), 5000);
        QCOMPARE(t.fundoPagina(), tema::temaEscuro().fundoPagina);
        QCOMPARE(t.barraAppFrente(), tema::temaEscuro().barraAppFrente);
    }

    void mesmoBrilhoNaoAnima()
    {
        TemaQml t(false);
        QSignalSpy mudancas(&t, &TemaQml::coresMudaram);
        t.definirEscuro(false);
        // A request for the current brightness must neither start a transition nor emit
        // coresMudaram.
        QVERIFY(!t.emTransicao());
        QCOMPARE(mudancas.count(), 0);
    }
};

// QTEST_GUILESS_MAIN uses QCoreApplication. That is enough for the event loop that qWait and QTRY
// need, without a GUI.
QTEST_GUILESS_MAIN(TstTema)
#include "tst_tema.moc"
