/*
 * Tests Preferencias, the store behind one JSON preferences file. abrir loads it, ler and definir
 * work on keys the file holds with a "corvana." prefix, and gravar writes the whole object back in
 * compact form. Opening sets aside an unreadable file, whose new path arquivoPostoDeLado returns,
 * and removes save temporaries left by a killed process. Members that aren't the store's own
 * strings survive a save untouched; nomeSeguro and pastaPadrao build file and folder names.
 */
#include "comum/arquivos.h"
#include "core/preferencias.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using teste::escreverArquivo;
using teste::lerArquivo;

class TstPreferencias : public QObject {
    Q_OBJECT
private slots:
    void nomeSeguro_data();
    void nomeSeguro();
    void pastaSemEmpresa();
    void criaPastasEGravaCompacto();
    void mesmoTextoNoutroBufferGuardadoUmaVez();
    void textoGrandeLidoDaFormaGravada();
    void membrosEstrangeirosPreservados();
    void arquivoIlegivelVaiParaOLado_data();
    void arquivoIlegivelVaiParaOLado();
    void arquivoVazioOuAusente();
    void temporariosDeGravacaoInterrompidaSaem();
};

void TstPreferencias::nomeSeguro_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("seguro");
    // Each of the nine characters <>:"/\|?* becomes an underscore.
    QTest::newRow("proibidos") << "a<b>c:d\"e/f\\g|h?i*j"
                               << "a_b_c_d_e_f_g_h_i_j";
    // These rows trace one pass: trailing spaces go first, then trailing dots. So "Corvana. . "
    // drops its space and then its dot, leaving "Corvana. ", and any space before those dots
    // stays.
    QTest::newRow("espaços e pontos no fim") << "Corvana. . "
                                             << "Corvana. ";
    QTest::newRow("pontos depois de espaços") << "Corvana ..  "
                                              << "Corvana ";
    QTest::newRow("comprido") << QString(300, u'x') << QString(255, u'x');
}

void TstPreferencias::nomeSeguro()
{
    QFETCH(QString, nome);
    QFETCH(QString, seguro);
    QCOMPARE(Preferencias::nomeSeguro(nome), seguro);
}

void TstPreferencias::pastaSemEmpresa()
{
    // Empty first and second arguments leave no empty path segment, so no "//" appears. When both
    // are given, the path ends with them rather than with the third argument.
    const QString p = Preferencias::pastaPadrao(QString(), QString(), "corvana");
    QVERIFY2(p.endsWith("/corvana"), qPrintable(p));
    QVERIFY(!p.contains("//"));
    QVERIFY(Preferencias::pastaPadrao("Equipe", "Corvana", "x").endsWith("/Equipe/Corvana"));
}

void TstPreferencias::criaPastasEGravaCompacto()
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath("a/b/preferencias.json");
    Preferencias p = Preferencias::abrir(caminho);
    QVERIFY(!p.ler(QLatin1StringView("tema")));
    p.definir(QLatin1StringView("tema"), "escuro");
    // The stored value is itself JSON text, so its quotes and backslash are escaped once more in
    // the file.
    p.definir(QLatin1StringView("listas"), "[{\"nome\":\"ção\\n\"}]");
    QVERIFY(p.gravar());
    QCOMPARE(lerArquivo(caminho),
             QByteArray("{\"corvana.tema\":\"escuro\",\"corvana.listas\":\"[{\\\"nome\\\":\\\"ção\\\\n\\\"}]\"}"));
    const Preferencias volta = Preferencias::abrir(caminho);
    QCOMPARE(*volta.ler(QLatin1StringView("listas")), QByteArray("[{\"nome\":\"ção\\n\"}]"));
    // Só o arquivo final fica na pasta: nada de temporários esquecidos.
    QCOMPARE(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList{"preferencias.json"});
}

// O estado refaz o texto das listas (dezenas de MB com uma lista importada) depois de abrir: o
// mesmo texto noutro buffer não fica guardado duas vezes, e o arquivo não muda.
void TstPreferencias::mesmoTextoNoutroBufferGuardadoUmaVez()
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath("preferencias.json");
    const QByteArray listas = "[{\"conteudo\":\"#EXTM3U\\n\"}]";
    {
        Preferencias p = Preferencias::abrir(caminho);
        p.definir(QLatin1StringView("listas"), listas);
        QVERIFY(p.gravar());
    }
    const QByteArray antes = lerArquivo(caminho);
    Preferencias p = Preferencias::abrir(caminho);
    // refeito holds the same bytes as listas in a buffer of its own, standing for a value rebuilt
    // after opening.
    const QByteArray refeito(listas.constData(), listas.size());
    QVERIFY(!p.ler(QLatin1StringView("listas"))->isSharedWith(refeito));
    // Storing equal text must adopt the caller's buffer instead of keeping the one read from the
    // file, so only one copy stays in memory; isSharedWith shows which buffer is held.
    p.definir(QLatin1StringView("listas"), refeito);
    QVERIFY(p.ler(QLatin1StringView("listas"))->isSharedWith(refeito));
    QVERIFY(p.gravar());
    QCOMPARE(lerArquivo(caminho), antes);
}

// Um texto grande (a lista importada) fica só na forma escapada depois de gravado: quem o lê de
// novo recebe o mesmo texto, trocá-lo grava o novo, e o arquivo volta igual.
void TstPreferencias::textoGrandeLidoDaFormaGravada()
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath("preferencias.json");
    QByteArray grande = "[{\"conteudo\":\"#EXTM3U\\nção \\\"aspas\\\"\\u0001\"}]";
    while (grande.size() < 3 * 1024 * 1024) grande += " ";
    Preferencias p = Preferencias::abrir(caminho);
    p.definir(QLatin1StringView("listas"), grande);
    p.definir(QLatin1StringView("tema"), "claro");
    QVERIFY(p.gravar());
    QCOMPARE(*p.ler(QLatin1StringView("listas")), grande);
    QVERIFY(p.gravar());
    QCOMPARE(*Preferencias::abrir(caminho).ler(QLatin1StringView("listas")), grande);

    // A one-byte change must be written, not skipped as the value already saved.
    const QByteArray outro = grande + "x";
    p.definir(QLatin1StringView("listas"), outro);
    QVERIFY(p.gravar());
    QCOMPARE(*p.ler(QLatin1StringView("listas")), outro);
    const Preferencias volta = Preferencias::abrir(caminho);
    QCOMPARE(*volta.ler(QLatin1StringView("listas")), outro);
    QCOMPARE(*volta.ler(QLatin1StringView("tema")), QByteArray("claro"));
}

void TstPreferencias::membrosEstrangeirosPreservados()
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath("p.json");
    // The file mixes a member with another prefix, an unprefixed null and a non-string corvana.num
    // with the store's own corvana.tema.
    escreverArquivo(caminho, R"({"outro.x":{"a":[1,2.5,"t"]},"corvana.tema":"claro","corvana.num":3,"solto":null})");
    Preferencias p = Preferencias::abrir(caminho);
    QCOMPARE(*p.ler(QLatin1StringView("tema")), QByteArray("claro"));
    QVERIFY(!p.ler(QLatin1StringView("num"))); // não é texto: conta como ausente
    p.definir(QLatin1StringView("tema"), "escuro");
    QVERIFY(p.gravar());
    // After tema is rewritten, every foreign member must come back with its value, including the
    // nested object and the null.
    const QJsonObject o = QJsonDocument::fromJson(lerArquivo(caminho)).object();
    QCOMPARE(o.value("corvana.tema").toString(), QString("escuro"));
    QCOMPARE(QJsonDocument(o.value("outro.x").toObject()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"a":[1,2.5,"t"]})"));
    QVERIFY(o.contains("solto") && o.value("solto").isNull());
    QCOMPARE(o.value("corvana.num").toInt(), 3);
}

void TstPreferencias::arquivoIlegivelVaiParaOLado_data()
{
    QTest::addColumn<QByteArray>("conteudo");
    // Broken JSON, a top-level array and a top-level string are all unreadable as an object.
    QTest::newRow("não é JSON") << QByteArray("{\"corvana.tema\":\"cla");
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("texto") << QByteArray("\"oi\"");
}

void TstPreferencias::arquivoIlegivelVaiParaOLado()
{
    QFETCH(QByteArray, conteudo);
    QTemporaryDir dir;
    const QString caminho = dir.filePath("p.json");
    escreverArquivo(caminho, conteudo);
    Preferencias p = Preferencias::abrir(caminho);
    QVERIFY(!p.ler(QLatin1StringView("tema")));
    QVERIFY(!p.arquivoPostoDeLado().isEmpty());
    // The set-aside file keeps the original bytes, and the later gravar to the main path leaves it
    // untouched.
    QCOMPARE(lerArquivo(p.arquivoPostoDeLado()), conteudo);
    p.definir(QLatin1StringView("tema"), "escuro");
    QVERIFY(p.gravar());
    QCOMPARE(lerArquivo(p.arquivoPostoDeLado()), conteudo);
}

void TstPreferencias::arquivoVazioOuAusente()
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath("p.json");
    // A file holding only whitespace counts as empty: nothing is read and nothing is set aside.
    escreverArquivo(caminho, "  \n");
    const Preferencias p = Preferencias::abrir(caminho);
    QVERIFY(!p.ler(QLatin1StringView("tema")));
    QVERIFY(p.arquivoPostoDeLado().isEmpty());
}

// Um processo morto no meio de uma gravação deixa o temporário do QSaveFile ("<nome>.XXXXXX");
// abrir remove esses, e só esses.
void TstPreferencias::temporariosDeGravacaoInterrompidaSaem()
{
    QTemporaryDir dir;
    const QString caminho = dir.filePath("preferencias.json");
    escreverArquivo(caminho, "{\"corvana.tema\":\"claro\"}");
    // These names are the file name, a dot and exactly six letters or digits, so abrir must delete
    // them.
    const QStringList deixados = {"preferencias.json.aB3dE9", "preferencias.json.ZZZZZZ", "preferencias.json.000000"};
    // Each of these misses that shape by one detail: another suffix, five or seven characters, a
    // hyphen, another base name or no dot.
    const QStringList ficam = {"preferencias.json.ilegivel-20250101-000000-000",
                               "preferencias.json.bak",
                               "preferencias.json.aB3dE",
                               "preferencias.json.aB3dE9x",
                               "preferencias.json.aB-dE9",
                               "outro.json.aB3dE9",
                               "preferencias.jsonaB3dE9x"};
    for (const QString &n : deixados + ficam) QVERIFY(escreverArquivo(dir.filePath(n), "x"));
    // A directory with a matching six-character suffix must also stay, since only files are
    // removed.
    QVERIFY(QDir(dir.path()).mkdir("preferencias.json.PASTA1"));

    const Preferencias p = Preferencias::abrir(caminho);
    QCOMPARE(p.ler(QLatin1StringView("tema")).value_or(""), QByteArray("claro"));
    QStringList esperado = ficam + QStringList{"preferencias.json", "preferencias.json.PASTA1"};
    esperado.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), esperado);
}

QTEST_GUILESS_MAIN(TstPreferencias)
#include "tst_preferencias.moc"
