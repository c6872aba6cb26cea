// O processo corvana-relay de verdade, com clientes WebSocket de verdade no loopback.
#include "relay/apoio_relay.h"
#include "relay/salas.h"

#include <QJsonArray>
#include <QSet>
#include <QSslSocket>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace relay;
using namespace std::chrono_literals;

namespace {

// The shared wait, in milliseconds, for every QTRY and qWaitFor in this file.
constexpr int espera = 10000;

// The SDP contains CRLF and non-ASCII text, so any re-encoding by the relay breaks the exact
// comparisons.
QJsonObject sdpExemplo(const QString &tipo)
{
    return {{QStringLiteral("sdp"), QStringLiteral("v=0\r\no=- 46117 2 IN IP4 127.0.0.1\r\ns=ação\r\n")},
            {QStringLiteral("type"), tipo}};
}

// A nested object with a numeric field, forwarded as is.
QJsonObject candExemplo()
{
    return {{QStringLiteral("candidate"), QStringLiteral("candidate:1 1 UDP 2122252543 127.0.0.1 40000 typ host")},
            {QStringLiteral("sdpMid"), QStringLiteral("0")},
            {QStringLiteral("sdpMLineIndex"), 0}};
}

// Builds a message with "t" plus the given fields; QJsonObject equality ignores key order, so key
// order is checked separately on the raw texts in crus.
QJsonObject msg(const char *tipo, std::initializer_list<std::pair<QString, QJsonValue>> campos = {})
{
    QJsonObject m{{QStringLiteral("t"), QString::fromLatin1(tipo)}};
    for (const auto &[k, v] : campos) m.insert(k, v);
    return m;
}

// Cliente que já criou uma sala; devolve o código.
QString criarSala(ClienteWs &transmissor)
{
    // Returns an empty string if no "sala" arrives within espera; callers check it with isEmpty or
    // the six-digit pattern.
    transmissor.enviar(msg("criar"));
    if (!QTest::qWaitFor([&] { return transmissor.quantas(QStringLiteral("sala")) > 0; }, espera)) return {};
    return transmissor.ultima(QStringLiteral("sala")).value(QLatin1String("codigo")).toString();
}

// Pedido de upgrade completo, como um cliente WebSocket o manda.
const QByteArray pedidoWs = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// Conexões TCP que nunca concluem o aperto de mão, de vários endereços do loopback (127.0.0.2,
// 127.0.0.3…): metade muda, metade mandando mais um pedaço do pedido a cada 200 ms (no TLS, um
// registro que anuncia 16 KiB e chega um byte por vez). Cada uma que o relay derruba é reposta na
// hora enquanto o ataque durar. Roda numa thread própria, com sockets crus, para repor tão depressa
// quanto um atacante de verdade (o laço de eventos do teste fica para os clientes do par).
class Atacantes {
public:
    // porta is the relay's listening port; enderecos × porEndereco connections are kept open at
    // all times.
    Atacantes(quint16 porta, int enderecos, int porEndereco, bool tls)
        : m_porta(porta), m_enderecos(enderecos), m_porEndereco(porEndereco), m_tls(tls)
    {}
    ~Atacantes() { parar(); }

    // m_ativo is set before the thread starts, so rodar's loop does not see false on entry.
    void comecar()
    {
        m_ativo = true;
        m_thread = std::thread([this] { rodar(); });
    }
    // Also runs from the destructor, so a slot that returns early on a failed check still joins
    // the thread.
    void parar()
    {
        m_ativo = false;
        if (m_thread.joinable()) m_thread.join();
    }

    // With the arguments of apertosDeMaoInacabados this is 10 × 32 = 320.
    int total() const { return m_enderecos * m_porEndereco; }
    // Written by the attack thread after each poll round and read by the test thread.
    std::atomic<int> conectados{0};
    // Da primeira leva, quantas o relay já derrubou.
    std::atomic<int> primeirasDerrubadas{0};
    // Counts every drop, replacements included.
    std::atomic<int> derrubadas{0};

private:
    // One raw connection; fd stays -1 until a socket is created.
    struct Atacante {
        int fd = -1;
        int endereco = 0;
        bool gotejante = false;
        bool primeira = false;
        bool conectado = false;
        // Pieces already sent; the first piece differs from the rest.
        int enviados = 0;
    };

    // The source is 127.0.0.(2 + endereco), e.g. endereco 9 gives 127.0.0.11.
    // IP_BIND_ADDRESS_NO_PORT delays the choice of the local port until connect, so binding many
    // sockets to one address does not use up ports at bind time. The connect is non-blocking; it
    // completes later and is seen through POLLOUT.
    Atacante abrir(int endereco, bool gotejante, bool primeira) const
    {
        // Aggregate initialization leaves conectado false and enviados at zero.
        Atacante a{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), endereco, gotejante, primeira};
        const int um = 1;
        setsockopt(a.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &um, sizeof um);
        sockaddr_in origem{};
        origem.sin_family = AF_INET;
        origem.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + uint32_t(endereco));
        ::bind(a.fd, reinterpret_cast<sockaddr *>(&origem), sizeof origem);
        sockaddr_in destino{};
        destino.sin_family = AF_INET;
        destino.sin_port = htons(m_porta);
        destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(a.fd, reinterpret_cast<sockaddr *>(&destino), sizeof destino);
        return a;
    }

    // Sends one piece per call. The HTTP piece never includes the blank line that ends the
    // request, so the handshake never completes. MSG_NOSIGNAL avoids SIGPIPE if the relay has
    // already closed; a failed send is seen by the next poll.
    void gotejar(Atacante &a) const
    {
        QByteArray pedaco;
        if (m_tls)
            pedaco = a.enviados == 0 ? QByteArray("\x16\x03\x01\x40\x00", 5) : QByteArray(1, 'x');
        else
            pedaco = a.enviados == 0 ? QByteArray("GET /ws HTTP/1.1\r\n")
                                     : QByteArray("X-Gota: ") + QByteArray::number(a.enviados) + "\r\n";
        ++a.enviados;
        ::send(a.fd, pedaco.constData(), size_t(pedaco.size()), MSG_NOSIGNAL);
    }

    // The first wave is marked primeira, and odd indices are the trickling half.
    void rodar()
    {
        std::vector<Atacante> vivos;
        for (int e = 0; e < m_enderecos; ++e) {
            for (int i = 0; i < m_porEndereco; ++i) vivos.push_back(abrir(e, i % 2 == 1, true));
        }
        std::vector<pollfd> vigias;
        auto ultimoGotejo = std::chrono::steady_clock::now();
        while (m_ativo) {
            vigias.clear();
            // Waits for POLLOUT until the connect completes, then for POLLIN, which signals data
            // or a close.
            for (const Atacante &a : vivos) vigias.push_back(pollfd{a.fd, short(a.conectado ? POLLIN : POLLOUT), 0});
            ::poll(vigias.data(), vigias.size(), 20);
            int agora = 0;
            for (size_t i = 0; i < vivos.size(); ++i) {
                Atacante &a = vivos[i];
                const short ev = vigias[i].revents;
                bool caiu = ev & (POLLERR | POLLHUP);
                if (!caiu && !a.conectado && (ev & POLLOUT)) a.conectado = true;
                if (!caiu && a.conectado && (ev & POLLIN)) {
                    char lixo[256];
                    // Whatever the relay sent is discarded; 0 means an orderly close, and an error
                    // other than EAGAIN means a reset.
                    const ssize_t n = ::recv(a.fd, lixo, sizeof lixo, 0);
                    caiu = n == 0 || (n < 0 && errno != EAGAIN);
                }
                if (caiu) {
                    ::close(a.fd);
                    ++derrubadas;
                    primeirasDerrubadas += a.primeira;
                    // The replacement keeps the same address and role but is not first-wave, so
                    // primeirasDerrubadas counts only the original 320.
                    a = abrir(a.endereco, a.gotejante, false);
                }
                // Counted after any replacement; a fresh socket is not yet connected.
                agora += a.conectado;
            }
            conectados = agora;
            // Every 200 ms each connected trickling socket sends one more piece.
            if (std::chrono::steady_clock::now() - ultimoGotejo >= 200ms) {
                ultimoGotejo = std::chrono::steady_clock::now();
                for (Atacante &a : vivos) {
                    if (a.gotejante && a.conectado) gotejar(a);
                }
            }
        }
        // Runs once m_ativo turns false, closing every socket still held.
        for (const Atacante &a : vivos) ::close(a.fd);
    }

    quint16 m_porta;
    int m_enderecos;
    int m_porEndereco;
    bool m_tls;
    std::atomic_bool m_ativo{false};
    std::thread m_thread;
};

} // namespace

// One relay process with default options serves the slots that use m_relay; slots that need other
// options start their own ProcessoRelay, which stops when the slot ends.
class TstRelay : public QObject {
    Q_OBJECT

private:
    ProcessoRelay *m_relay = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Owned raw; cleanupTestCase deletes it, and ProcessoRelay's destructor stops the process.
        m_relay = new ProcessoRelay;
        QVERIFY(m_relay->iniciar());
    }
    void cleanupTestCase() { delete m_relay; }

    // Regras 2 a 7 numa sala com dois espectadores, do começo ao fim.
    void salaCompleta()
    {
        ClienteWs transmissor, a, b;
        QVERIFY(transmissor.conectar(m_relay->url()));
        QVERIFY(a.conectar(m_relay->url()));
        QVERIFY(b.conectar(m_relay->url()));

        const QString codigo = criarSala(transmissor);
        // The code must be exactly six digits.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]{6}$")).match(codigo).hasMatch(), qPrintable(codigo));
        // The raw text must begin with the "t" key, which the object comparison cannot check.
        QVERIFY(transmissor.crus.constLast().startsWith(QLatin1String("{\"t\":\"sala\"")));

        a.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(a.quantas(QStringLiteral("entrou")), 1, espera);
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("espectador")), 1, espera);
        // The id comes from the "espectador" notice to the transmitter, and later messages are
        // addressed with it.
        const QString idA = transmissor.ultima(QStringLiteral("espectador")).value(QLatin1String("id")).toString();
        QVERIFY(!idA.isEmpty());

        b.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("espectador")), 2, espera);
        const QString idB = transmissor.ultima(QStringLiteral("espectador")).value(QLatin1String("id")).toString();
        QVERIFY(!idB.isEmpty());
        QVERIFY(idA != idB);

        // Regra 4: só o espectador nomeado recebe, com t e sdp/cand intactos e sem `para`.
        transmissor.enviar(
            msg("oferta", {{QStringLiteral("para"), idA}, {QStringLiteral("sdp"), sdpExemplo("offer")}}));
        QTRY_COMPARE_WITH_TIMEOUT(a.quantas(QStringLiteral("oferta")), 1, espera);
        // Whole-object equality: the viewer receives exactly t and sdp, with "para" removed.
        QCOMPARE(a.ultima(QStringLiteral("oferta")), msg("oferta", {{QStringLiteral("sdp"), sdpExemplo("offer")}}));
        transmissor.enviar(msg("ice", {{QStringLiteral("para"), idA}, {QStringLiteral("cand"), candExemplo()}}));
        QTRY_COMPARE_WITH_TIMEOUT(a.quantas(QStringLiteral("ice")), 1, espera);
        QCOMPARE(a.ultima(QStringLiteral("ice")), msg("ice", {{QStringLiteral("cand"), candExemplo()}}));

        // Regra 5: ao transmissor, intacto e com `de`, que vem logo depois de `t`.
        a.enviar(msg("resposta", {{QStringLiteral("sdp"), sdpExemplo("answer")}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("resposta")), 1, espera);
        QCOMPARE(transmissor.ultima(QStringLiteral("resposta")),
                 msg("resposta", {{QStringLiteral("de"), idA}, {QStringLiteral("sdp"), sdpExemplo("answer")}}));
        // The raw text shows "de" right after "t".
        QVERIFY(transmissor.crus.constLast().startsWith(QLatin1String("{\"t\":\"resposta\",\"de\":")));
        b.enviar(msg("ice", {{QStringLiteral("cand"), candExemplo()}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("ice")), 1, espera);
        QCOMPARE(transmissor.ultima(QStringLiteral("ice")),
                 msg("ice", {{QStringLiteral("de"), idB}, {QStringLiteral("cand"), candExemplo()}}));
        // b receives nothing that was addressed to a.
        QCOMPARE(b.quantas(QStringLiteral("oferta")) + b.quantas(QStringLiteral("ice")), 0);

        // Regra 6.
        a.socket.close();
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("saiu")), 1, espera);
        // Closing a viewer makes the relay send "saiu" with that viewer's id.
        QCOMPARE(transmissor.ultima(QStringLiteral("saiu")), msg("saiu", {{QStringLiteral("id"), idA}}));

        // Regra 7: a sala acaba e o código deixa de valer.
        transmissor.socket.close();
        // After the transmitter closes, the other viewer gets "encerrada", and a new client's
        // "entrar" with the old code gets salaNaoEncontrada.
        QTRY_COMPARE_WITH_TIMEOUT(b.quantas(QStringLiteral("encerrada")), 1, espera);
        ClienteWs atrasado;
        QVERIFY(atrasado.conectar(m_relay->url()));
        atrasado.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(atrasado.quantas(QStringLiteral("erro")), 1, espera);
        QCOMPARE(atrasado.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(),
                 textos::salaNaoEncontrada);
    }

    // Um transmissor que some sem fechar (queda de TCP) encerra a sala para todos.
    void transmissorSome()
    {
        ClienteWs transmissor, a, b;
        QVERIFY(transmissor.conectar(m_relay->url()));
        QVERIFY(a.conectar(m_relay->url()));
        QVERIFY(b.conectar(m_relay->url()));
        const QString codigo = criarSala(transmissor);
        a.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        b.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("espectador")), 2, espera);

        // abort drops the TCP connection without a close frame.
        transmissor.socket.abort();
        QTRY_COMPARE_WITH_TIMEOUT(a.quantas(QStringLiteral("encerrada")), 1, espera);
        QTRY_COMPARE_WITH_TIMEOUT(b.quantas(QStringLiteral("encerrada")), 1, espera);
        // Candidatos atrasados de quem assistia não viram "erro" (que o tiraria de "encerrada").
        a.enviar(msg("ice", {{QStringLiteral("cand"), candExemplo()}}));
        // The relay answers one connection in order, so once "sala" arrives, any "erro" caused by
        // the earlier ice message would already have been received.
        a.enviar(msg("criar"));
        QTRY_COMPARE_WITH_TIMEOUT(a.quantas(QStringLiteral("sala")), 1, espera);
        QCOMPARE(a.quantas(QStringLiteral("erro")), 0);
    }

    // Each row gives the text to send, whether to send it as a binary frame, and the expected
    // error text.
    void lixo_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("binario");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("não é JSON") << QStringLiteral("{\"t\":") << false << textos::mensagemInvalida;
        QTest::newRow("vetor") << QStringLiteral("[\"criar\"]") << false << textos::mensagemInvalida;
        QTest::newRow("sem t") << QStringLiteral("{\"codigo\":\"123456\"}") << false << textos::mensagemInvalida;
        QTest::newRow("t não é texto") << QStringLiteral("{\"t\":7}") << false << textos::mensagemInvalida;
        QTest::newRow("tipo desconhecido") << QStringLiteral("{\"t\":\"voar\"}") << false << textos::tipoDesconhecido;
        // Valid JSON sent as a binary frame is still refused.
        QTest::newRow("quadro binário") << QStringLiteral("{\"t\":\"criar\"}") << true << textos::mensagemInvalida;
        QTest::newRow("entrar sem código") << QStringLiteral("{\"t\":\"entrar\"}") << false << textos::mensagemInvalida;
        // Signaling messages sent outside any room are refused as not permitted.
        QTest::newRow("oferta sem sala") << QStringLiteral("{\"t\":\"oferta\",\"para\":\"x\",\"sdp\":{}}") << false
                                         << textos::naoPermitida;
        QTest::newRow("resposta sem sala")
            << QStringLiteral("{\"t\":\"resposta\",\"sdp\":{}}") << false << textos::naoPermitida;
    }

    // Cada quadro ruim recebe "erro" e não atrapalha nem a própria conexão nem as outras.
    void lixo()
    {
        QFETCH(QString, texto);
        QFETCH(bool, binario);
        QFETCH(QString, esperado);

        // vizinho opens a room so that ruim can join it afterwards, proving its connection still
        // works after the error.
        ClienteWs vizinho, ruim;
        QVERIFY(vizinho.conectar(m_relay->url()));
        QVERIFY(ruim.conectar(m_relay->url()));
        const QString codigo = criarSala(vizinho);
        QVERIFY(!codigo.isEmpty());

        if (binario)
            ruim.socket.sendBinaryMessage(texto.toUtf8());
        else
            ruim.enviarTexto(texto);
        QTRY_COMPARE_WITH_TIMEOUT(ruim.quantas(QStringLiteral("erro")), 1, espera);
        QCOMPARE(ruim.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(), esperado);
        // The error is the only message ruim received.
        QCOMPARE(ruim.recebidas.size(), 1);

        ruim.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(ruim.quantas(QStringLiteral("entrou")), 1, espera);
        QTRY_COMPARE_WITH_TIMEOUT(vizinho.quantas(QStringLiteral("espectador")), 1, espera);
        QVERIFY(!vizinho.fechado);
    }

    // papeis checks the roles. A transmitter's second "criar" hits limiteSalas (the default is one
    // room per connection); a viewer can neither create a room nor send "oferta"; a transmitter
    // cannot send "resposta".
    void papeis()
    {
        ClienteWs transmissor, espectador;
        QVERIFY(transmissor.conectar(m_relay->url()));
        QVERIFY(espectador.conectar(m_relay->url()));
        const QString codigo = criarSala(transmissor);
        transmissor.enviar(msg("criar"));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("erro")), 1, espera);
        QCOMPARE(transmissor.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(),
                 textos::limiteSalas);

        espectador.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(espectador.quantas(QStringLiteral("entrou")), 1, espera);
        espectador.enviar(msg("criar"));
        espectador.enviar(msg(
            "oferta", {{QStringLiteral("para"), QStringLiteral("x")}, {QStringLiteral("sdp"), sdpExemplo("offer")}}));
        QTRY_COMPARE_WITH_TIMEOUT(espectador.quantas(QStringLiteral("erro")), 2, espera);
        // Index 0 is "entrou", so indices 1 and 2 are the two errors, in the order the messages
        // were sent.
        QCOMPARE(espectador.recebidas.at(1).value(QLatin1String("msg")).toString(), textos::jaEmSala);
        QCOMPARE(espectador.recebidas.at(2).value(QLatin1String("msg")).toString(), textos::naoPermitida);
        transmissor.enviar(msg("resposta", {{QStringLiteral("sdp"), sdpExemplo("answer")}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("erro")), 2, espera);
        QCOMPARE(transmissor.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(),
                 textos::naoPermitida);
    }

    void caminhoDesconhecido()
    {
        ClienteWs cliente;
        // The result is ignored because the handshake may or may not finish before the relay
        // closes with a policy violation.
        cliente.conectar(m_relay->url(QStringLiteral("/outro")));
        QTRY_VERIFY_WITH_TIMEOUT(cliente.fechado, espera);
        QCOMPARE(cliente.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }

    // Muitas salas: códigos de 6 dígitos, sem repetição e fora de ordem (sorteados, não contados).
    void codigosUnicos()
    {
        // 1000 "criar" messages on one connection need 1000 rooms per connection and a burst
        // larger than the message count.
        ProcessoRelay relay({QStringLiteral("--salas-por-conexao"), QStringLiteral("1000"),
                             QStringLiteral("--mensagens-rajada"), QStringLiteral("5000")});
        QVERIFY(relay.iniciar());
        ClienteWs transmissor;
        QVERIFY(transmissor.conectar(relay.url()));
        constexpr int total = 1000;
        for (int i = 0; i < total; ++i) transmissor.enviar(msg("criar"));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("sala")), total, espera);
        QStringList codigos;
        QSet<QString> unicos;
        static const QRegularExpression seisDigitos(QStringLiteral("^[0-9]{6}$"));
        for (const QJsonObject &m : std::as_const(transmissor.recebidas)) {
            const QString codigo = m.value(QLatin1String("codigo")).toString();
            QVERIFY2(seisDigitos.match(codigo).hasMatch(), qPrintable(codigo));
            codigos.append(codigo);
            unicos.insert(codigo);
        }
        QCOMPARE(unicos.size(), total);
        int consecutivos = 0;
        // Counts adjacent pairs where the second code is the first plus one; fewer than 5 out of
        // 999 pairs shows the codes are not handed out in sequence.
        for (int i = 1; i < total; ++i) consecutivos += codigos[i].toInt() == codigos[i - 1].toInt() + 1;
        QVERIFY2(consecutivos < 5, qPrintable(QString::number(consecutivos)));
    }

    void espectadoresPorSala()
    {
        ProcessoRelay relay({QStringLiteral("--espectadores-por-sala"), QStringLiteral("2")});
        QVERIFY(relay.iniciar());
        ClienteWs transmissor, a, b, c;
        for (ClienteWs *cliente : {&transmissor, &a, &b, &c}) QVERIFY(cliente->conectar(relay.url()));
        const QString codigo = criarSala(transmissor);
        for (ClienteWs *cliente : {&a, &b}) cliente->enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("espectador")), 2, espera);
        c.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(c.quantas(QStringLiteral("erro")), 1, espera);
        QCOMPARE(c.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(), textos::salaCheia);

        // Once a leaves, its place frees up and c can enter.
        a.socket.close();
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("saiu")), 1, espera);
        c.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(c.quantas(QStringLiteral("entrou")), 1, espera);
    }

    // O limite de tentativas vale por endereço de cliente: quem erra demais fica sem resposta
    // útil até para o código certo; outro endereço segue normal. O endereço vem do proxy.
    void tentativasPorEndereco()
    {
        // Three attempts per minute, and with --atras-de-proxy the X-Forwarded-For header decides
        // each client's address.
        ProcessoRelay relay(
            {QStringLiteral("--tentativas-por-minuto"), QStringLiteral("3"), QStringLiteral("--atras-de-proxy")});
        QVERIFY(relay.iniciar());
        ClienteWs transmissor, adivinho, forjado, honesto;
        QVERIFY(transmissor.conectar(relay.url()));
        QVERIFY(adivinho.conectar(relay.url(), "203.0.113.7"));
        // O cliente escreve o primeiro item; o proxy acrescenta o endereço real no fim.
        QVERIFY(forjado.conectar(relay.url(), "198.51.100.1, 203.0.113.7"));
        QVERIFY(honesto.conectar(relay.url(), "203.0.113.8"));
        const QString codigo = criarSala(transmissor);
        // A wrong code that is certain to differ from the real one.
        const QString errado = codigo == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");

        // The first three wrong attempts are answered normally, each with salaNaoEncontrada.
        for (int i = 0; i < 3; ++i) adivinho.enviar(msg("entrar", {{QStringLiteral("codigo"), errado}}));
        QTRY_COMPARE_WITH_TIMEOUT(adivinho.quantas(QStringLiteral("erro")), 3, espera);
        for (const QJsonObject &m : std::as_const(adivinho.recebidas))
            QCOMPARE(m.value(QLatin1String("msg")).toString(), textos::salaNaoEncontrada);

        // The fourth attempt is refused with muitasTentativas even though the code is correct.
        adivinho.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(adivinho.quantas(QStringLiteral("erro")), 4, espera);
        QCOMPARE(adivinho.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(),
                 textos::muitasTentativas);
        forjado.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(forjado.quantas(QStringLiteral("erro")), 1, espera);
        QCOMPARE(forjado.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(),
                 textos::muitasTentativas);

        // Another address still gets in, and it is the only viewer the transmitter sees.
        honesto.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(honesto.quantas(QStringLiteral("entrou")), 1, espera);
        QCOMPARE(transmissor.quantas(QStringLiteral("espectador")), 1);
    }

    // Mensagem acima do tamanho máximo derruba só quem a mandou.
    void tamanhoMaximo()
    {
        // A 1024-byte maximum; the "entrar" message below carries a 2000-character code, so it is
        // larger than that.
        ProcessoRelay relay({QStringLiteral("--tamanho-maximo"), QStringLiteral("1024")});
        QVERIFY(relay.iniciar());
        ClienteWs transmissor, espectador, grande;
        for (ClienteWs *cliente : {&transmissor, &espectador, &grande}) QVERIFY(cliente->conectar(relay.url()));
        const QString codigo = criarSala(transmissor);
        espectador.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("espectador")), 1, espera);

        grande.enviar(msg("entrar", {{QStringLiteral("codigo"), QString(2000, QLatin1Char('1'))}}));
        QTRY_VERIFY_WITH_TIMEOUT(grande.fechado, espera);
        QCOMPARE(grande.quantas(QStringLiteral("entrou")), 0);

        // The oversized message closed only its sender; the existing pair still exchanges
        // messages.
        espectador.enviar(msg("resposta", {{QStringLiteral("sdp"), sdpExemplo("answer")}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("resposta")), 1, espera);
        QVERIFY(!transmissor.fechado);
        QVERIFY(!espectador.fechado);
    }

    // One message per second with a burst of five, against 20 unknown-type messages sent at once.
    void mensagensDemais()
    {
        ProcessoRelay relay({QStringLiteral("--mensagens-por-segundo"), QStringLiteral("1"),
                             QStringLiteral("--mensagens-rajada"), QStringLiteral("5")});
        QVERIFY(relay.iniciar());
        ClienteWs inundador, vizinho;
        QVERIFY(inundador.conectar(relay.url()));
        QVERIFY(vizinho.conectar(relay.url()));
        for (int i = 0; i < 20; ++i) inundador.enviar(msg("voar"));
        QTRY_VERIFY_WITH_TIMEOUT(inundador.fechado, espera);
        QCOMPARE(inundador.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(),
                 textos::mensagensDemais);
        // The bound leaves room for the five burst replies, the final mensagensDemais and one
        // more.
        QVERIFY(inundador.quantas(QStringLiteral("erro")) <= 7);
        // The flood does not affect other connections.
        QVERIFY(!criarSala(vizinho).isEmpty());
    }

    // Pings: quem não responde cai; quem não entra em sala cai; quem está numa sala e responde fica.
    void ociosidade()
    {
        // An idle timeout of one second.
        ProcessoRelay relay({QStringLiteral("--ociosidade"), QStringLiteral("1")});
        QVERIFY(relay.iniciar());
        ClienteWs ativo, semSala;
        QVERIFY(ativo.conectar(relay.url()));
        QVERIFY(semSala.conectar(relay.url()));
        QVERIFY(!criarSala(ativo).isEmpty());

        // Cliente à mão: cria uma sala e depois não lê mais nada, então nunca responde a ping.
        QTcpSocket mudo;
        mudo.connectToHost(QHostAddress::LocalHost, relay.url().port());
        QVERIFY(mudo.waitForConnected(espera));
        // A raw upgrade request, so the client never sends pongs.
        mudo.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray resposta;
        QTRY_VERIFY_WITH_TIMEOUT((resposta += mudo.readAll()).contains("\r\n\r\n"), espera);
        QVERIFY(resposta.startsWith("HTTP/1.1 101"));
        const QByteArray criar = "{\"t\":\"criar\"}";
        QByteArray quadro;
        // 0x81 is a final text frame; 0x80 | 13 sets the mask bit with the 13-byte length, which
        // fits below 126; the all-zero mask leaves the payload bytes unchanged.
        quadro.append(char(0x81)).append(char(0x80 | criar.size())).append("\0\0\0\0", 4).append(criar);
        mudo.write(quadro);
        QByteArray doRelay;
        QTRY_VERIFY_WITH_TIMEOUT((doRelay += mudo.readAll()).contains("{\"t\":\"sala\""), espera);
        bool mudoCaiu = false;
        connect(&mudo, &QTcpSocket::disconnected, this, [&] { mudoCaiu = true; });

        // semSala answers pings through QWebSocket but is in no room, and it is dropped too.
        QTRY_VERIFY_WITH_TIMEOUT(semSala.fechado, espera);
        // Either the signal or the socket state counts, because the drop may have happened before
        // the connect above.
        QTRY_VERIFY_WITH_TIMEOUT(mudoCaiu || mudo.state() != QAbstractSocket::ConnectedState, espera);
        QVERIFY(!ativo.fechado);
        // ativo's connection is still being served: a second "criar" comes back as an error (one
        // room per connection) instead of going unanswered.
        ativo.enviar(msg("criar"));
        QTRY_COMPARE_WITH_TIMEOUT(ativo.quantas(QStringLiteral("erro")), 1, espera);
    }

    // Perto do limite de descritores o relay para de aceitar (as conexões esperam na fila do
    // kernel) em vez de tentar o accept em laço, e volta a aceitar quando alguém sai.
    void tetoDeSockets()
    {
        ProcessoRelay relay({QStringLiteral("--conexoes-por-endereco"), QStringLiteral("1000")});
        relay.limitarDescritores(160); // teto de 160 - 96 = 64 sockets
        relay.guardarRegistros();
        QVERIFY(relay.iniciar());
        constexpr int teto = 64;
        std::vector<std::unique_ptr<ClienteWs>> clientes;
        // 80 clients: 16 beyond the cap must wait in the kernel queue instead of being refused.
        for (int i = 0; i < teto + 16; ++i) {
            clientes.push_back(std::make_unique<ClienteWs>());
            clientes.back()->socket.open(relay.url());
        }
        auto conectados = [&] {
            return int(std::count_if(clientes.cbegin(), clientes.cend(), [](const auto &c) {
                return c && c->socket.state() == QAbstractSocket::ConnectedState;
            }));
        };
        QTRY_COMPARE_WITH_TIMEOUT(conectados(), teto, espera);
        // A pause of half a second shows no extra connection is accepted late.
        QTest::qWait(500);
        QCOMPARE(conectados(), teto);

        int fechados = 0;
        // Destroying 16 connected clients frees 16 places, which the waiting clients must fill.
        for (auto &c : clientes) {
            if (fechados < 16 && c->socket.state() == QAbstractSocket::ConnectedState) {
                c.reset();
                ++fechados;
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(conectados(), teto, espera);
        // Destroyed clients are null; every one left must be connected, including the 16 that
        // waited.
        for (const auto &c : clientes) {
            if (c) QCOMPARE(c->socket.state(), QAbstractSocket::ConnectedState);
        }
        // No accept failure may be logged while at the cap.
        QVERIFY2(!relay.registros().contains(QLatin1String("falha ao aceitar")), qPrintable(relay.registros()));
    }

    void apertosDeMaoInacabados_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<bool>("tls");
        // Cabem todos: só o prazo os tira.
        QTest::newRow("prazo") << QStringList{QStringLiteral("--apertos-de-mao-max"), QStringLiteral("1000")} << false;
        // Não cabem: cada conexão nova toma o lugar de uma delas.
        QTest::newRow("teto de apertos de mão")
            << QStringList{QStringLiteral("--apertos-de-mao-max"), QStringLiteral("64")} << false;
        // The TLS row keeps the default handshake maximum.
        QTest::newRow("tls") << QStringList{} << true;
    }

    // Centenas de conexões que nunca concluem o aperto de mão, de 10 endereços, com um teto de
    // conexões baixo: o prazo (contado do accept, não da última leitura) derruba todas, e um
    // transmissor e dois espectadores entram e conversam sem recusa enquanto o ataque continua.
    void apertosDeMaoInacabados()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(bool, tls);
        CertificadoTeste certificado;
        QStringList opcoesTls;
        if (tls) {
            QVERIFY(certificado.gerar());
            opcoesTls = {QStringLiteral("--certificado"), certificado.certificado, QStringLiteral("--chave"),
                         certificado.chave};
        }
        // At most 40 connections and a 1 s handshake deadline, far below the attack's 320 sockets.
        ProcessoRelay relay(QStringList{QStringLiteral("--conexoes-max"), QStringLiteral("40"),
                                        QStringLiteral("--prazo-aperto-de-mao"), QStringLiteral("1")} +
                            argumentos + opcoesTls);
        QVERIFY(relay.iniciar());

        // 10 source addresses × 32 = 320 sockets.
        Atacantes atacantes(quint16(relay.url().port()), 10, 32, tls);
        atacantes.comecar();
        // Waits until the attack is in full swing: each socket has connected or already been
        // dropped at least once.
        QTRY_COMPARE_WITH_TIMEOUT(atacantes.conectados + atacantes.derrubadas >= atacantes.total(), true, espera);

        ClienteWs transmissor, espectador, atrasado;
        for (ClienteWs *cliente : {&transmissor, &espectador, &atrasado}) {
            // The honest clients trust the generated certificate; the attackers never finish TLS.
            if (tls) cliente->socket.setSslConfiguration(certificado.confiando());
        }
        QVERIFY(transmissor.conectar(relay.url()));
        QVERIFY(espectador.conectar(relay.url()));
        const QString codigo = criarSala(transmissor);
        QVERIFY(!codigo.isEmpty());
        espectador.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("espectador")), 1, espera);
        const QString id = transmissor.ultima(QStringLiteral("espectador")).value(QLatin1String("id")).toString();

        // Conversa por vários prazos seguidos; no meio, outro espectador chega.
        constexpr int rodadas = 30;
        // 30 rounds × 100 ms is about 3 s, several 1 s deadlines; at round 15 a third client joins
        // the room.
        for (int i = 0; i < rodadas; ++i) {
            transmissor.enviar(msg("ice", {{QStringLiteral("para"), id}, {QStringLiteral("cand"), candExemplo()}}));
            espectador.enviar(msg("ice", {{QStringLiteral("cand"), candExemplo()}}));
            if (i == rodadas / 2) {
                QVERIFY(atrasado.conectar(relay.url()));
                atrasado.enviar(msg("entrar", {{QStringLiteral("codigo"), codigo}}));
            }
            QTest::qWait(100);
        }
        // Both directions delivered every one of the 30 candidates despite the attack.
        QTRY_COMPARE_WITH_TIMEOUT(espectador.quantas(QStringLiteral("ice")), rodadas, espera);
        QTRY_COMPARE_WITH_TIMEOUT(transmissor.quantas(QStringLiteral("ice")), rodadas, espera);
        QTRY_COMPARE_WITH_TIMEOUT(atrasado.quantas(QStringLiteral("entrou")), 1, espera);
        for (ClienteWs *cliente : {&transmissor, &espectador, &atrasado}) {
            QCOMPARE(cliente->quantas(QStringLiteral("erro")), 0);
            QVERIFY(!cliente->fechado);
        }

        // Toda a primeira leva caiu, inclusive as que não param de mandar dados.
        QTRY_COMPARE_WITH_TIMEOUT(atacantes.primeirasDerrubadas.load(), atacantes.total(), espera);
        atacantes.parar();
    }

    // O limite por endereço conta as conexões que ainda estão no aperto de mão, e quem desiste no
    // meio devolve a vaga na hora (o prazo aqui é longo demais para devolvê-la).
    void limitePorEnderecoContaApertosDeMao()
    {
        // Four connections per address and a one-hour deadline, so only an explicit close can free
        // a place.
        ProcessoRelay relay({QStringLiteral("--conexoes-por-endereco"), QStringLiteral("4"),
                             QStringLiteral("--prazo-aperto-de-mao"), QStringLiteral("3600")});
        QVERIFY(relay.iniciar());
        // Binds the source address before connecting, so each call can choose the address the
        // relay sees.
        auto abrir = [&](const char *endereco) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QString::fromLatin1(endereco)));
            socket->connectToHost(QHostAddress::LocalHost, quint16(relay.url().port()));
            return socket;
        };
        // Manda o pedido de upgrade e diz se o relay respondeu 101 (falso se fechou antes).
        auto apertoDeMao = [](QTcpSocket &socket) {
            // Returns false when the relay closes before sending the 101.
            if (!socket.waitForConnected(espera)) return false;
            socket.write(pedidoWs);
            QByteArray resposta;
            (void)QTest::qWaitFor(
                [&] {
                    resposta += socket.readAll();
                    return resposta.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
                },
                espera);
            return resposta.startsWith("HTTP/1.1 101");
        };
        std::vector<std::unique_ptr<QTcpSocket>> mudas;
        for (int i = 0; i < 4; ++i) {
            mudas.push_back(abrir("127.0.0.2"));
            QVERIFY(mudas.back()->waitForConnected(espera));
        }
        // Quando a quinta chega, as quatro já foram aceitas (o relay as toma na ordem).
        auto quinta = abrir("127.0.0.2");
        auto vizinha = abrir("127.0.0.3");
        QVERIFY(!apertoDeMao(*quinta));
        QVERIFY(apertoDeMao(*vizinha));

        // O relay pode ver a conexão nova antes do fechamento: tenta de novo até a vaga voltar.
        mudas.front()->abort();
        // Each retry opens a new socket, which is destroyed when the lambda returns, until the
        // freed place is seen.
        QVERIFY(QTest::qWaitFor([&] { return apertoDeMao(*abrir("127.0.0.2")); }, espera));
    }

    void tls()
    {
        CertificadoTeste certificado;
        QVERIFY(certificado.gerar());
        ProcessoRelay relay(
            {QStringLiteral("--certificado"), certificado.certificado, QStringLiteral("--chave"), certificado.chave});
        QVERIFY(relay.iniciar());
        // With a certificate and key, the reported URL uses the wss scheme.
        QCOMPARE(relay.url().scheme(), QStringLiteral("wss"));

        ClienteWs seguro;
        seguro.socket.setSslConfiguration(certificado.confiando());
        QVERIFY(seguro.conectar(relay.url()));
        QVERIFY(!criarSala(seguro).isEmpty());

        // Sem o certificado como confiável, a conexão não se estabelece.
        ClienteWs desconfiado;
        // The default configuration does not trust the self-signed certificate.
        QVERIFY(!desconfiado.conectar(relay.url()));
    }

    void opcoesInvalidas_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        // A certificate without a key is refused.
        QTest::newRow("só certificado") << QStringList{QStringLiteral("--certificado"), QStringLiteral("/nao/existe")};
        QTest::newRow("certificado ilegível")
            << QStringList{QStringLiteral("--certificado"), QStringLiteral("/nao/existe"), QStringLiteral("--chave"),
                           QStringLiteral("/nao/existe")};
        // 500000 rooms is above the accepted maximum.
        QTest::newRow("salas demais") << QStringList{QStringLiteral("--salas-max"), QStringLiteral("500000")};
        QTest::newRow("número inválido") << QStringList{QStringLiteral("--espectadores-por-sala"),
                                                        QStringLiteral("muitos")};
        QTest::newRow("endereço inválido") << QStringList{QStringLiteral("--endereco"), QStringLiteral("relay.local")};
        // Cada opção numérica confere os próprios limites e diz o próprio nome.
        const std::pair<const char *, const char *> foraDosLimites[] = {
            {"porta", "65536"},
            {"conexoes-max", "0"},
            {"conexoes-por-endereco", "0"},
            {"salas-por-conexao", "1001"},
            {"espectadores-por-sala", "0"},
            {"tentativas-por-minuto", "0"},
            {"mensagens-por-segundo", "0"},
            {"mensagens-rajada", "0"},
            {"tamanho-maximo", "255"},
            {"ociosidade", "0"},
            {"fila-saida", "4095"},
            {"prazo-aperto-de-mao", "0"},
            {"apertos-de-mao-max", "0"},
        };
        // Each value lies just outside its range, e.g. porta 65536 is one above the largest TCP
        // port, and one row is named after each option.
        for (const auto &[opcao, valor] : foraDosLimites)
            QTest::newRow(opcao) << QStringList{QStringLiteral("--") + QLatin1String(opcao), QLatin1String(valor)};
    }

    // Invalid options end the process with code 2 and a message on stderr that names the option,
    // except for the certificate rows, which are only checked for a message.
    void opcoesInvalidas()
    {
        QFETCH(QStringList, argumentos);
        QProcess processo;
        processo.start(QStringLiteral(CORVANA_RELAY_EXE), argumentos);
        QVERIFY(processo.waitForFinished(espera));
        QCOMPARE(processo.exitCode(), 2);
        const QString erro = QString::fromUtf8(processo.readAllStandardError());
        QVERIFY(!erro.isEmpty());
        if (argumentos.constFirst() != QLatin1String("--certificado"))
            QVERIFY2(erro.contains(argumentos.constFirst()), qPrintable(erro));
    }

    // A ajuda lista cada opção numérica com o seu padrão (o mesmo que vale sem a opção).
    void ajuda()
    {
        QProcess processo;
        processo.start(QStringLiteral(CORVANA_RELAY_EXE), {QStringLiteral("--ajuda")});
        QVERIFY(processo.waitForFinished(espera));
        QCOMPARE(processo.exitCode(), 0);
        // simplified joins wrapped help lines, so one entry can be matched across line breaks.
        const QString texto = QString::fromUtf8(processo.readAllStandardOutput()).simplified();
        const std::pair<const char *, int> padroes[] = {
            {"porta", 8765},
            {"conexoes-max", 10000},
            {"conexoes-por-endereco", 32},
            {"salas-max", 20000},
            {"salas-por-conexao", 1},
            {"espectadores-por-sala", 32},
            {"tentativas-por-minuto", 10},
            {"mensagens-por-segundo", 100},
            {"mensagens-rajada", 300},
            {"tamanho-maximo", 65536},
            {"ociosidade", 30},
            {"fila-saida", 1048576},
            {"prazo-aperto-de-mao", 10},
            {"apertos-de-mao-max", 1024},
        };
        for (const auto &[opcao, padrao] : padroes) {
            // The lazy .*? stops at the first "(padrão N)" after the option's own entry.
            const QRegularExpression entrada(
                QStringLiteral("--%1 <n> .*?\\(padrão (\\d+)\\)").arg(QLatin1String(opcao)));
            const auto casamento = entrada.match(texto);
            QVERIFY2(casamento.hasMatch(), opcao);
            QCOMPARE(casamento.captured(1).toInt(), padrao);
        }
        // Options without a numeric default are only checked for presence.
        for (const char *opcao : {"--endereco <ip>", "--certificado <arq>", "--chave <arq>", "--atras-de-proxy"})
            QVERIFY2(texto.contains(QLatin1String(opcao)), opcao);
    }
};

// No GUI application is needed, only the relay process and sockets.
QTEST_GUILESS_MAIN(TstRelay)
#include "tst_relay.moc"
