/*
 * Tests the Lista, Item and DataHora models: reading from a QJsonObject with defaults for missing,
 * null or wrongly typed members, writing JSON with a fixed key order, round trips through toJson
 * and fromJson, the date-time text format, and the Item key. Lista::fromJson returns an optional
 * that is empty without a usable id, while Item::fromJson always returns a value.
 */
#include "core/modelos.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// Parses a JSON literal into an object; text that isn't a JSON object yields an empty QJsonObject,
// because QJsonDocument::fromJson gives a null document on error.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }
} // namespace

class TstModelos : public QObject {
    Q_OBJECT
private slots:
    void leituraDeLista_data();
    void leituraDeLista();
    void listaSemIdEhPulada();
    void leituraDeItem_data();
    void leituraDeItem();
    void escritaNaOrdemFixa();
    void idaEVolta();
    void dataHora_data();
    void dataHora();
    void chave();
};

void TstModelos::leituraDeLista_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("temData");
    // Only the exact lowercase names "xtream" and "m3uArquivo" select those types; "Xtream", a
    // number or a missing tipo fall back to m3uUrl. A missing, null or non-string nome becomes
    // "Lista", and url becomes empty.
    QTest::newRow("só id") << QByteArray(R"({"id":"k1"})") << "Lista" << int(TipoLista::m3uUrl) << "" << false;
    QTest::newRow("Xtream maiúsculo") << QByteArray(R"({"id":"k","tipo":"Xtream"})") << "Lista"
                                      << int(TipoLista::m3uUrl) << "" << false;
    QTest::newRow("xtream") << QByteArray(R"({"id":"k","tipo":"xtream"})") << "Lista" << int(TipoLista::xtream) << ""
                            << false;
    QTest::newRow("tipo número") << QByteArray(R"({"id":"k","tipo":2})") << "Lista" << int(TipoLista::m3uUrl) << ""
                                 << false;
    QTest::newRow("nulos") << QByteArray(R"({"id":"k","nome":null,"url":null,"atualizadaEm":null})") << "Lista" << 0
                           << "" << false;
    // Only a date that parses sets atualizadaEm; "ontem" and "" leave it empty without rejecting
    // the whole list.
    QTest::newRow("data inválida") << QByteArray(R"({"id":"k","nome":"N","url":"u","atualizadaEm":"ontem"})") << "N"
                                   << 0 << "u" << false;
    QTest::newRow("data vazia") << QByteArray(R"({"id":"k","atualizadaEm":""})") << "Lista" << 0 << "" << false;
    QTest::newRow("data válida") << QByteArray(
                                        R"({"id":"k","tipo":"m3uArquivo","atualizadaEm":"2025-03-14T21:07:45.120"})")
                                 << "Lista" << int(TipoLista::m3uArquivo) << "" << true;
    QTest::newRow("texto de outro tipo") << QByteArray(R"({"id":"k","nome":5,"url":[1]})") << "Lista" << 0 << ""
                                         << false;
}

void TstModelos::leituraDeLista()
{
    QFETCH(QByteArray, json);
    const auto l = Lista::fromJson(QJsonDocument::fromJson(json).object());
    QVERIFY(l.has_value());
    QFETCH(QString, nome);
    QFETCH(int, tipo);
    QFETCH(QString, url);
    QFETCH(bool, temData);
    QCOMPARE(l->nome, nome);
    QCOMPARE(int(l->tipo), tipo);
    QCOMPARE(l->url, url);
    QCOMPARE(l->servidor, QString());
    QCOMPARE(l->senha, QString());
    QCOMPARE(l->conteudo, QString());
    QCOMPARE(l->atualizadaEm.has_value(), temData);
}

void TstModelos::listaSemIdEhPulada()
{
    // A list needs an id that is a non-empty string: a missing, numeric, null or empty id makes
    // fromJson return nothing.
    QVERIFY(!Lista::fromJson(obj(R"({"nome":"x"})")));
    QVERIFY(!Lista::fromJson(obj(R"({"id":7})")));
    QVERIFY(!Lista::fromJson(obj(R"({"id":null})")));
    QVERIFY(!Lista::fromJson(obj(R"({"id":""})")));
}

void TstModelos::leituraDeItem_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("grupo");
    QTest::addColumn<int>("tipo");
    // A missing or null grupo becomes "Sem grupo", but an explicit empty string is kept. Tipo
    // names are case-sensitive, so "Filme" and a number both fall back to aoVivo.
    QTest::newRow("vazio") << QByteArray("{}") << "Sem grupo" << int(TipoItem::aoVivo);
    QTest::newRow("grupo nulo") << QByteArray(R"({"grupo":null})") << "Sem grupo" << 0;
    QTest::newRow("grupo vazio fica vazio") << QByteArray(R"({"grupo":""})") << "" << 0;
    QTest::newRow("tipo número") << QByteArray(R"({"tipo":2})") << "Sem grupo" << int(TipoItem::aoVivo);
    QTest::newRow("tipo serie") << QByteArray(R"({"tipo":"serie","grupo":"G"})") << "G" << int(TipoItem::serie);
    QTest::newRow("tipo Filme") << QByteArray(R"({"tipo":"Filme"})") << "Sem grupo" << int(TipoItem::aoVivo);
}

void TstModelos::leituraDeItem()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, grupo);
    QFETCH(int, tipo);
    const Item i = Item::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(i.nome, QString());
    QCOMPARE(i.url, QString());
    QCOMPARE(i.logo, QString());
    QCOMPARE(i.listaId, QString());
    QCOMPARE(i.grupo, grupo);
    QCOMPARE(int(i.tipo), tipo);
}

void TstModelos::escritaNaOrdemFixa()
{
    // Item's aggregate order is nome, url, grupo, logo, tipo, listaId, which is the same order
    // toJson writes. Quotes get backslash escapes, while the space, slashes and accented letters
    // are written as they are.
    const Item i{"Canal \"1\"", "http://x/a b", "Notícias", "", TipoItem::filme, "L1"};
    QCOMPARE(
        i.toJson(),
        QByteArray(
            "{\"nome\":\"Canal \\\"1\\\"\",\"url\":\"http://x/a b\",\"grupo\":\"Notícias\",\"logo\":\"\",\"tipo\":\"filme\",\"listaId\":\"L1\"}"));
    // A Lista writes all nine keys even when they are empty, escapes newline and tab as \n and \t,
    // and writes a missing atualizadaEm as null.
    Lista l;
    l.id = "k1";
    l.nome = "Minha";
    l.tipo = TipoLista::m3uArquivo;
    l.conteudo = "#EXTM3U\n\tx";
    QCOMPARE(
        l.toJson(),
        QByteArray(
            "{\"id\":\"k1\",\"nome\":\"Minha\",\"tipo\":\"m3uArquivo\",\"url\":\"\",\"servidor\":\"\",\"usuario\":\"\",\"senha\":\"\",\"conteudo\":\"#EXTM3U\\n\\tx\",\"atualizadaEm\":null}"));
}

void TstModelos::idaEVolta()
{
    Lista l;
    l.id = "abc";
    l.nome = "Conta ✓";
    l.tipo = TipoLista::xtream;
    l.servidor = "http://srv:8080";
    l.usuario = "u";
    // The U+0001 control character in senha must come back unchanged through toJson and Qt's
    // parser.
    l.senha = "s\u0001";
    // The second member counts microseconds from midnight: 21:07:45 is 76065 s, so 76,065,000,000
    // + 120,391 gives 21:07:45.120391, which must survive the round trip at full precision.
    l.atualizadaEm = DataHora{QDate(2025, 3, 14), ((21 * 60 + 7) * 60 + 45) * 1'000'000LL + 120'391};
    const auto volta = Lista::fromJson(QJsonDocument::fromJson(l.toJson()).object());
    QVERIFY(volta);
    QCOMPARE(volta->toJson(), l.toJson());
    QCOMPARE(volta->atualizadaEm, l.atualizadaEm);

    const Item i{"n", "u\\x", "g", "l", TipoItem::arquivo, "arquivos"};
    QCOMPARE(Item::fromJson(QJsonDocument::fromJson(i.toJson()).object()).toJson(), i.toJson());
}

void TstModelos::dataHora_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("escrito"); // "" quando não é data
    // paraTexto writes three fraction digits, or six when there are sub-millisecond microseconds.
    // Input digits beyond six are cut, not rounded, so .1203919 becomes .120391.
    QTest::newRow("milissegundos") << "2025-03-14T21:07:45.120"
                                   << "2025-03-14T21:07:45.120";
    QTest::newRow("microssegundos") << "2025-03-14T21:07:45.120391"
                                    << "2025-03-14T21:07:45.120391";
    QTest::newRow("sem fração") << "2025-03-14T21:07:45"
                                << "2025-03-14T21:07:45.000";
    QTest::newRow("nanossegundos cortados") << "2025-03-14T21:07:45.1203919"
                                            << "2025-03-14T21:07:45.120391";
    // A bare date means midnight, and a space separator with no seconds is accepted. A bad month,
    // trailing text or a dot with no digits rejects the whole text.
    QTest::newRow("só data") << "2025-03-14"
                             << "2025-03-14T00:00:00.000";
    QTest::newRow("espaço") << "2025-03-14 21:07"
                            << "2025-03-14T21:07:00.000";
    QTest::newRow("palavra") << "ontem"
                             << "";
    QTest::newRow("mês 13") << "2025-13-14T21:07:45"
                            << "";
    QTest::newRow("lixo no fim") << "2025-03-14T21:07:45.12x"
                                 << "";
    QTest::newRow("fração vazia") << "2025-03-14T21:07:45."
                                  << "";
}

void TstModelos::dataHora()
{
    QFETCH(QString, texto);
    QFETCH(QString, escrito);
    const auto d = DataHora::deTexto(texto);
    // A row with an empty expected text must fail to parse; any other row must parse and print
    // back exactly that text.
    QCOMPARE(d.has_value(), !escrito.isEmpty());
    if (d) QCOMPARE(d->paraTexto(), escrito);
}

void TstModelos::chave()
{
    // chave joins listaId and url with "|", so an empty listaId still leaves the leading
    // separator, giving "|x".
    QCOMPARE((Item{"", "C:\\Videos\\aula.mp4", "", "", TipoItem::arquivo, "arquivos"}).chave(),
             QString("arquivos|C:\\Videos\\aula.mp4"));
    QCOMPARE((Item{"", "x", "", "", TipoItem::aoVivo, ""}).chave(), QString("|x"));
}

QTEST_GUILESS_MAIN(TstModelos)
#include "tst_modelos.moc"
