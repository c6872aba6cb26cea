/*
 * Tests how Estado loads, caches, switches, adds and removes lists, against a local HTTP server
 * whose routes are registered once and sometimes overridden per test. Each test writes its lists
 * into a new preferences file, opens an Estado on it with teste::esperar, and then drives
 * carregar, escolherLista, adicionarLista and removerLista. Results are checked through mudou
 * signal counts and through carregando, itensDe, erroDe and listas, plus the saved file and the
 * server's request log. A task that is started but not yet awaited lets a test observe the state
 * while a load is still running. The last data-driven test checks that every failure text a user
 * reads is valid Portuguese UTF-8 with no English words.
 */
#include "comum/arquivos.h"
#include "core/estado.h"
#include "core/carregador.h"
#include "core/rede.h"
#include "comum/espera.h"
#include "comum/servidor_http.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The first entry has a group-title and the second has none; m3uTres appends a third, so loads of
// these yield 2 or 3 items, the counts the tests compare.
const QByteArray m3uDois = "#EXTM3U\n#EXTINF:-1 group-title=\"G\",Um\nhttp://x/1\n#EXTINF:-1,Dois\nhttp://x/2\n";
const QByteArray m3uTres = m3uDois + "#EXTINF:-1,Tres\nhttp://x/3\n";

// The id is also used as the name, so tests address the list by id alone; m3uUrl makes carregar
// fetch url over HTTP.
Lista porEndereco(const QString &id, const QString &url)
{
    Lista l;
    l.id = id;
    l.nome = id;
    l.tipo = TipoLista::m3uUrl;
    l.url = url;
    return l;
}

// The M3U text travels inside the list as UTF-8 bytes, so loading it issues no request, which
// mensagensDeFalha checks for non-URL types.
Lista importada(const QString &id, const QString &conteudo)
{
    Lista l;
    l.id = id;
    l.nome = id;
    l.tipo = TipoLista::m3uArquivo;
    l.conteudo = conteudo.toUtf8();
    return l;
}

using teste::lerArquivo;

} // namespace

// m_cofre gets a random suffix in its name, so each run of the suite uses its own name.
class TstCarga : public QObject {
    Q_OBJECT

    std::shared_ptr<Cofre> m_cofre =
        Cofre::doSistema(QStringLiteral("Corvana-teste-%1").arg(QRandomGenerator::global()->generate()));
    // Holds every preferences file and test file written by the fixture.
    QTemporaryDir m_dir;
    int m_n = 0;
    teste::ServidorHttp m_srv;

    // Each call returns a path in a new subfolder (c1, c2, ...), so no two Estado instances share
    // a file; escreverArquivo creates the folder.
    QString arquivoNovo() { return m_dir.filePath(QStringLiteral("c%1/preferencias.json").arg(++m_n)); }

    // Um estado aberto com as listas dadas já guardadas (nenhuma carregada ainda).
    std::unique_ptr<Estado> comListas(const QList<Lista> &listas, QString *arquivo = nullptr)
    {
        const QString arq = arquivoNovo();
        // The array is joined by hand: while json holds only "[" its size is 1, so the first list
        // gets no leading comma; two lists give "[A,B]".
        QByteArray json = "[";
        for (const Lista &l : listas) json += (json.size() > 1 ? "," : "") + l.toJson();
        json += "]";
        // The array is stored as a JSON string value under corvana.listas, not as a nested array,
        // so its quotes end up escaped in the file.
        teste::escreverArquivo(
            arq,
            QJsonDocument(QJsonObject{{"corvana.listas", QString::fromUtf8(json)}}).toJson(QJsonDocument::Compact));
        if (arquivo) *arquivo = arq;
        // Estado::abrir is a coroutine; esperar runs the event loop until it finishes, rethrowing
        // its exception or throwing on timeout.
        return teste::esperar(Estado::abrir(arq, m_cofre));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_srv.iniciar());
        m_srv.rota("/dois.m3u", teste::Resposta::ok(m3uDois));
        m_srv.rota("/tres.m3u", teste::Resposta::ok(m3uTres));
        m_srv.rota("/vazia.m3u", teste::Resposta::ok("#EXTM3U\n# nada aqui\n"));
        // The 400 ms delay keeps a load in flight long enough for a test to call carregar again,
        // reload or remove the list before it ends.
        m_srv.rota("/lenta.m3u", [](const teste::Requisicao &) {
            teste::Resposta r = teste::Resposta::ok(m3uTres);
            r.atraso = 400ms;
            return r;
        });
        m_srv.rota("/negada.m3u", teste::Resposta::comStatus(403));
    }

    // An id with no list must not emit mudou and must leave every per-list accessor empty.
    void listaDesconhecidaNaoMudaNada()
    {
        auto e = comListas({});
        QSignalSpy mudou(e.get(), &Estado::mudou);
        teste::esperar(e->carregar("nenhuma"));
        QCOMPARE(mudou.count(), 0);
        QVERIFY(!e->carregando("nenhuma") && !e->erroDe("nenhuma") && !e->itensDe("nenhuma"));
    }

    void cargaPorEnderecoAvisaDuasVezesEGuardaAData()
    {
        QString arq;
        auto e = comListas({porEndereco("a", m_srv.url(u"/dois.m3u"))}, &arq);
        QVERIFY(!e->listas().first().atualizadaEm);
        QList<bool> carregandoAoAvisar;
        // Records carregando("a") at each mudou, so the comparison below proves exactly two
        // notifications: one at the start with the flag set and one at the end with it cleared.
        connect(e.get(), &Estado::mudou, this, [&] { carregandoAoAvisar << e->carregando("a"); });
        teste::esperar(e->carregar("a"));
        QCOMPARE(carregandoAoAvisar, (QList<bool>{true, false}));
        QCOMPARE(e->itensDe("a")->size(), 2);
        QCOMPARE(e->itensDe("a")->first().listaId, QString("a"));
        QVERIFY(!e->erroDe("a"));
        QVERIFY(e->listas().first().atualizadaEm);
        const QByteArray bruto = lerArquivo(arq);
        // Because the list array is saved as a string, the key appears as atualizadaEm\":\" in the
        // raw file; the date is written while the items are not.
        QVERIFY(bruto.contains("atualizadaEm\\\":\\\"20"));
        QVERIFY(!bruto.contains("http://x/1")); // os itens nunca são gravados
    }

    void segundaChamadaDuranteACargaNaoRepete()
    {
        auto e = comListas({porEndereco("a", m_srv.url(u"/lenta.m3u"))});
        m_srv.limparRequisicoes();
        QSignalSpy mudou(e.get(), &Estado::mudou);
        // The task is kept and not awaited, so the first load is still waiting on the slow route.
        QCoro::Task<> primeira = e->carregar("a");
        // carregando must already be true when carregar returns its task, before the coroutine
        // first suspends, or the second call below could start another request.
        QVERIFY(e->carregando("a")); // marcado antes da primeira espera
        // The second call returns while the first is still running and adds no request and no
        // mudou.
        teste::esperar(e->carregar("a"));
        QVERIFY(e->carregando("a"));
        teste::esperar(std::move(primeira));
        // One request and two signals in total show that only the first call did the work.
        QCOMPARE(m_srv.requisicoes().size(), 1);
        QCOMPARE(mudou.count(), 2);
        QCOMPARE(e->itensDe("a")->size(), 3);
    }

    void cacheERecargaForcada()
    {
        // The shared server keeps routes across tests, so /muda.m3u is reset here to its two-item
        // answer.
        m_srv.rota("/muda.m3u", teste::Resposta::ok(m3uDois));
        auto e = comListas({porEndereco("a", m_srv.url(u"/muda.m3u"))});
        teste::esperar(e->carregar("a"));
        m_srv.limparRequisicoes();
        QSignalSpy mudou(e.get(), &Estado::mudou);
        // A second unforced carregar of a list already loaded emits nothing and makes no request.
        teste::esperar(e->carregar("a"));
        QCOMPARE(mudou.count(), 0);
        QCOMPARE(m_srv.requisicoes().size(), 0);

        // Recarga forçada de um endereço que ficou lento: enquanto corre, os itens antigos continuam.
        m_srv.rota("/muda.m3u", [](const teste::Requisicao &) {
            teste::Resposta r = teste::Resposta::ok(m3uTres);
            r.atraso = 400ms;
            return r;
        });
        // The second argument forces a reload despite the cached items; until it ends, itensDe
        // still returns the old 2 items.
        QCoro::Task<> recarga = e->carregar("a", true);
        QVERIFY(e->carregando("a"));
        QCOMPARE(e->itensDe("a")->size(), 2);
        teste::esperar(std::move(recarga));
        QCOMPARE(e->itensDe("a")->size(), 3);
    }

    void recargaQueFalhaMantemItens()
    {
        m_srv.rota("/muda.m3u", teste::Resposta::ok(m3uDois));
        auto e = comListas({porEndereco("a", m_srv.url(u"/muda.m3u"))});
        teste::esperar(e->carregar("a"));
        const auto data = e->listas().first().atualizadaEm;
        // After a failed forced reload, erroDe holds the message while the 2 old items and the old
        // atualizadaEm stay in place.
        m_srv.rota("/muda.m3u", teste::Resposta::comStatus(404));
        teste::esperar(e->carregar("a", true));
        QCOMPARE(e->erroDe("a").value_or(""), QString("O servidor respondeu com erro 404."));
        QCOMPARE(e->itensDe("a")->size(), 2);
        QCOMPARE(e->listas().first().atualizadaEm, data);

        m_srv.rota("/muda.m3u", teste::Resposta::ok(m3uTres));
        // A successful forced reload clears the earlier error and replaces the items with the 3
        // new ones.
        teste::esperar(e->carregar("a", true));
        QVERIFY(!e->erroDe("a"));
        QCOMPARE(e->itensDe("a")->size(), 3);
    }

    // An empty expected message means the row only checks the generic shape "Não foi possível ler
    // a lista (...).", tested in mensagensDeFalha.
    void mensagensDeFalha_data()
    {
        QTest::addColumn<Lista>("lista");
        QTest::addColumn<QString>("mensagem");
        const QString semItens = "A lista foi lida, mas não tem nenhum item reproduzível.";
        QTest::newRow("404") << porEndereco("x", m_srv.url(u"/nada.m3u")) << "O servidor respondeu com erro 404.";
        QTest::newRow("403") << porEndereco("x", m_srv.url(u"/negada.m3u"))
                             << "Acesso negado pelo servidor da lista (403).";
        QTest::newRow("sem esquema") << porEndereco("x", "servidor/lista.m3u")
                                     << "Endereço inválido. Use http:// ou https://";
        // Nothing answers on this port, so the expected text is the connection-failure message.
        QTest::newRow("porta fechada") << porEndereco(
                                              "x",
                                              QStringLiteral("http://127.0.0.1:%1/l.m3u").arg(teste::portaFechada()))
                                       << "Não foi possível acessar o endereço. Verifique a conexão e o link.";
        QTest::newRow("sem itens") << porEndereco("x", m_srv.url(u"/vazia.m3u")) << semItens;
        QTest::newRow("importada vazia") << importada("x", "") << semItens;
        // An arquivos list with empty content fails with the same no-items message as an empty
        // import.
        Lista arquivos = importada("x", "");
        arquivos.tipo = TipoLista::arquivos;
        QTest::newRow("arquivos") << arquivos << semItens;
        // %ZZ is not a valid percent escape, so parsing fails with the generic message.
        const QString escapeRuim = "#EXTM3U\nhttp://h/canal%ZZ.ts\n";
        QTest::newRow("escape inválido") << importada("x", escapeRuim) << "";
    }

    void mensagensDeFalha()
    {
        QFETCH(Lista, lista);
        QFETCH(QString, mensagem);
        auto e = comListas({lista});
        // Clearing the log here means the count below covers only this load's requests.
        m_srv.limparRequisicoes();
        teste::esperar(e->carregar("x"));
        QVERIFY(!e->carregando("x"));
        // On any failure the list has no items, no date and is not left loading.
        QVERIFY(!e->itensDe("x"));
        const QString erro = e->erroDe("x").value_or("");
        if (mensagem.isEmpty()) {
            QVERIFY2(erro.startsWith("Não foi possível ler a lista (") && erro.endsWith(")."), qPrintable(erro));
        } else {
            QCOMPARE(erro, mensagem);
        }
        // Only URL lists may touch the server; imported and arquivos lists must fail without a
        // request.
        if (lista.tipo != TipoLista::m3uUrl) QCOMPARE(m_srv.requisicoes().size(), 0);
        QVERIFY(!e->listas().first().atualizadaEm);
    }

    void escolherLista()
    {
        auto e = comListas({porEndereco("a", m_srv.url(u"/dois.m3u")), porEndereco("b", m_srv.url(u"/tres.m3u"))});
        // The first stored list is active after opening.
        QCOMPARE(e->listaAtivaId().value_or(""), QString("a"));
        teste::esperar(e->carregar("a"));
        m_srv.limparRequisicoes();
        QSignalSpy mudou(e.get(), &Estado::mudou);
        teste::esperar(e->escolherLista("b"));
        QCOMPARE(e->listaAtivaId().value_or(""), QString("b"));
        // Choosing an uncached list emits once for the choice and then the start and end of its
        // load; going back to cached "a" adds one signal and no request, hence a single request in
        // total.
        QCOMPARE(mudou.count(), 3); // escolha + início + fim da carga
        QCOMPARE(e->itensDe("b")->size(), 3);
        teste::esperar(e->escolherLista("a"));
        QCOMPARE(mudou.count(), 4); // já em cache: só a escolha
        QCOMPARE(m_srv.requisicoes().size(), 1);
    }

    // adicionarLista finishes only after the new list is loaded, and it makes the new list active.
    void adicionarListaTerminaDepoisDaCarga()
    {
        auto e = comListas({});
        teste::esperar(e->adicionarLista(importada("nova", QString::fromUtf8(m3uDois))));
        QCOMPARE(e->listaAtivaId().value_or(""), QString("nova"));
        QCOMPARE(e->itensDe("nova")->size(), 2);
        QVERIFY(!e->carregando("nova"));
    }

    // Toda falha que o usuário lê está em português, em UTF-8 íntegro, sem texto do sistema em
    // inglês nem nome de exceção: a frase fixa da lista em volta de uma descrição nossa.
    void mensagensSoEmPortugues_data()
    {
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("esperada"); // vazia: basta ser português

        // Rows are computed here, while the data is built; a successful load yields "(carregou)",
        // so the row still has a non-empty value to check.
        const auto carga = [](const Lista &l) {
            return teste::esperar(carregarItens(l)).erro.value_or(QStringLiteral("(carregou)"));
        };
        // Each call reroutes /player_api.php to the given raw body and loads an xtream list whose
        // servidor is the local server's root.
        const auto xtream = [&](const QByteArray &resposta) {
            m_srv.rota("/player_api.php", teste::Resposta::json(resposta));
            Lista l;
            l.id = "x";
            l.tipo = TipoLista::xtream;
            l.servidor = m_srv.url(u"");
            l.usuario = "u";
            l.senha = "p";
            return carga(l);
        };
        // Malformed JSON of each kind must not let the parser's own English text reach the
        // message.
        QTest::newRow("JSON que não é JSON") << xtream("<html>") << "";
        QTest::newRow("JSON com objeto sem fim") << xtream("{\"user_info\":{\"auth\":1}") << "";
        QTest::newRow("JSON com número inválido") << xtream("{\"user_info\":[1.]}") << "";
        QTest::newRow("JSON com texto sem fim") << xtream("[\"abc") << "";
        QTest::newRow("escape percentual")
            << carga(importada("x", "#EXTM3U\nhttp://h/canal%ZZ.ts\n"))
            << "Não foi possível ler a lista (escape percentual inválido no endereço da linha 2).";
        QTest::newRow("escape que não é UTF-8")
            << carga(importada("x", "#EXTM3U\n\nhttp://h/a%C3%28\n"))
            << "Não foi possível ler a lista (escape percentual que não forma UTF-8 válido no endereço da linha 3).";
        // A std::bad_alloc goes through descricaoDaFalha and mensagemDeFalhaGenerica and must come
        // out as the Portuguese low-memory text.
        QTest::newRow("falta de memória") << mensagemDeFalhaGenerica(descricaoDaFalha(std::bad_alloc()))
                                          << "Não foi possível ler a lista (memória insuficiente).";

        // lerArquivoUtf8 writes the failure reason into m; "(leu)" marks an unexpected successful
        // read.
        const auto motivo = [](const QString &caminho) {
            QString m;
            return lerArquivoUtf8(caminho, &m) ? QStringLiteral("(leu)") : m;
        };
        QTest::newRow("arquivo ausente") << motivo(m_dir.filePath("nao-existe.m3u")) << "o arquivo não existe";
        QTest::newRow("pasta") << motivo(m_dir.path()) << "é uma pasta, não um arquivo";
        const QString latin1 = m_dir.filePath("latin1.m3u");
        // The byte after S is Latin-1, as the file name states, so the file is not valid UTF-8.
        teste::escreverArquivo(latin1, "#EXTINF:-1,S\xE3o\nhttp://h/1\n");
        QTest::newRow("arquivo que não é UTF-8") << motivo(latin1) << "o conteúdo não é UTF-8 válido";
        // The limit is lowered to 1 MB so reading /dev/zero stops early and the message names 1
        // MB; it is restored at once so later tests use the default.
        rede::definirLimite(1024 * 1024);
        QTest::newRow("arquivo sem fim") << motivo("/dev/zero") << "passa do limite de 1 MB de uma lista";
        rede::definirLimite(rede::limitePadrao);
    }
    void mensagensSoEmPortugues()
    {
        QFETCH(QString, mensagem);
        QFETCH(QString, esperada);
        // Rows with an expected text compare it exactly; every row then must pass the language
        // checks below.
        if (!esperada.isEmpty()) QCOMPARE(mensagem, esperada);
        QVERIFY(!mensagem.isEmpty());
        QVERIFY2(QUtf8StringView(mensagem.toUtf8()).isValidUtf8() && !mensagem.contains(QChar::ReplacementCharacter),
                 qPrintable(mensagem));
        // Latin-1 lido como UTF-8 (ou o contrário) deixa "Ã" e "Â" no lugar dos acentos.
        QVERIFY2(!mensagem.contains(u'Ã') && !mensagem.contains(u'Â'), qPrintable(mensagem));
        // Whole words, any case, built once; any English system or parser word in the message
        // fails the row.
        static const QRegularExpression ingles(
            QStringLiteral("\\b(file|directory|such|unterminated|illegal|number|object|error|invalid|value|"
                           "missing|garbage|document|string|bad_alloc|std|exception|the|is|not|to|open)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(!ingles.match(mensagem).hasMatch(), qPrintable(mensagem));
    }

    // A list removed mid-load must leave nothing behind when the load ends: not loading, no items
    // and no error under its old id.
    void removerDuranteACarga()
    {
        auto e = comListas({porEndereco("a", m_srv.url(u"/lenta.m3u"))});
        QCoro::Task<> carga = e->carregar("a");
        teste::esperar(e->removerLista("a"));
        teste::esperar(std::move(carga));
        QVERIFY(e->listas().isEmpty());
        QVERIFY(!e->carregando("a"));
        // Nada da carga fica guardado sob um id que não existe mais: nem itens, nem erro.
        QVERIFY(!e->itensDe("a"));
        QVERIFY(!e->erroDe("a"));

        // The same check for a slow load that ends in a 404, so a late error is not stored for a
        // removed list either.
        m_srv.rota("/lenta-404", [](const teste::Requisicao &) {
            teste::Resposta r = teste::Resposta::comStatus(404);
            r.atraso = 400ms;
            return r;
        });
        auto f = comListas({porEndereco("b", m_srv.url(u"/lenta-404"))});
        QCoro::Task<> falha = f->carregar("b");
        teste::esperar(f->removerLista("b"));
        teste::esperar(std::move(falha));
        QVERIFY(!f->carregando("b"));
        QVERIFY(!f->erroDe("b"));
    }
};

// Runs the tests with a non-GUI application object, enough for the event loop the coroutines and
// the server need.
QTEST_GUILESS_MAIN(TstCarga)
#include "tst_carga.moc"
