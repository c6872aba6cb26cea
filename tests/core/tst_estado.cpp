#include "comum/arquivos.h"
#include "comum/cofre_lento.h"
#include "comum/espera.h"
#include "core/estado.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QCoroTimer>

namespace {

using teste::lerArquivo;

void escreverArquivo(const QString &c, const QJsonObject &o)
{
    QVERIFY(teste::escreverArquivo(c, QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

QJsonObject objetoDoArquivo(const QString &c) { return QJsonDocument::fromJson(lerArquivo(c)).object(); }

Item item(const QString &n, const QString &lista = "L1")
{
    return Item{n, "http://srv/" + n, "G", "", TipoItem::aoVivo, lista};
}

Lista listaM3u(const QString &id, const QString &conteudo = "#EXTM3U\n#EXTINF:-1,Um\nhttp://x/1\n")
{
    Lista l;
    l.id = id;
    l.nome = "Lista " + id;
    l.tipo = TipoLista::m3uArquivo;
    l.conteudo = conteudo.toUtf8();
    return l;
}

QStringList nomes(const QList<Item> &itens)
{
    QStringList r;
    for (const Item &i : itens) r << i.nome;
    return r;
}

// O cofre do sistema de verdade, visto por um chaveiro que demora `atraso` para começar cada
// operação (como um chaveiro travado que espera a senha do usuário) e que conta as chamadas.
Lista contaXtream(const QString &id, const QString &senha)
{
    Lista x;
    x.id = id;
    x.nome = "Conta";
    x.tipo = TipoLista::xtream;
    x.servidor = "http://127.0.0.1:1"; // nada escuta aí: a carga falha sem sair da máquina
    x.usuario = "fulano";
    x.senha = senha;
    return x;
}

} // namespace

class TstEstado : public QObject {
    Q_OBJECT
public:
    TstEstado()
        : m_cofre(Cofre::doSistema(QStringLiteral("Corvana-teste-%1").arg(QRandomGenerator::global()->generate())))
    {}

private:
    std::shared_ptr<Cofre> m_cofre;
    QTemporaryDir m_dir;
    int m_n = 0;

    QString novoArquivo() { return m_dir.filePath(QStringLiteral("p%1/preferencias.json").arg(++m_n)); }
    std::unique_ptr<Estado> abrir(const QString &arquivo) { return teste::esperar(Estado::abrir(arquivo, m_cofre)); }

private slots:
    void init()
    {
        if (qEnvironmentVariableIsSet("CORVANA_SEM_COFRE") && QTest::currentTestFunction() != QByteArray("semCofre"))
            QSKIP("esta rodada é só a do cofre ausente");
        if (qEnvironmentVariableIsSet("CORVANA_COFRE_MUDO") && QTest::currentTestFunction() != QByteArray("cofreMudo"))
            QSKIP("esta rodada é só a do chaveiro que não responde");
    }

    void primeiraPartida()
    {
        const QString arq = novoArquivo();
        auto e = abrir(arq);
        QVERIFY(e->listas().isEmpty() && e->arquivos().isEmpty() && e->favoritos().isEmpty() &&
                e->recentes().isEmpty());
        QCOMPARE(e->tema(), Estado::Tema::escuro);
        QVERIFY(!e->listaAtivaId());
        QVERIFY(!QFile::exists(arq)); // abrir não grava nada
    }

    void tema_data()
    {
        QTest::addColumn<QJsonValue>("valor");
        QTest::addColumn<bool>("escuro");
        QTest::newRow("claro") << QJsonValue("claro") << false;
        QTest::newRow("escuro") << QJsonValue("escuro") << true;
        QTest::newRow("light") << QJsonValue("light") << true;
        QTest::newRow("vazio") << QJsonValue("") << true;
        QTest::newRow("ausente") << QJsonValue(QJsonValue::Undefined) << true;
    }

    void tema()
    {
        QFETCH(QJsonValue, valor);
        QFETCH(bool, escuro);
        const QString arq = novoArquivo();
        QJsonObject o;
        if (!valor.isUndefined()) o.insert("corvana.tema", valor);
        escreverArquivo(arq, o);
        auto e = abrir(arq);
        QCOMPARE(e->temaEscuro(), escuro);
        QSignalSpy mudou(e.get(), &Estado::mudou);
        teste::esperar(e->alternarTema());
        QCOMPARE(e->temaEscuro(), !escuro);
        QCOMPARE(mudou.count(), 1);
        QCOMPARE(objetoDoArquivo(arq).value("corvana.tema").toString(), escuro ? QString("claro") : QString("escuro"));
    }

    void listaAtivaQueNaoExiste()
    {
        const QString arq = novoArquivo();
        const QByteArray listas =
            "[" + listaM3u("a").toJson() + ",7," + listaM3u("b").toJson() + ",{\"nome\":\"sem id\"}]";
        escreverArquivo(arq, {{"corvana.listas", QString::fromUtf8(listas)}, {"corvana.listaAtiva", "sumiu"}});
        auto e = abrir(arq);
        QCOMPARE(e->listas().size(), 2); // o 7 e o objeto sem id são pulados sem parar a leitura
        QCOMPARE(e->listaAtivaId().value_or(""), QString("a"));

        const QString vazio = novoArquivo();
        escreverArquivo(vazio, {{"corvana.listaAtiva", "sumiu"}, {"corvana.favoritos", "{\"não\":\"array\"}"}});
        auto e2 = abrir(vazio);
        QVERIFY(!e2->listaAtivaId());
        QVERIFY(e2->favoritos().isEmpty());
    }

    void favoritos()
    {
        auto e = abrir(novoArquivo());
        QSignalSpy mudou(e.get(), &Estado::mudou);
        teste::esperar(e->alternarFavorito(item("a")));
        teste::esperar(e->alternarFavorito(item("b")));
        QCOMPARE(nomes(e->favoritos()), (QStringList{"b", "a"}));
        QVERIFY(e->favorito(item("a")));
        QVERIFY(!e->favorito(item("a", "outra-lista"))); // mesma url em outra lista é outro item
        teste::esperar(e->alternarFavorito(item("a")));
        teste::esperar(e->alternarFavorito(item("a")));
        QCOMPARE(nomes(e->favoritos()), (QStringList{"a", "b"}));
        QCOMPARE(mudou.count(), 4);
    }

    void recentes()
    {
        auto e = abrir(novoArquivo());
        for (int i = 1; i <= 31; ++i) teste::esperar(e->registrarAssistido(item(QString::number(i))));
        QCOMPARE(e->recentes().size(), 30);
        QCOMPARE(e->recentes().first().nome, QString("31"));
        QCOMPARE(e->recentes().last().nome, QString("2"));
        teste::esperar(e->registrarAssistido(item("10")));
        QCOMPARE(e->recentes().size(), 30);
        QCOMPARE(e->recentes().first().nome, QString("10"));
        QCOMPARE(nomes(e->recentes()).count("10"), 1);
    }

    void arquivosLocais()
    {
        const QString arq = novoArquivo();
        auto e = abrir(arq);
        auto local = [](const QString &n) {
            return Item{n, "/v/" + n, "Arquivo do aparelho", "", TipoItem::arquivo, "arquivos"};
        };
        teste::esperar(e->adicionarArquivos({local("velho"), local("x")}));
        QCOMPARE(nomes(e->arquivos()), (QStringList{"x", "velho"}));
        Item xNovo = local("x");
        xNovo.nome = "x2";
        teste::esperar(e->adicionarArquivos({xNovo, local("y")}));
        QCOMPARE(nomes(e->arquivos()), (QStringList{"y", "x2", "velho"}));

        Item blob{"b", "blob:http://a/1", "", "", TipoItem::arquivo, "arquivos"};
        teste::esperar(e->adicionarArquivos({blob}));
        QCOMPARE(e->arquivos().size(), 4);           // fica na memória…
        QVERIFY(!lerArquivo(arq).contains("blob:")); // …mas nunca é gravado

        teste::esperar(e->removerArquivo(local("velho")));
        QCOMPARE(nomes(e->arquivos()), (QStringList{"b", "y", "x2"}));
        auto volta = abrir(arq);
        QCOMPARE(nomes(volta->arquivos()), (QStringList{"y", "x2"}));
    }

    void blobGuardadoEhDescartadoNaLeitura()
    {
        const QString arq = novoArquivo();
        const QByteArray arr = "[" + Item{"b", "blob:x", "", "", TipoItem::arquivo, "arquivos"}.toJson() + "," +
                               Item{"f", "/f.mp4", "", "", TipoItem::arquivo, "arquivos"}.toJson() + "]";
        escreverArquivo(arq, {{"corvana.arquivos", QString::fromUtf8(arr)}});
        QCOMPARE(nomes(abrir(arq)->arquivos()), QStringList{"f"});
    }

    void removerLista()
    {
        const QString arq = novoArquivo();
        auto e = abrir(arq);
        teste::esperar(e->adicionarLista(listaM3u("a")));
        teste::esperar(e->adicionarLista(listaM3u("b")));
        teste::esperar(e->adicionarLista(listaM3u("c")));
        QCOMPARE(e->listaAtivaId().value_or(""), QString("c"));
        QVERIFY(e->itensDe("c"));
        teste::esperar(e->removerLista("c"));
        QCOMPARE(e->listaAtivaId().value_or(""), QString("a"));
        QVERIFY(!e->itensDe("c"));
        teste::esperar(e->removerLista("b"));
        QCOMPARE(e->listaAtivaId().value_or(""), QString("a"));
        QSignalSpy mudou(e.get(), &Estado::mudou);
        teste::esperar(e->removerLista("não-existe"));
        QCOMPARE(mudou.count(), 1);
        teste::esperar(e->removerLista("a"));
        QVERIFY(!e->listaAtivaId());
        const QJsonObject o = objetoDoArquivo(arq);
        QCOMPARE(o.value("corvana.listas").toString(), QString("[]"));
        QCOMPARE(o.value("corvana.listaAtiva").toString(), QString("a")); // texto antigo fica
    }

    void reabrirDevolveTudoESegredosNuncaEmClaro()
    {
        const QString arq = novoArquivo();
        const QString senha = QStringLiteral("S3nh@-Teste-%1").arg(QRandomGenerator::global()->generate());
        {
            auto e = abrir(arq);
            Lista x;
            x.id = Estado::novoId();
            x.nome = "Conta";
            x.tipo = TipoLista::xtream;
            x.servidor = "http://127.0.0.1:1"; // nada escuta aí: a carga falha sem sair da máquina
            x.usuario = "fulano";
            x.senha = senha;
            teste::esperar(e->adicionarLista(x));
            teste::esperar(e->adicionarLista(listaM3u("m")));
            const Item doXtream{
                "Filme", "http://127.0.0.1:1/movie/fulano/" + senha + "/9.mp4", "VOD", "", TipoItem::filme, x.id};
            teste::esperar(e->alternarFavorito(doXtream));
            teste::esperar(e->registrarAssistido(doXtream));
            teste::esperar(e->alternarTema());
            teste::esperar(e->escolherLista(x.id));
        }
        const QByteArray bruto = lerArquivo(arq);
        QVERIFY(!bruto.isEmpty());
        QVERIFY2(!bruto.contains(senha.toUtf8()), "a senha apareceu em claro no arquivo");
        QVERIFY(!bruto.contains("/movie/fulano"));

        auto e = abrir(arq);
        QCOMPARE(e->listas().size(), 2);
        const Lista &x = e->listas().first();
        QCOMPARE(x.senha, senha);
        QCOMPARE(x.usuario, QString("fulano"));
        QVERIFY(!x.atualizadaEm);                 // a carga falhou
        QVERIFY(e->listas().last().atualizadaEm); // a importada carregou
        QCOMPARE(e->listaAtivaId().value_or(""), x.id);
        QCOMPARE(e->favoritos().size(), 1);
        QCOMPARE(e->favoritos().first().toJson(), e->recentes().first().toJson());
        QVERIFY(e->favoritos().first().url.contains(senha));
        QCOMPARE(e->tema(), Estado::Tema::claro);

        // Remover a lista apaga a senha do cofre.
        const QString id = x.id;
        teste::esperar(e->removerLista(id));
        const Cofre::Senha s = teste::esperar(m_cofre->lerSenha(id));
        QCOMPARE(s.estado, Cofre::Estado::ausente);
    }

    void formasAntigasMigram()
    {
        const QString arq = novoArquivo();
        Lista antiga;
        antiga.id = "velha";
        antiga.tipo = TipoLista::xtream;
        antiga.servidor = "http://127.0.0.1:1";
        antiga.usuario = "u";
        antiga.senha = "senha-antiga-em-claro";
        const QByteArray favs = "[" + item("fav").toJson() + "]";
        escreverArquivo(arq, {{"corvana.listas", QString::fromUtf8("[" + antiga.toJson() + "]")},
                              {"corvana.favoritos", QString::fromUtf8(favs)},
                              {"corvana.recentes", "[]"}});
        {
            auto e = abrir(arq);
            QCOMPARE(e->listas().first().senha, QString("senha-antiga-em-claro"));
            QCOMPARE(nomes(e->favoritos()), QStringList{"fav"});
            teste::esperar(e->alternarTema());
        }
        const QByteArray bruto = lerArquivo(arq);
        QVERIFY(!bruto.contains("senha-antiga-em-claro"));
        QVERIFY(!bruto.contains("http://srv/fav"));
        QVERIFY(objetoDoArquivo(arq).value("corvana.favoritos").toString().startsWith("selado:v1:"));
        auto e = abrir(arq);
        QCOMPARE(e->listas().first().senha, QString("senha-antiga-em-claro"));
        QCOMPARE(nomes(e->favoritos()), QStringList{"fav"});
    }

    // O endereço de uma lista com credenciais e o texto importado cujos endereços as levam são
    // gravados selados; os que não levam ficam em claro. Tudo volta ao reabrir.
    void listasComCredenciaisSaemSeladas()
    {
        const QString arq = novoArquivo();
        Lista comUsuario;
        comUsuario.id = "u1";
        comUsuario.url = "http://fulano:Segredo1@127.0.0.1:1/lista.m3u";
        Lista comConsulta;
        comConsulta.id = "u2";
        comConsulta.url = "http://127.0.0.1:1/get.php?username=ciclano&password=Segredo2&type=m3u_plus";
        const Lista xtreamImportada = listaM3u(
            "i1",
            "#EXTM3U\n#EXTINF:-1,Um\nhttp://h:8080/live/beltrano/Segredo3/1.ts\n#EXTINF:-1,Dois\nhttp://h/2.ts\n");
        const Lista comToken = listaM3u("i2", "#EXTM3U\nhttp://h/x.m3u8?token=Segredo4\n");
        const Lista limpa = listaM3u("i3", "#EXTM3U\n#EXTINF:-1,Livre\nhttp://aberto.exemplo/canal.ts\n");
        const QList<Lista> todas = {comUsuario, comConsulta, xtreamImportada, comToken, limpa};
        {
            auto e = abrir(arq);
            for (const Lista &l : todas) teste::esperar(e->adicionarLista(l));
        }
        const QByteArray bruto = lerArquivo(arq);
        for (const char *segredo : {"fulano", "Segredo1", "ciclano", "Segredo2", "beltrano", "Segredo3", "Segredo4"})
            QVERIFY2(!bruto.contains(segredo), segredo);
        QVERIFY(bruto.contains("http://aberto.exemplo/canal.ts")); // sem credenciais: em claro
        QVERIFY(bruto.contains("selado:v1:"));

        auto e = abrir(arq);
        QCOMPARE(e->listas().size(), todas.size());
        for (qsizetype i = 0; i < todas.size(); ++i) {
            QCOMPARE(e->listas()[i].url, todas[i].url);
            QCOMPARE(e->listas()[i].conteudo, todas[i].conteudo);
        }
        QVERIFY(!e->aguardandoCofre());
        teste::esperar(e->carregar("i1"));
        QCOMPARE(e->itensDe("i1")->size(), 2);
    }

    // A forma antiga (endereço e texto com credenciais em claro) é lida e sai selada na próxima
    // gravação.
    void listasEmClaroMigram()
    {
        const QString arq = novoArquivo();
        Lista url;
        url.id = "a";
        url.url = "http://127.0.0.1:1/get.php?username=velho&password=SenhaVelha";
        const Lista importada = listaM3u("b", "#EXTM3U\nhttp://u:SenhaVelha2@h/c.ts\n");
        escreverArquivo(arq,
                        {{"corvana.listas", QString::fromUtf8("[" + url.toJson() + "," + importada.toJson() + "]")}});
        {
            auto e = abrir(arq);
            QCOMPARE(e->listas()[0].url, url.url);
            QCOMPARE(e->listas()[1].conteudo, importada.conteudo);
            teste::esperar(e->alternarTema());
        }
        const QByteArray bruto = lerArquivo(arq);
        QVERIFY(!bruto.contains("SenhaVelha"));
        QVERIFY(!bruto.contains("velho"));
        auto e = abrir(arq);
        QCOMPARE(e->listas()[0].url, url.url);
        QCOMPARE(e->listas()[1].conteudo, importada.conteudo);
    }

    // Sem nada selado e sem conta com senha guardada, abrir e gravar o que não tem credencial
    // não chamam o chaveiro; a chave é pedida na primeira gravação que precisa dela.
    void chaveiroSoQuandoPrecisa()
    {
        const QString arq = novoArquivo();
        escreverArquivo(arq, {{"corvana.listas", QString::fromUtf8("[" + listaM3u("a").toJson() + "]")},
                              {"corvana.tema", "claro"}});
        auto cofre = std::make_shared<CofreLento>(m_cofre, std::chrono::milliseconds(0));
        auto e = teste::esperar(Estado::abrir(arq, cofre));
        QVERIFY(!e->aguardandoCofre());
        QCOMPARE(e->avisoCofre(), QString());
        teste::esperar(e->alternarTema());
        teste::esperar(e->adicionarArquivos({Item{"f", "/v/f.mp4", "", "", TipoItem::arquivo, "arquivos"}}));
        teste::esperar(e->carregar("a"));
        QCOMPARE(cofre->chamadas, 0);
        teste::esperar(e->alternarFavorito(item("fav")));
        QVERIFY(cofre->chamadas > 0);
        QVERIFY(objetoDoArquivo(arq).value("corvana.favoritos").toString().startsWith("selado:v1:"));
    }

    // Um chaveiro lento não segura a abertura: o armazém abre sem o que depende dele, avisa, e
    // completa quando ele responde; nada do que mudou no meio tempo se perde nem vai em claro.
    void chaveiroLentoNaoSeguraAAbertura()
    {
        const QString arq = novoArquivo();
        const QString senha = QStringLiteral("S3nh@-Lenta-%1").arg(QRandomGenerator::global()->generate());
        const Lista x = contaXtream(Estado::novoId(), senha);
        const Lista importada = listaM3u("imp", "#EXTM3U\n#EXTINF:-1,Um\nhttp://h/live/fulano/" + senha + "/1.ts\n");
        const Item guardado{"Filme", "http://h/movie/fulano/" + senha + "/9.mp4", "VOD", "", TipoItem::filme, x.id};
        {
            auto e = abrir(arq);
            teste::esperar(e->adicionarLista(x));
            teste::esperar(e->adicionarLista(importada));
            teste::esperar(e->alternarFavorito(guardado));
        }
        const QByteArray antes = lerArquivo(arq);

        auto lento = std::make_shared<CofreLento>(m_cofre, std::chrono::milliseconds(3000));
        auto e = teste::esperar(Estado::abrir(arq, lento));
        QVERIFY(e->aguardandoCofre());
        QVERIFY(!e->avisoCofre().isEmpty());
        QVERIFY(e->favoritos().isEmpty());
        QVERIFY(e->listas()[0].senha.isEmpty());
        QVERIFY(e->listas()[1].conteudo.isEmpty());

        // No meio tempo: um favorito novo e a carga da lista importada (que espera o chaveiro).
        teste::esperar(e->alternarFavorito(item("novo")));
        QCOMPARE(nomes(e->favoritos()), QStringList{"novo"});
        QCoro::Task<> carga = e->carregar("imp");
        const QByteArray meio = lerArquivo(arq);
        QVERIFY(!meio.contains(senha.toUtf8()));
        QVERIFY(!meio.contains("http://srv/novo"));
        QCOMPARE(objetoDoArquivo(arq).value("corvana.favoritos"),
                 QJsonDocument::fromJson(antes).object().value("corvana.favoritos"));

        QTRY_VERIFY_WITH_TIMEOUT(!e->aguardandoCofre(), 20000);
        QCOMPARE(e->avisoCofre(), QString());
        QCOMPARE(nomes(e->favoritos()), (QStringList{"novo", "Filme"}));
        QCOMPARE(e->listas()[0].senha, senha);
        QCOMPARE(e->listas()[1].conteudo, importada.conteudo);
        teste::esperar(std::move(carga));
        QVERIFY2(e->itensDe("imp"), qPrintable(e->erroDe("imp").value_or("")));

        // A gravação adiada leva o favorito novo, selado.
        QTRY_VERIFY_WITH_TIMEOUT(abrir(arq)->favoritos().size() == 2, 20000);
        QVERIFY(!lerArquivo(arq).contains(senha.toUtf8()));
        auto reaberto = abrir(arq);
        QCOMPARE(nomes(reaberto->favoritos()), (QStringList{"novo", "Filme"}));
        QCOMPARE(reaberto->listas()[0].senha, senha);
    }

    void novoId()
    {
        static const QRegularExpression forma("^[0-9a-z]{11,14}$");
        QSet<QString> vistos;
        for (int i = 0; i < 200; ++i) {
            const QString id = Estado::novoId();
            QVERIFY2(forma.match(id).hasMatch(), qPrintable(id));
            vistos.insert(id);
        }
        QCOMPARE(vistos.size(), 200);
    }

    void estadoGlobalDefinidoUmaVez()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, estado());
        definirEstado(abrir(novoArquivo()));
        QVERIFY(estadoDefinido());
        try {
            definirEstado(abrir(novoArquivo()));
            QFAIL("definir duas vezes deveria falhar");
        } catch (const std::logic_error &e) {
            QVERIFY(QByteArray(e.what()).contains("estado"));
        }
    }

    // Roda numa sessão D-Bus sem chaveiro (ver CMakeLists): nada se perde, nada vai em claro.
    void semCofre()
    {
        if (!qEnvironmentVariableIsSet("CORVANA_SEM_COFRE")) QSKIP("só na sessão sem cofre");
        const QString arq = novoArquivo();
        const QByteArray selado = "selado:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
        escreverArquivo(arq, {{"corvana.favoritos", QString::fromLatin1(selado)}, {"corvana.recentes", "[]"}});
        auto e = abrir(arq);
        QVERIFY(e->favoritos().isEmpty());
        QSignalSpy mudou(e.get(), &Estado::mudou);
        teste::esperar(e->alternarFavorito(item("novo")));
        teste::esperar(e->registrarAssistido(item("visto")));
        QCOMPARE(mudou.count(), 2);
        QCOMPARE(nomes(e->favoritos()), QStringList{"novo"}); // a memória fica com a mudança
        Lista x;
        x.id = "x";
        x.tipo = TipoLista::xtream;
        x.servidor = "http://127.0.0.1:1";
        x.senha = "nao-pode-vazar";
        teste::esperar(e->adicionarLista(x));
        const QJsonObject o = objetoDoArquivo(arq);
        QCOMPARE(o.value("corvana.favoritos").toString().toLatin1(), selado); // intocado
        QCOMPARE(o.value("corvana.recentes").toString(), QString("[]"));      // não selável: fica como estava
        QVERIFY(!lerArquivo(arq).contains("nao-pode-vazar"));
        QVERIFY(!lerArquivo(arq).contains("http://srv/visto"));
    }

    // Roda numa sessão D-Bus cujo Secret Service nunca responde (ver CMakeLists): abrir volta sem
    // esperá-lo, com o aviso; as operações seguem; o que estava selado fica intocado e nada novo
    // vai em claro.
    void cofreMudo()
    {
        const QString mudo = qEnvironmentVariable("CORVANA_COFRE_MUDO");
        if (mudo.isEmpty()) QSKIP("só na sessão de chaveiro que não responde");
        QProcess servico;
        servico.start(mudo, QStringList());
        QVERIFY(servico.waitForStarted(5000));
        const auto parar = qScopeGuard([&servico] {
            servico.kill();
            servico.waitForFinished(5000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")),
            10000);

        const QString arq = novoArquivo();
        const QString favoritosSelados = QStringLiteral("selado:v1:") + QString(48, u'A');
        const QString conteudoSelado = QStringLiteral("selado:v1:") + QString(64, u'B');
        const Lista x = contaXtream("x", QString());
        const Lista imp = listaM3u("imp", conteudoSelado);
        escreverArquivo(arq, {{"corvana.listas", QString::fromUtf8("[" + x.toJson() + "," + imp.toJson() + "]")},
                              {"corvana.favoritos", favoritosSelados},
                              {"corvana.recentes", "[]"}});
        auto e = abrir(arq);
        QVERIFY(e->aguardandoCofre()); // voltou com o chaveiro ainda calado
        QVERIFY(!e->avisoCofre().isEmpty());
        QVERIFY(e->favoritos().isEmpty());
        QCOMPARE(e->listas().size(), 2);

        teste::esperar(e->alternarFavorito(item("novo")));
        Lista comSenha;
        comSenha.id = "u";
        comSenha.url = "http://fulano:SegredoMudo@127.0.0.1:1/lista.m3u";
        teste::esperar(e->adicionarLista(comSenha));
        QCOMPARE(nomes(e->favoritos()), QStringList{"novo"});
        QVERIFY(e->aguardandoCofre());

        const QJsonObject o = objetoDoArquivo(arq);
        QCOMPARE(o.value("corvana.favoritos").toString(), favoritosSelados);
        QVERIFY(o.value("corvana.listas").toString().contains(conteudoSelado));
        const QByteArray bruto = lerArquivo(arq);
        QVERIFY(!bruto.contains("SegredoMudo"));
        QVERIFY(!bruto.contains("http://srv/novo"));
    }
};

QTEST_GUILESS_MAIN(TstEstado)
#include "tst_estado.moc"
