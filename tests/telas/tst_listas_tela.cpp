// A seção Listas de verdade, com um Estado real num perfil temporário, um servidor M3U/Xtream
// falso em 127.0.0.1 e o diálogo de arquivos trocado por respostas do teste (um caso abre o
// diálogo de verdade e o cancela).
#include "comum/arquivos.h"
#include "comum/espera.h"
#include "comum/harness_ui.h"
#include "comum/servidor_http.h"
#include "core/rede.h"
#include "telas/arquivo_local_nativo.h"

#include <QDropEvent>
#include <QJSValue>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// A two-entry playlist, one entry in a group. Its entries point at port 9 on loopback and are
// never played. The same bytes serve as the HTTP response, the imported file and the dropped
// files, so every loaded card reads "2 itens".
const QByteArray m3uDois = "#EXTM3U\n#EXTINF:-1 group-title=\"G\",Um\nhttp://127.0.0.1:9/1\n"
                           "#EXTINF:-1,Dois\nhttp://127.0.0.1:9/2\n";

} // namespace

// Every test case shares one window, one Estado and one fake server. init closes any leftover
// popups and removes every list, so each case starts from the empty panel.
class TstListasTela : public QObject {
    Q_OBJECT

private:
    // The temporary profile holds the preferencias.json that the published Estado uses. m_arquivos
    // holds the files written for import and for drops.
    QTemporaryDir m_perfil;
    QTemporaryDir m_arquivos;
    harness::JanelaUi ui;
    teste::ServidorHttp m_srv;
    // The fake picker appends each request it gets to m_pedidos, returns m_resposta, or throws
    // when m_dialogoFalha is set. init resets all three.
    QList<arquivos::Pedido> m_pedidos;
    QList<QUrl> m_resposta;
    bool m_dialogoFalha = false;

    // Objects are looked up by name on every call, because popups are created and destroyed.
    // form() returns null while the form is closed, and the tests rely on that.
    QObject *modelo() { return ui.objeto(u"modeloListas"_qs); }
    QObject *folha() { return ui.objeto(u"folhaNovaLista"_qs); }
    QObject *dialogoRemover() { return ui.objeto(u"dialogoRemoverLista"_qs); }
    QObject *form() { return ui.objeto(u"formLista"_qs); }
    // A missing object yields a marker text instead of a null dereference, so a failing QCOMPARE
    // shows which name was not found.
    QString texto(const QString &nome)
    {
        QObject *o = ui.objeto(nome);
        return o ? o->property("text").toString() : QStringLiteral("<%1 não existe>").arg(nome);
    }
    bool aberto(QObject *popup) { return popup && popup->property("opened").toBool(); }
    // Counts the requests the fake server received on exactly this path. Each match adds 1 through
    // the bool-to-int conversion.
    int pedidosA(const QString &caminho)
    {
        int n = 0;
        for (const teste::Requisicao &r : m_srv.requisicoes()) n += r.caminho == caminho.toUtf8();
        return n;
    }

    // Builds a Lista that has not been added yet, of type m3uUrl, with a new id, pointing at the
    // given path on the fake server.
    Lista listaM3u(const QString &nome, const QString &caminho)
    {
        Lista l;
        l.id = Estado::novoId();
        l.nome = nome;
        l.tipo = TipoLista::m3uUrl;
        l.url = m_srv.url(caminho);
        return l;
    }
    // Acrescenta e espera a primeira carga.
    QString adicionar(const Lista &l)
    {
        // adicionarLista returns a task, and waiting on it covers the first load too, so its
        // success or error is already known when this returns.
        teste::esperar(estado().adicionarLista(l), 20s);
        return l.id;
    }

    bool abrirFolha()
    {
        // The empty panel has its own button, so which button to click depends on whether any list
        // exists.
        const QString botao = estado().listas().isEmpty() ? u"botaoNovaListaVazio"_qs : u"botaoNovaLista"_qs;
        if (!clicar(botao)) return false;
        // Aberta e já no lugar (a subida da folha é animada).
        return QTest::qWaitFor(
            [&] {
                // The sheet counts as placed once its y is within half a pixel of the window
                // height minus its implicit height, which means it is fully risen and sits at the
                // bottom.
                const qreal alvo = ui.janela()->height() - folha()->property("implicitHeight").toReal();
                return aberto(folha()) && qAbs(folha()->property("y").toReal() - alvo) < 0.5;
            },
            5000);
    }
    // Escolhe uma linha da folha e espera ela fechar.
    bool escolherNaFolha(const QString &tipo)
    {
        if (!abrirFolha()) return false;
        // A linha só recebe o clique depois de a folha terminar de subir para dentro da janela.
        const QString nome = u"escolha_"_qs + tipo;
        // Clicking a row while the sheet is still sliding up could land outside the window, so
        // this waits until the row's center is inside the window's rectangle.
        const bool noLugar = QTest::qWaitFor(
            [&] {
                QQuickItem *linha = ui.item(nome);
                if (!ui.mostrado(linha)) return false;
                const QPointF centro = linha->mapToScene({linha->width() / 2, linha->height() / 2});
                return QRectF(0, 0, ui.janela()->width(), ui.janela()->height()).contains(centro);
            },
            5000);
        if (!noLugar || !clicar(nome)) return false;
        return QTest::qWaitFor([&] { return !folha()->property("visible").toBool(); }, 5000);
    }
    bool importarPeloDialogo()
    {
        // The spy is created before the click because the signal can fire while escolherNaFolha is
        // still running. The size check then avoids waiting for a signal that has already come.
        QSignalSpy fim(modelo(), SIGNAL(importacaoTerminou()));
        if (!escolherNaFolha(u"m3uArquivo"_qs)) return false;
        return fim.size() > 0 || fim.wait(10000);
    }
    // Espera um quadro: o leiaute das colunas (posições das linhas) só assenta no polimento.
    bool clicar(const QString &nome) { return ui.clicarAssentado(nome); }
    bool clicar(QQuickItem *item) { return ui.clicarAssentado(item); }
    // O diálogo responde o que o teste mandou, e anota o que foi pedido.
    void instalarSeletorFalso()
    {
        // The fake picker is a coroutine that stands in for the system dialog. Throwing from it
        // tests the failure path. An empty m_resposta means the dialog was cancelled.
        arquivos::definirSeletor([this](arquivos::Pedido p, QPointer<QQuickItem>) -> QCoro::Task<QList<QUrl>> {
            m_pedidos.append(p);
            if (m_dialogoFalha) throw std::runtime_error("o diálogo falhou");
            co_return m_resposta;
        });
    }
    // O FileDialog do Qt Quick que a seção abriu (filho dela).
    QObject *dialogoDeArquivos()
    {
        // The section creates the Qt Quick FileDialog as its own child, so it is found by class
        // name among the children of secaoListas.
        for (QObject *o : ui.item(u"secaoListas"_qs)->findChildren<QObject *>())
            if (o->inherits("QQuickFileDialog")) return o;
        return nullptr;
    }
    QString subtitulo(int i) { return texto(u"subtituloLista"_qs + QString::number(i)); }

private Q_SLOTS:
    // Order matters: the network deadline, the routes and the fake picker are all set before the
    // Estado is published and the window opens. Then the shell switches to index 2, the Listas
    // section, which is the index tocarEscolheEAtualizarRecarrega expects it to stay on.
    void initTestCase()
    {
        QVERIFY(m_perfil.isValid() && m_arquivos.isValid());
        rede::definirPrazo(10s);
        QVERIFY(m_srv.iniciar());
        m_srv.rota(u"/lista.m3u"_qs, teste::Resposta::ok(m3uDois));
        m_srv.rota(u"/404.m3u"_qs, teste::Resposta::comStatus(404));
        // Only username "usuario" with password "s3 nha" authenticates. A call with no action is
        // the login check. The live list has 2 streams and the VOD list has 1, so formularioXtream
        // expects 3 items.
        m_srv.rota(u"/player_api.php"_qs, [](const teste::Requisicao &r) {
            if (r.parametro(u"username"_qs) != u"usuario" || r.parametro(u"password"_qs) != u"s3 nha")
                return teste::Resposta::json("{\"user_info\":{\"auth\":0}}");
            const QString acao = r.parametro(u"action"_qs);
            if (acao.isEmpty()) return teste::Resposta::json("{\"user_info\":{\"auth\":1}}");
            if (acao == u"get_live_streams")
                return teste::Resposta::json("[{\"name\":\"Um\",\"stream_id\":1},{\"name\":\"Dois\",\"stream_id\":2}]");
            if (acao == u"get_vod_streams")
                return teste::Resposta::json("[{\"name\":\"F\",\"stream_id\":3,\"container_extension\":\"mkv\"}]");
            return teste::Resposta::json("[]");
        });
        instalarSeletorFalso();
        harness::publicarEstado(m_perfil.filePath(u"preferencias.json"_qs));
        QVERIFY(ui.abrir({1280, 720}));
        QMetaObject::invokeMethod(ui.objeto(u"casca"_qs), "irPara", Q_ARG(int, 2));
        QTRY_VERIFY(ui.mostrado(ui.item(u"secaoListas"_qs)));
    }

    void init()
    {
        // Any popup left open by a failed case is closed first. Then the form must be destroyed
        // and the sheet and the remove dialog must be fully hidden.
        for (QObject *popup : {folha(), dialogoRemover(), form()})
            if (popup && popup->property("visible").toBool()) QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!form());
        // Um popup que ainda some (transição de saída) comeria o próximo clique.
        QTRY_VERIFY(!folha()->property("visible").toBool() && !dialogoRemover()->property("visible").toBool());
        // Takes a copy of the lists first, because each removal changes what Estado holds. Each
        // removal is awaited before the next one starts.
        const QList<Lista> listas = estado().listas();
        for (const Lista &l : listas) teste::esperar(estado().removerLista(l.id), 20s);
        // The model's vazio flag is what switches the section back to the empty panel, so the next
        // case can count on it.
        QTRY_VERIFY(modelo()->property("vazio").toBool());
        m_pedidos.clear();
        m_resposta.clear();
        m_dialogoFalha = false;
    }

    void semListasSoOPainelVazio()
    {
        // With no lists, only the empty panel is shown; the scroll area with the cards stays
        // hidden.
        QVERIFY(ui.mostrado(ui.item(u"vazioListas"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"rolagemListas"_qs)));
        QVERIFY(ui.mostrado(ui.item(u"botaoNovaListaVazio"_qs)));
        QCOMPARE(texto(u"botaoNovaListaVazio"_qs), u"Adicionar lista"_qs);
        QObject *vazio = ui.objeto(u"vazioListas"_qs);
        QCOMPARE(vazio->property("titulo").toString(), u"Nenhuma lista ainda"_qs);
        QCOMPARE(vazio->property("texto").toString(),
                 u"O Corvana aceita listas M3U/M3U8 (link ou arquivo) e contas Xtream Codes. O app não vem com "
                 "canais: você usa as listas que já tem."_qs);
    }

    // Dispensar a folha (Escape ou clique fora) não acrescenta nada nem abre o diálogo.
    void dispensarAFolhaNaoAcrescenta()
    {
        QVERIFY(abrirFolha());
        // All three choices must be visible before the sheet is dismissed, first with Escape and
        // then with a click near the top.
        for (const char *escolha : {"escolha_m3uUrl", "escolha_m3uArquivo", "escolha_xtream"})
            QVERIFY2(ui.mostrado(ui.item(QString::fromLatin1(escolha))), escolha);
        ui.tecla(Qt::Key_Escape);
        QTRY_VERIFY(!folha()->property("visible").toBool());
        QVERIFY(abrirFolha());
        ui.clicarEm({ui.janela()->width() / 2, 20});
        QTRY_VERIFY(!folha()->property("visible").toBool());
        // Dismissing the sheet sends no request to the picker, opens no form and adds no list.
        QVERIFY(m_pedidos.isEmpty());
        QVERIFY(!form());
        QVERIFY(estado().listas().isEmpty());
    }

    // The rows cover naming and content: a .m3u or .m3u8 extension is removed in any case; other
    // extensions, or .m3u that is not at the end, stay in the name; the BOM is dropped from the
    // stored bytes; invalid UTF-8 or an unreadable file adds nothing.
    void importarArquivo_data()
    {
        QTest::addColumn<QString>("arquivo");     // vazio: o diálogo foi cancelado
        QTest::addColumn<QByteArray>("conteudo"); // nulo: o arquivo não existe
        QTest::addColumn<QString>("nome");        // vazio: nada é acrescentado

        QTest::newRow("M3U8 em maiúsculas sai do nome") << u"canais.M3U8"_qs << m3uDois << u"canais"_qs;
        QTest::newRow(".m3u sai do nome") << u"Minha Lista.m3u"_qs << m3uDois << u"Minha Lista"_qs;
        QTest::newRow("extensão de texto fica") << u"canais.txt"_qs << m3uDois << u"canais.txt"_qs;
        QTest::newRow(".m3u no meio fica") << u"lista.m3u.bak"_qs << m3uDois << u"lista.m3u.bak"_qs;
        QTest::newRow("BOM não é guardado") << u"bom.m3u"_qs << "\xEF\xBB\xBF" + m3uDois << u"bom"_qs;
        QTest::newRow("UTF-8 inválido") << u"ruim.m3u"_qs << QByteArray("#EXTM3U\n\xff\xfe\n") << QString();
        QTest::newRow("arquivo ilegível") << u"sumiu.m3u"_qs << QByteArray() << QString();
        QTest::newRow("diálogo cancelado") << QString() << QByteArray() << QString();
    }

    void importarArquivo()
    {
        QFETCH(QString, arquivo);
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, nome);
        // The file is written only when there is content, so "sumiu.m3u" points at a file that
        // does not exist. An empty name leaves m_resposta empty, which is how a cancelled dialog
        // is simulated.
        const QString caminho = m_arquivos.filePath(arquivo);
        if (!conteudo.isNull()) QVERIFY(teste::escreverArquivo(caminho, conteudo));
        if (!arquivo.isEmpty()) m_resposta = {QUrl::fromLocalFile(caminho)};

        QVERIFY(importarPeloDialogo());
        // Exactly one request is made, with this title, and it asks for a single file.
        QCOMPARE(m_pedidos.size(), 1);
        QCOMPARE(m_pedidos[0].titulo, u"Escolha a lista .m3u"_qs);
        QVERIFY(!m_pedidos[0].varios);
        if (nome.isEmpty()) {
            QVERIFY(estado().listas().isEmpty());
            QVERIFY(ui.mostrado(ui.item(u"vazioListas"_qs)));
            return;
        }
        QCOMPARE(estado().listas().size(), 1);
        const Lista l = estado().listas().constFirst();
        QCOMPARE(l.nome, nome);
        QCOMPARE(l.tipo, TipoLista::m3uArquivo);
        // The bytes are stored exactly as read, minus the BOM, and the URL and Xtream fields stay
        // empty.
        QCOMPARE(l.conteudo, m3uDois); // os bytes do arquivo, sem o BOM
        QVERIFY(l.url.isEmpty() && l.servidor.isEmpty() && l.usuario.isEmpty() && l.senha.isEmpty());
        // A primeira lista já fica ativa e carrega do texto guardado.
        QCOMPARE(estado().listaAtivaIdTexto(), l.id);
        QTRY_COMPARE(subtitulo(0), u"M3U importada de arquivo · 2 itens"_qs);
        QCOMPARE(texto(u"nomeLista0"_qs), nome);
        QVERIFY(ui.mostrado(ui.item(u"marcaAtiva0"_qs)));
    }

    // When the picker throws, the import still ends with importacaoTerminou, and no list is added.
    void falhaDoDialogoTerminaSemNada()
    {
        m_dialogoFalha = true;
        QVERIFY(importarPeloDialogo());
        QCOMPARE(m_pedidos.size(), 1);
        QVERIFY(estado().listas().isEmpty());
    }

    // Cada cartão mostra as partes que valem: tipo, itens, carregando, erro (a contagem antes do erro).
    void subtitulosDosEstados()
    {
        // A route that answers after 3 seconds keeps the last card in the loading state long
        // enough to be seen.
        m_srv.rota(u"/lenta.m3u"_qs, [](const teste::Requisicao &) {
            teste::Resposta r = teste::Resposta::ok(m3uDois);
            r.atraso = 3s;
            return r;
        });
        const QString carregada = adicionar(listaM3u(u"Carregada"_qs, u"/lista.m3u"_qs));
        const QString falhou = adicionar(listaM3u(u"Falhou"_qs, u"/404.m3u"_qs));
        // "/mudavel.m3u" has no route yet, so its first load fails with 404. It then loads the
        // playlist, and then fails again, so the card shows both the old count and the new error.
        const QString ambos = adicionar(listaM3u(u"Ambos"_qs, u"/mudavel.m3u"_qs));
        Q_UNUSED(carregada);
        QVERIFY(estado().erroDe(ambos)); // ainda sem rota: 404
        m_srv.rota(u"/mudavel.m3u"_qs, teste::Resposta::ok(m3uDois));
        teste::esperar(estado().carregar(ambos, true), 20s);
        m_srv.rota(u"/mudavel.m3u"_qs, teste::Resposta::comStatus(404));
        teste::esperar(estado().carregar(ambos, true), 20s);
        // Not awaited on purpose: this fourth list becomes the active one and is still loading
        // when its subtitle is checked.
        estado().adicionarLista(listaM3u(u"Lenta"_qs, u"/lenta.m3u"_qs)); // não espera: fica carregando

        QTRY_COMPARE(subtitulo(3), u"M3U por endereço · carregando…"_qs);
        QCOMPARE(subtitulo(0), u"M3U por endereço · 2 itens"_qs);
        const QString erro404 = estado().erroDe(falhou).value_or(QString());
        QVERIFY(erro404.contains(u"404"));
        QCOMPARE(subtitulo(1), u"M3U por endereço · erro: "_qs + erro404);
        QCOMPARE(subtitulo(2), u"M3U por endereço · 2 itens · erro: "_qs + erro404);
        QCOMPARE(texto(u"nomeLista3"_qs), u"Lenta"_qs);
        // The name of the active list is shown in bold.
        QCOMPARE(ui.objeto(u"nomeLista3"_qs)->property("font").value<QFont>().weight(), QFont::Bold);
        // Só a ativa (a última acrescentada) tem a marca.
        for (int i = 0; i < 3; ++i) QVERIFY(!ui.mostrado(ui.item(u"marcaAtiva"_qs + QString::number(i))));
        QVERIFY(ui.mostrado(ui.item(u"marcaAtiva3"_qs)));
        QCOMPARE(ui.objeto(u"botaoAtualizar0"_qs)->property("dica").toString(), u"Atualizar"_qs);
        QCOMPARE(ui.objeto(u"botaoRemover0"_qs)->property("dica").toString(), u"Remover"_qs);
        // The slow list finishes after its delay, and its subtitle changes from loading to the
        // item count.
        QTRY_COMPARE_WITH_TIMEOUT(subtitulo(3), u"M3U por endereço · 2 itens"_qs, 15000);
    }

    // Tocar num cartão escolhe a lista sem sair da seção; "Atualizar" recarrega sem escolher.
    void tocarEscolheEAtualizarRecarrega()
    {
        const QString primeira = adicionar(listaM3u(u"Primeira"_qs, u"/lista.m3u"_qs));
        adicionar(listaM3u(u"Segunda"_qs, u"/lista.m3u"_qs));
        // The second list, added last, is the active one before the tap.
        QTRY_VERIFY(ui.mostrado(ui.item(u"marcaAtiva1"_qs)));
        const int pedidos = pedidosA(u"/lista.m3u"_qs);

        QVERIFY(clicar(u"linhaLista0"_qs));
        QTRY_COMPARE(estado().listaAtivaIdTexto(), primeira);
        QTRY_VERIFY(ui.mostrado(ui.item(u"marcaAtiva0"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"marcaAtiva1"_qs)));
        QCOMPARE(ui.objeto(u"casca"_qs)->property("indice").toInt(), 2);
        // Já carregada: nenhuma carga nova.
        QTest::qWait(200);
        QCOMPARE(pedidosA(u"/lista.m3u"_qs), pedidos);

        // Refreshing the second list sends exactly one new request but leaves the active list
        // unchanged.
        QVERIFY(clicar(u"botaoAtualizar1"_qs));
        QTRY_COMPARE(pedidosA(u"/lista.m3u"_qs), pedidos + 1);
        QTRY_COMPARE(subtitulo(1), u"M3U por endereço · 2 itens"_qs);
        QCOMPARE(estado().listaAtivaIdTexto(), primeira);
    }

    void remover_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("Cancelar") << u"cancelar"_qs;
        QTest::newRow("Escape") << u"escape"_qs;
        QTest::newRow("clique fora") << u"fora"_qs;
        QTest::newRow("Remover") << u"remover"_qs;
    }

    // Four ways to close the confirmation; only "remover" removes anything. The list being
    // removed, "Lista \"B\"", is the active one because it was added last.
    void remover()
    {
        QFETCH(QString, como);
        const QString a = adicionar(listaM3u(u"Lista A"_qs, u"/lista.m3u"_qs));
        const QString b = adicionar(listaM3u(u"Lista \"B\""_qs, u"/lista.m3u"_qs));
        QTRY_VERIFY(ui.mostrado(ui.item(u"marcaAtiva1"_qs)));

        QVERIFY(clicar(u"botaoRemover1"_qs));
        QTRY_VERIFY(aberto(dialogoRemover()));
        QCOMPARE(dialogoRemover()->property("titulo").toString(), u"Remover lista?"_qs);
        // The name is quoted as it stands, even though it has quotes of its own.
        QCOMPARE(texto(u"textoRemoverLista"_qs), u"\"Lista \"B\"\" sai do app. Os favoritos dela continuam salvos."_qs);
        QCOMPARE(texto(u"botaoCancelarRemocao"_qs), u"Cancelar"_qs);
        QCOMPARE(texto(u"botaoConfirmarRemocao"_qs), u"Remover"_qs);
        if (como == u"cancelar")
            QVERIFY(clicar(u"botaoCancelarRemocao"_qs));
        else if (como == u"escape")
            ui.tecla(Qt::Key_Escape);
        else if (como == u"fora")
            ui.clicarEm({10, ui.janela()->height() - 10});
        else
            QVERIFY(clicar(u"botaoConfirmarRemocao"_qs));
        QTRY_VERIFY(!dialogoRemover()->property("visible").toBool());
        if (como != u"remover") {
            // A short wait, so that a removal arriving late would still be caught by the count
            // below.
            QTest::qWait(100);
            QCOMPARE(estado().listas().size(), 2);
            return;
        }
        // A ativa saiu: a marca vai para a primeira que sobrou.
        QTRY_COMPARE(estado().listas().size(), 1);
        QCOMPARE(estado().listaAtivaIdTexto(), a);
        QTRY_VERIFY(ui.mostrado(ui.item(u"marcaAtiva0"_qs)));
        // A última sai: volta o painel vazio.
        QVERIFY(clicar(u"botaoRemover0"_qs));
        QTRY_VERIFY(aberto(dialogoRemover()));
        QVERIFY(clicar(u"botaoConfirmarRemocao"_qs));
        QTRY_VERIFY(estado().listas().isEmpty());
        QTRY_VERIFY(ui.mostrado(ui.item(u"vazioListas"_qs)));
        QVERIFY(estado().listaAtivaIdTexto().isEmpty());
        Q_UNUSED(b);
    }

    // O formulário M3U inteiro: só confere ao salvar, guarda o endereço aparado, nomeia pelo host,
    // acrescenta, ativa e carrega.
    void formularioM3u()
    {
        QVERIFY(escolherNaFolha(u"m3uUrl"_qs));
        QTRY_VERIFY(aberto(form()));
        QCOMPARE(form()->property("titulo").toString(), u"Lista M3U por link"_qs);
        QVERIFY(ui.mostrado(ui.item(u"campoNome"_qs)));
        QVERIFY(ui.mostrado(ui.item(u"campoEndereco"_qs)));
        for (const char *oculto : {"campoServidor", "campoUsuario", "campoSenha", "notaSenha"})
            QVERIFY2(!ui.mostrado(ui.item(QString::fromLatin1(oculto))), oculto);
        QCOMPARE(texto(u"botaoSalvarForm"_qs), u"Salvar e carregar"_qs);

        QVERIFY(clicar(u"botaoSalvarForm"_qs));
        QTRY_COMPARE(texto(u"campoEnderecoErro"_qs), u"Cole o endereço da lista"_qs);
        QVERIFY(ui.mostrado(ui.item(u"campoEnderecoErro"_qs)));
        QVERIFY(aberto(form()));

        // The scheme is made uppercase to show that the address is saved as typed, with only the
        // outer spaces trimmed.
        const QString endereco = m_srv.url(u"/lista.m3u"_qs).replace(u"http://"_qs, u"HTTP://"_qs);
        // The address goes into the text field, and the form's messages change only when salvar
        // runs.
        ui.digitar(ui.item(u"campoEnderecoTexto"_qs), u"  "_qs + endereco + u" "_qs);
        // Digitar não confere nem apaga a mensagem.
        QCOMPARE(texto(u"campoEnderecoErro"_qs), u"Cole o endereço da lista"_qs);
        QVERIFY(clicar(u"botaoSalvarForm"_qs));
        QTRY_VERIFY(!form());
        QCOMPARE(estado().listas().size(), 1);
        const Lista l = estado().listas().constFirst();
        QCOMPARE(l.url, endereco);
        // With no name typed, the name is the host of the address.
        QCOMPARE(l.nome, u"127.0.0.1"_qs);
        QCOMPARE(l.tipo, TipoLista::m3uUrl);
        QCOMPARE(estado().listaAtivaIdTexto(), l.id);
        QTRY_COMPARE(subtitulo(0), u"M3U por endereço · 2 itens"_qs);
    }

    // Uma conta Xtream de ponta a ponta contra o servidor falso, passando pelas mensagens e pelo olho.
    void formularioXtream()
    {
        QVERIFY(escolherNaFolha(u"xtream"_qs));
        QTRY_VERIFY(aberto(form()));
        QCOMPARE(form()->property("titulo").toString(), u"Conta Xtream Codes"_qs);
        QVERIFY(!ui.mostrado(ui.item(u"campoEndereco"_qs)));
        QCOMPARE(texto(u"notaSenha"_qs), u"Os dados da conta ficam salvos só neste aparelho."_qs);
        QCOMPARE(ui.objeto(u"notaSenha"_qs)->property("font").value<QFont>().pixelSize(), 12);

        QVERIFY(clicar(u"botaoSalvarForm"_qs));
        for (const char *campo : {"campoServidorErro", "campoUsuarioErro", "campoSenhaErro"})
            QTRY_COMPARE(texto(QString::fromLatin1(campo)), u"Preencha este campo"_qs);

        QQuickItem *senha = ui.item(u"campoSenhaTexto"_qs);
        QObject *olho = ui.objeto(u"botaoOlhoSenha"_qs);
        // The password has spaces inside and around it: the field keeps them while the form is
        // open, and only the outer ones are trimmed when saved.
        ui.digitar(senha, u" s3 nha "_qs);
        QCOMPARE(senha->property("echoMode").toInt(), 2); // TextInput.Password
        QCOMPARE(olho->property("icone").toString(), u"visibility"_qs);
        QCOMPARE(olho->property("dica").toString(), u"Mostrar senha"_qs);
        QVERIFY(clicar(qobject_cast<QQuickItem *>(olho)));
        QTRY_COMPARE(olho->property("icone").toString(), u"visibility_off"_qs);
        QCOMPARE(olho->property("dica").toString(), u"Ocultar senha"_qs);
        QCOMPARE(senha->property("echoMode").toInt(), 0); // TextInput.Normal
        QCOMPARE(senha->property("text").toString(), u" s3 nha "_qs);
        QVERIFY(clicar(qobject_cast<QQuickItem *>(olho)));
        QTRY_COMPARE(olho->property("icone").toString(), u"visibility"_qs);
        QCOMPARE(senha->property("text").toString(), u" s3 nha "_qs);

        const QString servidor = m_srv.url(u"/"_qs).mid(int(strlen("http://")));
        ui.digitar(ui.item(u"campoServidorTexto"_qs), servidor);
        ui.digitar(ui.item(u"campoUsuarioTexto"_qs), u"  usuario "_qs);
        // The user field is filled, but its message stays until the next save.
        QCOMPARE(texto(u"campoUsuarioErro"_qs), u"Preencha este campo"_qs);
        QVERIFY(clicar(u"botaoSalvarForm"_qs));
        QTRY_VERIFY(!form());

        QCOMPARE(estado().listas().size(), 1);
        const Lista l = estado().listas().constFirst();
        QCOMPARE(l.tipo, TipoLista::xtream);
        QCOMPARE(l.servidor, m_srv.url(u"/"_qs).chopped(1));
        QCOMPARE(l.usuario, u"usuario"_qs);
        QCOMPARE(l.senha, u"s3 nha"_qs);
        QCOMPARE(l.nome, u"127.0.0.1"_qs);
        // 3 items means the 2 live streams plus the 1 VOD stream from the player_api route.
        QTRY_COMPARE_WITH_TIMEOUT(subtitulo(0), u"Xtream Codes · usuario · 3 itens"_qs, 15000);
    }

    void cancelarFormularioNaoAcrescenta()
    {
        QVERIFY(escolherNaFolha(u"xtream"_qs));
        QTRY_VERIFY(aberto(form()));
        ui.digitar(ui.item(u"campoServidorTexto"_qs), u"127.0.0.1:1"_qs);
        QVERIFY(clicar(u"botaoCancelarForm"_qs));
        QTRY_VERIFY(!form());
        QVERIFY(escolherNaFolha(u"m3uUrl"_qs));
        QTRY_VERIFY(aberto(form()));
        // Nada sobra da abertura anterior.
        QCOMPARE(ui.objeto(u"campoNomeTexto"_qs)->property("text").toString(), QString());
        ui.tecla(Qt::Key_Escape);
        QTRY_VERIFY(!form());
        QVERIFY(estado().listas().isEmpty());
    }

    // Arquivos .m3u/.m3u8 soltos na seção entram como a importação; os outros ficam de fora.
    void soltarArquivos()
    {
        QList<QUrl> locais;
        // Two playlists with different extension cases and one .txt file are dropped together. The
        // .txt is expected to be left out.
        for (const char *nome : {"a.m3u", "B.M3U8", "c.txt"}) {
            const QString caminho = m_arquivos.filePath(QString::fromLatin1(nome));
            QVERIFY(teste::escreverArquivo(caminho, m3uDois));
            locais.append(QUrl::fromLocalFile(caminho));
        }
        auto *dados = new QMimeData;
        dados->setUrls(locais);
        const QPointF ponto = ui.item(u"secaoListas"_qs)->mapToScene({100, 200});
        // The drag-enter must be accepted, or the window would not deliver the drop that follows.
        QDragEnterEvent entra(ponto.toPoint(), Qt::CopyAction, dados, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(ui.janela(), &entra);
        QVERIFY(entra.isAccepted());
        QDropEvent solta(ponto, Qt::CopyAction, dados, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(ui.janela(), &solta);
        // The mime data is deleted by the test only after both events have been sent with it.
        delete dados;

        QTRY_COMPARE(estado().listas().size(), 2);
        QCOMPARE(estado().listas()[0].nome, u"a"_qs);
        QCOMPARE(estado().listas()[1].nome, u"B"_qs);
        // The lists are added in drop order, and the last one added, "B", ends up active.
        QCOMPARE(estado().listaAtivaIdTexto(), estado().listas()[1].id);
        QTRY_COMPARE(subtitulo(1), u"M3U importada de arquivo · 2 itens"_qs);
    }

    // O diálogo do sistema de verdade abre sem parar a janela e, cancelado, não acrescenta nada.
    void dialogoDeVerdadeCancelado()
    {
        // An empty picker makes the section open the real Qt Quick FileDialog. The guard puts the
        // fake picker back even if a check returns early.
        arquivos::definirSeletor({});
        auto volta = qScopeGuard([this] { instalarSeletorFalso(); });
        QSignalSpy fim(modelo(), SIGNAL(importacaoTerminou()));
        QVERIFY(escolherNaFolha(u"m3uArquivo"_qs));
        QObject *dialogo = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialogo = dialogoDeArquivos()) && dialogo->property("visible").toBool(), 10000);
        QCOMPARE(dialogo->property("title").toString(), u"Escolha a lista .m3u"_qs);
        QCOMPARE(dialogo->property("fileMode").toInt(), 0);
        QCOMPARE(dialogo->property("nameFilters").toStringList(), QStringList{arquivos::filtroTodos()});
        // A janela continua desenhando com o diálogo aberto.
        QSignalSpy quadro(ui.janela(), &QQuickWindow::frameSwapped);
        ui.janela()->update();
        QVERIFY(quadro.wait(5000));
        QVERIFY(fim.isEmpty());
        // Rejecting the dialog counts as a cancel: importacaoTerminou must still fire, and no list
        // is added.
        QMetaObject::invokeMethod(dialogo, "reject");
        QVERIFY(fim.size() > 0 || fim.wait(10000));
        QVERIFY(estado().listas().isEmpty());
    }
};

CORVANA_TESTE_UI(TstListasTela)
#include "tst_listas_tela.moc"
