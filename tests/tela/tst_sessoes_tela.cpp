// As regras das sessões: cada mensagem tratada direto pelo manipulador (tabelas), as regras de
// ordem de ponta a ponta com um relay de roteiro (candidatos antes da oferta ou da resposta,
// faixa sem fluxo, oferta que substitui a conexão) e as falhas de início.
#include "comum/espera.h"
#include "tela/apoio_tela.h"
#include "tela/recepcao.h"
#include "tela/relay_roteiro.h"
#include "tela/transmissao.h"
#include "tela/webrtc/conexao_par.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int espera = 30000;

QList<QJsonObject> objetos(const QStringList &jsons)
{
    QList<QJsonObject> lista;
    for (const QString &j : jsons) lista << QJsonDocument::fromJson(j.toUtf8()).object();
    return lista;
}

// Um endereço do loopback onde ninguém escuta.
QUrl enderecoFechado()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 porta = s.serverPort();
    s.close();
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(porta));
}

const char *cand1 =
    R"({"candidate":"candidate:1 1 UDP 2015363327 127.0.0.1 40001 typ host","sdpMid":"video0","sdpMLineIndex":0})";
const char *cand2 =
    R"({"candidate":"candidate:2 1 UDP 2015363327 127.0.0.1 40002 typ host","sdpMid":null,"sdpMLineIndex":0})";

// Vigia da thread da interface: um relógio nela conta passos e uma thread à parte confere que a
// conta anda. Parada por mais de `limite`, a thread da interface está presa (numa chamada do
// GStreamer, por exemplo): o teste termina ali, com a mensagem, em vez de esperar o CTest matá-lo.
class VigiaInterface {
public:
    explicit VigiaInterface(std::chrono::seconds limite = 10s)
    {
        QObject::connect(&m_relogio, &QTimer::timeout, [this] { ++m_passos; });
        m_relogio.start(20);
        m_thread = std::thread([this, limite] {
            std::unique_lock trava(m_trava);
            quint64 visto = m_passos;
            while (!m_fim) {
                if (m_cond.wait_for(trava, limite, [this] { return m_fim; })) return;
                if (m_passos == visto) {
                    std::fprintf(stderr, "FALHA: a thread da interface ficou presa por mais de %llds\n",
                                 static_cast<long long>(limite.count()));
                    std::fflush(stderr);
                    std::abort();
                }
                visto = m_passos;
            }
        });
    }
    ~VigiaInterface()
    {
        {
            std::lock_guard g(m_trava);
            m_fim = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

private:
    QTimer m_relogio;
    std::atomic<quint64> m_passos{0};
    std::mutex m_trava;
    std::condition_variable m_cond;
    bool m_fim = false;
    std::thread m_thread;
};

// Um espectador sem Recepcao, direto no relay: entra na sala e, quando a oferta chega, faz o que
// o caso pede com a conexão de quem transmite ainda em negociação.
class EspectadorCru : public QObject {
public:
    enum class Modo { calado, saiNoMeio, respostaInvalida, iceFalha };

    EspectadorCru(Modo modo, const QUrl &relay) : m_modo(modo)
    {
        connect(&m_socket, &QWebSocket::connected, this,
                [this] { m_socket.sendTextMessage(QStringLiteral(R"({"t":"entrar","codigo":"123456"})")); });
        connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &texto) { receber(texto); });
        m_socket.open(relay);
    }

    bool ofertaRecebida = false;
    bool respondeu = false;

private:
    void receber(const QString &texto)
    {
        const QJsonObject m = QJsonDocument::fromJson(texto.toUtf8()).object();
        if (m.value(QLatin1String("t")).toString() != QLatin1String("oferta") || ofertaRecebida) return;
        ofertaRecebida = true;
        switch (m_modo) {
        case Modo::calado: break;
        case Modo::saiNoMeio: m_socket.close(); break;
        case Modo::respostaInvalida:
            m_socket.sendTextMessage(QStringLiteral(R"({"t":"resposta","sdp":{"type":"answer","sdp":"v=0\r\n"}})"));
            respondeu = true;
            break;
        case Modo::iceFalha:
            // Uma resposta de verdade, mas um só candidato, numa porta onde ninguém escuta: o ICE
            // de quem transmite não tem com quem falar e falha.
            tarefa::semEsperar(responder(DescricaoSessao::deJson(m.value(QLatin1String("sdp")).toObject())),
                               QStringLiteral("resposta do espectador cru"));
            break;
        }
    }

    QCoro::Task<void> responder(DescricaoSessao oferta)
    {
        QPointer<EspectadorCru> eu(this);
        m_conexao = std::make_unique<ConexaoPar>(configuracaoPeer());
        co_await m_conexao->definirDescricaoRemota(std::move(oferta));
        const DescricaoSessao resposta = co_await m_conexao->criarResposta();
        co_await m_conexao->definirDescricaoLocal(resposta);
        if (!eu) co_return;
        // Um candidato numa porta UDP do loopback onde ninguém escuta, e o fim dos candidatos.
        QUdpSocket porta;
        porta.bind(QHostAddress::LocalHost, 0);
        const QJsonObject falso{
            {QStringLiteral("candidate"),
             QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 %1 typ host").arg(porta.localPort())},
            {QStringLiteral("sdpMLineIndex"), 0}};
        porta.close();
        const QJsonObject fim{{QStringLiteral("candidate"), QString()}, {QStringLiteral("sdpMLineIndex"), 0}};
        enviar({{QStringLiteral("t"), QStringLiteral("resposta")}, {QStringLiteral("sdp"), resposta.paraJson()}});
        enviar({{QStringLiteral("t"), QStringLiteral("ice")}, {QStringLiteral("cand"), falso}});
        enviar({{QStringLiteral("t"), QStringLiteral("ice")}, {QStringLiteral("cand"), fim}});
        respondeu = true;
    }

    void enviar(const QJsonObject &m)
    {
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    }

    Modo m_modo;
    QWebSocket m_socket;
    std::unique_ptr<ConexaoPar> m_conexao;
};

// O relay de roteiro no ar e quem transmite a tela por ele, já com o código da sala.
bool transmitindo(RelayRoteiro &relay, Transmissao &t)
{
    if (!relay.ouvir()) return false;
    Sinal::definirEndereco(relay.url());
    teste::esperar(t.iniciarTarefa(QStringLiteral("tela:0")), 40s);
    return QTest::qWaitFor([&] { return !t.codigoTexto().isEmpty(); }, espera);
}

// Quem assiste entra na sala do roteiro e recebe os primeiros quadros.
bool assistindo(Recepcao &r)
{
    teste::esperar(r.entrarTarefa(QStringLiteral("123456")));
    return QTest::qWaitFor([&] { return r.renderizador()->quadros() >= 3; }, espera);
}

} // namespace

Q_DECLARE_METATYPE(EspectadorCru::Modo)

class TstSessoesTela : public QObject {
    Q_OBJECT

    std::unique_ptr<JanelaAnimada> m_fundo;

private Q_SLOTS:
    void initTestCase()
    {
        definirIceSomenteLoopback(true);
        m_fundo = std::make_unique<JanelaAnimada>(QStringLiteral("fundo animado"),
                                                  QGuiApplication::primaryScreen()->geometry().size() / 2);
        m_fundo->setPosition(0, 0);
        m_fundo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fundo.get()));
    }
    void cleanup() { Sinal::definirEndereco({}); }

    // Mensagens do relay para quem transmite, sem conexão par a par envolvida.
    void transmissaoMensagens_data()
    {
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("erro");
        QTest::addColumn<int>("pendentesDeX");
        QTest::addColumn<bool>("xPronto");
        QTest::addColumn<int>("avisos");

        const QString ice = QStringLiteral(R"({"t":"ice","de":"x","cand":%1})").arg(QString::fromUtf8(cand1));
        const QString ice2 = QStringLiteral(R"({"t":"ice","de":"x","cand":%1})").arg(QString::fromUtf8(cand2));
        const QString resposta = QStringLiteral(R"({"t":"resposta","de":"x","sdp":{"type":"answer","sdp":"v=0\r\n"}})");
        QTest::newRow("sala com código numérico") << QStringList{R"({"t":"sala","codigo":123456})"} << "123456"
                                                  << "" << 0 << false << 1;
        QTest::newRow("sala com código em texto") << QStringList{R"({"t":"sala","codigo":"004321"})"} << "004321"
                                                  << "" << 0 << false << 1;
        QTest::newRow("candidatos antes da resposta ficam guardados") << QStringList{ice, ice2} << ""
                                                                      << "" << 2 << false << 2;
        QTest::newRow("resposta sem conexão marca o id e descarta os guardados")
            << QStringList{ice, ice2, resposta} << ""
            << "" << 0 << true << 3;
        QTest::newRow("candidato depois da resposta sem conexão some") << QStringList{resposta, ice} << ""
                                                                       << "" << 0 << true << 2;
        QTest::newRow("ice sem cand") << QStringList{R"({"t":"ice","de":"x"})"} << ""
                                      << "" << 0 << false << 1;
        QTest::newRow("ice com cand null") << QStringList{R"({"t":"ice","de":"x","cand":null})"} << ""
                                           << "" << 0 << false << 1;
        QTest::newRow("ice com cand que não é objeto é abandonado")
            << QStringList{R"({"t":"ice","de":"x","cand":"texto"})"} << ""
            << "" << 0 << false << 0;
        QTest::newRow("resposta sem sdp é abandonada") << QStringList{R"({"t":"resposta","de":"x"})"} << ""
                                                       << "" << 0 << false << 0;
        QTest::newRow("saiu de id desconhecido só avisa") << QStringList{R"({"t":"saiu","id":"y"})"} << ""
                                                          << "" << 0 << false << 1;
        QTest::newRow("saiu limpa os guardados") << QStringList{ice, R"({"t":"saiu","id":"x"})"} << ""
                                                 << "" << 0 << false << 2;
        QTest::newRow("erro do relay") << QStringList{R"({"t":"sala","codigo":"111222"})",
                                                      R"({"t":"erro","msg":"Sala cheia."})"}
                                       << "111222"
                                       << "Sala cheia." << 0 << false << 2;
        QTest::newRow("tipo desconhecido e sem tipo só avisam") << QStringList{R"({"t":"outro"})", R"({"x":1})"} << ""
                                                                << "" << 0 << false << 2;
    }

    void transmissaoMensagens()
    {
        QFETCH(QStringList, mensagens);
        Transmissao t;
        QSignalSpy avisos(&t, &Transmissao::mudou);
        for (const QJsonObject &m : objetos(mensagens)) {
            try {
                teste::esperar(t.mensagem(m));
            } catch (const std::exception &) {
                // O canal descarta a mensagem em silêncio.
            }
        }
        QTEST(t.codigoTexto(), "codigo");
        QTEST(t.erroTexto(), "erro");
        QTEST(t.pendentesDe(QStringLiteral("x")), "pendentesDeX");
        QTEST(t.pronto(QStringLiteral("x")), "xPronto");
        QTEST(int(avisos.size()), "avisos");
        QCOMPARE(t.espectadores(), 0);
    }

    // Mensagens do relay para quem assiste, sem conexão par a par envolvida.
    void recepcaoMensagens_data()
    {
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("erro");
        QTest::addColumn<int>("pendentes");
        QTest::addColumn<int>("avisos");

        const QString ice = QStringLiteral(R"({"t":"ice","cand":%1})").arg(QString::fromUtf8(cand1));
        const QString ice2 = QStringLiteral(R"({"t":"ice","cand":%1})").arg(QString::fromUtf8(cand2));
        QTest::newRow("entrou") << QStringList{R"({"t":"entrou"})"} << "aguardando"
                                << "" << 0 << 1;
        QTest::newRow("candidatos antes da oferta ficam guardados, em ordem") << QStringList{ice, ice2} << "parado"
                                                                              << "" << 2 << 2;
        QTest::newRow("ice sem cand ou null") << QStringList{R"({"t":"ice"})", R"({"t":"ice","cand":null})"} << "parado"
                                              << "" << 0 << 2;
        QTest::newRow("encerrada") << QStringList{R"({"t":"entrou"})", R"({"t":"encerrada"})"} << "encerrada"
                                   << "" << 0 << 2;
        QTest::newRow("erro volta a parado")
            << QStringList{R"({"t":"entrou"})", R"({"t":"erro","msg":"Sala não encontrada."})"} << "parado"
            << "Sala não encontrada." << 0 << 2;
        QTest::newRow("oferta sem sdp é abandonada")
            << QStringList{R"({"t":"entrou"})", R"({"t":"oferta"})"} << "aguardando"
            << "" << 0 << 1;
        QTest::newRow("tipo desconhecido só avisa") << QStringList{R"({"t":"x"})"} << "parado"
                                                    << "" << 0 << 1;
    }

    void recepcaoMensagens()
    {
        QFETCH(QStringList, mensagens);
        Recepcao r;
        QSignalSpy avisos(&r, &Recepcao::mudou);
        for (const QJsonObject &m : objetos(mensagens)) {
            try {
                teste::esperar(r.mensagem(m));
            } catch (const std::exception &) {}
        }
        QTEST(r.situacao(), "situacao");
        QTEST(r.erroTexto(), "erro");
        QTEST(r.pendentes(), "pendentes");
        QTEST(int(avisos.size()), "avisos");
        QVERIFY(!r.remotaPronta());
    }

    // As regras de ordem com conexões de verdade: a imagem chega mesmo quando os candidatos
    // passam na frente da oferta ou da resposta.
    void ordemDePontaAPonta_data()
    {
        QTest::addColumn<bool>("antesDaOferta");
        QTest::addColumn<bool>("antesDaResposta");
        QTest::newRow("candidatos de quem transmite antes da oferta") << true << false;
        QTest::newRow("candidatos de quem assiste antes da resposta") << false << true;
    }

    void ordemDePontaAPonta()
    {
        QFETCH(bool, antesDaOferta);
        QFETCH(bool, antesDaResposta);
        RelayRoteiro relay;
        relay.candidatosAntesDaOferta = antesDaOferta;
        relay.candidatosAntesDaResposta = antesDaResposta;
        Transmissao t;
        QVERIFY(transmitindo(relay, t));
        QCOMPARE(t.codigoTexto(), QStringLiteral("123456"));
        Recepcao r;
        QVERIFY(assistindo(r));
        QCOMPARE(r.situacao(), QStringLiteral("assistindo"));
        QCOMPARE(r.pendentes(), 0);
        QVERIFY(r.remotaPronta());
        QCOMPARE(t.pendentesDe(QStringLiteral("e1")), 0);
        QVERIFY(t.pronto(QStringLiteral("e1")));
        teste::esperar(r.sairTarefa());
        QTRY_COMPARE_WITH_TIMEOUT(t.espectadores(), 0, espera);
        teste::esperar(t.pararTarefa());
    }

    // Uma faixa sem fluxo (a oferta não trouxe msid) é ignorada: nada de "assistindo".
    void faixaSemFluxoIgnorada()
    {
        RelayRoteiro relay;
        relay.semMsid = true;
        Transmissao t;
        QVERIFY(transmitindo(relay, t));
        Recepcao r;
        teste::esperar(r.entrarTarefa(QStringLiteral("123456")));
        QTRY_VERIFY_WITH_TIMEOUT(r.conexao() != nullptr, espera);
        QSignalSpy faixas(r.conexao(), &ConexaoPar::faixaRemota);
        QVERIFY(faixas.wait(espera));
        QVERIFY(faixas.first().first().value<EventoFaixa>().fluxos.isEmpty());
        QCOMPARE(r.situacao(), QStringLiteral("aguardando"));
        QVERIFY(!r.renderizador()->fluxo());
        teste::esperar(r.sairTarefa());
        teste::esperar(t.pararTarefa());
    }

    // Uma segunda oferta fecha a primeira conexão antes de montar a nova; a imagem antiga fica
    // até a faixa nova chegar, e a sessão volta a receber quadros.
    void ofertaSubstituiConexao()
    {
        RelayRoteiro relay;
        Transmissao t;
        QVERIFY(transmitindo(relay, t));
        Recepcao r;
        QVERIFY(assistindo(r));
        QPointer<ConexaoPar> primeira = r.conexao();
        const auto primeiroFluxo = r.renderizador()->fluxo();

        relay.reenviarEspectador(QStringLiteral("e1"));
        QTRY_VERIFY_WITH_TIMEOUT(r.conexao() != primeira.data() || !primeira, espera);
        QTRY_VERIFY_WITH_TIMEOUT(r.renderizador()->fluxo() != primeiroFluxo, espera);
        QTRY_VERIFY_WITH_TIMEOUT(r.renderizador()->quadros() >= 3, espera);
        QCOMPARE(r.situacao(), QStringLiteral("assistindo"));
        QCOMPARE(t.espectadores(), 1);
        QCOMPARE(relay.ofertas, 2);
        teste::esperar(r.sairTarefa());
        teste::esperar(t.pararTarefa());
    }

    // Parar e logo transmitir de novo: a captura anterior para em segundo plano e a nova abre a
    // mesma tela; quem entra depois recebe os quadros dela.
    void pararETransmitirDeNovo()
    {
        RelayRoteiro relay;
        Transmissao t;
        QVERIFY(transmitindo(relay, t));
        {
            Recepcao r;
            QVERIFY(assistindo(r));
            teste::esperar(r.sairTarefa());
        }
        teste::esperar(t.pararTarefa());
        QVERIFY(t.codigoTexto().isEmpty());
        teste::esperar(t.iniciarTarefa(QStringLiteral("tela:0")), 40s);
        QVERIFY2(t.erroTexto().isEmpty(), qPrintable(t.erroTexto()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.codigoTexto().isEmpty(), espera);
        Recepcao r;
        QVERIFY(assistindo(r));
        QCOMPARE(r.situacao(), QStringLiteral("assistindo"));
        teste::esperar(r.sairTarefa());
        teste::esperar(t.pararTarefa());
    }

    void falhasDeInicio_data()
    {
        QTest::addColumn<QString>("fonte");
        QTest::addColumn<bool>("relayFechado");
        QTest::addColumn<QString>("erro");
        QTest::newRow("janela inexistente")
            << "janela:1" << false << "Não foi possível iniciar o compartilhamento (janela não encontrada).";
        QTest::newRow("tela inexistente")
            << "tela:99" << false << "Não foi possível iniciar o compartilhamento (tela não encontrada).";
        QTest::newRow("fonte desconhecida") << "camera:0" << false
                                            << "Não foi possível iniciar o compartilhamento (fonte de captura "
                                               "desconhecida).";
        QTest::newRow("relay inalcançável")
            << "tela:0" << true << "Não foi possível iniciar o compartilhamento (conexão recusada).";
    }

    void falhasDeInicio()
    {
        QFETCH(QString, fonte);
        QFETCH(bool, relayFechado);
        RelayRoteiro relay;
        QVERIFY(relay.ouvir());
        Sinal::definirEndereco(relayFechado ? enderecoFechado() : relay.url());
        Transmissao t;
        QSignalSpy avisos(&t, &Transmissao::mudou);
        teste::esperar(t.iniciarTarefa(fonte), 40s);
        QTEST(t.erroTexto(), "erro");
        QCOMPARE(t.estado(), QStringLiteral("parado"));
        QVERIFY(t.codigoTexto().isEmpty());
        QVERIFY(avisos.size() >= 1);
        // Um novo início limpa o erro anterior.
        Sinal::definirEndereco(relay.url());
        teste::esperar(t.iniciarTarefa(QStringLiteral("tela:0")), 40s);
        QTRY_VERIFY_WITH_TIMEOUT(!t.codigoTexto().isEmpty(), espera);
        QVERIFY(t.erroTexto().isEmpty());
        teste::esperar(t.pararTarefa());
        QVERIFY(t.erroTexto().isEmpty());
    }

    void recepcaoRelayInalcancavelEUmaInicializacao()
    {
        Sinal::definirEndereco(enderecoFechado());
        Recepcao r;
        for (int i = 0; i < 2; ++i) {
            teste::esperar(r.entrarTarefa(QStringLiteral("123456")));
            QCOMPARE(r.situacao(), QStringLiteral("parado"));
            QCOMPARE(r.erroTexto(), QStringLiteral("Não foi possível conectar ao servidor."));
        }
        QVERIFY(r.renderizadorPronto());
        QCOMPARE(r.renderizador()->inicializacoes(), 1);
        r.dispose();
        QVERIFY(!r.renderizador()->inicializado());
    }

    // Quem transmite solta uma conexão ainda em negociação (o espectador não responde, sai no meio,
    // responde com uma descrição inválida, ou responde e o ICE falha) e depois para: a thread da
    // interface nunca fica presa, quem entra depois assiste, e a parada termina.
    void fecharConexaoEmNegociacao_data()
    {
        QTest::addColumn<EspectadorCru::Modo>("modo");
        QTest::newRow("espectador calado") << EspectadorCru::Modo::calado;
        QTest::newRow("espectador sai no meio") << EspectadorCru::Modo::saiNoMeio;
        QTest::newRow("resposta inválida") << EspectadorCru::Modo::respostaInvalida;
        QTest::newRow("ICE que falhou") << EspectadorCru::Modo::iceFalha;
    }

    void fecharConexaoEmNegociacao()
    {
        QFETCH(EspectadorCru::Modo, modo);
        VigiaInterface vigia;
        RelayRoteiro relay;
        Transmissao t;
        QVERIFY(transmitindo(relay, t));

        EspectadorCru cru(modo, relay.url());
        QTRY_VERIFY_WITH_TIMEOUT(cru.ofertaRecebida, espera);
        if (modo == EspectadorCru::Modo::saiNoMeio) {
            QTRY_COMPARE_WITH_TIMEOUT(t.espectadores(), 0, espera);
        } else {
            if (modo != EspectadorCru::Modo::calado) QTRY_VERIFY_WITH_TIMEOUT(cru.respondeu, espera);
            if (modo == EspectadorCru::Modo::iceFalha) {
                ConexaoPar *c = t.conexao(t.espectadoresIds().value(0));
                QVERIFY(c);
                QTRY_COMPARE_WITH_TIMEOUT(c->estadoConexao(), QStringLiteral("falhou"), 60000);
            }
            QCOMPARE(t.espectadores(), 1);
        }
        // Quem assiste de verdade ainda entra depois dela.
        Recepcao r;
        QVERIFY(assistindo(r));

        teste::esperar(t.pararTarefa(), 30s);
        QCOMPARE(t.estado(), QStringLiteral("parado"));
        QCOMPARE(t.espectadores(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.situacao(), QStringLiteral("encerrada"), espera);
        teste::esperar(r.sairTarefa());
    }

    // Perda no caminho: um de cada 40 pacotes de quem transmite some depois da sessão RTP. Quem
    // assiste pede de novo (NACK) e a retransmissão chega; perdidas também as retransmissões,
    // pede um quadro-chave. Nos dois casos a imagem segue viva e atual.
    void perdaDePacotes_data()
    {
        QTest::addColumn<bool>("semRetransmissao");
        QTest::newRow("retransmissão por NACK") << false;
        QTest::newRow("retransmissões perdidas, pedido de quadro-chave") << true;
    }

    void perdaDePacotes()
    {
        QFETCH(bool, semRetransmissao);
        ConexaoPar::definirPerdaDeTeste(40, semRetransmissao);
        const auto desligar = qScopeGuard([] { ConexaoPar::definirPerdaDeTeste(0); });
        RelayRoteiro relay;
        Transmissao t;
        QVERIFY(transmitindo(relay, t));
        Recepcao r;
        QVERIFY(assistindo(r));

        const quint64 descartados = ConexaoPar::pacotesDescartadosDeTeste();
        const quint64 retransmissoes = ConexaoPar::retransmissoesDeTeste();
        const quint64 pedidos = ConexaoPar::pedidosDeQuadroChaveDeTeste();
        const qint64 quadros = r.renderizador()->quadros();
        const QImage antes = r.renderizador()->quadro();
        // Muitas perdas depois, a imagem continua chegando e mudando.
        QTRY_VERIFY_WITH_TIMEOUT(ConexaoPar::pacotesDescartadosDeTeste() >= descartados + 100, espera);
        QTRY_VERIFY_WITH_TIMEOUT(r.renderizador()->quadros() >= quadros + 30, espera);
        qInfo() << "pacotes descartados:" << ConexaoPar::pacotesDescartadosDeTeste() - descartados
                << "retransmissões:" << ConexaoPar::retransmissoesDeTeste() - retransmissoes
                << "pedidos de quadro-chave:" << ConexaoPar::pedidosDeQuadroChaveDeTeste() - pedidos
                << "quadros:" << r.renderizador()->quadros() - quadros;
        if (semRetransmissao)
            QVERIFY(ConexaoPar::pedidosDeQuadroChaveDeTeste() > pedidos);
        else
            QVERIFY(ConexaoPar::retransmissoesDeTeste() > retransmissoes);
        QTRY_VERIFY_WITH_TIMEOUT(r.renderizador()->quadro() != antes, espera);
        QCOMPARE(r.situacao(), QStringLiteral("assistindo"));
        teste::esperar(r.sairTarefa());
        teste::esperar(t.pararTarefa());
    }

    // A perda do relay: quem transmite mostra "Conexão com o servidor perdida." e para; quem
    // assiste volta a "parado" sem texto.
    void perdaDoRelay()
    {
        auto relay = std::make_unique<RelayRoteiro>();
        Transmissao t;
        QVERIFY(transmitindo(*relay, t));
        Recepcao r;
        QVERIFY(assistindo(r));
        QCOMPARE(r.situacao(), QStringLiteral("assistindo"));
        relay.reset();
        QTRY_COMPARE_WITH_TIMEOUT(t.estado(), QStringLiteral("parado"), espera);
        QCOMPARE(t.erroTexto(), QStringLiteral("Conexão com o servidor perdida."));
        QCOMPARE(t.espectadores(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.situacao(), QStringLiteral("parado"), espera);
        QVERIFY(r.erroTexto().isEmpty());
        teste::esperar(r.sairTarefa());
    }
};

QTEST_MAIN(TstSessoesTela)
#include "tst_sessoes_tela.moc"
