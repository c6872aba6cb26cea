#include "comum/arquivos.h"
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
    l.conteudo = conteudo;
    return l;
}

QStringList nomes(const QList<Item> &itens)
{
    QStringList r;
    for (const Item &i : itens) r << i.nome;
    return r;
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
};

QTEST_GUILESS_MAIN(TstEstado)
#include "tst_estado.moc"
