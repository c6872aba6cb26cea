// Leitor M3U: regras de linha, atributos, grupos, tipos e nomes derivados do endereço, contra
// tabelas de casos, uma implementação de referência com QRegularExpression e listas reais.
#include "core/m3u.h"
#include "core/texto.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <stdexcept>

namespace {

// Expected fields of one item; the type defaults to live.
struct Esperado {
    QString nome, url, grupo, logo;
    TipoItem tipo = TipoItem::aoVivo;
};

// Defaults match what the reader gives an item with no group, logo or type hint, so most rows list
// only name and address.
Esperado E(const QString &nome, const QString &url, const QString &grupo = QStringLiteral("Sem grupo"),
           const QString &logo = {}, TipoItem tipo = TipoItem::aoVivo)
{
    return {nome, url, grupo, logo, tipo};
}

// Uma linha legível por item: quando as listas diferem, o QCOMPARE mostra o item e o campo.
QString descrever(const QString &nome, const QString &url, const QString &grupo, const QString &logo, TipoItem tipo)
{
    // The «» marks make leading and trailing spaces visible, as in the " TV Dois " case.
    return QStringLiteral("nome=«%1» url=«%2» grupo=«%3» logo=«%4» tipo=%5").arg(nome, url, grupo, logo, nomeDe(tipo));
}

// Both sides become the same string list, so QCOMPARE points at the first differing item.
QStringList descrever(const QList<Item> &itens)
{
    QStringList r;
    for (const Item &i : itens) r << descrever(i.nome, i.url, i.grupo, i.logo, i.tipo);
    return r;
}

QStringList descrever(const QList<Esperado> &itens)
{
    QStringList r;
    for (const Esperado &i : itens) r << descrever(i.nome, i.url, i.grupo, i.logo, i.tipo);
    return r;
}

// Referência da leitura de um #EXTINF, escrita como a regra se lê: a expressão regular de
// atributos aplicada à cabeça, chaves em minúsculas, a última ocorrência vencendo.
struct Cabecalho {
    // Only what the reference derives from the header; address and type come from the reader.
    QString nome, grupo, logo;
};

// Finds the first comma outside quotes by flipping `dentro` at each quote. The part before it is
// the head, where the regex collects attributes; keys are lowercased and later inserts overwrite
// earlier ones. The name is the trimmed text after the comma; if empty, it becomes tvg-name when
// present (even empty, untrimmed), otherwise "Sem nome". With `tvg-name="a,b",N` the inner comma
// is skipped and the name is N.
Cabecalho referencia(const QString &linha)
{
    static const QRegularExpression atributo(QStringLiteral("([a-zA-Z0-9_-]+)=\"([^\"]*)\""));
    // Stays -1 when every comma is inside quotes or there is none; an unclosed quote hides every
    // comma after it.
    qsizetype virgula = -1;
    bool dentro = false;
    for (qsizetype i = 0; i < linha.size(); ++i) {
        if (linha[i] == u'"') {
            dentro = !dentro;
        } else if (linha[i] == u',' && !dentro) {
            virgula = i;
            break;
        }
    }
    const QString cabeca = virgula < 0 ? linha : linha.left(virgula);
    QHash<QString, QString> atributos;
    for (auto it = atributo.globalMatch(cabeca); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        atributos.insert(m.captured(1).toLower(), m.captured(2));
    }
    Cabecalho c;
    c.nome = virgula < 0 ? QString() : texto::aparar(QStringView(linha).sliced(virgula + 1));
    if (c.nome.isEmpty())
        c.nome = atributos.contains(QStringLiteral("tvg-name")) ? atributos.value(QStringLiteral("tvg-name"))
                                                                : QStringLiteral("Sem nome");
    c.grupo = texto::aparar(atributos.value(QStringLiteral("group-title")));
    if (c.grupo.isEmpty()) c.grupo = QStringLiteral("Sem grupo");
    // Unlike the group, the logo is not trimmed.
    c.logo = atributos.value(QStringLiteral("tvg-logo"));
    return c;
}

// Compara o leitor com a referência numa linha #EXTINF; devolve a divergência, ou "".
QString divergencia(const QString &linhaCrua)
{
    // The reference gets the trimmed line, as the reader does.
    const QString linha = texto::aparar(linhaCrua);
    // A URL line is appended so the header yields exactly one item; the list id is irrelevant
    // here.
    const QList<Item> itens = lerM3u(linhaCrua + QStringLiteral("\nhttp://h/x"), QStringLiteral("t"));
    if (itens.size() != 1) return QStringLiteral("%1 itens para «%2»").arg(itens.size()).arg(linha);
    const Cabecalho r = referencia(linha);
    const Item &i = itens.first();
    if (i.nome == r.nome && i.grupo == r.grupo && i.logo == r.logo) return {};
    // The reference side reuses the reader's address and type, so only name, group and logo can
    // differ.
    return QStringLiteral("linha «%1»\n  leitor:     %2\n  referência: %3")
        .arg(linha, descrever(i.nome, i.url, i.grupo, i.logo, i.tipo),
             descrever(r.nome, i.url, r.grupo, r.logo, i.tipo));
}

QString lerArquivo(const QString &nome)
{
    // `CORPUS_M3U` is the corpus folder; a missing file gives an empty string, which callers treat
    // as a reason to skip.
    QFile f(QDir(QStringLiteral(CORPUS_M3U)).filePath(nome));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QStringList arquivosDoCorpus()
{
    // Sorted by name so the order, and a failure's position, repeat.
    return QDir(QStringLiteral(CORPUS_M3U)).entryList({QStringLiteral("*.m3u")}, QDir::Files, QDir::Name);
}

} // namespace

// Needed for `Esperado` to be a QTest column and a QFETCH type.
Q_DECLARE_METATYPE(Esperado)

class TesteM3u : public QObject {
    Q_OBJECT

private slots:
    void casos_data();
    void casos();
    void nomeDoEndereco_data();
    void nomeDoEndereco();
    void escapeInvalido_data();
    void escapeInvalido();
    void atributosComoExpressaoRegular();
    void tipoComoMinusculas();
    void corpus_data();
    void corpus();
    void corpusComCrLfEBom();
    void aparadoUtf8ComoUtf16();
};

void TesteM3u::casos_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QList<Esperado>>("itens");

    using L = QList<Esperado>;
    const QString sg = QStringLiteral("Sem grupo");

    QTest::newRow("vírgula entre aspas não separa o nome")
        << QStringLiteral("#EXTM3U\n#EXTINF:-1 tvg-name=\"Notícias, 24h\" group-title=\"Jornal\",Canal Notícias\n"
                          "http://h/1.ts\n")
        << L{E("Canal Notícias", "http://h/1.ts", "Jornal")};
    QTest::newRow("vírgulas no nome ficam no nome")
        << QStringLiteral("#EXTINF:-1 tvg-logo=\"http://l/a.png\",Filme, o retorno, parte 2\nhttp://h/2")
        << L{E("Filme, o retorno, parte 2", "http://h/2", sg, "http://l/a.png")};
    QTest::newRow("sem vírgula o nome vem do tvg-name")
        << QStringLiteral("#EXTINF:-1 tvg-name=\"TV Um\" group-title=\"G\"\nhttp://h/3")
        << L{E("TV Um", "http://h/3", "G")};
    QTest::newRow("vírgula no fim sem tvg-name")
        << QStringLiteral("#EXTINF:-1 group-title=\"G\",\nhttp://h/4") << L{E("Sem nome", "http://h/4", "G")};
    // tvg-name is present, so its empty value wins over "Sem nome"; the spaces after the comma
    // trim to nothing.
    QTest::newRow("tvg-name vazio dá nome vazio")
        << QStringLiteral("#EXTINF:-1 tvg-name=\"\",   \nhttp://h/5") << L{E("", "http://h/5")};
    // Only group-title is trimmed; name and logo keep their spaces.
    QTest::newRow("só o grupo é aparado")
        << QStringLiteral(
               "#EXTINF:-1 tvg-name=\" TV Dois \" tvg-logo=\" http://l/b.png \" group-title=\"  Esportes  \",\n"
               "http://h/6")
        << L{E(" TV Dois ", "http://h/6", "Esportes", " http://l/b.png ")};
    QTest::newRow("chaves sem diferenciar caixa, valores com caixa")
        << QStringLiteral(
               "#EXTINF:-1 GROUP-TITLE=\"Filmes HD\" Tvg-Logo=\"http://l/C.PNG\" TVG-NAME=\"Xis\",\nhttp://h/7")
        << L{E("Xis", "http://h/7", "Filmes HD", "http://l/C.PNG")};
    // Once the comma is found, the rest is name even if it looks like attributes.
    QTest::newRow("atributos depois da vírgula são nome")
        << QStringLiteral("#EXTINF:-1,Canal group-title=\"G\" tvg-logo=\"x\"\nhttp://h/8")
        << L{E("Canal group-title=\"G\" tvg-logo=\"x\"", "http://h/8")};
    QTest::newRow("chave repetida: vale a última")
        << QStringLiteral("#EXTINF:-1 group-title=\"A\" tvg-logo=\"1\" group-title=\"B\" tvg-logo=\"\",N\nhttp://h/9")
        << L{E("N", "http://h/9", "B", "")};
    // The unclosed quote hides the comma and no attribute closes, so neither name source exists.
    QTest::newRow("aspas sem par engolem a vírgula")
        << QStringLiteral("#EXTINF:-1 tvg-name=\"abc,Nome\nhttp://h/q") << L{E("Sem nome", "http://h/q")};
    // In `tvg-name=="y"` no key is followed directly by `="`, so tvg-name stays unset;
    // `"G"tvg-logo=` still matches with no space.
    QTest::newRow("== e chave colada em aspas")
        << QStringLiteral("#EXTINF:-1 tvg-name==\"y\" group-title=\"G\"tvg-logo=\"L\",N\nhttp://h/r")
        << L{E("N", "http://h/r", "G", "L")};
    QTest::newRow("#EXTINF sem dois-pontos") << QStringLiteral("#EXTINF-1 tvg-name=\"Sem Dois Pontos\"\nhttp://h/c")
                                             << L{E("Sem Dois Pontos", "http://h/c")};

    // A group-title that trims to empty lets the next #EXTGRP, trimmed, decide.
    QTest::newRow("group-title vazio cede ao #EXTGRP")
        << QStringLiteral("#EXTINF:-1 group-title=\"   \",N\n#EXTGRP:  Extra \nhttp://h/10")
        << L{E("N", "http://h/10", "Extra")};
    // #EXTGRP loses to group-title and is used up by the next address, so the second item falls
    // back to "Sem grupo".
    QTest::newRow("#EXTGRP só sem group-title e só para o próximo endereço")
        << QStringLiteral("#EXTGRP:Extra\n#EXTINF:-1 group-title=\"Principal\",N\nhttp://h/a\n#EXTINF:-1,M\nhttp://h/b")
        << L{E("N", "http://h/a", "Principal"), E("M", "http://h/b")};
    QTest::newRow("#EXTGRP antes da primeira entrada sem #EXTINF")
        << QStringLiteral("#EXTGRP:Primeiro\nhttp://h/canal.ts\nhttp://h/outro.ts")
        << L{E("canal.ts", "http://h/canal.ts", "Primeiro"), E("outro.ts", "http://h/outro.ts")};
    QTest::newRow("#EXTGRP vazio") << QStringLiteral("#EXTGRP:   \nhttp://h/x.ts") << L{E("x.ts", "http://h/x.ts")};
    QTest::newRow("outras diretivas não mexem no pendente")
        << QStringLiteral("#EXTINF:-1 tvg-logo=\"L\",Nome\n#EXTVLCOPT:http-user-agent=x\n# comentário\nhttp://h/y")
        << L{E("Nome", "http://h/y", sg, "L")};
    // The second #EXTINF discards the first one's logo and group as well.
    QTest::newRow("segundo #EXTINF substitui o primeiro inteiro")
        << QStringLiteral(
               "#EXTINF:-1 tvg-logo=\"L1\" group-title=\"G1\",Primeiro\n#EXTINF:-1 tvg-name=\"Segundo\"\nhttp://h/z")
        << L{E("Segundo", "http://h/z")};
    QTest::newRow("#EXTINF sem endereço é descartado")
        << QStringLiteral("#EXTINF:-1,A\nhttp://h/1\n#EXTINF:-1,Pendurado\n") << L{E("A", "http://h/1")};
    QTest::newRow("pendentes zerados depois de cada item")
        << QStringLiteral("#EXTINF:-1 tvg-logo=\"L\" group-title=\"G\",Nome\nhttp://h/um.ts\nhttp://h/dois.ts")
        << L{E("Nome", "http://h/um.ts", "G", "L"), E("dois.ts", "http://h/dois.ts")};

    // Types come from /movie/ or /series/ in any case, anywhere in the address including the
    // query; /movie/ wins when both occur. "/movies/" and a final "/series" without a slash stay
    // live.
    QTest::newRow("tipos pelo endereço")
        << QStringLiteral("http://h/MOVIE/1.mp4\nhttp://h/Series/2.mkv\nhttp://h/series/movie/3\nhttp://h/movies/4\n"
                          "http://h/5/series\nhttp://h/6?cat=/movie/")
        << L{E("1.mp4", "http://h/MOVIE/1.mp4", sg, {}, TipoItem::filme),
             E("2.mkv", "http://h/Series/2.mkv", sg, {}, TipoItem::serie),
             E("3", "http://h/series/movie/3", sg, {}, TipoItem::filme),
             E("4", "http://h/movies/4"),
             E("series", "http://h/5/series"),
             E("6", "http://h/6?cat=/movie/", sg, {}, TipoItem::filme)};

    QTest::newRow("CR LF") << QStringLiteral("#EXTM3U\r\n#EXTINF:-1 group-title=\"G\",Nome\r\nhttp://h/crlf.ts\r\n")
                           << L{E("Nome", "http://h/crlf.ts", "G")};
    // Only LF ends a line, so the whole text is one #EXTINF with no address, and it is dropped.
    QTest::newRow("só CR é uma linha só") << QStringLiteral("#EXTINF:-1,A\rhttp://h/cr\r") << L{};
    QTest::newRow("linhas em branco e de espaços")
        << QStringLiteral("\n   \n\t\n#EXTINF:-1,Nome\n \u00A0 \nhttp://h/b\n\n") << L{E("Nome", "http://h/b")};
    // The BOM and the em, ideographic and paragraph-separator spaces are trimmed like ASCII
    // spaces.
    QTest::newRow("BOM antes da primeira linha e espaços Unicode")
        << QStringLiteral("\uFEFF#EXTINF:-1,\u2003Nome\u3000\n\u00A0http://h/u.ts\u2029\n")
        << L{E("Nome", "http://h/u.ts")};
    // Lowercase directives count as comments, so the address alone names the item.
    QTest::newRow("diretivas em minúsculas são ignoradas")
        << QStringLiteral("#extinf:-1 group-title=\"G\",Nome\n#extgrp:X\nhttp://h/min.ts")
        << L{E("min.ts", "http://h/min.ts")};
    QTest::newRow("só cabeçalho e comentários")
        << QStringLiteral("#EXTM3U x-tvg-url=\"http://e/g.xml\"\n# só comentário\n#EXTVLCOPT:x\n") << L{};
    QTest::newRow("texto vazio") << QString() << L{};
    // Lines of only NUL, U+0001, DEL, U+0085 and ESC are not addresses, so the pending #EXTINF
    // goes to the real one.
    QTest::newRow("linhas só de caracteres de controle não são endereços")
        << QStringLiteral("#EXTINF:-1,A\n") + QString(5, QChar(0)) +
               QStringLiteral("\n\u0001\u007F\u0085\u001B\nhttp://h/a")
        << L{E("A", "http://h/a")};
    QTest::newRow("controle no meio de um endereço não o descarta")
        << QStringLiteral("#EXTINF:-1,B\nhttp://h/a\u0001b") << L{E("B", "http://h/a\u0001b")};
    // No deduplication: each address line is its own item.
    QTest::newRow("endereços repetidos dão dois itens")
        << QStringLiteral("#EXTINF:-1,A\nhttp://h/d\n#EXTINF:-1,A\nhttp://h/d")
        << L{E("A", "http://h/d"), E("A", "http://h/d")};
}

void TesteM3u::casos()
{
    QFETCH(QString, texto);
    QFETCH(QList<Esperado>, itens);
    const QList<Item> lidos = lerM3u(texto, QStringLiteral("lista-7"));
    QCOMPARE(descrever(lidos), descrever(itens));
    // The list id passed in is copied to every item.
    for (const Item &i : lidos) QCOMPARE(i.listaId, QStringLiteral("lista-7"));
}

void TesteM3u::nomeDoEndereco_data()
{
    QTest::addColumn<QString>("endereco");
    QTest::addColumn<QString>("nome");

    // The name is the last non-empty path segment, percent-decoded; the query and fragment are
    // ignored, so their bad escapes raise nothing.
    QTest::newRow("consulta e fragmento não contam, nem seus escapes")
        << QStringLiteral("http://h/pasta/Canal%20Um.m3u8?t=%zz#x%zz") << QStringLiteral("Canal Um.m3u8");
    QTest::newRow("barra no fim") << QStringLiteral("http://h/a/b/") << QStringLiteral("b");
    QTest::newRow("segmentos vazios") << QStringLiteral("rtmp://h/live//canal") << QStringLiteral("canal");
    // With no path, or only "/", the whole address is the name.
    QTest::newRow("sem caminho") << QStringLiteral("http://h:8080") << QStringLiteral("http://h:8080");
    QTest::newRow("caminho só com barra") << QStringLiteral("http://h/") << QStringLiteral("http://h/");
    QTest::newRow("caminho relativo com UTF-8 escapado")
        << QStringLiteral("videos/Aula%20de%20Can%C3%A7%C3%A3o.mp4") << QStringLiteral("Aula de Canção.mp4");
    QTest::newRow("caminho absoluto") << QStringLiteral("/midia/arquivo.ts") << QStringLiteral("arquivo.ts");
    // %25 becomes "%" and is not decoded again; "+" is not a space.
    QTest::newRow("decodifica uma vez só, + fica") << QStringLiteral("http://h/a%2541+b") << QStringLiteral("a%41+b");
    QTest::newRow("barra escapada é parte do nome") << QStringLiteral("http://h/x/a%2Fb") << QStringLiteral("a/b");
    QTest::newRow("texto não ASCII fica como está")
        << QStringLiteral("http://h/canção%20nova.ts") << QStringLiteral("canção nova.ts");
    QTest::newRow("BOM escapado fica no nome") << QStringLiteral("http://h/%EF%BB%BFx") << QStringLiteral("\uFEFFx");
    // The Windows path is kept whole as the name, so its "%zz" raises no error.
    QTest::newRow("caminho do Windows: endereço como está")
        << QStringLiteral("C:\\Videos\\aula%zz.mp4") << QStringLiteral("C:\\Videos\\aula%zz.mp4");
    QTest::newRow("porta inválida: endereço como está")
        << QStringLiteral("http://h:porta/a%zz") << QStringLiteral("http://h:porta/a%zz");
}

void TesteM3u::nomeDoEndereco()
{
    QFETCH(QString, endereco);
    QFETCH(QString, nome);
    // A bare address, with no #EXTINF, so the name must come from the address.
    const QList<Item> itens = lerM3u(endereco, QStringLiteral("l"));
    QCOMPARE(itens.size(), 1);
    QCOMPARE(itens[0].nome, nome);
    QCOMPARE(itens[0].url, endereco);
}

void TesteM3u::escapeInvalido_data()
{
    QTest::addColumn<QString>("segmento");

    // Each segment is malformed either as an escape or as the UTF-8 it decodes to.
    QTest::newRow("% sem hexadecimais") << QStringLiteral("a%zz");
    QTest::newRow("% com um dígito só") << QStringLiteral("a%2");
    QTest::newRow("% no fim") << QStringLiteral("a%");
    QTest::newRow("UTF-8 cortado") << QStringLiteral("a%C3");
    QTest::newRow("byte que nunca é UTF-8") << QStringLiteral("%FF");
    QTest::newRow("forma longa") << QStringLiteral("%C0%80");
    QTest::newRow("surrogate codificado") << QStringLiteral("%ED%A0%80");
    QTest::newRow("continuação faltando") << QStringLiteral("%C3%28");
}

void TesteM3u::escapeInvalido()
{
    QFETCH(QString, segmento);
    const QString texto =
        QStringLiteral("#EXTM3U\n#EXTINF:-1,Com nome\nhttp://u:senha@h/%1\n\nhttp://u:senha@h/%1\n").arg(segmento);
    QString mensagem;
    // If nothing is thrown, `mensagem` stays empty and the checks below fail.
    try {
        lerM3u(texto, QStringLiteral("l"));
    } catch (const std::runtime_error &e) {
        mensagem = QString::fromStdString(e.what());
    }
    // Só o endereço sem #EXTINF, na linha 5, deriva um nome; a mensagem vai para a tela e não
    // pode mostrar a senha.
    QVERIFY2(mensagem.contains(QStringLiteral("linha 5")), qPrintable(mensagem));
    // O texto chega em UTF-8 inteiro, sem passar por Latin-1 ("inválido", nunca "invÃ¡lido").
    QVERIFY2(mensagem.startsWith(QStringLiteral("escape percentual")) && mensagem.contains(QStringLiteral("válid")),
             qPrintable(mensagem));
    // U+00C3 is what the UTF-8 bytes of "á" become when read as Latin-1.
    QVERIFY2(!mensagem.contains(u'\u00C3'), qPrintable(mensagem));
    QVERIFY2(!mensagem.contains(QStringLiteral("senha")), qPrintable(mensagem));
}

void TesteM3u::atributosComoExpressaoRegular()
{
    QStringList linhas;
    for (const QString &arquivo : arquivosDoCorpus()) {
        const QStringList todas = lerArquivo(arquivo).split(u'\n');
        // Raw lines are kept untrimmed; `divergencia` trims them itself.
        for (const QString &l : todas)
            if (texto::aparado(l).startsWith(u"#EXTINF")) linhas << l;
    }
    if (linhas.isEmpty()) QSKIP("listas reais ausentes: " CORPUS_M3U);
    // The real lists must give at least 1000 headers, so the check is not running on a near-empty
    // corpus.
    QVERIFY(linhas.size() >= 1000);

    // Cabeças geradas com o que confunde um leitor manual: aspas soltas, "==", chaves coladas,
    // chaves com - e _, variações de caixa, vírgulas e texto fora do ASCII (inclusive pares
    // substitutos). Semente fixa para a falha se repetir.
    const QStringList chaves{"tvg-name", "TVG-NAME", "Tvg-Name",  "group-title", "GROUP-title",  "tvg-logo",
                             "TVG-LOGO", "tvg_name", "xtvg-name", "tvg-name2",   "group-title-", "-tvg-logo",
                             "_",        "-",        "a",         "Z9"};
    const QStringList pedacos{"=",  "==",    "\"",   "=\"", "\"\"",   " ", "  ", "\t",
                              ",",  "é",     "日本", "😀",   "\u00A0", "'", "v",  "http://x/y.png?a=b&c=d",
                              "\\", "=\"\"", ":",    "-1",  "\u2003"};
    const QStringList valores{"", " ", "A, B", "Canal 1", "  espaços  ", "x=\"y", "😀 emoji", "=", ",", "日本映画"};
    // Each of the 20,000 lines gets 1 to 14 parts: a quoted attribute a quarter of the time, a
    // bare key another quarter, and a loose piece otherwise.
    QRandomGenerator aleatorio(20250314);
    auto escolha = [&aleatorio](const QStringList &l) { return l[aleatorio.bounded(int(l.size()))]; };
    for (int n = 0; n < 20000; ++n) {
        QString l = QStringLiteral("#EXTINF:-1 ");
        const int partes = 1 + aleatorio.bounded(14);
        for (int k = 0; k < partes; ++k) {
            switch (aleatorio.bounded(4)) {
            case 0: l += escolha(chaves) + QStringLiteral("=\"") + escolha(valores) + u'"'; break;
            case 1: l += escolha(chaves); break;
            default: l += escolha(pedacos); break;
            }
        }
        linhas << l;
    }

    // Every real and generated line goes through the same comparison; the first mismatch fails
    // with both readings.
    for (const QString &l : std::as_const(linhas)) {
        const QString d = divergencia(l);
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }
}

void TesteM3u::tipoComoMinusculas()
{
    // A regra é "minúsculas, depois procurar /movie/ e /series/". O leitor compara só ASCII; isso
    // vale enquanto nenhum caractere fora do ASCII virar, em minúscula, texto que complete uma das
    // agulhas. Procura em todo o Unicode os que viram algo com ASCII e os põe em cada posição.
    QList<char32_t> suspeitos;
    // Every code point above ASCII, skipping the surrogate range.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // Também os que só a dobra de caixa ou a maiúscula levam ao ASCII (ſ, ı): pegam quem
        // trocasse a regra por uma comparação sem caixa genérica.
        const QString s = QString::fromUcs4(&c, 1);
        // A character is suspect if any of its three case mappings contains an ASCII character.
        const QString mapeados = s.toLower() + s.toCaseFolded() + s.toUpper();
        if (std::any_of(mapeados.cbegin(), mapeados.cend(), [](QChar m) { return m.unicode() < 0x80; })) suspeitos << c;
    }
    // The scan must at least find the two characters named here, or it proves nothing.
    QVERIFY(suspeitos.contains(0x212A) && suspeitos.contains(0x017F)); // sinal de kelvin, s longo

    const QStringList agulhas{"/movie/", "/series/", "/MOVIE/", "/SERIES/"};
    for (char32_t c : std::as_const(suspeitos)) {
        const QString ch = QString::fromUcs4(&c, 1);
        for (const QString &agulha : agulhas) {
            // For each position k, the character replaces the needle's k-th character or is
            // inserted before it; at k equal to the length, both variants append it.
            for (qsizetype k = 0; k <= agulha.size(); ++k) {
                for (const QString &variante : {QString(agulha).replace(k, 1, ch), QString(agulha).insert(k, ch)}) {
                    const QString endereco = QStringLiteral("http://h") + variante + u'x';
                    // The expected type follows the rule as stated: lowercase the whole address,
                    // then look for /movie/ before /series/.
                    const QString minusculo = texto::minusculas(endereco);
                    const TipoItem esperado = minusculo.contains(u"/movie/")    ? TipoItem::filme
                                              : minusculo.contains(u"/series/") ? TipoItem::serie
                                                                                : TipoItem::aoVivo;
                    const QList<Item> itens = lerM3u(QStringLiteral("#EXTINF:-1,N\n") + endereco, QStringLiteral("l"));
                    QCOMPARE(itens.size(), 1);
                    QVERIFY2(
                        itens[0].tipo == esperado,
                        qPrintable(QStringLiteral("U+%1 em %2").arg(quint32(c), 4, 16, QChar(u'0')).arg(endereco)));
                }
            }
        }
    }
}

void TesteM3u::corpus_data()
{
    QTest::addColumn<QString>("arquivo");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("indice");
    QTest::addColumn<Esperado>("item");

    // Rows pin the item count of real lists and one item at a given index, each chosen for a
    // tricky case.
    QTest::newRow("br: primeiro item completo")
        << "countries-br.m3u" << 74 << 0
        << E("1001 Noites", "https://cdn.jmvstream.com/w/LVW-8155/ngrp:LVW8155_41E1ciuCvO_all/chunklist.m3u8", "Shop",
             "https://i.imgur.com/0L5tCLH.png");
    QTest::newRow("br: group-title vazio")
        << "countries-br.m3u" << 74 << 1
        << E("Agro Canal", "https://5c49cd60dfe56.streamlock.net:6443/canaldoboi/live/chunklist.m3u8", "Sem grupo",
             "https://i.imgur.com/5shEyWW.jpg");
    QTest::newRow("hk: dois-pontos e parênteses num nome CJK")
        << "countries-hk.m3u" << 40 << 1
        << E("BSTV(贡献者:007)", "http://202.69.67.66:443/webcast/bshdlive-pc/playlist.m3u8");
    QTest::newRow("uk: tvg-name é endereço, o nome vem da vírgula")
        << "languages-uk.m3u" << 161 << 27
        << E("ECO TV", "http://api.tv.ipnet.ua/api/v1/manifest/1311963170.m3u8?codec=mpeg4");
    QTest::newRow("Arabic: %20 no endereço fica como está")
        << "channels-Arabic.m3u" << 451 << 74
        << E("Bahrain International",
             "http://185.105.4.106:1935/live/Bahrain%20International/chunklist_w672423170.m3u8", "General",
             "https://i.imgur.com/XZcLqWk.jpg");
    QTest::newRow("Aflam: sem cabeçalho, #EXTINF sem endereço substituído")
        << "channels-Aflam.m3u" << 2 << 0
        << E("Vikings",
             "https://d.moshahda.online/l7y2uhjddvmjvkrxw42caxs5ll3o3dxkyuixtxaxh2kemcaunx5dez6zjpra/"
             "Vikings.S06E05.720p.WEB.Movizland.Online.mp4.mp4",
             "Shows",
             "https://www.seekpng.com/png/detail/141-1412405_view-larger-image-the-vikings-serie-logo-symbol.png");
}

void TesteM3u::corpus()
{
    QFETCH(QString, arquivo);
    QFETCH(int, total);
    QFETCH(int, indice);
    QFETCH(Esperado, item);
    const QString texto = lerArquivo(arquivo);
    // Missing real lists skip the test instead of failing it.
    if (texto.isEmpty()) QSKIP("lista real ausente");
    const QList<Item> itens = lerM3u(texto, QStringLiteral("real"));
    QCOMPARE(itens.size(), total);
    // Single-item lists so `descrever` can show every field of the mismatch.
    QCOMPARE(descrever(QList<Item>{itens[indice]}), descrever(QList<Esperado>{item}));
}

void TesteM3u::corpusComCrLfEBom()
{
    const QStringList arquivos = arquivosDoCorpus();
    if (arquivos.isEmpty()) QSKIP("listas reais ausentes: " CORPUS_M3U);
    for (const QString &arquivo : arquivos) {
        const QString texto = lerArquivo(arquivo);
        const QList<Item> lf = lerM3u(texto, QStringLiteral("l"));
        QVERIFY2(!lf.isEmpty(), qPrintable(arquivo));
        // The same list with CRLF line ends and a leading BOM must give the same items.
        const QString windows = u'\uFEFF' + QString(texto).replace(u'\n', QStringLiteral("\r\n"));
        QCOMPARE(descrever(lerM3u(windows, QStringLiteral("l"))), descrever(lf));
    }
}

// A leitura apara os bytes UTF-8 das linhas e dos campos: a regra tem de ser a mesma do texto
// UTF-16, para todo caractere do plano básico e alguns fora dele, em cada ponta e no meio.
void TesteM3u::aparadoUtf8ComoUtf16()
{
    // Every character of the basic plane except surrogates, plus three from above it, including
    // the last code point.
    QList<char32_t> caracteres;
    for (char32_t c = 0; c <= 0xFFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF) caracteres.append(c);
    caracteres << 0x10000 << 0x1F600 << 0x10FFFF;
    for (const char32_t c : std::as_const(caracteres)) {
        const QString s = QString::fromUcs4(&c, 1);
        // The character alone, at both ends around an x, between letters, and around a no-break
        // space and a BOM.
        for (const QString &texto : {s, s + s + u'x' + s, u'x' + s + u'y', s + QStringLiteral("\u00A0a\uFEFF") + s}) {
            const QByteArray utf8 = texto.toUtf8();
            const QByteArrayView aparado = texto::aparadoUtf8(utf8);
            // The UTF-8 trim, decoded, must equal the UTF-16 trim of the same text.
            if (QString::fromUtf8(aparado) != texto::aparado(texto))
                QFAIL(qPrintable(QStringLiteral("U+%1 em «%2»").arg(quint32(c), 4, 16, QChar(u'0')).arg(texto)));
        }
    }
}

QTEST_GUILESS_MAIN(TesteM3u)
#include "tst_m3u.moc"
