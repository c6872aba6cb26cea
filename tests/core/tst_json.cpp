// O leitor do armazém contra o do Qt: as mesmas strings decodificadas. Nos erros ele é mais estrito
// que o Qt (que aceita caracteres de controle crus e escapes desconhecidos), como pede a RFC 8259.
// As strings longas passam pelos caminhos de 16 bytes por vez e pelo destino que cresce.
#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Um array com um objeto { "v": <texto JSON de string> }.
QByteArray arrayCom(const QByteArray &stringJson) { return "[{\"v\":" + stringJson + "}]"; }

// O que o Qt decodifica da mesma string.
QString segundoOQt(const QByteArray &stringJson)
{
    return QJsonDocument::fromJson(arrayCom(stringJson)).array().at(0).toObject().value("v").toString();
}

// Texto longo com escapes espalhados, alguns caindo nas fronteiras de 16 bytes e na de 64 KB.
QByteArray longoComEscapes(qsizetype tamanho)
{
    const QByteArray pedacos[] = {"\\n", "\\\"", "\\\\", "\\u00e9", "\\ud83d\\ude00", "\\/", "\\t", "ção"};
    QByteArray s = "\"";
    for (qsizetype i = 0; s.size() < tamanho; ++i) {
        s.append(QByteArray(int(i % 37), 'a' + char(i % 26)));
        s.append(pedacos[i % std::size(pedacos)]);
    }
    s.append('"');
    return s;
}

} // namespace

class TstJson : public QObject {
    Q_OBJECT
private slots:
    void stringsComoOQt_data();
    void stringsComoOQt();
    void recusados_data();
    void recusados();
    void objetoDeTopo();
};

void TstJson::stringsComoOQt_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("vazia") << QByteArray(R"("")");
    QTest::newRow("simples") << QByteArray(R"("Canal 1 HD")");
    QTest::newRow("utf8 cru") << QByteArray("\"Notícias • 日本\"");
    QTest::newRow("escapes simples") << QByteArray(R"("a\"b\\c\/d\be\ff\ng\rh\ti")");
    QTest::newRow("unicode") << QByteArray(R"("\u0041\u00e9\u20ac\uFFFF")");
    QTest::newRow("par substituto") << QByteArray(R"("\ud83d\ude00")");
    QTest::newRow("escape no fim de 16") << QByteArray(R"("0123456789abcde\n0123456789abcd\"")");
    QTest::newRow("longa sem escapes") << QByteArray("\"" + QByteArray(200000, 'x') + "\"");
    QTest::newRow("longa com escapes") << longoComEscapes(300000);
    QTest::newRow("escapes perto de 64 KB") << longoComEscapes(65 * 1024);
}

void TstJson::stringsComoOQt()
{
    QFETCH(QByteArray, json);
    const QString esperado = segundoOQt(json);
    QVERIFY(!esperado.isNull() || json == R"("")");
    const auto objetos = json::lerArrayDeObjetos(arrayCom(json));
    QVERIFY(objetos);
    QCOMPARE(objetos->size(), 1);
    QCOMPARE(objetos->at(0).texto("v"), esperado);
}

void TstJson::recusados_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("sem fechar") << QByteArray(R"("abc)");
    QTest::newRow("sem fechar, longa") << QByteArray("\"" + QByteArray(100000, 'x'));
    QTest::newRow("barra no fim") << QByteArray("\"abc\\");
    QTest::newRow("escape inválido") << QByteArray(R"("a\qb")");
    QTest::newRow("unicode curto") << QByteArray(R"("\u12")");
    QTest::newRow("unicode não hex") << QByteArray(R"("\u12g4")");
    QTest::newRow("controle cru") << QByteArray("\"a\nb\"");
    QTest::newRow("controle cru depois de 16") << QByteArray("\"0123456789abcdef0123\x01\"");
    QTest::newRow("controle cru, longa") << QByteArray("\"" + QByteArray(70000, 'x') + "\t\"");
}

void TstJson::recusados()
{
    QFETCH(QByteArray, json);
    QVERIFY(!json::lerArrayDeObjetos(arrayCom(json)));
    QVERIFY(!json::lerObjetoDeTopo("{\"v\":" + json + "}"));
}

// O membro de texto vem decodificado; o de outro tipo, exatamente como estava.
void TstJson::objetoDeTopo()
{
    const QByteArray listas = longoComEscapes(150000);
    const QByteArray texto =
        "\xEF\xBB\xBF{\"corvana.listas\":" + listas + ",\"outro\": [1, {\"a\": null}] ,\"n\":-1.5e3}";
    const auto membros = json::lerObjetoDeTopo(texto);
    QVERIFY(membros);
    QCOMPARE(membros->size(), 3);
    QCOMPARE(membros->at(0).nome, QStringLiteral("corvana.listas"));
    QVERIFY(membros->at(0).ehTexto);
    QCOMPARE(QString::fromUtf8(membros->at(0).valor), segundoOQt(listas));
    QVERIFY(!membros->at(1).ehTexto);
    QCOMPARE(membros->at(1).valor, QByteArray(R"([1, {"a": null}])"));
    QCOMPARE(membros->at(2).valor, QByteArray("-1.5e3"));
}

QTEST_GUILESS_MAIN(TstJson)
#include "tst_json.moc"
