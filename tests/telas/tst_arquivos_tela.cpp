// A seção Arquivos de verdade, com um Estado real num perfil temporário e o diálogo de arquivos
// trocado por respostas do teste: acrescentar (ordem, repetidos, soltos), tirar da lista, tocar.
#include "comum/arquivos.h"
#include "comum/espera.h"
#include "comum/harness_ui.h"
#include "telas/arquivo_local_nativo.h"
#include "telas/arquivos_tela.h"

#include <QDropEvent>
#include <QJSValue>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;

// Tests run in declaration order against one shared window and one shared Estado, so each test
// depends on init() having emptied the Arquivos list and closed any pages opened before it.
class TstArquivosTela : public QObject {
    Q_OBJECT

private:
    // m_perfil holds the preferencias.json given to publicarEstado, and m_pasta holds the fixture
    // files written in initTestCase, so both directories must stay alive for the whole run.
    QTemporaryDir m_perfil;
    QTemporaryDir m_pasta;
    harness::JanelaUi ui;
    // Each call to the replaced picker appends its request here, so a test can check how many
    // dialogs opened and with which title and options; an empty list after a drop shows the dialog
    // was bypassed.
    QList<arquivos::Pedido> m_pedidos;
    // The replaced picker returns this list as it stands when called, and an empty list behaves
    // like a cancelled dialog.
    QList<QUrl> m_resposta;

    QObject *modelo() { return ui.objeto(u"modeloArquivos"_qs); }
    QString caminho(const QString &nome) { return m_pasta.filePath(nome); }
    QUrl local(const QString &nome) { return QUrl::fromLocalFile(caminho(nome)); }
    // Reads the names in the order the state keeps them, independent of the UI, so the stored
    // order can be checked apart from the rows drawn.
    QStringList nomesNoEstado()
    {
        QStringList nomes;
        for (const Item &i : estado().arquivos()) nomes.append(i.nome);
        return nomes;
    }
    // Returns an empty string while row i does not exist or has no "nome" child, which lets
    // QTRY_COMPARE poll until the row is built.
    QString nomeNaLinha(int i)
    {
        QQuickItem *linha = ui.item(u"linhaArquivo"_qs + QString::number(i));
        QObject *nome = linha ? harness::procurar(linha, u"nome"_qs) : nullptr;
        return nome ? nome->property("text").toString() : QString();
    }
    // Espera um quadro: o leiaute das colunas (posições das linhas) só assenta no polimento.
    bool clicar(const QString &nome) { return ui.clicarAssentado(nome); }
    // Pointer overload, for items found by searching rather than by objectName.
    bool clicar(QQuickItem *item) { return ui.clicarAssentado(item); }
    // Aperta o botão de acrescentar que estiver à mostra e espera o fluxo terminar.
    bool acrescentarPeloBotao(const QList<QUrl> &resposta)
    {
        // Must be set before the click, because the picker coroutine reads m_resposta when it is
        // called.
        m_resposta = resposta;
        // The spy is created before the click and its count is checked before waiting, so a signal
        // emitted during the click itself is not missed.
        QSignalSpy fim(modelo(), SIGNAL(adicaoTerminou()));
        // With an empty list only the empty panel's button is shown, so the button to press
        // depends on the current state.
        const QString botao =
            estado().arquivos().isEmpty() ? u"botaoAdicionarArquivosVazio"_qs : u"botaoAdicionarArquivos"_qs;
        if (!clicar(botao)) return false;
        return fim.size() > 0 || fim.wait(10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_perfil.isValid() && m_pasta.isValid());
        // Five fixture files, each holding "x"; the one without an extension covers names with no
        // suffix.
        for (const char *nome : {"a.mp4", "b.mkv", "c.mp3", "d.flac", "sem extensão"})
            QVERIFY(teste::escreverArquivo(caminho(QString::fromUtf8(nome)), "x"));
        // Replaces the file dialog with a coroutine that records the request and returns
        // m_resposta, so no native dialog ever opens; the item argument is ignored.
        arquivos::definirSeletor([this](arquivos::Pedido p, QPointer<QQuickItem>) -> QCoro::Task<QList<QUrl>> {
            m_pedidos.append(p);
            co_return m_resposta;
        });
        harness::publicarEstado(m_perfil.filePath(u"preferencias.json"_qs));
        QVERIFY(ui.abrir({1280, 720}));
        // Switches the shell to the section at index 3, and the wait below confirms that index
        // shows secaoArquivos.
        QMetaObject::invokeMethod(ui.objeto(u"casca"_qs), "irPara", Q_ARG(int, 3));
        QTRY_VERIFY(ui.mostrado(ui.item(u"secaoArquivos"_qs)));
    }

    void init()
    {
        QObject *pilha = ui.objeto(u"pilha"_qs);
        // pop is a QML method of the stack, so it is called through a JS wrapper of the object
        // until only the root page is left.
        QJSValue js = ui.motor().newQObject(pilha);
        while (pilha->property("depth").toInt() > 1) js.property(u"pop"_qs).callWithInstance(js);
        // The list is copied first, because each removal changes estado().arquivos() while the
        // loop runs.
        const QList<Item> arquivos = estado().arquivos();
        for (const Item &i : arquivos) teste::esperar(estado().removerArquivo(i), 20s);
        // The model updates asynchronously after the removals, so this polls until it reports
        // empty.
        QTRY_VERIFY(modelo()->property("vazio").toBool());
        m_pedidos.clear();
        m_resposta.clear();
    }

    void semArquivosSoOPainelVazio()
    {
        QVERIFY(ui.mostrado(ui.item(u"vazioArquivos"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"rolagemArquivos"_qs)));
        QCOMPARE(ui.objeto(u"vazioArquivosTitulo"_qs)->property("text").toString(), u"Seus vídeos e músicas"_qs);
        QCOMPARE(ui.objeto(u"vazioArquivosTexto"_qs)->property("text").toString(),
                 u"Escolha arquivos do aparelho (MP4, MKV, TS, AVI, MP3, FLAC…) para tocar no Corvana."_qs);
        QCOMPARE(ui.objeto(u"vazioArquivosIcone"_qs)->property("nome").toString(), u"folder_open"_qs);
        QCOMPARE(ui.objeto(u"botaoAdicionarArquivosVazio"_qs)->property("text").toString(), u"Adicionar arquivos"_qs);
    }

    // Cancelar o diálogo não acrescenta nada.
    void cancelarNaoAcrescenta()
    {
        // An empty response stands for a cancelled dialog.
        QVERIFY(acrescentarPeloBotao({}));
        QCOMPARE(m_pedidos.size(), 1);
        QCOMPARE(m_pedidos[0].titulo, u"Escolha vídeos ou áudios"_qs);
        // The request must allow picking several files at once.
        QVERIFY(m_pedidos[0].varios);
        QVERIFY(estado().arquivos().isEmpty());
        QVERIFY(ui.mostrado(ui.item(u"vazioArquivos"_qs)));
    }

    // Três de uma vez ficam no topo na ordem inversa do diálogo; repetido sobe sem duplicar.
    void acrescentarOrdemERepetidos()
    {
        QVERIFY(acrescentarPeloBotao({local(u"a.mp4"_qs)}));
        // Each chosen file goes to the top in dialog order, so after a.mp4 the list [a] becomes
        // b,a then c,b,a then sem extensão,c,b,a, which is the reversed order checked below.
        QVERIFY(acrescentarPeloBotao({local(u"b.mkv"_qs), local(u"c.mp3"_qs), local(u"sem extensão"_qs)}));
        QCOMPARE(nomesNoEstado(), (QStringList{u"sem extensão"_qs, u"c.mp3"_qs, u"b.mkv"_qs, u"a.mp4"_qs}));
        // The rows follow the state asynchronously, so the first row is polled.
        QTRY_COMPARE(nomeNaLinha(0), u"sem extensão"_qs);
        QCOMPARE(nomeNaLinha(3), u"a.mp4"_qs);

        // The last entry is the oldest, a.mp4; its url is the native path rather than the file
        // URL.
        const Item &i = estado().arquivos().constLast();
        QCOMPARE(i.url, QDir::toNativeSeparators(caminho(u"a.mp4"_qs)));
        QCOMPARE(i.grupo, u"Arquivo do aparelho"_qs);
        QVERIFY(i.logo.isEmpty());
        QCOMPARE(i.tipo, TipoItem::arquivo);
        QCOMPARE(i.listaId, u"arquivos"_qs);
        // The key joins listaId and url with "|", so the same path is one entry however often it
        // is added.
        QCOMPARE(i.chave(), u"arquivos|"_qs + i.url);

        QVERIFY(acrescentarPeloBotao({local(u"b.mkv"_qs)}));
        // Adding b.mkv again moves it to the top and the count stays at four.
        QCOMPARE(nomesNoEstado(), (QStringList{u"b.mkv"_qs, u"sem extensão"_qs, u"c.mp3"_qs, u"a.mp4"_qs}));
        QTRY_COMPARE(nomeNaLinha(0), u"b.mkv"_qs);
        // No fifth row exists, so the repeated file produced no duplicate row.
        QVERIFY(!ui.item(u"linhaArquivo4"_qs));
    }

    // A lixeira tira a entrada (o arquivo fica no disco), as linhas não têm estrela, e tirar o
    // último traz de volta o painel vazio.
    void tirarDaLista()
    {
        QVERIFY(acrescentarPeloBotao({local(u"a.mp4"_qs), local(u"b.mkv"_qs)}));
        // Waiting for the second row ensures both rows exist before the first one is used.
        QTRY_VERIFY(ui.item(u"botaoTirar1"_qs));
        QObject *tirar = ui.objeto(u"botaoTirar0"_qs);
        QCOMPARE(tirar->property("dica").toString(), u"Tirar da lista"_qs);
        QObject *estrela = harness::procurar(ui.item(u"linhaArquivo0"_qs), u"estrela"_qs);
        // The star may be missing from the row or present but hidden; either passes.
        QVERIFY(!estrela || !ui.mostrado(qobject_cast<QQuickItem *>(estrela)));

        // Row 0 holds b.mkv, the file added last.
        QVERIFY(clicar(u"botaoTirar0"_qs));
        QTRY_COMPARE(nomesNoEstado(), QStringList{u"a.mp4"_qs});
        // Only the list entry goes away; the file stays on disk.
        QVERIFY(QFile::exists(caminho(u"b.mkv"_qs)));
        // Apertar a lixeira não toca o item.
        QVERIFY(estado().recentes().isEmpty() || estado().recentes().constFirst().nome != u"b.mkv");
        // Depth 1 means no player page was pushed.
        QCOMPARE(ui.objeto(u"pilha"_qs)->property("depth").toInt(), 1);

        // The rows are rebuilt after the removal, so the wait lets the new row 0 appear before it
        // is clicked.
        QTRY_VERIFY(ui.item(u"botaoTirar0"_qs));
        QVERIFY(clicar(u"botaoTirar0"_qs));
        QTRY_VERIFY(estado().arquivos().isEmpty());
        QTRY_VERIFY(ui.mostrado(ui.item(u"vazioArquivos"_qs)));
        QVERIFY(ui.mostrado(ui.item(u"botaoAdicionarArquivosVazio"_qs)));
    }

    // Tocar na linha toca o arquivo: vai para os recentes e a página do player abre.
    void tocarArquivo()
    {
        QVERIFY(acrescentarPeloBotao({local(u"c.mp3"_qs)}));
        QTRY_VERIFY(ui.item(u"linhaArquivo0"_qs));
        // Clicking the row, rather than its trash button, is what plays the item.
        QVERIFY(clicar(u"linhaArquivo0"_qs));
        QTRY_COMPARE(ui.objeto(u"pilha"_qs)->property("depth").toInt(), 2);
        QVERIFY(!estado().recentes().isEmpty());
        // The newest recent entry has the same key as the list entry, so the played item is the
        // listed file itself.
        QCOMPARE(estado().recentes().constFirst().chave(), estado().arquivos().constFirst().chave());
    }

    // Arquivos soltos na seção entram como os do diálogo; pastas ficam de fora.
    void soltarArquivos()
    {
        // Both events take the same mime data; sendEvent delivers them synchronously, so deleting
        // it after the drop is sent is in order.
        auto *dados = new QMimeData;
        // The middle URL is the folder itself, which must be left out.
        dados->setUrls({local(u"d.flac"_qs), QUrl::fromLocalFile(m_pasta.path()), local(u"a.mp4"_qs)});
        const QPointF ponto = ui.item(u"secaoArquivos"_qs)->mapToScene({100, 200});
        QDragEnterEvent entra(ponto.toPoint(), Qt::CopyAction, dados, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(ui.janela(), &entra);
        // The drop is only delivered if the section accepted the drag-enter.
        QVERIFY(entra.isAccepted());
        QDropEvent solta(ponto, Qt::CopyAction, dados, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(ui.janela(), &solta);
        delete dados;
        // d.flac goes in first and a.mp4 goes to the top after it; the folder adds nothing.
        QTRY_COMPARE(nomesNoEstado(), (QStringList{u"a.mp4"_qs, u"d.flac"_qs}));
        QVERIFY(m_pedidos.isEmpty());
    }

    void midiaDe_data()
    {
        QTest::addColumn<QUrl>("local");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("url");
        // A file URL becomes the native path, and the name is the last path segment with spaces
        // and accents kept.
        QTest::newRow("arquivo: caminho nativo")
            << QUrl::fromLocalFile(u"/tmp/pasta com espaço/vídeo.mkv"_qs) << u"vídeo.mkv"_qs
            << QDir::toNativeSeparators(u"/tmp/pasta com espaço/vídeo.mkv"_qs);
        // For any other scheme, the url is the URL text unchanged.
        QTest::newRow("outro esquema: o texto do endereço")
            << QUrl(u"smb://servidor/filmes/f.mp4"_qs) << u"f.mp4"_qs << u"smb://servidor/filmes/f.mp4"_qs;
    }

    void midiaDe()
    {
        QFETCH(QUrl, local);
        QFETCH(QString, nome);
        QFETCH(QString, url);
        const arquivos::Midia m = arquivos::midiaDe(local);
        QCOMPARE(m.nome, nome);
        QCOMPARE(m.url, url);
    }
};

CORVANA_TESTE_UI(TstArquivosTela)
#include "tst_arquivos_tela.moc"
