// As regras de filtro da tela de canais, direto no FiltroCanais: recorte por tipo, grupos na
// ordem da primeira ocorrência, chave aparada e em minúsculas sem dobrar acentos, só o nome, e a
// busca incremental (tecla a tecla) igual à busca do zero.
#include "telas/filtro_canais.h"

#include <QTest>

namespace {

// Builds an item whose address ends with its own name, so a search that also looked at the address
// would find it; the "endereço não casa" row relies on this.
Item item(const QString &nome, const QString &grupo, TipoItem tipo = TipoItem::aoVivo)
{
    Item i;
    i.nome = nome;
    i.grupo = grupo;
    i.tipo = tipo;
    i.url = u"http://127.0.0.1/"_qs + nome;
    i.listaId = u"l"_qs;
    return i;
}

// Uma lista pequena com o que importa: maiúsculas, acentos, espaços, séries, filmes e grupos.
QList<Item> amostra()
{
    // The order matters: groups are expected in order of first appearance (Abertos, Notícias,
    // Séries, Internacionais), and the mix gives 7 non-films and 2 films, which the counts in
    // gruposEContagens rely on.
    return {
        item(u"GLOBO SP"_qs, u"Abertos"_qs),
        item(u"Notícias 24h"_qs, u"Notícias"_qs),
        item(u"Noticias Sem Acento"_qs, u"Notícias"_qs),
        item(u"O Filme (2019)"_qs, u"Filmes | Ação"_qs, TipoItem::filme),
        item(u"Série Boa S01E01"_qs, u"Séries"_qs, TipoItem::serie),
        item(u"Canal  Duplo Espaço"_qs, u"Abertos"_qs),
        item(u"Outro Filme"_qs, u"Filmes | Drama"_qs, TipoItem::filme),
        item(u"İstanbul TV"_qs, u"Internacionais"_qs),
        item(u"globo rj"_qs, u"Abertos"_qs),
    };
}

// The indices that filtrar returns are positions in the indexed list, so they are turned back into
// names through f.itens().
QStringList nomes(const FiltroCanais &f, const std::vector<qint32> &indices)
{
    QStringList r;
    for (qint32 i : indices) r.append(f.itens().at(i).nome);
    return r;
}

} // namespace

class TstFiltroCanais : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filtra_data()
    {
        QTest::addColumn<QString>("tipo");
        // filtra turns "*" into a null group pointer, meaning no group filter.
        QTest::addColumn<QString>("grupo"); // "*" = todos
        QTest::addColumn<QString>("busca");
        QTest::addColumn<QStringList>("esperado");

        // The "aoVivo" type maps to the non-film slice, so the series "Série Boa S01E01" is
        // expected here too.
        const QStringList aoVivo = {u"GLOBO SP"_qs,         u"Notícias 24h"_qs,        u"Noticias Sem Acento"_qs,
                                    u"Série Boa S01E01"_qs, u"Canal  Duplo Espaço"_qs, u"İstanbul TV"_qs,
                                    u"globo rj"_qs};
        QTest::newRow("ao vivo tem tudo que não é filme, séries inclusive")
            << u"aoVivo"_qs << u"*"_qs << u""_qs << aoVivo;
        QTest::newRow("filmes só os filmes")
            << u"filme"_qs << u"*"_qs << u""_qs << QStringList{u"O Filme (2019)"_qs, u"Outro Filme"_qs};
        QTest::newRow("minúsculas acham maiúsculas")
            << u"aoVivo"_qs << u"*"_qs << u"globo"_qs << QStringList{u"GLOBO SP"_qs, u"globo rj"_qs};
        QTest::newRow("maiúsculas acham minúsculas")
            << u"aoVivo"_qs << u"*"_qs << u"GLOBO RJ"_qs << QStringList{u"globo rj"_qs};
        QTest::newRow("espaços e U+FEFF em volta não contam")
            << u"aoVivo"_qs << u"*"_qs << u"\uFEFF  globo sp \t"_qs << QStringList{u"GLOBO SP"_qs};
        QTest::newRow("acento não é dobrado: com acento")
            << u"aoVivo"_qs << u"*"_qs << u"notícias"_qs << QStringList{u"Notícias 24h"_qs};
        QTest::newRow("acento não é dobrado: sem acento")
            << u"aoVivo"_qs << u"*"_qs << u"noticias"_qs << QStringList{u"Noticias Sem Acento"_qs};
        QTest::newRow("só o nome: grupo não casa") << u"aoVivo"_qs << u"*"_qs << u"abertos"_qs << QStringList{};
        QTest::newRow("só o nome: endereço não casa") << u"aoVivo"_qs << u"*"_qs << u"127.0.0.1"_qs << QStringList{};
        QTest::newRow("sem tokens: duas palavras na ordem")
            << u"aoVivo"_qs << u"*"_qs << u"canal  duplo"_qs << QStringList{u"Canal  Duplo Espaço"_qs};
        QTest::newRow("sem tokens: espaço único não casa espaço duplo")
            << u"aoVivo"_qs << u"*"_qs << u"canal duplo"_qs << QStringList{};
        QTest::newRow("sem tokens: ordem trocada não casa")
            << u"aoVivo"_qs << u"*"_qs << u"sp globo"_qs << QStringList{};
        QTest::newRow("minúscula independente de idioma (İ)")
            << u"aoVivo"_qs << u"*"_qs << u"İSTANBUL"_qs << QStringList{u"İstanbul TV"_qs};
        QTest::newRow("grupo exato") << u"aoVivo"_qs << u"Notícias"_qs << u""_qs
                                     << QStringList{u"Notícias 24h"_qs, u"Noticias Sem Acento"_qs};
        QTest::newRow("grupo e busca") << u"aoVivo"_qs << u"Abertos"_qs << u"rj"_qs << QStringList{u"globo rj"_qs};
        QTest::newRow("grupo diferencia maiúsculas") << u"aoVivo"_qs << u"abertos"_qs << u""_qs << QStringList{};
        QTest::newRow("grupo de outro tipo não casa") << u"filme"_qs << u"Abertos"_qs << u""_qs << QStringList{};
        // "GLOBO SP" is followed by "Notícias 24h" in the sample, so "sp", a NUL, then "not" would
        // only match across the boundary between two names; the empty result requires each match
        // to stay within one name.
        QTest::newRow("busca que atravessaria dois nomes")
            << u"aoVivo"_qs << u"*"_qs << (u"sp"_qs + QChar(0) + u"not"_qs) << QStringList{};
    }

    void filtra()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, grupo);
        QFETCH(QString, busca);
        QFETCH(QStringList, esperado);
        // Each row indexes a fresh filter, so earlier rows cannot leave state behind.
        FiltroCanais f;
        f.indexar(amostra());
        QVERIFY(f.temFilmes());
        std::vector<qint32> saida;
        // Any type other than "filme" maps to aoVivo, and recortePara chooses the slice from that
        // type.
        const FiltroCanais::Recorte r = f.recortePara(tipo == u"filme" ? TipoItem::filme : TipoItem::aoVivo);
        f.filtrar(r, grupo == u"*" ? nullptr : &grupo, FiltroCanais::chaveDe(busca), saida);
        QCOMPARE(nomes(f, saida), esperado);
    }

    // Grupos distintos na ordem da primeira ocorrência, por recorte, e a contagem de cada recorte.
    void gruposEContagens()
    {
        FiltroCanais f;
        f.indexar(amostra());
        QCOMPARE(f.grupos(FiltroCanais::Recorte::naoFilmes),
                 (QStringList{u"Abertos"_qs, u"Notícias"_qs, u"Séries"_qs, u"Internacionais"_qs}));
        QCOMPARE(f.grupos(FiltroCanais::Recorte::filmes), (QStringList{u"Filmes | Ação"_qs, u"Filmes | Drama"_qs}));
        QCOMPARE(f.total(FiltroCanais::Recorte::naoFilmes), 7);
        QCOMPARE(f.total(FiltroCanais::Recorte::filmes), 2);
        QCOMPARE(f.total(FiltroCanais::Recorte::todos), 9);
    }

    // Sem filmes, qualquer tipo mostra todos os itens (um "filme" esquecido de outra lista não esconde nada).
    void semFilmesTudoAparece()
    {
        FiltroCanais f;
        // A series does not count as a film, so temFilmes is false and the "filme" type falls back
        // to the whole list, giving 2 results.
        f.indexar({item(u"A"_qs, u"G1"_qs), item(u"B"_qs, u"G2"_qs, TipoItem::serie)});
        QVERIFY(!f.temFilmes());
        QCOMPARE(f.recortePara(TipoItem::filme), FiltroCanais::Recorte::todos);
        std::vector<qint32> saida;
        f.filtrar(f.recortePara(TipoItem::filme), nullptr, {}, saida);
        QCOMPARE(saida.size(), size_t(2));
    }

    // Digitar tecla a tecla, apagar e trocar de grupo no meio dá sempre o mesmo que filtrar do zero.
    void buscaIncrementalIgualAoZero()
    {
        // 400 items: every i divisible by 3 is a film (134), leaving 266 non-films; names with i
        // divisible by 7 end in "Ação", the others in "HD"; groups cycle through G0 to G4.
        QList<Item> itens;
        for (int i = 0; i < 400; ++i)
            itens.append(item(QStringLiteral("Canal %1 %2").arg(i).arg(i % 7 ? u"HD"_qs : u"Ação"_qs),
                              QStringLiteral("G%1").arg(i % 5), i % 3 ? TipoItem::aoVivo : TipoItem::filme));
        FiltroCanais incremental;
        incremental.indexar(itens);
        const QString g2 = u"G2"_qs;
        // The steps grow the key, make it longer, shorten it again, switch to group G2 with the
        // same key, use an accented word, extend it to a key with no matches, and end empty.
        const struct {
            const char *busca;
            const QString *grupo;
        } passos[] = {{"c", nullptr},       {"ca", nullptr},  {"canal 1", nullptr}, {"canal 12", nullptr},
                      {"canal 1", nullptr}, {"canal 1", &g2}, {"canal 13", &g2},    {"ação", nullptr},
                      {"ação x", nullptr},  {"", nullptr}};
        for (const auto &p : passos) {
            const QString chave = FiltroCanais::chaveDe(QString::fromUtf8(p.busca));
            std::vector<qint32> a, b;
            // The same filter keeps being used from step to step, so any state carried from the
            // previous key or group would show up as a difference.
            incremental.filtrar(FiltroCanais::Recorte::naoFilmes, p.grupo, chave, a);
            // A new filter is indexed at every step to give a reference result with no history.
            FiltroCanais zero;
            zero.indexar(itens);
            zero.filtrar(FiltroCanais::Recorte::naoFilmes, p.grupo, chave, b);
            QVERIFY2(a == b, p.busca);
        }
    }

    // Uma recarga (outra lista de itens) refaz o índice; a mesma lista não.
    void reindexaSoComListaNova()
    {
        FiltroCanais f;
        QList<Item> primeira = {item(u"Um"_qs, u"A"_qs)};
        f.indexar(primeira);
        std::vector<qint32> saida;
        f.filtrar(FiltroCanais::Recorte::todos, nullptr, u"u"_qs, saida);
        QCOMPARE(saida.size(), size_t(1));
        QList<Item> segunda = {item(u"Dois"_qs, u"B"_qs), item(u"Um mais"_qs, u"B"_qs)};
        f.indexar(segunda);
        // saida still holds the earlier result; expecting only "Um mais" requires filtrar to
        // replace its output rather than append, and requires the index to come from the second
        // list ("Dois" does not contain "um").
        f.filtrar(FiltroCanais::Recorte::todos, nullptr, u"um"_qs, saida);
        QCOMPARE(nomes(f, saida), QStringList{u"Um mais"_qs});
        // Group A from the first list must be gone after indexing the second list.
        QCOMPARE(f.grupos(FiltroCanais::Recorte::todos), QStringList{u"B"_qs});
    }
};

// The filter needs no windows, so a GUI-less test main is enough.
QTEST_GUILESS_MAIN(TstFiltroCanais)
#include "tst_filtro_canais.moc"
