// A seção "Tela" de verdade, dentro da casca, com sessões de verdade: o corvana-relay num processo
// próprio, WebRTC do GStreamer só no loopback, a captura do Xvfb e o corvana-cli como a outra
// ponta. Também o filtro do campo de código, o seletor de fonte (pela costura do listador, para
// controlar tempo e resultado) e os textos de cada estado.
#include "comum/espera.h"
#include "comum/harness_ui.h"
#include "relay/apoio_relay.h"
#include "tela/configuracao_peer.h"
#include "tela/recepcao.h"
#include "tela/sinal.h"
#include "tela/transmissao.h"
#include "tela/webrtc/captura.h"
#include "tela/webrtc/fontes.h"
#include "telas/tela_compartilhada.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#ifndef CORVANA_CLI_EXE
#error "CORVANA_CLI_EXE deve apontar para o corvana-cli"
#endif

using namespace std::chrono_literals;

namespace {

constexpr int espera = 30000;

// Um endereço do loopback onde ninguém escuta: o relay "fora do ar".
const QUrl relayFora(QStringLiteral("ws://127.0.0.1:1/ws"));

QString texto(QObject *o) { return o ? o->property("text").toString() : QStringLiteral("<sem objeto>"); }

// Quantos pontos de uma grade sobre a imagem não são pretos.
int pontosNaoPretos(const QImage &imagem, QRect area)
{
    int n = 0;
    for (int y = area.top() + 4; y < area.bottom(); y += 16)
        for (int x = area.left() + 4; x < area.right(); x += 16) n += qGray(imagem.pixel(x, y)) > 24;
    return n;
}

} // namespace

class TstTelaCompartilhada : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_perfil;
    harness::JanelaUi ui;
    ProcessoRelay m_relay;

    // A costura do seletor: cada pedido conta, espera o portão abrir e devolve `m_fontes` (ou
    // falha, com `m_falhar`).
    int m_pedidos = 0;
    QTimer m_portao;
    QList<FonteCaptura> m_fontes;
    bool m_falhar = false;

    QCoro::Task<QList<FonteCaptura>> listar()
    {
        ++m_pedidos;
        co_await qCoro(&m_portao, &QTimer::timeout);
        if (m_falhar) throw std::runtime_error("sem servidor gráfico");
        // Uma cópia: o co_return da QCoro 0.8 move de uma referência não constante.
        co_return QList<FonteCaptura>(m_fontes);
    }
    void usarCostura()
    {
        EscolherFonteModelo::definirListador([this] { return listar(); });
    }
    void abrirPortao() { m_portao.start(0); }

    TelaCompartilhadaModelo *modelo()
    {
        return qobject_cast<TelaCompartilhadaModelo *>(ui.objeto(u"modeloTelaCompartilhada"_qs));
    }
    QObject *seletor() { return ui.objeto(u"escolherFonte"_qs); }
    bool seletorAberto() { return seletor()->property("opened").toBool(); }
    bool seletorFechado() { return !seletor()->property("visible").toBool(); }
    QQuickItem *campo() { return ui.item(u"campoCodigoTexto"_qs); }

    bool abrirSeletor()
    {
        return ui.clicar(u"botaoComecar"_qs) && QTest::qWaitFor([&] { return seletorAberto(); }, 5000);
    }

    void irParaTela() { QMetaObject::invokeMethod(ui.objeto(u"casca"_qs), "irPara", Q_ARG(int, 4)); }

    // Põe o texto no campo como o usuário: apaga tudo e digita.
    void digitarCodigo(const QString &codigo)
    {
        campo()->forceActiveFocus();
        ui.tecla(Qt::Key_A, Qt::ControlModifier);
        ui.tecla(Qt::Key_Backspace);
        ui.digitar(campo(), codigo);
    }

    // Espera a sessão da página voltar ao repouso (nada a compartilhar, nada a assistir).
    bool emRepouso()
    {
        return QTest::qWaitFor(
            [&] {
                return modelo()->transmissao()->estado() == u"parado" && modelo()->recepcao()->situacao() == u"parado";
            },
            espera);
    }

    // Compartilha pela página: o seletor de verdade (fontes do Xvfb), a primeira tela.
    bool compartilharTela()
    {
        EscolherFonteModelo::definirListador({});
        if (!abrirSeletor()) return false;
        if (!QTest::qWaitFor([&] { return ui.mostrado(ui.item(u"fonte_0"_qs)); }, espera)) return false;
        if (texto(ui.objeto(u"subtituloFonte_0"_qs)) != u"Tela inteira") return false;
        if (!ui.clicar(u"fonte_0"_qs)) return false;
        return QTest::qWaitFor([&] { return modelo()->temCodigo(); }, espera);
    }

    QProcess *cli(const QStringList &argumentos)
    {
        auto *p = new QProcess(this);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(CORVANA_CLI_EXE),
                 argumentos + QStringList{QStringLiteral("--relay"), m_relay.url().toString(),
                                          QStringLiteral("--ice-loopback")});
        return p;
    }
    static void encerrar(QProcess *p)
    {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(20000)) p->kill();
            p->waitForFinished(5000);
        }
        p->deleteLater();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_perfil.isValid());
        QVERIFY(m_relay.iniciar());
        definirIceSomenteLoopback(true);
        Sinal::definirEndereco(m_relay.url());
        m_portao.setSingleShot(true);
        harness::publicarEstado(m_perfil.filePath(u"preferencias.json"_qs));
        QVERIFY(ui.abrir({1280, 720}));
        // A página já existe na casca, mas escondida: o preparo das conexões (certificado DTLS e
        // plugins) só começa quando ela aparece.
        QTRY_VERIFY_WITH_TIMEOUT(ui.objeto(u"modeloTelaCompartilhada"_qs), espera);
        QVERIFY(!conexoesAdiantadas());
        irParaTela();
        QTRY_VERIFY(ui.mostrado(ui.item(u"vistaInicial"_qs)));
        QVERIFY(conexoesAdiantadas());
    }

    void init()
    {
        Sinal::definirEndereco(m_relay.url());
        EscolherFonteModelo::definirListador({});
        m_pedidos = 0;
        m_fontes.clear();
        m_falhar = false;
        irParaTela();
    }

    void cleanup()
    {
        // Nada fica aberto nem em andamento de um caso para o outro.
        if (seletorAberto()) QMetaObject::invokeMethod(seletor(), "close");
        QTRY_VERIFY(seletorFechado());
        abrirPortao();
        if (modelo()->assistindo()) modelo()->sair();
        modelo()->parar();
        QVERIFY(emRepouso());
        digitarCodigo({});
    }

    void cleanupTestCase() { EscolherFonteModelo::definirListador({}); }

    // --- regras, sem interface ------------------------------------------------------------------

    void edicaoDoCodigo_data()
    {
        QTest::addColumn<QString>("anterior");
        QTest::addColumn<QString>("novo");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("cursorFinal");
        QTest::newRow("letra não entra") << "12"
                                         << "12a" << 3 << "12" << 2;
        QTest::newRow("dígitos e espaço entram") << "123"
                                                 << "123 " << 4 << "123 " << 4;
        QTest::newRow("colagem com letras no meio") << "1"
                                                    << "1a2b3" << 5 << "123" << 3;
        QTest::newRow("dígito de outra escrita não entra") << ""
                                                           << "١٢٣" << 3 << "" << 0;
        QTest::newRow("colagem longa é cortada em 7") << ""
                                                      << "123456789" << 9 << "1234567" << 7;
        QTest::newRow("colagem com rótulo") << ""
                                            << "Código: 123 456" << 15 << " 123 45" << 7;
        QTest::newRow("oitava tecla no fim é recusada") << "123 456"
                                                        << "123 4567" << 8 << "123 456" << 7;
        QTest::newRow("oitava tecla no meio é recusada") << "123 456"
                                                         << "1293 456" << 3 << "123 456" << 2;
        QTest::newRow("troca da seleção que passa é cortada") << "123 456"
                                                              << "123 7890" << 8 << "123 789" << 7;
        QTest::newRow("colagem sobre tudo selecionado") << "123 456"
                                                        << "99" << 2 << "99" << 2;
        QTest::newRow("apagar") << "123 456"
                                << "123 45" << 6 << "123 45" << 6;
    }

    void edicaoDoCodigo()
    {
        QFETCH(QString, anterior);
        QFETCH(QString, novo);
        QFETCH(int, cursor);
        const compartilhada::EdicaoCodigo r = compartilhada::editarCodigo(anterior, novo, cursor);
        QTEST(r.texto, "texto");
        QTEST(r.cursor, "cursorFinal");
    }

    void textosPorEstado()
    {
        QCOMPARE(compartilhada::textoSituacao(u"conectando"), u"Conectando…"_qs);
        QCOMPARE(compartilhada::textoSituacao(u"aguardando"), u"Aguardando a tela do anfitrião…"_qs);
        QCOMPARE(compartilhada::textoSituacao(u"encerrada"), u"O anfitrião encerrou o compartilhamento."_qs);
        QCOMPARE(compartilhada::textoSituacao(u"assistindo"), QString());
        QCOMPARE(compartilhada::textoEspectadores(0), u"0 pessoa(s) assistindo"_qs);
        QCOMPARE(compartilhada::textoEspectadores(12), u"12 pessoa(s) assistindo"_qs);
        QCOMPARE(compartilhada::tituloFonte(TipoFonte::tela, {}), u"Tela inteira"_qs);
        QCOMPARE(compartilhada::tituloFonte(TipoFonte::janela, {}), u"Janela"_qs);
        QCOMPARE(compartilhada::tituloFonte(TipoFonte::janela, u"Editor"_qs), u"Editor"_qs);
        QCOMPARE(compartilhada::subtituloFonte(TipoFonte::tela), u"Tela inteira"_qs);
        QCOMPARE(compartilhada::subtituloFonte(TipoFonte::janela), u"Janela"_qs);
    }

    // --- vista inicial e campo ------------------------------------------------------------------

    void vistaInicial()
    {
        QVERIFY(ui.mostrado(ui.item(u"vistaInicial"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"vistaAssistir"_qs)));
        QObject *titulo = ui.objeto(u"tituloTela"_qs);
        QCOMPARE(texto(titulo), u"Tela compartilhada"_qs);
        QCOMPARE(titulo->property("font").value<QFont>().weight(), QFont::ExtraBold);
        QVERIFY(ui.mostrado(ui.item(u"botaoComecar"_qs)));
        QCOMPARE(texto(ui.objeto(u"botaoComecar"_qs)), u"Começar a compartilhar"_qs);
        QVERIFY(!ui.mostrado(ui.item(u"blocoCodigo"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"erroTransmissao"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"erroRecepcao"_qs)));
        QObject *campoCodigo = ui.objeto(u"campoCodigo"_qs);
        QCOMPARE(campoCodigo->property("rotulo").toString(), u"Código"_qs);
        QCOMPARE(campoCodigo->property("dica").toString(), u"000000"_qs);
        QCOMPARE(ui.item(u"campoCodigo"_qs)->width(), 200.0);
        QCOMPARE(texto(ui.objeto(u"botaoEntrar"_qs)), u"Entrar"_qs);
    }

    void campoFiltraODigitado_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("colado");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("letras não aparecem") << "1a2b3c"
                                             << ""
                                             << "123";
        QTest::newRow("espaço fica") << "123 456"
                                     << ""
                                     << "123 456";
        QTest::newRow("oitavo caractere recusado") << "123 4567"
                                                   << ""
                                                   << "123 456";
        QTest::newRow("colagem filtrada") << ""
                                          << "x12-34y5"
                                          << "12345";
        QTest::newRow("colagem em campo cheio recusada") << "123 456"
                                                         << "9"
                                                         << "123 456";
    }

    void campoFiltraODigitado()
    {
        QFETCH(QString, digitado);
        QFETCH(QString, colado);
        QFETCH(QString, esperado);
        digitarCodigo(digitado);
        if (!colado.isEmpty()) {
            QGuiApplication::clipboard()->setText(colado);
            ui.tecla(Qt::Key_End);
            ui.tecla(Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(texto(campo()), esperado);
        QCOMPARE(modelo()->campoCodigo(), esperado);
        QVERIFY(campo()->property("cursorPosition").toInt() <= esperado.size());
    }

    // "Entrar" e Enter entram com o texto como está, também vazio; o relay decide o que segue e
    // o texto do campo não muda.
    void entrarSempreTenta_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<bool>("enter");
        QTest::newRow("vazio, pelo botão") << "" << false;
        QTest::newRow("incompleto, pelo Enter") << "12 3" << true;
    }

    void entrarSempreTenta()
    {
        QFETCH(QString, codigo);
        QFETCH(bool, enter);
        digitarCodigo(codigo);
        QStringList situacoes;
        connect(modelo()->recepcao(), &Recepcao::mudou, this, [&] { situacoes << modelo()->recepcao()->situacao(); });
        if (enter) {
            campo()->forceActiveFocus();
            ui.tecla(Qt::Key_Return);
        } else {
            QVERIFY(ui.clicar(u"botaoEntrar"_qs));
        }
        QCOMPARE(situacoes.value(0), u"conectando"_qs);
        // O relay não acha a sala: volta ao início, com a frase dele no cartão de assistir.
        QTRY_VERIFY_WITH_TIMEOUT(!texto(ui.objeto(u"erroRecepcao"_qs)).isEmpty(), espera);
        QVERIFY(ui.mostrado(ui.item(u"erroRecepcao"_qs)));
        QCOMPARE(modelo()->recepcao()->situacao(), u"parado"_qs);
        QCOMPARE(ui.objeto(u"erroRecepcao"_qs)->property("color").value<QColor>(), QColor(224, 104, 90));
        QCOMPARE(texto(campo()), codigo);
        disconnect(modelo()->recepcao(), nullptr, this, nullptr);
    }

    // --- seletor de fonte -----------------------------------------------------------------------

    void seletorMostraAsFontes()
    {
        usarCostura();
        m_fontes = {{u"tela:0"_qs, TipoFonte::tela, {}},
                    {u"janela:7"_qs, TipoFonte::janela,
                     u"Um editor com um título comprido demais para caber "
                     u"numa linha só do seletor, que corta com reticências"_qs},
                    {u"janela:9"_qs, TipoFonte::janela, {}}};
        QVERIFY(abrirSeletor());
        QCOMPARE(m_pedidos, 1);
        QVERIFY(ui.mostrado(ui.item(u"seletorCarregando"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"listaFontes"_qs)));
        abrirPortao();
        QTRY_VERIFY(ui.mostrado(ui.item(u"fonte_2"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"seletorCarregando"_qs)));
        const QStringList titulos{u"Tela inteira"_qs, m_fontes[1].nome, u"Janela"_qs};
        const QStringList subtitulos{u"Tela inteira"_qs, u"Janela"_qs, u"Janela"_qs};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(texto(ui.objeto(u"tituloFonte_%1"_qs.arg(i))), titulos[i]);
            QCOMPARE(texto(ui.objeto(u"subtituloFonte_%1"_qs.arg(i))), subtitulos[i]);
        }
        QVERIFY(ui.objeto(u"tituloFonte_1"_qs)->property("truncated").toBool());
        // A lista não se renova com o diálogo aberto.
        QTest::qWait(200);
        QCOMPARE(m_pedidos, 1);
    }

    void seletorSemFontes_data()
    {
        QTest::addColumn<bool>("falhar");
        QTest::newRow("nenhuma fonte") << false;
        QTest::newRow("a lista falha") << true;
    }

    void seletorSemFontes()
    {
        QFETCH(bool, falhar);
        usarCostura();
        m_falhar = falhar;
        QVERIFY(abrirSeletor());
        abrirPortao();
        QTRY_VERIFY(ui.mostrado(ui.item(u"seletorVazio"_qs)));
        QCOMPARE(texto(ui.objeto(u"seletorVazio"_qs)), u"Nenhuma tela encontrada."_qs);
        QVERIFY(!ui.mostrado(ui.item(u"listaFontes"_qs)));
        QVERIFY(ui.clicar(u"seletorCancelar"_qs));
        QTRY_VERIFY(seletorFechado());
    }

    // Cancelar, Esc ou um clique fora: nada começa e nenhum erro aparece.
    void seletorFechadoNaoComecaNada_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("Cancelar") << "cancelar";
        QTest::newRow("clique fora") << "fora";
        QTest::newRow("Esc") << "esc";
    }

    void seletorFechadoNaoComecaNada()
    {
        QFETCH(QString, como);
        usarCostura();
        m_fontes = {{u"tela:0"_qs, TipoFonte::tela, {}}};
        QVERIFY(abrirSeletor());
        abrirPortao();
        QTRY_VERIFY(ui.mostrado(ui.item(u"fonte_0"_qs)));
        if (como == u"cancelar")
            QVERIFY(ui.clicar(u"seletorCancelar"_qs));
        else if (como == u"fora")
            ui.clicarEm({8, ui.janela()->height() - 8});
        else
            ui.tecla(Qt::Key_Escape);
        QTRY_VERIFY(seletorFechado());
        QTest::qWait(300);
        QCOMPARE(modelo()->transmissao()->estado(), u"parado"_qs);
        QVERIFY(modelo()->erroTransmissao().isEmpty());
        QVERIFY(ui.mostrado(ui.item(u"botaoComecar"_qs)));
    }

    // Fechado antes de a lista chegar, o seletor a ignora; abrir de novo pede outra vez, e a
    // resposta atrasada do primeiro pedido também não vale para a segunda abertura.
    void seletorIgnoraListaAtrasada()
    {
        usarCostura();
        m_fontes = {{u"tela:0"_qs, TipoFonte::tela, {}}};
        QVERIFY(abrirSeletor());
        auto *modeloSeletor = qvariant_cast<QObject *>(seletor()->property("modelo"));
        QVERIFY(modeloSeletor);
        QVERIFY(ui.clicar(u"seletorCancelar"_qs));
        QTRY_VERIFY(seletorFechado());
        abrirPortao();
        QTest::qWait(200);
        QVERIFY(modeloSeletor->property("carregando").toBool());
        QVERIFY(modeloSeletor->property("fontes").toList().isEmpty());

        // Reaberto com o primeiro pedido ainda pendurado: o segundo pedido é o que vale.
        m_portao.stop();
        QVERIFY(abrirSeletor());
        QCOMPARE(m_pedidos, 2);
        QVERIFY(modeloSeletor->property("carregando").toBool());
        abrirPortao();
        QTRY_VERIFY(ui.mostrado(ui.item(u"fonte_0"_qs)));
        QCOMPARE(modeloSeletor->property("fontes").toList().size(), 1);
    }

    // --- sessões de verdade ---------------------------------------------------------------------

    // Os dois erros ao mesmo tempo, cada um no seu cartão, no vermelho fixo.
    void errosDosDoisCartoes()
    {
        Sinal::definirEndereco(relayFora);
        usarCostura();
        m_fontes = {{u"tela:0"_qs, TipoFonte::tela, {}}};
        QVERIFY(abrirSeletor());
        abrirPortao();
        QTRY_VERIFY(ui.mostrado(ui.item(u"fonte_0"_qs)));
        QVERIFY(ui.clicar(u"fonte_0"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(!modelo()->erroTransmissao().isEmpty(), espera);
        QVERIFY2(modelo()->erroTransmissao().startsWith(u"Não foi possível iniciar o compartilhamento ("),
                 qPrintable(modelo()->erroTransmissao()));
        digitarCodigo(u"123 456"_qs);
        // O erro recém-mostrado no cartão de compartilhar empurra o de assistir para baixo: o clique
        // espera o leiaute novo, senão cai onde o botão estava.
        QVERIFY(ui.clicarAssentado(u"botaoEntrar"_qs));
        QTRY_COMPARE_WITH_TIMEOUT(texto(ui.objeto(u"erroRecepcao"_qs)), u"Não foi possível conectar ao servidor."_qs,
                                  espera);
        QTRY_VERIFY(ui.mostrado(ui.item(u"vistaInicial"_qs)));
        for (const char *nome : {"erroTransmissao", "erroRecepcao"}) {
            QVERIFY2(ui.mostrado(ui.item(QString::fromLatin1(nome))), nome);
            QCOMPARE(ui.objeto(QString::fromLatin1(nome))->property("color").value<QColor>(), QColor(224, 104, 90));
        }
        QCOMPARE(texto(ui.objeto(u"erroTransmissao"_qs)), modelo()->erroTransmissao());
        QVERIFY(ui.mostrado(ui.item(u"botaoComecar"_qs)));
    }

    // Compartilhar pela página: o código aparece e é copiado; quem assiste (o corvana-cli) entra e
    // sai e a contagem acompanha sozinha; a página entra no próprio código e a transmissão segue;
    // "Sair" volta ao código; trocar de seção não muda nada; parar volta ao botão.
    void compartilharPelaPagina()
    {
        QVERIFY(compartilharTela());
        const QString codigo = modelo()->codigo();
        QVERIFY2(QRegularExpression(u"^\\d{6}$"_qs).match(codigo).hasMatch(), qPrintable(codigo));
        QVERIFY(ui.mostrado(ui.item(u"blocoCodigo"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"botaoComecar"_qs)));
        QObject *textoCodigo = ui.objeto(u"textoCodigo"_qs);
        QCOMPARE(texto(textoCodigo), codigo);
        QCOMPARE(textoCodigo->property("selectByMouse").toBool(), true);
        const QFont fonte = textoCodigo->property("font").value<QFont>();
        QCOMPARE(fonte.weight(), QFont::Black);
        QCOMPARE(fonte.letterSpacing(), 6.0);
        QCOMPARE(texto(ui.objeto(u"textoEspectadores"_qs)), u"0 pessoa(s) assistindo"_qs);

        QGuiApplication::clipboard()->setText(u"outra coisa"_qs);
        QVERIFY(ui.clicar(u"botaoCopiar"_qs));
        QCOMPARE(QGuiApplication::clipboard()->text(), codigo);
        QCOMPARE(ui.objeto(u"avisoTela"_qs)->property("texto").toString(), u"Código copiado"_qs);
        QTRY_VERIFY(ui.mostrado(ui.item(u"avisoTela"_qs)));
        QTRY_VERIFY_WITH_TIMEOUT(!ui.mostrado(ui.item(u"avisoTela"_qs)), 10000);

        // Outro espectador (uma recepção de verdade, como a de outra instância) entra e sai; a
        // contagem acompanha sem nada na página.
        {
            Recepcao outro;
            teste::esperar(outro.entrarTarefa(codigo));
            QTRY_COMPARE_WITH_TIMEOUT(texto(ui.objeto(u"textoEspectadores"_qs)), u"1 pessoa(s) assistindo"_qs, espera);
            QTRY_COMPARE_WITH_TIMEOUT(outro.situacao(), u"assistindo"_qs, espera);
            teste::esperar(outro.sairTarefa());
        }
        QTRY_COMPARE_WITH_TIMEOUT(texto(ui.objeto(u"textoEspectadores"_qs)), u"0 pessoa(s) assistindo"_qs, espera);

        // Outra seção e volta: nada parou nem recomeçou.
        QMetaObject::invokeMethod(ui.objeto(u"casca"_qs), "irPara", Q_ARG(int, 1));
        QTRY_VERIFY(!ui.mostrado(ui.item(u"vistaInicial"_qs)));
        QTest::qWait(300);
        irParaTela();
        QTRY_VERIFY(ui.mostrado(ui.item(u"blocoCodigo"_qs)));
        QCOMPARE(modelo()->codigo(), codigo);
        QCOMPARE(modelo()->transmissao()->estado(), u"aoVivo"_qs);

        // A própria página entra no código: a vista de quem assiste toma a seção e a transmissão segue.
        digitarCodigo(codigo.left(3) + u' ' + codigo.mid(3));
        QVERIFY(ui.clicar(u"botaoEntrar"_qs));
        QTRY_VERIFY(ui.mostrado(ui.item(u"vistaAssistir"_qs)));
        QVERIFY(!ui.mostrado(ui.item(u"vistaInicial"_qs)));
        QTRY_COMPARE_WITH_TIMEOUT(modelo()->recepcao()->situacao(), u"assistindo"_qs, espera);
        QCOMPARE(modelo()->transmissao()->espectadores(), 1);
        QVERIFY(ui.clicar(u"botaoSair"_qs));
        QTRY_VERIFY(ui.mostrado(ui.item(u"vistaInicial"_qs)));
        QVERIFY(ui.mostrado(ui.item(u"blocoCodigo"_qs)));
        QCOMPARE(texto(ui.objeto(u"textoCodigo"_qs)), codigo);
        QTRY_COMPARE_WITH_TIMEOUT(texto(ui.objeto(u"textoEspectadores"_qs)), u"0 pessoa(s) assistindo"_qs, espera);
        QCOMPARE(texto(campo()), codigo.left(3) + u' ' + codigo.mid(3));

        QVERIFY(ui.clicar(u"botaoParar"_qs));
        QTRY_VERIFY_WITH_TIMEOUT(ui.mostrado(ui.item(u"botaoComecar"_qs)), espera);
        QVERIFY(!ui.mostrado(ui.item(u"blocoCodigo"_qs)));
        QVERIFY(modelo()->erroTransmissao().isEmpty());
    }

    // Assistir pela página a quem transmite pelo corvana-cli: situação por estado, imagem que não é
    // preta, tela cheia (F11, clique duplo, Esc), "Sair" de volta ao início; e o fim da sala.
    void assistirPelaPagina()
    {
        QProcess *transmitir = cli({u"transmitir"_qs});
        QString saida;
        static const QRegularExpression sala(u"^SALA (\\d{6})$"_qs, QRegularExpression::MultilineOption);
        QTRY_VERIFY_WITH_TIMEOUT(
            (saida += QString::fromUtf8(transmitir->readAllStandardOutput()), sala.match(saida).hasMatch()), espera);
        const QString codigo = sala.match(saida).captured(1);

        QStringList textos;
        connect(modelo(), &TelaCompartilhadaModelo::mudou, this, [&] {
            if (textos.value(textos.size() - 1) != modelo()->textoSituacao()) textos << modelo()->textoSituacao();
        });
        digitarCodigo(codigo);
        campo()->forceActiveFocus();
        ui.tecla(Qt::Key_Enter);
        QTRY_VERIFY(ui.mostrado(ui.item(u"vistaAssistir"_qs)));
        QVERIFY(ui.mostrado(ui.item(u"botaoSair"_qs)));
        QTRY_COMPARE_WITH_TIMEOUT(modelo()->recepcao()->situacao(), u"assistindo"_qs, espera);
        QCOMPARE(textos.value(0), u"Conectando…"_qs);
        QVERIFY(textos.contains(u"Aguardando a tela do anfitrião…"_qs));
        QVERIFY(!ui.mostrado(ui.item(u"textoSituacao"_qs)));
        disconnect(modelo(), &TelaCompartilhadaModelo::mudou, this, nullptr);

        // "Sair" a 12 do alto e da direita.
        QQuickItem *vista = ui.item(u"vistaAssistir"_qs);
        QQuickItem *sair = ui.item(u"botaoSair"_qs);
        const QPointF canto = sair->mapToItem(vista, QPointF(sair->width(), 0));
        QCOMPARE(canto, QPointF(vista->width() - 12, 12));

        // A imagem chega e não é preta.
        Renderizador *renderizador = modelo()->recepcao()->renderizador();
        QTRY_VERIFY_WITH_TIMEOUT(renderizador->quadros() >= 3, espera);
        QQuickItem *video = ui.item(u"videoRemoto"_qs);
        const QRect areaVideo = video->mapRectToScene(QRectF(0, 0, video->width(), video->height())).toRect();
        QTRY_VERIFY_WITH_TIMEOUT(pontosNaoPretos(ui.janela()->grabWindow(), areaVideo) > 20, espera);

        // Tela cheia: F11 e Esc; clique duplo e F11.
        QCOMPARE(modelo()->telaCheia(), false);
        ui.tecla(Qt::Key_F11);
        QVERIFY(modelo()->telaCheia());
        QVERIFY(ui.janela()->windowStates() & Qt::WindowFullScreen);
        QCOMPARE(vista->parentItem(), ui.janela()->contentItem());
        ui.tecla(Qt::Key_Escape);
        QVERIFY(!modelo()->telaCheia());
        QVERIFY(!(ui.janela()->windowStates() & Qt::WindowFullScreen));
        QVERIFY(vista->parentItem() != ui.janela()->contentItem());
        QTRY_COMPARE(ui.janela()->contentItem()->size(), QSizeF(1280, 720));
        const QPoint meio = vista->mapToScene(QPointF(vista->width() / 3, vista->height() / 2)).toPoint();
        QTest::mouseDClick(ui.janela(), Qt::LeftButton, {}, meio);
        QVERIFY(modelo()->telaCheia());
        ui.tecla(Qt::Key_F11);
        QVERIFY(!modelo()->telaCheia());
        // Esc fora da tela cheia não tira ninguém da sala.
        ui.tecla(Qt::Key_Escape);
        QCOMPARE(modelo()->recepcao()->situacao(), u"assistindo"_qs);

        // Quem transmite encerra: a página diz e fica até o usuário sair.
        transmitir->terminate();
        QVERIFY(transmitir->waitForFinished(20000));
        QTRY_COMPARE_WITH_TIMEOUT(texto(ui.objeto(u"textoSituacao"_qs)), u"O anfitrião encerrou o compartilhamento."_qs,
                                  espera);
        QVERIFY(ui.mostrado(ui.item(u"textoSituacao"_qs)));
        QCOMPARE(ui.objeto(u"textoSituacao"_qs)->property("color").value<QColor>(), QColor(Qt::white));
        QVERIFY(ui.clicar(u"botaoSair"_qs));
        QTRY_VERIFY(ui.mostrado(ui.item(u"vistaInicial"_qs)));
        QCOMPARE(texto(campo()), codigo);
        encerrar(transmitir);
    }

    // Uma página descartada para a própria transmissão (quem assiste vê o fim da sala) e solta a
    // recepção, nessa ordem, sem esperar.
    void descarteParaTudo()
    {
        QQmlComponent componente(&ui.motor(), QUrl(u"qrc:/qt/qml/Corvana/Telas/TelaCompartilhada.qml"_qs));
        std::unique_ptr<QObject> pagina(componente.create());
        QVERIFY2(pagina, qPrintable(componente.errorString()));
        auto *outro = qvariant_cast<TelaCompartilhadaModelo *>(pagina->property("modelo"));
        QVERIFY(outro);
        QPointer<Transmissao> transmissao = outro->transmissao();
        teste::esperar(transmissao->iniciarTarefa(u"tela:0"_qs), 40s);
        QTRY_VERIFY_WITH_TIMEOUT(outro->temCodigo(), espera);

        Recepcao espectador;
        teste::esperar(espectador.entrarTarefa(outro->codigo()));
        QTRY_COMPARE_WITH_TIMEOUT(transmissao->espectadores(), 1, espera);
        // Descartada com a conexão do espectador ainda em negociação.
        pagina.reset();
        // A transmissão segue viva enquanto para, e é apagada quando a parada termina.
        QVERIFY(transmissao);
        QTRY_COMPARE_WITH_TIMEOUT(espectador.situacao(), u"encerrada"_qs, espera);
        QTRY_VERIFY_WITH_TIMEOUT(!transmissao, espera);
        teste::esperar(espectador.sairTarefa());
    }
};

CORVANA_TESTE_UI(TstTelaCompartilhada)
#include "tst_tela_compartilhada.moc"
