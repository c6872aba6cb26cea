// A seção Canais e as linhas de item de verdade, num Estado real alimentado por um servidor HTTP
// em 127.0.0.1 (listas e logos): carga ao nascer, tipo, grupos, busca, recarga com erro, seletor
// de lista, logos, toque, estrela, teclado e o painel sem listas.
#include "comum/espera.h"
#include "comum/harness_ui.h"
#include "comum/servidor_http.h"
#include "player/libmpv.h"
#include "telas/canais_tela.h"
#include "telas/modelo_itens.h"

#include <QBuffer>
#include <QImage>
#include <QJSValue>
#include <QQmlComponent>
#include <QTemporaryDir>

namespace {

// Encodes a solid-colour ARGB32 image as PNG bytes in memory, so the server can serve a real image
// of a known size.
QByteArray png(QSize tamanho, QColor cor)
{
    QImage img(tamanho, QImage::Format_ARGB32);
    img.fill(cor);
    QByteArray bytes;
    // The buffer writes into bytes, so after save() the PNG data is in the returned array.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TstCanais : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_perfil;
    teste::ServidorHttp m_srv;
    harness::JanelaUi ui;
    // Ids of the two lists created in initTestCase; the tests use them to query and remove those
    // lists.
    QString m_idA, m_idB;

    // A lista A: ao vivo, séries e filmes, cinco grupos, logos bons, quebrados e vazios.
    QByteArray listaA(bool comNoticias = true) const
    {
        // All good logos share this one URL, so the logos test can check that it is fetched only
        // once.
        const QString ok = m_srv.url(u"/logo/ok.png");
        QString t = u"#EXTM3U\n"_qs;
        // Appends an EXTINF line carrying the logo and group attributes and the name, then the
        // stream URL on its own line; the arguments fill the placeholders in the order logo,
        // group, name, URL.
        const auto entrada = [&](const QString &nome, const QString &grupo, const QString &logo,
                                 const QString &caminho) {
            t += QStringLiteral("#EXTINF:-1 tvg-logo=\"%1\" group-title=\"%2\",%3\n%4\n")
                     .arg(logo, grupo, nome, m_srv.url(caminho));
        };
        entrada(u"GLOBO SP"_qs, u"Abertos"_qs, ok, u"/v/globo.ts"_qs);
        entrada(u"SBT"_qs, u"Abertos"_qs, ok, u"/v/sbt.ts"_qs);
        // Passing false drops the whole Notícias group, which grupoSomeNaRecarga uses to make a
        // chosen group vanish on reload.
        if (comNoticias) {
            entrada(u"Notícias 24h"_qs, u"Notícias"_qs, QString(), u"/v/noticias.ts"_qs);
            entrada(u"Noticias Sem Acento"_qs, u"Notícias"_qs, m_srv.url(u"/logo/quebrado.png"), u"/v/n2.ts"_qs);
        }
        // This logo is served as text with an image/png type, so the fetch succeeds but decoding
        // does not.
        entrada(u"Série Boa S01E01"_qs, u"Séries"_qs, m_srv.url(u"/logo/texto.png"), u"/series/u/s/1.mp4"_qs);
        entrada(u"Record"_qs, u"Abertos"_qs, ok, u"/v/record.ts"_qs);
        // The "|" in the group text is part of the group name.
        entrada(u"O Filme (2019)"_qs, u"Filmes | Ação"_qs, QString(), u"/movie/u/s/1.mp4"_qs);
        entrada(u"Outro Filme"_qs, u"Filmes | Drama"_qs, QString(), u"/movie/u/s/2.mp4"_qs);
        return t.toUtf8();
    }

    QObject *modelo() { return ui.objeto(u"modeloCanais"_qs); }
    QString corpo() { return modelo()->property("corpo").toString(); }
    // The model exposes its ModeloItens as a QObject property, so the cast yields null if that
    // object is of another type.
    ModeloItens *itens() { return qobject_cast<ModeloItens *>(modelo()->property("itens").value<QObject *>()); }
    // Names in model order, that is, the list after the current type, group and search filters.
    QStringList nomes()
    {
        QStringList r;
        ModeloItens *m = itens();
        for (int i = 0; i < m->quantidade(); ++i) r.append(m->itemEm(i).nome);
        return r;
    }
    // Sets the field's text property directly, without typing.
    void buscar(const QString &texto) { ui.objeto(u"campoBusca"_qs)->setProperty("texto", texto); }
    int pedidosDe(QByteArrayView caminho)
    {
        int n = 0;
        // Counts only requests whose path matches exactly; the bool comparison adds 0 or 1.
        for (const teste::Requisicao &r : m_srv.requisicoes()) n += r.caminho == caminho;
        return n;
    }
    QObject *pilha() { return ui.objeto(u"pilha"_qs); }
    int profundidade() { return pilha()->property("depth").toInt(); }
    void voltarAteCasca()
    {
        // pop is a QML method, so it is called through a JS wrapper until only the shell is left.
        QJSValue js = ui.motor().newQObject(pilha());
        while (profundidade() > 1) js.property(u"pop"_qs).callWithInstance(js, {QJSValue(QJSValue::NullValue)});
        // A casca só recebe cliques depois que a transição de volta termina.
        QVERIFY(QTest::qWaitFor([&] { return !pilha()->property("busy").toBool(); }, 5000));
    }
    // A linha à mostra com esse nome (a lista cria só as linhas visíveis).
    QQuickItem *linha(const QString &nome)
    {
        // Returns null when the list or its content item does not exist yet.
        auto *lista = ui.item(u"listaCanais"_qs);
        auto *conteudo = lista ? lista->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!conteudo) return nullptr;
        for (QQuickItem *filho : conteudo->childItems()) {
            // Hidden children are skipped, so only rows on show can match.
            if (!filho->isVisible()) continue;
            const QVariant item = filho->property("item");
            // Rows are matched by the name of the ItemPlayer in their "item" property, not by
            // objectName.
            if (item.isValid() && item.value<ItemPlayer>().nome() == nome) return filho;
        }
        return nullptr;
    }
    QObject *dentro(QQuickItem *raiz, const QString &nome) { return harness::procurar(raiz, nome); }
    // Por que um item não está à mostra (para a mensagem de uma falha).
    static QByteArray porQue(const QQuickItem *item)
    {
        QByteArray r;
        // Walks from the item up to the root, recording each ancestor's class, objectName,
        // visibility, zero opacity and size, so a failed click shows which ancestor hid the row.
        for (const QQuickItem *i = item; i; i = i->parentItem())
            r += QByteArray(i->metaObject()->className()) + '(' + i->objectName().toUtf8() +
                 (i->isVisible() ? "" : " invisível") + (i->opacity() <= 0 ? " opacidade 0" : "") + ' ' +
                 QByteArray::number(i->width()) + 'x' + QByteArray::number(i->height()) + ") ";
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_perfil.isValid());
        QVERIFY(m_srv.iniciar());
        // Each route is fixed before the profile is prepared, since adding the lists can fetch
        // them.
        m_srv.rota(u"/a.m3u"_qs, teste::Resposta::ok(listaA()));
        m_srv.rota(u"/b.m3u"_qs,
                   teste::Resposta::ok(QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"Único\",Canal B1\n"
                                                      "%1\n#EXTINF:-1 group-title=\"Único\",Canal B2\n%2\n")
                                           .arg(m_srv.url(u"/v/b1.ts"), m_srv.url(u"/v/b2.ts"))
                                           .toUtf8()));
        m_srv.rota(u"/logo/ok.png"_qs, teste::Resposta::ok(png({120, 60}, Qt::red), "image/png"));
        // The broken logo answers 404.
        m_srv.rota(u"/logo/quebrado.png"_qs, teste::Resposta::comStatus(404));
        m_srv.rota(u"/logo/texto.png"_qs, teste::Resposta::ok("isto não é uma imagem", "image/png"));
        // Every stream URL answers 404; the tests only read the address given to the player, never
        // the playback.
        m_srv.rota(u"/v/*"_qs, teste::Resposta::comStatus(404));

        // O perfil já tem as duas listas (A ativa), ainda sem itens em cache: como numa partida.
        const QString arquivo = m_perfil.filePath(u"preferencias.json"_qs);
        {
            // A separate Estado prepares the profile file and is destroyed at the end of this
            // block, before publicarEstado opens the same file.
            auto cofre = Cofre::doSistema(u"Corvana-teste"_qs);
            std::unique_ptr<Estado> preparo = teste::esperar(Estado::abrir(arquivo, cofre));
            Lista b;
            b.id = Estado::novoId();
            b.nome = u"Lista B"_qs;
            b.url = m_srv.url(u"/b.m3u");
            Lista a;
            a.id = Estado::novoId();
            a.nome = u"Lista A"_qs;
            a.url = m_srv.url(u"/a.m3u");
            m_idA = a.id;
            m_idB = b.id;
            // B is added before A, and the check below confirms that A, the last one added, is the
            // active list.
            teste::esperar(preparo->adicionarLista(b));
            teste::esperar(preparo->adicionarLista(a));
            QCOMPARE(preparo->listaAtivaIdTexto(), m_idA);
        }
        // Clears the requests made while preparing, so later counts only see what the UI asks for.
        m_srv.limparRequisicoes();
        harness::publicarEstado(arquivo);
        // A has no cached items yet, so the UI itself has to trigger the first load.
        QVERIFY(estado().itensDe(m_idA) == nullptr);
        // The player library must load before the window opens, since tests push player pages.
        QVERIFY(mpv::carregar());
        QVERIFY(ui.abrir({1280, 720}));
    }

    void init()
    {
        // A page left open by the test before is reported but does not stop the run.
        if (profundidade() > 1) qWarning() << "página deixada aberta:" << profundidade();
        voltarAteCasca();
        // Each test starts on the shell's section at index 0.
        QMetaObject::invokeMethod(ui.objeto(u"casca"_qs), "irPara", Q_ARG(int, 0));
    }

    void componentesCompilam_data()
    {
        QTest::addColumn<QString>("url");
        // One data row per QML file, named after the file.
        for (const char *arquivo : {"ItemTile", "Logo", "Vazio", "CanaisTela", "FavoritosTela"})
            QTest::newRow(arquivo)
                << QStringLiteral("qrc:/qt/qml/Corvana/Telas/%1.qml").arg(QLatin1StringView(arquivo));
    }

    void componentesCompilam()
    {
        QFETCH(QString, url);
        // Compiles each component on its own with the window's engine; the error text becomes the
        // failure message.
        QQmlComponent componente(&ui.motor(), QUrl(url));
        QVERIFY2(componente.isReady(), qPrintable(componente.errorString()));
    }

    // A tela pede a lista ativa ao nascer (na partida), mostra "Carregando…" e depois as linhas.
    void carregaAListaAtivaAoNascer()
    {
        // This must run first among the tests that read the list, because it is the one that sees
        // the load triggered at startup; up to 15 s are allowed.
        QTRY_COMPARE_WITH_TIMEOUT(corpo(), u"itens"_qs, 15000);
        // Exactly one request for A and none for B: only the active list is loaded.
        QCOMPARE(pedidosDe("/a.m3u"), 1);
        QCOMPARE(pedidosDe("/b.m3u"), 0);
        QVERIFY(ui.mostrado(ui.item(u"listaCanais"_qs)));
        // Index 1 is A, since B was added first.
        QCOMPARE(ui.item(u"seletorLista"_qs)->property("indice").toInt(), 1);
        const qreal largura = ui.item(u"seletorLista"_qs)->width();
        QVERIFY2(largura >= 200 && largura <= 320, qPrintable(QString::number(largura)));
        // No row starts out as the current item.
        QCOMPARE(ui.item(u"listaCanais"_qs)->property("currentItem").value<QQuickItem *>(), nullptr);
        QCOMPARE(linha(u"SBT"_qs)->height(), 72.0);
    }

    // "Ao vivo" traz tudo que não é filme (as séries também); "Filmes" só os filmes; trocar limpa o grupo.
    void tipoSeparaFilmes()
    {
        QVERIFY(ui.mostrado(ui.item(u"seletorTipo"_qs)));
        // Ao vivo has six items: every entry except the two movies, series included.
        QCOMPARE(nomes(), (QStringList{u"GLOBO SP"_qs, u"SBT"_qs, u"Notícias 24h"_qs, u"Noticias Sem Acento"_qs,
                                       u"Série Boa S01E01"_qs, u"Record"_qs}));
        // chipGrupo1 is Notícias, since the groups are listed as Abertos, Notícias, Séries.
        QVERIFY(ui.clicar(u"chipGrupo1"_qs));
        QCOMPARE(modelo()->property("grupo").toString(), u"Notícias"_qs);
        QVERIFY(ui.clicar(u"segmento_filme"_qs));
        QCOMPARE(modelo()->property("tipo").toString(), u"filme"_qs);
        // Switching the type cleared the chosen group.
        QCOMPARE(modelo()->property("temGrupo").toBool(), false);
        QCOMPARE(nomes(), (QStringList{u"O Filme (2019)"_qs, u"Outro Filme"_qs}));
        QTRY_COMPARE(ui.objeto(u"chipTodos"_qs)->property("text").toString(), u"Todos (2)"_qs);
        QVERIFY(ui.clicar(u"segmento_aoVivo"_qs));
        QCOMPARE(nomes().size(), 6);
    }

    // Chips: "Todos (N)" conta os itens do tipo, seja qual for a busca e o grupo; grupos na ordem.
    void chipsDeGrupo()
    {
        QTRY_VERIFY(ui.mostrado(ui.item(u"chipsGrupos"_qs)));
        // The groups appear in the order they first occur in the list, and the movie groups are
        // not listed under Ao vivo.
        QCOMPARE(modelo()->property("grupos").toStringList(),
                 (QStringList{u"Abertos"_qs, u"Notícias"_qs, u"Séries"_qs}));
        QObject *todos = ui.objeto(u"chipTodos"_qs);
        QCOMPARE(todos->property("text").toString(), u"Todos (6)"_qs);
        QVERIFY(todos->property("selecionado").toBool());

        QVERIFY(ui.clicar(u"chipGrupo0"_qs));
        QCOMPARE(nomes(), (QStringList{u"GLOBO SP"_qs, u"SBT"_qs, u"Record"_qs}));
        QVERIFY(ui.objeto(u"chipGrupo0"_qs)->property("selecionado").toBool());
        QVERIFY(!todos->property("selecionado").toBool());
        // Tocar de novo no escolhido o mantém.
        QVERIFY(ui.clicar(u"chipGrupo0"_qs));
        QCOMPARE(modelo()->property("grupo").toString(), u"Abertos"_qs);
        buscar(u"sbt"_qs);
        QCOMPARE(nomes(), QStringList{u"SBT"_qs});
        QCOMPARE(todos->property("text").toString(), u"Todos (6)"_qs);
        buscar(QString());
        QVERIFY(ui.clicar(u"chipTodos"_qs));
        QVERIFY(!modelo()->property("temGrupo").toBool());
        QCOMPARE(nomes().size(), 6);
    }

    void busca_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("esperado");
        // Matching ignores case, trims surrounding spaces and treats accented and plain letters as
        // different.
        QTest::newRow("minúsculas") << u"globo"_qs << QStringList{u"GLOBO SP"_qs};
        QTest::newRow("espaços em volta") << u"   sbt  "_qs << QStringList{u"SBT"_qs};
        QTest::newRow("com acento não acha sem acento") << u"notícias"_qs << QStringList{u"Notícias 24h"_qs};
        QTest::newRow("sem acento não acha com acento") << u"noticias"_qs << QStringList{u"Noticias Sem Acento"_qs};
        QTest::newRow("série em ao vivo") << u"S01E01"_qs << QStringList{u"Série Boa S01E01"_qs};
    }

    // Digitada de verdade no campo.
    void busca()
    {
        QFETCH(QString, texto);
        QFETCH(QStringList, esperado);
        // The field is emptied first, so the typed text is the whole query.
        buscar(QString());
        ui.digitar(ui.item(u"campoBuscaTexto"_qs), texto);
        // The model's busca holds the typed text untrimmed, yet the search still matches.
        QCOMPARE(modelo()->property("busca").toString(), texto);
        QCOMPARE(nomes(), esperado);
        buscar(QString());
    }

    // Sem resultado: "Nada encontrado", com a linha de ferramentas, a busca e os chips no lugar.
    void nadaEncontradoMantemOResto()
    {
        buscar(u"zzz não existe"_qs);
        // With no match the body is "vazio", not "itens".
        QCOMPARE(corpo(), u"vazio"_qs);
        QTRY_VERIFY(ui.mostrado(ui.item(u"vazioNadaEncontrado"_qs)));
        QCOMPARE(ui.objeto(u"vazioNadaEncontradoTitulo"_qs)->property("text").toString(), u"Nada encontrado"_qs);
        QCOMPARE(ui.objeto(u"vazioNadaEncontradoTexto"_qs)->property("text").toString(),
                 u"Tente outro nome ou grupo."_qs);
        // This empty panel has no action button.
        QVERIFY(!ui.mostrado(ui.item(u"vazioNadaEncontradoAcao"_qs)));
        for (const char *nome : {"linhaFerramentas", "campoBusca", "chipsGrupos"})
            QVERIFY2(ui.mostrado(ui.item(QString::fromLatin1(nome))), nome);
        QVERIFY(!ui.mostrado(ui.item(u"listaCanais"_qs)));
        // A busca fica no campo quando o tipo muda.
        QVERIFY(ui.clicar(u"segmento_filme"_qs));
        // The search text survives a type switch.
        QCOMPARE(ui.objeto(u"campoBusca"_qs)->property("texto").toString(), u"zzz não existe"_qs);
        QVERIFY(ui.clicar(u"segmento_aoVivo"_qs));
        buscar(QString());
        // Clearing the search brings the rows back.
        QCOMPARE(corpo(), u"itens"_qs);
    }

    // Linhas: logo vazio não pede nada; quebrado ou não-imagem mostra o ícone do tipo no quadro
    // branco; o mesmo logo em várias linhas é pedido uma vez, sem o agente de usuário do player.
    void logos()
    {
        QQuickItem *semLogo = linha(u"Notícias 24h"_qs);
        QVERIFY(semLogo);
        QObject *logoVazio = dentro(semLogo, u"logo"_qs);
        // An empty logo URL gives "vazio" with no request made.
        QCOMPARE(logoVazio->property("situacao").toString(), u"vazio"_qs);
        QVERIFY(ui.mostrado(qobject_cast<QQuickItem *>(dentro(semLogo, u"quadroTipo"_qs))));
        QVERIFY(!ui.mostrado(qobject_cast<QQuickItem *>(dentro(semLogo, u"quadroBranco"_qs))));
        // The type icon for a live item is live_tv.
        QCOMPARE(dentro(semLogo, u"iconeTipo"_qs)->property("nome").toString(), u"live_tv"_qs);

        for (const QString &nome : {u"Noticias Sem Acento"_qs, u"Série Boa S01E01"_qs}) {
            QQuickItem *l = linha(nome);
            QVERIFY(l);
            // A 404 or undecodable logo ends up as "falhou", with the white frame and type icon
            // shown.
            QTRY_COMPARE_WITH_TIMEOUT(dentro(l, u"logo"_qs)->property("situacao").toString(), u"falhou"_qs, 10000);
            QVERIFY(ui.mostrado(qobject_cast<QQuickItem *>(dentro(l, u"quadroBranco"_qs))));
            QVERIFY(ui.mostrado(qobject_cast<QQuickItem *>(dentro(l, u"quadroTipo"_qs))));
        }
        QCOMPARE(dentro(linha(u"Série Boa S01E01"_qs), u"iconeTipo"_qs)->property("nome").toString(),
                 u"video_library"_qs);

        for (const QString &nome : {u"GLOBO SP"_qs, u"SBT"_qs, u"Record"_qs}) {
            QQuickItem *l = linha(nome);
            QTRY_COMPARE_WITH_TIMEOUT(dentro(l, u"logo"_qs)->property("situacao").toString(), u"pronto"_qs, 10000);
            QVERIFY(!ui.mostrado(qobject_cast<QQuickItem *>(dentro(l, u"quadroTipo"_qs))));
            // Guardada já reduzida: 120 × 60 cabe em 42 × 42 como 42 × 21.
            auto *imagem = qobject_cast<QQuickItem *>(dentro(l, u"imagemLogo"_qs));
            QCOMPARE(imagem->property("implicitWidth").toReal(), 42.0);
            QCOMPARE(imagem->property("implicitHeight").toReal(), 21.0);
        }
        // Three rows share the good logo, yet it was requested once.
        QCOMPARE(pedidosDe("/logo/ok.png"), 1);
        // The failed logo is also requested only once.
        QCOMPARE(pedidosDe("/logo/quebrado.png"), 1);
        for (const teste::Requisicao &r : m_srv.requisicoes())
            if (r.caminho.startsWith("/logo/")) QVERIFY(!r.cabecalho("user-agent").contains("VLC"));
    }

    // Tocar na linha grava o assistido na hora e abre o player do item; o mesmo item duas vezes
    // fica uma vez só, na frente.
    void tocarAbreOPlayerERegistra()
    {
        // Played twice to check that replaying does not add a second recent entry.
        for (int vez = 0; vez < 2; ++vez) {
            QTRY_VERIFY(linha(u"SBT"_qs));
            QVERIFY2(ui.clicar(linha(u"SBT"_qs)), porQue(linha(u"SBT"_qs)).constData());
            // The recent entry is written before the player page finishes opening.
            QCOMPARE(estado().recentes().first().nome, u"SBT"_qs);
            QTRY_COMPARE(profundidade(), 2);
            QQuickItem *pagina = pilha()->property("currentItem").value<QQuickItem *>();
            QCOMPARE(pagina->property("item").value<ItemPlayer>().nome(), u"SBT"_qs);
            // The player receives the stream URL from the list.
            QCOMPARE(dentro(pagina, u"video"_qs)->property("endereco").toString(), m_srv.url(u"/v/sbt.ts"));
            voltarAteCasca();
            QTRY_VERIFY(linha(u"SBT"_qs));
        }
        int vezes = 0;
        // Counts the SBT entries among the recents; there must be exactly one.
        for (const Item &r : estado().recentes()) vezes += r.nome == u"SBT";
        QCOMPARE(vezes, 1);
    }

    // A estrela favorita sem tocar; a linha segue o estado.
    void estrelaNaoToca()
    {
        // Taken before the click, so the count afterwards shows the star played nothing.
        const int recentesAntes = int(estado().recentes().size());
        QQuickItem *l = linha(u"Record"_qs);
        auto *estrela = qobject_cast<QQuickItem *>(dentro(l, u"estrela"_qs));
        QCOMPARE(estrela->property("icone").toString(), u"star_border"_qs);
        QCOMPARE(estrela->property("dica").toString(), u"Favoritar"_qs);
        QVERIFY(ui.clicar(estrela));
        QTRY_VERIFY_WITH_TIMEOUT(estrela->property("icone").toString() == u"star", 10000);
        QCOMPARE(estrela->property("dica").toString(), u"Tirar dos favoritos"_qs);
        // The filled star uses this orange.
        QCOMPARE(estrela->property("corIcone").value<QColor>(), QColor(0xF9, 0x78, 0x06));
        // nomes() and itens() share one order, so the index found by name selects the same item in
        // the model.
        QVERIFY(estado().favorito(itens()->itemEm(int(nomes().indexOf(u"Record"_qs)))));
        QCOMPARE(profundidade(), 1);
        QCOMPARE(estado().recentes().size(), recentesAntes);
        // Clicking again removes the favourite, so later tests start from the same state.
        QVERIFY(ui.clicar(estrela));
        QTRY_VERIFY_WITH_TIMEOUT(estrela->property("icone").toString() == u"star_border", 10000);
    }

    // Uma linha com controle próprio não tem estrela, e apertar o controle não toca o item.
    void controleFinalSubstituiAEstrela()
    {
        QQmlComponent componente(&ui.motor());
        // A minimal row built from inline QML with a custom trailing control that counts its
        // clicks.
        componente.setData("import QtQuick\nimport Corvana.Telas\nimport Corvana.Componentes\n"
                           "ItemTile { width: 400; controleFinal: BotaoIcone { objectName: \"remover\"; "
                           "icone: \"close\"; property int apertos: 0; onClicked: apertos++ } }",
                           QUrl(u"qrc:/teste/Linha.qml"_qs));
        Item item;
        item.nome = u"Arquivo"_qs;
        item.url = u"file:///tmp/nada.mp4"_qs;
        item.tipo = TipoItem::arquivo;
        item.listaId = u"arquivos"_qs;
        std::unique_ptr<QObject> objeto(componente.createWithInitialProperties(
            {{u"item"_qs, QVariant::fromValue(ItemPlayer(item))}}, ui.motor().rootContext()));
        QVERIFY2(objeto, qPrintable(componente.errorString()));
        auto *tile = qobject_cast<QQuickItem *>(objeto.get());
        // Placed on the window's content item with a high z so the click reaches it above the
        // page; the unique_ptr destroys it when the test ends.
        tile->setParentItem(ui.janela()->contentItem());
        tile->setZ(1000);
        QTRY_VERIFY(ui.mostrado(tile));
        QVERIFY(!ui.mostrado(qobject_cast<QQuickItem *>(dentro(tile, u"estrela"_qs))));
        auto *remover = qobject_cast<QQuickItem *>(dentro(tile, u"remover"_qs));
        QVERIFY(remover);
        const int recentesAntes = int(estado().recentes().size());
        QVERIFY(ui.clicar(remover));
        // The click reached the custom control exactly once.
        QCOMPARE(remover->property("apertos").toInt(), 1);
        QCOMPARE(estado().recentes().size(), recentesAntes);
        QCOMPARE(profundidade(), 1);
        // A file item shows the description icon.
        QCOMPARE(dentro(tile, u"iconeTipo"_qs)->property("nome").toString(), u"description"_qs);
    }

    // Ctrl+F vai à busca, Esc a limpa, setas descem pelas linhas e Enter toca a linha atual.
    void teclado()
    {
        // Key events need an active window, so the test activates it and waits.
        ui.janela()->requestActivate();
        QTRY_VERIFY(ui.janela()->isActive());
        ui.item(u"listaCanais"_qs)->forceActiveFocus();
        ui.tecla(Qt::Key_F, Qt::ControlModifier);
        QQuickItem *campo = ui.item(u"campoBuscaTexto"_qs);
        QTRY_VERIFY(campo->hasActiveFocus());
        ui.digitar(campo, u"o"_qs);
        QVERIFY(nomes().size() > 2);
        // The first Esc clears the search.
        ui.tecla(Qt::Key_Escape);
        QCOMPARE(modelo()->property("busca").toString(), QString());
        ui.digitar(campo, u"globo"_qs);
        // With text typed again, the next Esc empties the field itself.
        ui.tecla(Qt::Key_Escape);
        QCOMPARE(ui.objeto(u"campoBusca"_qs)->property("texto").toString(), QString());

        // Down leaves the field and focuses the list at index 0; a second Down moves to index 1,
        // which is SBT.
        ui.tecla(Qt::Key_Down);
        auto *lista = ui.item(u"listaCanais"_qs);
        QTRY_VERIFY(lista->hasActiveFocus());
        QCOMPARE(lista->property("currentIndex").toInt(), 0);
        ui.tecla(Qt::Key_Down);
        QCOMPARE(lista->property("currentIndex").toInt(), 1);
        ui.tecla(Qt::Key_Return);
        QTRY_COMPARE(profundidade(), 2);
        QCOMPARE(pilha()->property("currentItem").value<QQuickItem *>()->property("item").value<ItemPlayer>().nome(),
                 u"SBT"_qs);
        QCOMPARE(estado().recentes().first().nome, u"SBT"_qs);
        voltarAteCasca();
    }

    // Um grupo escolhido que some numa recarga volta a "Todos".
    void grupoSomeNaRecarga()
    {
        QVERIFY(ui.clicar(u"chipGrupo1"_qs));
        QCOMPARE(modelo()->property("grupo").toString(), u"Notícias"_qs);
        // The reload serves the list without Notícias, so the chosen group no longer exists.
        m_srv.rota(u"/a.m3u"_qs, teste::Resposta::ok(listaA(false)));
        QVERIFY(ui.clicar(u"botaoAtualizar"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(corpo(), u"itens"_qs, 15000);
        QTRY_VERIFY(!estado().carregando(m_idA));
        QVERIFY(!modelo()->property("temGrupo").toBool());
        QTRY_VERIFY(ui.objeto(u"chipTodos"_qs)->property("selecionado").toBool());
        QVERIFY(!nomes().contains(u"Notícias 24h"_qs));
        // The full list is restored for the tests that follow.
        m_srv.rota(u"/a.m3u"_qs, teste::Resposta::ok(listaA()));
    }

    // Recarga forçada: carregando (botão desligado) mesmo com itens antigos; se falha, o erro, não os itens.
    void recargaForcadaComErro()
    {
        teste::Resposta lenta = teste::Resposta::comStatus(500);
        // The delay keeps the load running for 1.5 s, long enough to observe the loading state
        // before the 500 arrives.
        lenta.atraso = std::chrono::milliseconds(1500);
        m_srv.rota(u"/a.m3u"_qs, lenta);
        QVERIFY(ui.clicar(u"botaoAtualizar"_qs));
        QCOMPARE(corpo(), u"carregando"_qs);
        // The old items are still cached, yet the body shows loading instead of them.
        QVERIFY(estado().itensDe(m_idA));
        QTRY_VERIFY(ui.mostrado(ui.item(u"textoCarregando"_qs)));
        QCOMPARE(ui.objeto(u"textoCarregando"_qs)->property("text").toString(), u"Carregando a lista…"_qs);
        QVERIFY(!ui.item(u"botaoAtualizar"_qs)->isEnabled());
        QVERIFY(!ui.mostrado(ui.item(u"listaCanais"_qs)));

        QTRY_COMPARE_WITH_TIMEOUT(corpo(), u"erro"_qs, 15000);
        QTRY_VERIFY(ui.mostrado(ui.item(u"vazioErro"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"listaCanais"_qs)));
        QCOMPARE(ui.objeto(u"vazioErroTitulo"_qs)->property("text").toString(), u"Não foi possível abrir a lista"_qs);
        // The error text shown is the state's error for list A.
        QCOMPARE(ui.objeto(u"vazioErroTexto"_qs)->property("text").toString(), *estado().erroDe(m_idA));
        QVERIFY(ui.item(u"botaoAtualizar"_qs)->isEnabled());

        // The route is fixed before retrying, so the retry loads the full list.
        m_srv.rota(u"/a.m3u"_qs, teste::Resposta::ok(listaA()));
        QTRY_VERIFY(ui.mostrado(ui.item(u"botaoTentarDeNovo"_qs)));
        QCOMPARE(ui.objeto(u"botaoTentarDeNovo"_qs)->property("text").toString(), u"Tentar de novo"_qs);
        QVERIFY(ui.clicar(u"botaoTentarDeNovo"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(corpo(), u"itens"_qs, 15000);
    }

    // O seletor de lista limpa o grupo; uma lista sem filmes não tem seletor de tipo e mostra
    // tudo mesmo com "Filmes" deixado pela lista anterior; um grupo só não tem chips.
    void seletorDeLista()
    {
        // Movies and a group are chosen on A before switching, to see what carries over to B.
        QVERIFY(ui.clicar(u"segmento_filme"_qs));
        QVERIFY(ui.clicar(u"chipGrupo0"_qs));
        QVERIFY(modelo()->property("temGrupo").toBool());
        // Index 0 of the selector is B.
        QMetaObject::invokeMethod(ui.objeto(u"seletorLista"_qs), "escolhida", Q_ARG(int, 0));
        QCOMPARE(estado().listaAtivaIdTexto(), m_idB);
        // Switching the list clears the group.
        QVERIFY(!modelo()->property("temGrupo").toBool());
        QTRY_COMPARE_WITH_TIMEOUT(corpo(), u"itens"_qs, 15000);
        // The type stays filme, but B has no movies, so the type selector is hidden and every item
        // is shown.
        QCOMPARE(modelo()->property("tipo").toString(), u"filme"_qs);
        QVERIFY(!ui.mostrado(ui.item(u"seletorTipo"_qs)));
        QCOMPARE(nomes(), (QStringList{u"Canal B1"_qs, u"Canal B2"_qs}));
        // B has a single group, so no chips are shown.
        QVERIFY(!ui.mostrado(ui.item(u"chipsGrupos"_qs)));
        QCOMPARE(ui.item(u"seletorLista"_qs)->property("indice").toInt(), 0);

        QMetaObject::invokeMethod(ui.objeto(u"seletorLista"_qs), "escolhida", Q_ARG(int, 1));
        QTRY_COMPARE(corpo(), u"itens"_qs);
        // Back on A, the retained filme type shows the two movies.
        QCOMPARE(nomes(), (QStringList{u"O Filme (2019)"_qs, u"Outro Filme"_qs}));
        // Ao vivo is restored for the tests that follow.
        QVERIFY(ui.clicar(u"segmento_aoVivo"_qs));
    }

    // Uma lista grande tem o índice de busca montado fora da thread da interface: a tela mostra
    // "carregando" (nada da lista anterior) até ele ficar pronto, e então as linhas, os grupos e a
    // busca da lista nova.
    void listaGrandeComIndiceAParte()
    {
        // 100 more items than the size the model treats as large.
        const int n = int(CanaisTelaModelo::itensParaMontarAParte) + 100;
        QByteArray grande = "#EXTM3U\n";
        // Even indices go to Par and odd ones to Ímpar, so Par occurs first and is listed first.
        for (int i = 0; i < n; ++i)
            grande += QStringLiteral("#EXTINF:-1 group-title=\"%1\",Canal %2\n%3\n")
                          .arg(i % 2 ? u"Ímpar"_qs : u"Par"_qs, QString::number(i), m_srv.url(u"/v/g.ts"))
                          .toUtf8();
        m_srv.rota(u"/b.m3u"_qs, teste::Resposta::ok(grande));
        // B is loaded into the state ahead of time, so the switch below only waits for the index
        // and not for the download.
        teste::esperar(estado().carregar(m_idB, true));
        QCOMPARE(estado().itensDe(m_idB)->size(), n);

        QMetaObject::invokeMethod(ui.objeto(u"seletorLista"_qs), "escolhida", Q_ARG(int, 0));
        // Right after the switch the body is loading and no rows from A remain.
        QCOMPARE(corpo(), u"carregando"_qs);
        QCOMPARE(itens()->quantidade(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(corpo(), u"itens"_qs, 15000);
        QCOMPARE(itens()->quantidade(), n);
        QCOMPARE(modelo()->property("grupos").toStringList(), (QStringList{u"Par"_qs, u"Ímpar"_qs}));
        // Uppercase letters and surrounding spaces still find exactly the last channel.
        buscar(u"  CANAL %1 "_qs.arg(n - 1));
        QCOMPARE(nomes(), QStringList{u"Canal %1"_qs.arg(n - 1)});
        buscar(QString());

        // B now serves an empty body before the test switches back to A.
        m_srv.rota(u"/b.m3u"_qs, teste::Resposta::ok(QByteArray()));
        QMetaObject::invokeMethod(ui.objeto(u"seletorLista"_qs), "escolhida", Q_ARG(int, 1));
        QTRY_COMPARE(corpo(), u"itens"_qs);
    }

    // Sem listas, só o painel de adicionar; o botão leva à seção Listas.
    void semListasSoOPainel()
    {
        // Removing both lists leaves the state with none.
        teste::esperar(estado().removerLista(m_idA));
        teste::esperar(estado().removerLista(m_idB));
        QCOMPARE(corpo(), u"semListas"_qs);
        QTRY_VERIFY(ui.mostrado(ui.item(u"vazioSemListas"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"linhaFerramentas"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"campoBusca"_qs)));
        QCOMPARE(ui.objeto(u"vazioSemListasTitulo"_qs)->property("text").toString(), u"Adicione sua primeira lista"_qs);
        QCOMPARE(ui.objeto(u"vazioSemListasIcone"_qs)->property("nome").toString(), u"playlist_add"_qs);
        QCOMPARE(ui.objeto(u"botaoAdicionarLista"_qs)->property("text").toString(), u"Adicionar lista"_qs);
        QVERIFY(ui.clicar(u"botaoAdicionarLista"_qs));
        // The button moves the shell to the section at index 2.
        QTRY_COMPARE(ui.objeto(u"casca"_qs)->property("indice").toInt(), 2);
    }

    // Na partida do programa (seções adiadas), a raiz nasce sem pedir a lista ativa: a tela mostra
    // "carregando" e o pedido só sai com o primeiro quadro desenhado.
    void partidaPedeAListaDepoisDoPrimeiroQuadro()
    {
        // Uma lista ativa fora da memória: a primeira carga falha e a nova raiz a pediria de novo.
        m_srv.rota(u"/c.m3u"_qs, teste::Resposta::comStatus(500));
        // Adding C triggers a load that fails against the 500 route, leaving an error and no
        // items.
        Lista c;
        c.id = Estado::novoId();
        c.nome = u"Lista C"_qs;
        c.url = m_srv.url(u"/c.m3u");
        teste::esperar(estado().adicionarLista(c));
        QVERIFY(estado().erroDe(c.id));
        QVERIFY(!estado().itensDe(c.id));
        // The route is fixed and the requests are cleared, so any request counted next comes from
        // the new root.
        m_srv.rota(u"/c.m3u"_qs, teste::Resposta::ok(listaA()));
        m_srv.limparRequisicoes();

        // A second root is created invisible, with adiarSecoes set, to mimic program startup.
        QQmlComponent componente(&ui.motor(), app::urlRaiz());
        std::unique_ptr<QObject> raiz(
            componente.createWithInitialProperties({{u"visible"_qs, false}, {u"adiarSecoes"_qs, true}}));
        QVERIFY2(raiz, qPrintable(componente.errorString()));
        QObject *nova = harness::procurar(qobject_cast<QQuickWindow *>(raiz.get())->contentItem(), u"modeloCanais"_qs);
        QVERIFY(nova);
        // While the load is deferred, the state is not loading C and the body reads "carregando".
        QVERIFY(nova->property("adiarCarga").toBool());
        QVERIFY(!estado().carregando(c.id));
        QCOMPARE(nova->property("corpo").toString(), u"carregando"_qs);

        // Marking the first frame as drawn lifts the deferral, and the load starts within that
        // call.
        raiz->setProperty("primeiroQuadroDesenhado", true);
        QVERIFY(!nova->property("adiarCarga").toBool());
        QVERIFY(estado().carregando(c.id));
        QTRY_COMPARE_WITH_TIMEOUT(nova->property("corpo").toString(), u"itens"_qs, 15000);
        // Exactly one request for C went out after the first frame.
        QCOMPARE(pedidosDe("/c.m3u"), 1);
    }
};

CORVANA_TESTE_UI(TstCanais)
#include "tst_canais.moc"
