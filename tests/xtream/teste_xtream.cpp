// carregarXtream contra um servidor Xtream falso em 127.0.0.1, e normalizarServidor.
#include "comum/espera.h"
#include "core/rede.h"
#include "comum/servidor_http.h"
#include "core/xtream.h"

#include <QScopeGuard>
#include <QTest>

using namespace std::chrono_literals;
using teste::Requisicao;
using teste::Resposta;
using teste::ServidorHttp;

namespace {

// Respostas do servidor falso, na ordem dos pedidos: conta, categorias ao vivo, canais,
// categorias de filmes, filmes. "404" e "500" viram esse status; "silencio" nunca responde;
// qualquer outra coisa é o corpo.
using Roteiro = QList<QByteArray>;

const QStringList acoes = {QString(), QStringLiteral("get_live_categories"), QStringLiteral("get_live_streams"),
                           QStringLiteral("get_vod_categories"), QStringLiteral("get_vod_streams")};

Resposta respostaDe(const QByteArray &s)
{
    if (s == "404" || s == "500") return Resposta::comStatus(s.toInt());
    if (s == "silencio") return Resposta::silencio();
    return Resposta::json(s);
}

const QByteArray contaOk = "{\"user_info\":{\"auth\":1,\"username\":\"ana\"}}";

// Item resumido numa linha; o endereço do servidor vira "S" para a tabela não depender da porta.
QString resumo(const Item &i, const QString &servidor)
{
    QString url = i.url;
    if (url.startsWith(servidor)) url = u'S' + url.mid(servidor.size());
    return QStringList{i.nome, url, i.grupo, i.logo, nomeDe(i.tipo).toString(), i.listaId}.join(u'|');
}

} // namespace

class TesteXtream : public QObject {
    Q_OBJECT

    ServidorHttp m_srv;
    Roteiro m_roteiro;

    Lista conta(QString servidor, QString usuario = QStringLiteral("ana"), QString senha = QStringLiteral("s3"))
    {
        Lista l;
        l.id = QStringLiteral("x1");
        l.nome = QStringLiteral("Conta");
        l.tipo = TipoLista::xtream;
        l.servidor = std::move(servidor);
        l.usuario = std::move(usuario);
        l.senha = std::move(senha);
        return l;
    }

private Q_SLOTS:
    void initTestCase()
    {
        rede::definirPrazo(10s);
        QVERIFY(m_srv.iniciar());
        m_srv.rota("/player_api.php", [this](const Requisicao &r) {
            const qsizetype i = acoes.indexOf(r.parametro(QStringLiteral("action")));
            return i < 0 ? Resposta::comStatus(400) : respostaDe(m_roteiro.value(i, "404"));
        });
    }

    void carregar_data()
    {
        QTest::addColumn<Roteiro>("roteiro");
        QTest::addColumn<QStringList>("itens");
        QTest::addColumn<QString>("falha");

        const QByteArray catAoVivo =
            "[{\"category_id\":\"1\",\"category_name\":\"Notícias\"},{\"category_id\":2,\"category_name\":\"Esportes\"},"
            "{\"category_id\":3,\"category_name\":null},\"lixo\",{\"category_id\":\"1\",\"category_name\":\"Jornal\"}]";
        const QByteArray aoVivo =
            "[{\"name\":\"Um\",\"stream_id\":10,\"category_id\":1,\"stream_icon\":\"http://l/1.png\"},"
            "{\"name\":\"Dois\",\"stream_id\":\"11\",\"category_id\":\"2\",\"stream_icon\":null},"
            "7,"
            "{\"stream_id\":2147483649,\"category_id\":\"9\"},"
            "{\"name\":\"Grande\",\"stream_id\":9007199254740993,\"category_id\":3},"
            "{\"name\":12,\"stream_id\":1.5}]";
        const QByteArray catFilmes = "[{\"category_id\":7,\"category_name\":\"Ação\"},{\"category_id\":\"8\"}]";
        const QByteArray filmes =
            "[{\"name\":\"F1\",\"stream_id\":20,\"category_id\":\"7\",\"container_extension\":\"mkv\"},"
            "{\"stream_id\":21,\"category_id\":8,\"stream_icon\":\"http://l/f.jpg\"},"
            "{\"name\":\"F3\",\"stream_id\":22,\"category_id\":99,\"container_extension\":\"\"},"
            "{\"name\":\"F4\",\"stream_id\":23,\"container_extension\":null}]";
        const QStringList canais = {
            "Um|S/live/ana/s3/10.ts|Jornal|http://l/1.png|aoVivo|x1",
            "Dois|S/live/ana/s3/11.ts|Esportes||aoVivo|x1",
            "Canal|S/live/ana/s3/2147483649.ts|Sem grupo||aoVivo|x1",
            "Grande|S/live/ana/s3/9007199254740993.ts|Sem grupo||aoVivo|x1",
            "12|S/live/ana/s3/1.5.ts|Sem grupo||aoVivo|x1",
        };
        const QStringList todosFilmes = {
            "F1|S/movie/ana/s3/20.mkv|Ação||filme|x1",
            "Filme|S/movie/ana/s3/21.mp4|Sem grupo|http://l/f.jpg|filme|x1",
            "F3|S/movie/ana/s3/22.|Filmes||filme|x1",
            "F4|S/movie/ana/s3/23.mp4|Filmes||filme|x1",
        };
        const QString recusada = QStringLiteral("Usuário ou senha da conta Xtream não conferem.");

        QTest::newRow("completo") << Roteiro{contaOk, catAoVivo, aoVivo, catFilmes, filmes} << canais + todosFilmes
                                  << "";
        QTest::newRow("auth 0") << Roteiro{"{\"user_info\":{\"auth\":0}}"} << QStringList() << recusada;
        QTest::newRow("auth \"0\"") << Roteiro{"{\"user_info\":{\"auth\":\"0\"}}"} << QStringList() << recusada;
        QTest::newRow("auth \"1\"") << Roteiro{"{\"user_info\":{\"auth\":\"1\"}}", "[]", "[{\"stream_id\":1}]", "[]",
                                               "[]"}
                                    << QStringList{"Canal|S/live/ana/s3/1.ts|Sem grupo||aoVivo|x1"} << "";
        QTest::newRow("sem user_info") << Roteiro{"{\"auth\":0}", "[]", "[{\"stream_id\":1}]", "404"}
                                       << QStringList{"Canal|S/live/ana/s3/1.ts|Sem grupo||aoVivo|x1"} << "";
        QTest::newRow("user_info não é objeto") << Roteiro{"{\"user_info\":0}", "[]", "[{\"stream_id\":1}]", "404"}
                                                << QStringList{"Canal|S/live/ana/s3/1.ts|Sem grupo||aoVivo|x1"} << "";
        QTest::newRow("conta é vetor") << Roteiro{"[0]", "[]", "[{\"stream_id\":1}]", "404"}
                                       << QStringList{"Canal|S/live/ana/s3/1.ts|Sem grupo||aoVivo|x1"} << "";
        QTest::newRow("categorias não são vetor")
            << Roteiro{contaOk, "{\"1\":\"Notícias\"}", "[{\"name\":\"Um\",\"stream_id\":10,\"category_id\":\"1\"}]",
                       "404"}
            << QStringList{"Um|S/live/ana/s3/10.ts|Sem grupo||aoVivo|x1"} << "";
        // Até 2^64 - 1 o id sai exato; acima disso o leitor guarda um double e o id sai com os
        // dígitos desse double.
        QTest::newRow("id 2^64 - 1") << Roteiro{contaOk, "[]", "[{\"stream_id\":18446744073709551615}]", "404"}
                                     << QStringList{"Canal|S/live/ana/s3/18446744073709551615.ts|Sem grupo||aoVivo|x1"}
                                     << "";
        QTest::newRow("id 2^64") << Roteiro{contaOk, "[]",
                                            "[{\"stream_id\":18446744073709551616,\"name\":\"\\ud800\"}]", "404"}
                                 << QStringList{"\uFFFD|S/live/ana/s3/18446744073709551616.ts|Sem grupo||aoVivo|x1"}
                                 << "";
        QTest::newRow("id null ou ausente não dá item")
            << Roteiro{contaOk, "[]",
                       "[{\"name\":\"A\",\"stream_id\":null},{\"name\":\"B\"},{\"name\":\"C\",\"stream_id\":5}]", "[]",
                       "[{\"name\":\"F\",\"stream_id\":null},{\"name\":\"G\"},{\"name\":\"H\",\"stream_id\":6}]"}
            << QStringList{"C|S/live/ana/s3/5.ts|Sem grupo||aoVivo|x1", "H|S/movie/ana/s3/6.mp4|Filmes||filme|x1"}
            << "";
        QTest::newRow("canais não são vetor")
            << Roteiro{contaOk, catAoVivo, "{}", catFilmes, filmes} << todosFilmes << "";
        QTest::newRow("filmes 404") << Roteiro{contaOk, catAoVivo, aoVivo, "404"} << canais << "";
        QTest::newRow("filmes 404 na lista") << Roteiro{contaOk, catAoVivo, aoVivo, catFilmes, "404"} << canais << "";
        QTest::newRow("filmes JSON inválido") << Roteiro{contaOk, catAoVivo, aoVivo, "{", filmes} << canais << "";
        QTest::newRow("filmes sem resposta")
            << Roteiro{contaOk, catAoVivo, aoVivo, catFilmes, "silencio"} << canais << "";
        QTest::newRow("sem canais e filmes falham") << Roteiro{contaOk, "[]", "[]", "500"} << QStringList() << "";
        QTest::newRow("conta 500") << Roteiro{"500"} << QStringList() << "O servidor respondeu com erro 500.";
        QTest::newRow("canais 404") << Roteiro{contaOk, catAoVivo, "404"} << QStringList()
                                    << "O servidor respondeu com erro 404.";
        QTest::newRow("conta JSON inválido") << Roteiro{"<html>"} << QStringList() << "outra";
        QTest::newRow("categorias JSON inválido") << Roteiro{contaOk, "[1,"} << QStringList() << "outra";
        QTest::newRow("canais sem resposta") << Roteiro{contaOk, catAoVivo, "silencio"} << QStringList()
                                             << "Não foi possível acessar o endereço. Verifique a conexão e o link.";
    }
    // Cada resposta da API passa pelo limite de tamanho de uma lista, conferido enquanto chega.
    void respostaAcimaDoLimite()
    {
        rede::definirLimite(4096);
        const auto restaurar = qScopeGuard([] { rede::definirLimite(rede::limitePadrao); });
        QByteArray canais = "[";
        for (int i = 0; canais.size() < 8192; ++i)
            canais += "{\"name\":\"C\",\"stream_id\":" + QByteArray::number(i) + "},";
        canais.back() = ']';
        m_roteiro = {contaOk, "[]", canais};
        try {
            teste::esperar(carregarXtream(conta(m_srv.url(u""))));
            QFAIL("a resposta acima do limite foi aceita");
        } catch (const FalhaRede &f) {
            QCOMPARE(f.mensagem(), QString("A lista passa do limite de 4096 bytes."));
        }
    }

    void carregar()
    {
        QFETCH(Roteiro, roteiro);
        QFETCH(QStringList, itens);
        QFETCH(QString, falha);
        m_roteiro = roteiro;
        rede::definirPrazo(roteiro.contains("silencio") ? 700ms : 10s);
        const auto restaurar = qScopeGuard([] { rede::definirPrazo(10s); });
        const QString s = m_srv.url(u"");
        try {
            const QList<Item> r = teste::esperar(carregarXtream(conta(s + u'/')));
            QStringList obtidos;
            for (const Item &i : r) obtidos << resumo(i, s);
            QCOMPARE(QString(), falha);
            QCOMPARE(obtidos, itens);
        } catch (const FalhaRede &f) {
            QCOMPARE(f.mensagem(), falha);
        } catch (const std::exception &e) {
            QVERIFY2(falha == u"outra", e.what());
        }
    }

    // Os cinco pedidos, em ordem, com usuário e senha aparados e codificados como componente de
    // URI (o conjunto do encodeURIComponent), iguais na consulta e nos endereços dos itens.
    void pedidosECodificacao()
    {
        m_roteiro = {contaOk, "[]", "[{\"stream_id\":1}]", "[]", "[{\"stream_id\":2}]"};
        m_srv.limparRequisicoes();
        const QString senha = QStringLiteral("a&b#c d!~*'()-_.é/?+%");
        const QString senhaCodificada = QStringLiteral("a%26b%23c%20d!~*'()-_.%C3%A9%2F%3F%2B%25");
        const QList<Item> r =
            teste::esperar(carregarXtream(conta(QStringLiteral(" 127.0.0.1:%1/// ").arg(m_srv.porta()),
                                                QStringLiteral(" \u00A0ana maria\uFEFF"), " " + senha + "\t")));
        const QByteArray base = "/player_api.php?username=ana%20maria&password=" + senhaCodificada.toUtf8();
        const QList<Requisicao> reqs = m_srv.requisicoes();
        QCOMPARE(reqs.size(), 5);
        QCOMPARE(reqs[0].alvo, base);
        for (int i = 1; i < 5; ++i) QCOMPARE(reqs[i].alvo, base + "&action=" + acoes[i].toUtf8());
        for (const Requisicao &q : reqs) QCOMPARE(q.cabecalho("user-agent"), QByteArray(rede::userAgent));
        QCOMPARE(reqs[0].parametro("password"), senha);
        const QString s = QStringLiteral("http://127.0.0.1:%1").arg(m_srv.porta());
        QCOMPARE(r.size(), 2);
        QCOMPARE(r[0].url, s + "/live/ana%20maria/" + senhaCodificada + "/1.ts");
        QCOMPARE(r[1].url, s + "/movie/ana%20maria/" + senhaCodificada + "/2.mp4");
    }

    void servidorVazioEEnderecoInvalido()
    {
        try {
            teste::esperar(carregarXtream(conta(QStringLiteral("  "))));
            QFAIL("deveria falhar");
        } catch (const FalhaRede &f) {
            QCOMPARE(f.mensagem(), QString("Endereço inválido. Use http:// ou https://"));
        }
    }

    void normalizar_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("saida");
        QTest::newRow("porta e barra") << "meu.server:8080/"
                                       << "http://meu.server:8080";
        QTest::newRow("três barras") << "https://x.tv///"
                                     << "https://x.tv";
        QTest::newRow("vazio") << ""
                               << "";
        QTest::newRow("só espaços") << " \u00A0\uFEFF "
                                    << "";
        QTest::newRow("aparado") << "\u2003http://x.tv/\n"
                                 << "http://x.tv";
        QTest::newRow("esquema maiúsculo") << "HTTP://x.tv"
                                           << "http://HTTP://x.tv";
        QTest::newRow("caminho") << "x.tv/pasta/"
                                 << "http://x.tv/pasta";
        QTest::newRow("só barras") << "///"
                                   << "http:";
    }
    void normalizar()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, saida);
        QCOMPARE(normalizarServidor(entrada), saida);
    }
};

QTEST_GUILESS_MAIN(TesteXtream)
#include "teste_xtream.moc"
