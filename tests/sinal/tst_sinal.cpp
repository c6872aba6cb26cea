// O canal contra servidores de roteiro no loopback: um WebSocket que manda o que o teste mandar e
// um TCP que aceita e nunca conclui o aperto de mão.
#include "sinal/apoio_sinal.h"
#include "tela/sinal.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <qcorotimer.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Upper bound, in milliseconds, for every wait in this file.
constexpr int espera = 10000;

// Loopback WebSocket server that the test controls through `ultima()`. It keeps the text of every
// frame received on any connection in `recebidos` and counts disconnections.
class ServidorRoteiro : public QObject {
public:
    bool ouvir()
    {
        connect(&servidor, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *conexao = servidor.nextPendingConnection()) {
                // Parenting keeps each accepted socket alive until the server object is destroyed.
                conexao->setParent(this);
                conexoes.append(conexao);
                connect(conexao, &QWebSocket::textMessageReceived, this,
                        [this](const QString &t) { recebidos.append(t); });
                connect(conexao, &QWebSocket::disconnected, this, [this] { ++desconexoes; });
            }
        });
        // Port 0 lets the system choose a free port. `url()` reads it back with `serverPort()`.
        return servidor.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(servidor.serverPort())); }
    // Null until the first connection arrives, so tests wait on it before sending.
    QWebSocket *ultima() const { return conexoes.isEmpty() ? nullptr : conexoes.constLast(); }

    QWebSocketServer servidor{QStringLiteral("roteiro"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket *> conexoes;
    QStringList recebidos;
    int desconexoes = 0;
};

// Aceita TCP e fica calado: o aperto de mão WebSocket nunca termina.
class ServidorMudo : public QObject {
public:
    bool ouvir()
    {
        // Sockets are kept and never read, so the client's WebSocket handshake request gets no
        // answer. The list size shows the TCP connection did arrive.
        connect(&servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = servidor.nextPendingConnection()) aceitas.append(s);
        });
        return servidor.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(servidor.serverPort())); }

    QTcpServer servidor;
    QList<QTcpSocket *> aceitas;
};

// Logs `tipo:início` and `tipo:fim` around each message. Two overlapping handlings would show up
// as an `início` between another message's `início` and `fim`.
QCoro::Task<void> tratarDevagar(Registro *registro, Sinal *sinal, QJsonObject mensagem)
{
    const QString tipo = mensagem.value(QLatin1String("t")).toString();
    registro->eventos.append(tipo + QStringLiteral(":início"));
    if (tipo == QLatin1String("espectador")) {
        // Como a transmissão: várias esperas (criar a conexão, fazer a oferta) e depois o envio.
        co_await QCoro::sleepFor(50ms);
        co_await QCoro::sleepFor(50ms);
        // Uses the `Sinal` passed in, which must already be set when the first message arrives.
        sinal->enviar(
            {{QStringLiteral("t"), QStringLiteral("oferta")}, {QStringLiteral("para"), QStringLiteral("v1")}});
    }
    registro->eventos.append(tipo + QStringLiteral(":fim"));
}

QCoro::Task<void> tratarOuFalhar(Registro *registro, QJsonObject mensagem)
{
    // The message is recorded before any throw, so messages whose handling fails still show up in
    // the log.
    registro->mensagens.append(mensagem);
    const QString tipo = mensagem.value(QLatin1String("t")).toString();
    // "falhar" throws on the coroutine's first run, and "falhar-depois" throws only after a 20 ms
    // wait.
    if (tipo == QLatin1String("falhar")) throw std::runtime_error("falha no tratamento");
    if (tipo == QLatin1String("falhar-depois")) {
        co_await QCoro::sleepFor(20ms);
        throw std::runtime_error("falha no tratamento");
    }
}

bool abrir(Sinal &sinal)
{
    // True only if `abrir` finished within `espera` and did not fail.
    auto desfecho = rodar(sinal.abrir());
    return QTest::qWaitFor([&] { return desfecho->terminou; }, espera) && !desfecho->falhou;
}

} // namespace

class TstSinal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test. It resets the class-wide deadline and address, so values from an
    // earlier test (such as 300 ms, 10 min or a server URL) do not carry over.
    void init()
    {
        Sinal::definirPrazoAbertura(12s);
        Sinal::definirEndereco({});
    }

    // "espectador" e "ice" chegam juntos: o "ice" só é tratado depois que o primeiro tratamento
    // terminou, com suas esperas e seu envio.
    void umDeCadaVezNaOrdem()
    {
        ServidorRoteiro servidor;
        QVERIFY(servidor.ouvir());
        Sinal::definirEndereco(servidor.url());
        Registro registro;
        // The handler needs the `Sinal` it belongs to. `canal` is captured by reference and set
        // right after construction, before any message can arrive.
        Sinal *canal = nullptr;
        Sinal sinal([&registro, &canal](QJsonObject m) { return tratarDevagar(&registro, canal, std::move(m)); });
        canal = &sinal;
        QVERIFY(abrir(sinal));
        QTRY_VERIFY_WITH_TIMEOUT(servidor.ultima(), espera);

        // Three frames are sent one after another, without waiting for any handling.
        servidor.ultima()->sendTextMessage(QStringLiteral("{\"t\":\"espectador\",\"id\":\"v1\"}"));
        servidor.ultima()->sendTextMessage(QStringLiteral("{\"t\":\"ice\",\"de\":\"v1\",\"cand\":null}"));
        servidor.ultima()->sendTextMessage(QStringLiteral("{\"t\":\"saiu\",\"id\":\"v1\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(registro.eventos.size(), 6, espera);
        // Strict order: "ice" starts only after "espectador" has finished, waits included.
        QCOMPARE(registro.eventos, (QStringList{QStringLiteral("espectador:início"), QStringLiteral("espectador:fim"),
                                                QStringLiteral("ice:início"), QStringLiteral("ice:fim"),
                                                QStringLiteral("saiu:início"), QStringLiteral("saiu:fim")}));
        // The offer sent from inside the "espectador" handling reaches the server.
        QTRY_COMPARE_WITH_TIMEOUT(servidor.recebidos.size(), 1, espera);
    }

    void descartados_data()
    {
        QTest::addColumn<QByteArray>("quadro");
        QTest::addColumn<bool>("binario");
        // `tratados`: the `t` values the handler should have seen, in order.
        QTest::addColumn<QStringList>("tratados");
        const QString ok = QStringLiteral("ok");
        QTest::newRow("texto que não é JSON") << QByteArray("{\"t\":\"oferta\",") << false << QStringList{ok};
        QTest::newRow("vetor JSON") << QByteArray("[{\"t\":\"oferta\"}]") << false << QStringList{ok};
        QTest::newRow("texto JSON solto") << QByteArray("\"espectador\"") << false << QStringList{ok};
        QTest::newRow("quadro binário") << QByteArray("{\"t\":\"entrou\"}") << true << QStringList{ok};
        // Um objeto sem `t` é mensagem: o dono decide o que fazer com ela.
        QTest::newRow("objeto sem t") << QByteArray("{\"x\":1}") << false << QStringList{QString(), ok};
        QTest::newRow("tratamento falha")
            << QByteArray("{\"t\":\"falhar\"}") << false << QStringList{QStringLiteral("falhar"), ok};
        QTest::newRow("tratamento falha depois de esperar")
            << QByteArray("{\"t\":\"falhar-depois\"}") << false << QStringList{QStringLiteral("falhar-depois"), ok};
    }

    // Um quadro inútil some em silêncio; o seguinte é tratado e o canal segue aberto.
    void descartados()
    {
        QFETCH(QByteArray, quadro);
        QFETCH(bool, binario);
        QFETCH(QStringList, tratados);

        ServidorRoteiro servidor;
        QVERIFY(servidor.ouvir());
        Sinal::definirEndereco(servidor.url());
        Registro registro;
        Sinal sinal([&registro](QJsonObject m) { return tratarOuFalhar(&registro, std::move(m)); });
        int fechamentos = 0;
        sinal.aoFechar = [&fechamentos] { ++fechamentos; };
        QVERIFY(abrir(sinal));
        QTRY_VERIFY_WITH_TIMEOUT(servidor.ultima(), espera);

        // Binary frames are dropped even when they hold a valid JSON object.
        if (binario)
            servidor.ultima()->sendBinaryMessage(quadro);
        else
            servidor.ultima()->sendTextMessage(QString::fromUtf8(quadro));
        servidor.ultima()->sendTextMessage(QStringLiteral("{\"t\":\"ok\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(registro.quantas(QStringLiteral("ok")), 1, espera);
        QStringList tipos;
        for (const QJsonObject &m : std::as_const(registro.mensagens))
            tipos.append(m.value(QLatin1String("t")).toString());
        QCOMPARE(tipos, tratados);

        sinal.enviar({{QStringLiteral("t"), QStringLiteral("ainda-aberto")}});
        QTRY_COMPARE_WITH_TIMEOUT(servidor.recebidos.size(), 1, espera);
        // No bad frame and no throwing handler closed the channel or ran `aoFechar`.
        QCOMPARE(fechamentos, 0);
    }

    // Campos na ordem dada (`t` primeiro), objetos aninhados e texto fora do ASCII.
    void enviarNaOrdem()
    {
        ServidorRoteiro servidor;
        QVERIFY(servidor.ouvir());
        Sinal::definirEndereco(servidor.url());
        Registro registro;
        Sinal sinal(registrador(&registro));
        // Sent before opening: it is dropped, not queued, which is why only two frames arrive
        // below.
        sinal.enviar({{QStringLiteral("t"), QStringLiteral("antes-de-abrir")}});
        QVERIFY(abrir(sinal));

        sinal.enviar({{QStringLiteral("t"), QStringLiteral("oferta")},
                      {QStringLiteral("para"), QStringLiteral("v\"1")},
                      {QStringLiteral("sdp"), QJsonObject{{QStringLiteral("sdp"), QStringLiteral("v=0\r\ns=ação\r\n")},
                                                          {QStringLiteral("type"), QStringLiteral("offer")}}}});
        sinal.enviar({{QStringLiteral("t"), QStringLiteral("ice")},
                      {QStringLiteral("cand"), QJsonObject{{QStringLiteral("candidate"), QStringLiteral("c")},
                                                           {QStringLiteral("sdpMid"), QJsonValue::Null},
                                                           {QStringLiteral("sdpMLineIndex"), 0}}}});
        QTRY_COMPARE_WITH_TIMEOUT(servidor.recebidos.size(), 2, espera);
        // Top-level keys come out in the order written (`t` first), `ação` stays unescaped and the
        // quote in `v"1` is escaped.
        QCOMPARE(
            servidor.recebidos[0],
            QStringLiteral(
                "{\"t\":\"oferta\",\"para\":\"v\\\"1\",\"sdp\":{\"sdp\":\"v=0\\r\\ns=ação\\r\\n\",\"type\":\"offer\"}}"));
        // The nested object comes out in `QJsonObject` order, `sdpMLineIndex` before `sdpMid`, not
        // in the order written. Only the top level keeps the order of the call.
        QCOMPARE(servidor.recebidos[1],
                 QStringLiteral("{\"t\":\"ice\",\"cand\":{\"candidate\":\"c\",\"sdpMLineIndex\":0,\"sdpMid\":null}}"));

        auto fim = rodar(sinal.fechar());
        QTRY_VERIFY_WITH_TIMEOUT(fim->terminou, espera);
        sinal.enviar({{QStringLiteral("t"), QStringLiteral("depois-de-fechar")}});
        QTRY_COMPARE_WITH_TIMEOUT(servidor.desconexoes, 1, espera);
        // The message sent after `fechar` never reaches the server.
        QCOMPARE(servidor.recebidos.size(), 2);
    }

    void fecharSemAbrir()
    {
        Registro registro;
        Sinal sinal(registrador(&registro));
        bool rodou = false;
        sinal.aoFechar = [&rodou] { rodou = true; };
        QCoro::Task<void> tarefa = sinal.fechar();
        // Closing a channel that was never opened finishes at once. It clears `aoFechar` and does
        // not call it.
        QVERIFY(tarefa.isReady());
        QVERIFY(!sinal.aoFechar);
        QVERIFY(!rodou);
    }

    // Um servidor que aceita TCP e nunca conclui o aperto de mão esgota o prazo de abertura.
    void prazoDeAbertura()
    {
        ServidorMudo mudo;
        QVERIFY(mudo.ouvir());
        Sinal::definirEndereco(mudo.url());
        // A short deadline against a server that never answers the handshake.
        Sinal::definirPrazoAbertura(300ms);
        Registro registro;
        Sinal sinal(registrador(&registro));
        bool rodou = false;
        sinal.aoFechar = [&rodou] { rodou = true; };
        auto desfecho = rodar(sinal.abrir());
        QTRY_VERIFY_WITH_TIMEOUT(desfecho->terminou, espera);
        QVERIFY(desfecho->falhou);
        QCOMPARE(desfecho->descricao, QStringLiteral("tempo esgotado"));
        // A single TCP connection: the opening does not try again.
        QCOMPARE(mudo.aceitas.size(), 1);
        // A failed opening does not count as a closing, so `aoFechar` stays silent.
        QVERIFY(!rodou);
        // Depois da falha o canal não envia nada e pode ser fechado.
        sinal.enviar({{QStringLiteral("t"), QStringLiteral("x")}});
        auto fim = rodar(sinal.fechar());
        QTRY_VERIFY_WITH_TIMEOUT(fim->terminou, espera);
    }

    void conexaoRecusada()
    {
        quint16 porta = 0;
        {
            // Reserves a free port and closes it at the end of the block, so nothing is listening
            // on it when the connection is made.
            QTcpServer livre;
            QVERIFY(livre.listen(QHostAddress::LocalHost, 0));
            porta = livre.serverPort();
        }
        Sinal::definirEndereco(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(porta)));
        Registro registro;
        Sinal sinal(registrador(&registro));
        auto desfecho = rodar(sinal.abrir());
        QTRY_VERIFY_WITH_TIMEOUT(desfecho->terminou, espera);
        QVERIFY(desfecho->falhou);
        QCOMPARE(desfecho->descricao, QStringLiteral("conexão recusada"));
    }

    void fecharDuranteAbrir_data()
    {
        QTest::addColumn<bool>("destruir");
        QTest::newRow("fechar") << false;
        QTest::newRow("destruir o canal") << true;
    }

    // `fechar` (ou a destruição) no meio de `abrir` termina a abertura com falha, sem esperar o prazo.
    void fecharDuranteAbrir()
    {
        QFETCH(bool, destruir);
        ServidorMudo mudo;
        QVERIFY(mudo.ouvir());
        Sinal::definirEndereco(mudo.url());
        // Ten minutes rules out the deadline: only the closing or the destruction can end the
        // opening within `espera`.
        Sinal::definirPrazoAbertura(10min);
        Registro registro;
        auto sinal = std::make_unique<Sinal>(registrador(&registro));
        auto desfecho = rodar(sinal->abrir());
        // Waits until the TCP connection is accepted, so `abrir` is stuck in the middle of the
        // handshake.
        QTRY_COMPARE_WITH_TIMEOUT(mudo.aceitas.size(), 1, espera);
        if (destruir) {
            // Destroys the channel while its `abrir` is pending. The `shared_ptr` keeps `desfecho`
            // readable afterwards.
            sinal.reset();
        } else {
            auto fim = rodar(sinal->fechar());
            QTRY_VERIFY_WITH_TIMEOUT(fim->terminou, espera);
        }
        QTRY_VERIFY_WITH_TIMEOUT(desfecho->terminou, espera);
        QVERIFY(desfecho->falhou);
    }

    void aoFechar_data()
    {
        QTest::addColumn<bool>("derrubar");
        QTest::newRow("o servidor fecha") << false;
        QTest::newRow("a conexão cai") << true;
    }

    void aoFechar()
    {
        QFETCH(bool, derrubar);
        ServidorRoteiro servidor;
        QVERIFY(servidor.ouvir());
        Sinal::definirEndereco(servidor.url());
        Registro registro;
        Sinal sinal(registrador(&registro));
        int fechamentos = 0;
        sinal.aoFechar = [&fechamentos] { ++fechamentos; };
        QVERIFY(abrir(sinal));
        QTRY_VERIFY_WITH_TIMEOUT(servidor.ultima(), espera);
        // `abort` drops the TCP connection with no closing handshake, while `close` performs one.
        // Either way `aoFechar` runs exactly once.
        if (derrubar)
            servidor.ultima()->abort();
        else
            servidor.ultima()->close();
        QTRY_COMPARE_WITH_TIMEOUT(fechamentos, 1, espera);

        // Depois do fim, o canal reabre com uma conexão nova.
        QVERIFY(abrir(sinal));
        QTRY_COMPARE_WITH_TIMEOUT(servidor.conexoes.size(), 2, espera);
        servidor.ultima()->sendTextMessage(QStringLiteral("{\"t\":\"entrou\"}"));
        QTRY_COMPARE_WITH_TIMEOUT(registro.quantas(QStringLiteral("entrou")), 1, espera);
        QCOMPARE(fechamentos, 1);
    }

    // Um fechamento pedido pelo dono não roda `aoFechar`, nem o fechamento da conexão anterior
    // quando `abrir` é chamado de novo sem `fechar`.
    void fecharNaoAvisa()
    {
        ServidorRoteiro servidor;
        QVERIFY(servidor.ouvir());
        Sinal::definirEndereco(servidor.url());
        Registro registro;
        Sinal sinal(registrador(&registro));
        int fechamentos = 0;
        sinal.aoFechar = [&fechamentos] { ++fechamentos; };
        QVERIFY(abrir(sinal));
        // A second `abrir` with no `fechar` replaces the first connection. That connection's end
        // does not run `aoFechar`.
        QVERIFY(abrir(sinal));
        QTRY_COMPARE_WITH_TIMEOUT(servidor.conexoes.size(), 2, espera);
        QTRY_COMPARE_WITH_TIMEOUT(servidor.desconexoes, 1, espera);

        auto fim = rodar(sinal.fechar());
        QTRY_VERIFY_WITH_TIMEOUT(fim->terminou, espera);
        QVERIFY(!fim->falhou);
        // Closing ends the second connection, `aoFechar` is never called, and it is cleared.
        QTRY_COMPARE_WITH_TIMEOUT(servidor.desconexoes, 2, espera);
        QCOMPARE(fechamentos, 0);
        QVERIFY(!sinal.aoFechar);
    }
};

QTEST_GUILESS_MAIN(TstSinal)
#include "tst_sinal.moc"
