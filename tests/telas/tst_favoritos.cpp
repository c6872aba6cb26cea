// A seção Favoritos de verdade sobre um Estado real: painel vazio, as duas seções com seus
// cabeçalhos, o limite de 15 recentes mostrados, item nas duas seções e favorito de lista removida.
#include "comum/espera.h"
#include "comum/harness_ui.h"
#include "player/player_tela_modelo.h"
#include "telas/modelo_itens.h"

#include <QJSValue>
#include <QTemporaryDir>

namespace {

Item item(int n, const QString &lista = u"lista-que-nao-existe"_qs)
{
    Item i;
    i.nome = QStringLiteral("Canal %1").arg(n);
    i.url = QStringLiteral("http://127.0.0.1:9/v/%1.ts").arg(n);
    i.grupo = u"Grupo"_qs;
    i.listaId = lista;
    return i;
}

} // namespace

class TstFavoritos : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_perfil;
    harness::JanelaUi ui;

    QObject *modelo() { return ui.objeto(u"modeloFavoritos"_qs); }
    ModeloItens *secao(const char *nome)
    {
        return qobject_cast<ModeloItens *>(modelo()->property(nome).value<QObject *>());
    }
    QStringList nomes(const char *nomeSecao)
    {
        QStringList r;
        ModeloItens *m = secao(nomeSecao);
        for (int i = 0; i < m->quantidade(); ++i) r.append(m->itemEm(i).nome);
        return r;
    }
    // As linhas criadas pelo Repeater de uma seção.
    QList<QQuickItem *> linhas(const QString &repetidor)
    {
        QList<QQuickItem *> r;
        QQuickItem *rep = ui.item(repetidor);
        if (!rep) return r;
        for (int i = 0; i < rep->property("count").toInt(); ++i) {
            QQuickItem *l = nullptr;
            QMetaObject::invokeMethod(rep, "itemAt", Q_RETURN_ARG(QQuickItem *, l), Q_ARG(int, i));
            if (l) r.append(l);
        }
        return r;
    }
    void esvaziar()
    {
        while (!estado().favoritos().isEmpty()) teste::esperar(estado().alternarFavorito(estado().favoritos().first()));
        // Recentes só saem com um perfil novo; os testes que os usam vêm depois dos que não usam.
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_perfil.isValid());
        harness::publicarEstado(m_perfil.filePath(u"preferencias.json"_qs));
        QVERIFY(ui.abrir({1280, 720}));
        QMetaObject::invokeMethod(ui.objeto(u"casca"_qs), "irPara", Q_ARG(int, 1));
    }

    void vazioMostraOPainel()
    {
        QVERIFY(modelo()->property("vazio").toBool());
        QTRY_VERIFY(ui.mostrado(ui.item(u"vazioFavoritos"_qs)));
        QCOMPARE(ui.objeto(u"vazioFavoritosTitulo"_qs)->property("text").toString(),
                 u"Seus favoritos aparecem aqui"_qs);
        QCOMPARE(
            ui.objeto(u"vazioFavoritosTexto"_qs)->property("text").toString(),
            u"Toque na estrela de um canal ou filme para guardar. O que você assistiu por último também fica nesta aba."_qs);
        QCOMPARE(ui.objeto(u"vazioFavoritosIcone"_qs)->property("nome").toString(), u"star"_qs);
        QVERIFY(!ui.mostrado(ui.item(u"vazioFavoritosAcao"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"rolagemFavoritos"_qs)));
    }

    // Só favoritos: o cabeçalho deles, 16 acima, e nenhum de recentes; tirar o último volta ao painel.
    void soFavoritos()
    {
        teste::esperar(estado().alternarFavorito(item(1)));
        teste::esperar(estado().alternarFavorito(item(2)));
        QTRY_VERIFY(ui.mostrado(ui.item(u"cabecalhoFavoritos"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"cabecalhoRecentes"_qs)));
        QCOMPARE(nomes("favoritos"), (QStringList{u"Canal 2"_qs, u"Canal 1"_qs}));
        QObject *cab = ui.objeto(u"cabecalhoFavoritos"_qs);
        QCOMPARE(cab->property("text").toString(), u"FAVORITOS"_qs);
        QTRY_COMPARE(ui.item(u"cabecalhoFavoritos"_qs)->y(), 16.0);
        const QFont fonte = cab->property("font").value<QFont>();
        QCOMPARE(fonte.weight(), QFont::ExtraBold);
        QVERIFY(qAbs(fonte.letterSpacing() - 1.2) < 0.02); // a fonte guarda em 1/64 de pixel
        QCOMPARE(cab->property("leftPadding").toReal(), 16.0);
        QCOMPARE(cab->property("bottomPadding").toReal(), 4.0);
        QCOMPARE(linhas(u"linhasFavoritos"_qs).size(), 2);

        teste::esperar(estado().alternarFavorito(item(2)));
        QCOMPARE(nomes("favoritos"), QStringList{u"Canal 1"_qs});
        teste::esperar(estado().alternarFavorito(item(1)));
        QTRY_VERIFY(ui.mostrado(ui.item(u"vazioFavoritos"_qs)));
    }

    // Só recentes: o cabeçalho deles vem primeiro. Com 30 guardados, 15 aparecem.
    void soRecentesQuinzeDeTrinta()
    {
        for (int n = 1; n <= 32; ++n) teste::esperar(estado().registrarAssistido(item(n)));
        QCOMPARE(estado().recentes().size(), Estado::maxRecentes);
        QTRY_VERIFY(ui.mostrado(ui.item(u"cabecalhoRecentes"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"cabecalhoFavoritos"_qs)));
        QCOMPARE(ui.objeto(u"cabecalhoRecentes"_qs)->property("text").toString(), u"ASSISTIDOS POR ÚLTIMO"_qs);
        QTRY_COMPARE(ui.item(u"cabecalhoRecentes"_qs)->y(), 20.0);
        QCOMPARE(nomes("recentes").size(), 15);
        QCOMPARE(nomes("recentes").first(), u"Canal 32"_qs);
        QCOMPARE(nomes("recentes").last(), u"Canal 18"_qs);
        QCOMPARE(linhas(u"linhasRecentes"_qs).size(), 15);
    }

    // Um item favorito e recente aparece nas duas seções, com a estrela cheia nas duas.
    void itemNasDuasSecoes()
    {
        teste::esperar(estado().alternarFavorito(item(32)));
        QTRY_VERIFY(ui.mostrado(ui.item(u"cabecalhoFavoritos"_qs)));
        QTRY_VERIFY(ui.item(u"cabecalhoFavoritos"_qs)->y() < ui.item(u"cabecalhoRecentes"_qs)->y());
        QCOMPARE(nomes("favoritos"), QStringList{u"Canal 32"_qs});
        QCOMPARE(nomes("recentes").first(), u"Canal 32"_qs);
        int estrelasCheias = 0;
        for (const QString &rep : {u"linhasFavoritos"_qs, u"linhasRecentes"_qs})
            for (QQuickItem *l : linhas(rep))
                if (l->property("item").value<ItemPlayer>().nome() == u"Canal 32") {
                    QTRY_COMPARE(harness::procurar(l, u"estrela"_qs)->property("icone").toString(), u"star"_qs);
                    ++estrelasCheias;
                }
        QCOMPARE(estrelasCheias, 2);
    }

    // Favorito de uma lista que não existe mais toca pelo endereço guardado e sobe nos recentes.
    void favoritoSemListaToca()
    {
        teste::esperar(estado().alternarFavorito(item(77, u"lista-removida"_qs)));
        QList<QQuickItem *> favs;
        QTRY_VERIFY((favs = linhas(u"linhasFavoritos"_qs)).size() == 2);
        QQuickItem *alvo = nullptr;
        for (QQuickItem *l : favs)
            if (l->property("item").value<ItemPlayer>().nome() == u"Canal 77") alvo = l;
        QVERIFY(alvo);
        // A coluna põe a linha nova no lugar no próximo quadro.
        QTRY_VERIFY(alvo->y() > ui.item(u"cabecalhoFavoritos"_qs)->y());
        QVERIFY(ui.clicar(alvo));
        QCOMPARE(estado().recentes().first().nome, u"Canal 77"_qs);
        QObject *pilha = ui.objeto(u"pilha"_qs);
        QTRY_COMPARE(pilha->property("depth").toInt(), 2);
        auto *pagina = pilha->property("currentItem").value<QQuickItem *>();
        QCOMPARE(pagina->property("item").value<ItemPlayer>().url(), item(77).url);
        QJSValue js = ui.motor().newQObject(pilha);
        js.property(u"pop"_qs).callWithInstance(js, {QJSValue(QJSValue::NullValue)});
        QTRY_COMPARE(pilha->property("depth").toInt(), 1);
        QTRY_COMPARE(nomes("recentes").first(), u"Canal 77"_qs);
        esvaziar();
    }
};

CORVANA_TESTE_UI(TstFavoritos)
#include "tst_favoritos.moc"
