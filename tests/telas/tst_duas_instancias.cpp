// Duas instâncias do programa na mesma tela Xvfb, cada uma com a janela aberta como o programa a
// abre (a partida do app com a janela do host) e o próprio perfil: esta compartilha a tela pela
// seção "Tela" e uma segunda, noutro processo (este mesmo executável com --espectador), vai à seção
// "Tela", digita o código, aperta "Entrar" e assiste. O corvana-relay roda num processo próprio e o
// WebRTC fica no loopback (o endereço do relay e o ICE de loopback são os únicos ajustes de teste).
//
// Conversa com a segunda instância, uma linha por vez: ela escreve "ASSISTINDO LxA" (a imagem
// chegou, não é preta e tem o tamanho LxA) e depois obedece "sair" (aperta "Sair" e responde
// "PARADO") ou "fechar" (fecha a janela e termina com código 0). Qualquer falha dela vira uma linha
// "FALHA …" e código de saída diferente de zero.
#include "comum/espera.h"
#include "comum/harness_ui.h"
#include "host/janela.h"
#include "relay/apoio_relay.h"
#include "tela/configuracao_peer.h"
#include "tela/recepcao.h"
#include "tela/sinal.h"
#include "tela/transmissao.h"
#include "tela/webrtc/renderizador.h"
#include "telas/tela_compartilhada.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int espera = 60000;
const QString argumentoEspectador = QStringLiteral("--espectador");

// Quantos pontos de uma grade sobre a área não são pretos.
int pontosNaoPretos(const QImage &imagem, QRect area)
{
    int n = 0;
    for (int y = area.top() + 4; y < area.bottom(); y += 16)
        for (int x = area.left() + 4; x < area.right(); x += 16) n += qGray(imagem.pixel(x, y)) > 24;
    return n;
}

QString texto(QObject *o) { return o ? o->property("text").toString() : QStringLiteral("<sem objeto>"); }

// A janela como o programa a abre: a raiz entregue ao host (host::mostrarJanela), oculta até o
// primeiro quadro, com Canais nascendo junto e as outras seções logo depois. Os gestos são os do
// usuário: clique do mouse no centro de um item e teclas com texto.
class JanelaPrograma {
public:
    bool abrir()
    {
        if (!app::mostrarRaiz(m_motor, host::mostrarJanela)) return false;
        m_janela = qobject_cast<QQuickWindow *>(m_motor.rootObjects().constFirst());
        return m_janela && QTest::qWaitForWindowExposed(m_janela, espera) &&
               QTest::qWaitFor([&] { return m_janela->opacity() == 1.0; }, espera);
    }

    QQuickWindow *janela() const { return m_janela; }
    // Também nos diálogos, que vivem na camada de sobreposição (fora do contentItem).
    QObject *objeto(const QString &nome) const
    {
        if (!m_janela) return nullptr;
        if (QObject *o = harness::procurar(m_janela->contentItem(), nome)) return o;
        for (QObject *filho : m_janela->children())
            if (QObject *o = harness::procurar(filho, nome)) return o;
        return nullptr;
    }
    QQuickItem *item(const QString &nome) const { return qobject_cast<QQuickItem *>(objeto(nome)); }
    bool mostrado(const QString &nome) const { return harness::JanelaUi::mostrado(item(nome)); }
    // Espera o item aparecer (uma seção ainda pode estar nascendo).
    bool esperarMostrado(const QString &nome) const
    {
        return QTest::qWaitFor([&] { return mostrado(nome); }, espera);
    }

    // Clica quando o item para de se mexer: logo depois de nascer, a seção ainda se acomoda (o
    // botão de compartilhar desce uns 20 px), e os diálogos entram com animação; um clique no
    // lugar antigo cairia fora do item.
    bool clicar(const QString &nome)
    {
        QQuickItem *alvo = item(nome);
        if (!harness::JanelaUi::mostrado(alvo)) return false;
        const auto retangulo = [alvo] { return alvo->mapRectToScene(QRectF(0, 0, alvo->width(), alvo->height())); };
        QRectF antes = retangulo();
        int parado = 0;
        const bool assentou = QTest::qWaitFor(
            [&] {
                QTest::qWait(100);
                const QRectF agora = retangulo();
                parado = agora == antes ? parado + 1 : 0;
                antes = agora;
                return parado >= 5;
            },
            espera);
        if (!assentou || !harness::JanelaUi::mostrado(alvo)) return false;
        const QPointF centro = antes.center();
        QTest::mouseClick(m_janela, Qt::LeftButton, {}, centro.toPoint());
        return true;
    }

    void digitar(const QString &nome, const QString &texto)
    {
        item(nome)->forceActiveFocus();
        for (const QChar c : texto) {
            QKeyEvent aperto(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent solta(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QGuiApplication::sendEvent(m_janela, &aperto);
            QGuiApplication::sendEvent(m_janela, &solta);
        }
    }

private:
    QQmlApplicationEngine m_motor;
    QPointer<QQuickWindow> m_janela;
};

// --- a segunda instância ------------------------------------------------------------------------

// Escreve uma linha para a primeira instância.
void responder(const QString &linha)
{
    std::printf("%s\n", qPrintable(linha));
    std::fflush(stdout);
}

int falhar(const QString &motivo)
{
    responder(QStringLiteral("FALHA ") + motivo);
    return 1;
}

// A segunda instância: a janela do programa num perfil próprio, assistindo ao código dado.
int espectador(const QUrl &relay, const QString &codigo, const QString &pasta)
{
    definirIceSomenteLoopback(true);
    Sinal::definirEndereco(relay);
    harness::publicarEstado(pasta + QStringLiteral("/preferencias.json"));
    JanelaPrograma ui;
    if (!ui.abrir()) return falhar(QStringLiteral("a janela não abriu"));

    // A seção "Tela" pelo trilho, como o usuário.
    if (!ui.esperarMostrado(QStringLiteral("trilho_4"))) return falhar(QStringLiteral("o trilho não apareceu"));
    if (!ui.clicar(QStringLiteral("trilho_4"))) return falhar(QStringLiteral("o trilho não recebeu o clique"));
    if (!ui.esperarMostrado(QStringLiteral("campoCodigoTexto")))
        return falhar(QStringLiteral("a seção Tela não apareceu"));

    // O código como se digita, com o espaço no meio; o campo guarda o texto como está.
    const QString digitado = codigo.left(3) + QLatin1Char(' ') + codigo.mid(3);
    QQuickItem *campo = ui.item(QStringLiteral("campoCodigoTexto"));
    ui.digitar(QStringLiteral("campoCodigoTexto"), digitado);
    if (texto(campo) != digitado) return falhar(QStringLiteral("o campo ficou com \"%1\"").arg(texto(campo)));
    if (!ui.clicar(QStringLiteral("botaoEntrar"))) return falhar(QStringLiteral("sem botão Entrar"));

    auto *modelo = qobject_cast<TelaCompartilhadaModelo *>(ui.objeto(QStringLiteral("modeloTelaCompartilhada")));
    if (!modelo) return falhar(QStringLiteral("sem o modelo da página"));
    Recepcao *recepcao = modelo->recepcao();
    if (!ui.esperarMostrado(QStringLiteral("vistaAssistir")))
        return falhar(QStringLiteral("a vista de quem assiste não apareceu"));
    if (!QTest::qWaitFor([&] { return recepcao->situacao() == u"assistindo"; }, espera))
        return falhar(QStringLiteral("situação \"%1\", erro \"%2\"").arg(recepcao->situacao(), recepcao->erroTexto()));

    // A imagem desenhada pelo VideoRemoto da janela, não só recebida.
    QQuickItem *video = ui.item(QStringLiteral("videoRemoto"));
    if (!ui.mostrado(QStringLiteral("videoRemoto"))) return falhar(QStringLiteral("o VideoRemoto não está à mostra"));
    const QRect area = video->mapRectToScene(QRectF(0, 0, video->width(), video->height())).toRect();
    if (!QTest::qWaitFor(
            [&] {
                return recepcao->renderizador()->quadros() >= 3 &&
                       pontosNaoPretos(ui.janela()->grabWindow(), area) > 20;
            },
            espera))
        return falhar(
            QStringLiteral("a imagem não chegou ou é preta (%1 quadros)").arg(recepcao->renderizador()->quadros()));
    const QSize tamanho = recepcao->renderizador()->tamanho();
    responder(QStringLiteral("ASSISTINDO %1x%2").arg(tamanho.width()).arg(tamanho.height()));

    // As ordens chegam pela entrada padrão.
    QByteArray entrada;
    QSocketNotifier leitor(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&leitor, &QSocketNotifier::activated, &leitor, [&] {
        char bloco[256];
        const ssize_t n = ::read(STDIN_FILENO, bloco, sizeof bloco);
        if (n > 0)
            entrada.append(bloco, n);
        else
            leitor.setEnabled(false);
    });
    for (;;) {
        if (!QTest::qWaitFor([&] { return entrada.contains('\n'); }, 5 * espera))
            return falhar(QStringLiteral("nenhuma ordem chegou"));
        const qsizetype fim = entrada.indexOf('\n');
        const QByteArray ordem = entrada.left(fim).trimmed();
        entrada.remove(0, fim + 1);
        if (ordem == "sair") {
            if (!ui.clicar(QStringLiteral("botaoSair"))) return falhar(QStringLiteral("sem botão Sair"));
            if (!ui.esperarMostrado(QStringLiteral("vistaInicial")))
                return falhar(QStringLiteral("a vista inicial não voltou"));
            if (recepcao->situacao() != u"parado" || !recepcao->erroTexto().isEmpty())
                return falhar(
                    QStringLiteral("depois de Sair: \"%1\" \"%2\"").arg(recepcao->situacao(), recepcao->erroTexto()));
            if (texto(ui.item(QStringLiteral("campoCodigoTexto"))) != digitado)
                return falhar(QStringLiteral("o campo não guardou o texto"));
            responder(QStringLiteral("PARADO"));
        } else if (ordem == "fechar") {
            // Como o usuário fecha a janela; o motor e a página morrem ao sair daqui, como no programa.
            ui.janela()->close();
            QCoreApplication::processEvents();
            return 0;
        } else {
            return falhar(QStringLiteral("ordem desconhecida: ") + QString::fromUtf8(ordem));
        }
    }
}

// --- a primeira instância -----------------------------------------------------------------------

// A segunda instância vista daqui: o processo e as linhas que ele escreveu.
class OutraInstancia {
public:
    OutraInstancia(const QUrl &relay, const QString &codigo, const QString &pasta)
    {
        m_processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Se este teste cair, a outra instância vai junto em vez de ficar órfã.
        m_processo.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_processo.start(QCoreApplication::applicationFilePath(),
                         {argumentoEspectador, relay.toString(), codigo, pasta});
    }
    ~OutraInstancia()
    {
        if (m_processo.state() == QProcess::NotRunning) return;
        m_processo.kill();
        m_processo.waitForFinished(10000);
    }

    // Espera uma linha que começa com `prefixo`; devolve-a, ou vazio se o processo acabou, falhou
    // ou o prazo passou.
    QString esperarLinha(const QString &prefixo, int prazoMs = 3 * espera)
    {
        QDeadlineTimer prazo(prazoMs);
        for (;;) {
            m_saida += QString::fromUtf8(m_processo.readAllStandardOutput());
            const qsizetype fim = m_saida.indexOf(QLatin1Char('\n'));
            if (fim >= 0) {
                const QString linha = m_saida.left(fim);
                m_saida.remove(0, fim + 1);
                m_lidas << linha;
                if (linha.startsWith(prefixo)) return linha;
                if (linha.startsWith(u"FALHA")) return {};
                continue;
            }
            if (prazo.hasExpired() || m_processo.state() == QProcess::NotRunning) return {};
            QTest::qWait(50);
        }
    }

    void ordenar(const QByteArray &ordem) { m_processo.write(ordem + '\n'); }

    // Espera o fim; o código de saída, ou -1 se não terminou no prazo ou caiu.
    int esperarFim()
    {
        if (!QTest::qWaitFor([&] { return m_processo.state() == QProcess::NotRunning; }, espera)) return -1;
        return m_processo.exitStatus() == QProcess::NormalExit ? m_processo.exitCode() : -1;
    }

    void matar()
    {
        m_processo.kill();
        m_processo.waitForFinished(10000);
    }

    QString relato() const { return m_lidas.join(QStringLiteral(" | ")) + QStringLiteral(" | ") + m_saida; }

private:
    QProcess m_processo;
    QString m_saida;
    QStringList m_lidas;
};

} // namespace

class TstDuasInstancias : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_perfil;
    JanelaPrograma ui;
    ProcessoRelay m_relay;
    QString m_codigo;

    TelaCompartilhadaModelo *modelo()
    {
        return qobject_cast<TelaCompartilhadaModelo *>(ui.objeto(u"modeloTelaCompartilhada"_qs));
    }
    QString espectadores() { return texto(ui.objeto(u"textoEspectadores"_qs)); }

private Q_SLOTS:
    // A primeira instância compartilha a tela do Xvfb pela seção "Tela", como o usuário: trilho,
    // "Começar a compartilhar", a tela inteira no seletor.
    void initTestCase()
    {
        QVERIFY(m_perfil.isValid());
        QVERIFY(m_relay.iniciar());
        definirIceSomenteLoopback(true);
        Sinal::definirEndereco(m_relay.url());
        harness::publicarEstado(m_perfil.filePath(u"preferencias.json"_qs));
        QVERIFY(ui.abrir());
        QVERIFY(ui.esperarMostrado(u"trilho_4"_qs));
        QVERIFY(ui.clicar(u"trilho_4"_qs));
        QVERIFY(ui.esperarMostrado(u"botaoComecar"_qs));
        QVERIFY(ui.clicar(u"botaoComecar"_qs));
        QVERIFY(ui.esperarMostrado(u"fonte_0"_qs));
        QCOMPARE(texto(ui.objeto(u"subtituloFonte_0"_qs)), u"Tela inteira"_qs);
        QVERIFY(ui.clicar(u"fonte_0"_qs));
        QVERIFY(ui.esperarMostrado(u"blocoCodigo"_qs));
        m_codigo = texto(ui.objeto(u"textoCodigo"_qs));
        QVERIFY2(QRegularExpression(u"^\\d{6}$"_qs).match(m_codigo).hasMatch(), qPrintable(m_codigo));
        QCOMPARE(espectadores(), u"0 pessoa(s) assistindo"_qs);
    }

    void cleanupTestCase()
    {
        if (!modelo()) return;
        modelo()->parar();
        QTRY_VERIFY_WITH_TIMEOUT(modelo()->transmissao()->estado() == u"parado", espera);
    }

    // A outra instância entra com o código e assiste à tela inteira; quando ela aperta "Sair",
    // fecha a janela ou morre, a contagem daqui volta a 0 sozinha e a transmissão segue.
    void outraInstanciaAssiste_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("Sair") << "sair";
        QTest::newRow("janela fechada") << "fechar";
        QTest::newRow("processo morto") << "matar";
    }

    void outraInstanciaAssiste()
    {
        QFETCH(QString, como);
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        OutraInstancia outra(m_relay.url(), m_codigo, pasta.path());

        const QString assistindo = outra.esperarLinha(u"ASSISTINDO "_qs);
        QVERIFY2(!assistindo.isEmpty(), qPrintable(outra.relato()));
        QScreen *tela = ui.janela()->screen();
        const QSize tamanhoTela = tela->size() * tela->devicePixelRatio();
        QCOMPARE(assistindo, u"ASSISTINDO %1x%2"_qs.arg(tamanhoTela.width()).arg(tamanhoTela.height()));
        QTRY_COMPARE_WITH_TIMEOUT(espectadores(), u"1 pessoa(s) assistindo"_qs, espera);

        if (como == u"sair") {
            outra.ordenar("sair");
            QVERIFY2(!outra.esperarLinha(u"PARADO"_qs).isEmpty(), qPrintable(outra.relato()));
            QTRY_COMPARE_WITH_TIMEOUT(espectadores(), u"0 pessoa(s) assistindo"_qs, espera);
            outra.ordenar("fechar");
            QCOMPARE(outra.esperarFim(), 0);
        } else if (como == u"fechar") {
            outra.ordenar("fechar");
            QCOMPARE(outra.esperarFim(), 0);
            QTRY_COMPARE_WITH_TIMEOUT(espectadores(), u"0 pessoa(s) assistindo"_qs, espera);
        } else {
            outra.matar();
            QTRY_COMPARE_WITH_TIMEOUT(espectadores(), u"0 pessoa(s) assistindo"_qs, espera);
        }
        QCOMPARE(modelo()->transmissao()->estado(), u"aoVivo"_qs);
        QCOMPARE(texto(ui.objeto(u"textoCodigo"_qs)), m_codigo);
        QVERIFY(modelo()->erroTransmissao().isEmpty());
    }
};

int main(int argc, char **argv)
{
    app::antesDaAplicacao();
    QGuiApplication aplicacao(argc, argv);
    app::prepararAplicacao();
    const QStringList argumentos = QCoreApplication::arguments();
    if (argumentos.size() == 5 && argumentos[1] == argumentoEspectador) {
        // Um limite para a segunda instância inteira, também se algo travar a thread da interface.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::minutes(6));
            std::fprintf(stderr, "espectador: tempo esgotado\n");
            std::_Exit(3);
        }).detach();
        return espectador(QUrl(argumentos[2]), argumentos[3], argumentos[4]);
    }
    QTEST_SET_MAIN_SOURCE_PATH
    TstDuasInstancias teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_duas_instancias.moc"
