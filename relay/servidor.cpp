#include "relay/servidor.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <utility>

using namespace std::chrono_literals;

namespace relay {

namespace {

// Ocupa uma vaga de socket enquanto viver. É filha do socket TCP e morre com ele, seja qual for o
// caminho (aperto de mão recusado, prazo, WebSocket encerrado).
class Vaga : public QObject {
public:
    Vaga(QTcpSocket *socket, std::function<void()> aoLiberar) : QObject(socket), m_aoLiberar(std::move(aoLiberar)) {}
    ~Vaga() override
    {
        if (m_aoLiberar) m_aoLiberar();
    }

private:
    std::function<void()> m_aoLiberar;
};

QString chaveDoPar(const QHostAddress &endereco, quint16 porta)
{
    return endereco.toString() + QLatin1Char('|') + QString::number(porta);
}

// Quem recebe o fechamento e não responde é derrubado depois disto.
constexpr auto prazoDespedida = 5s;
constexpr auto prazoApertoDeMao = 10s;
// Conexões aceitas e ainda não tomadas (no TLS, também as que negociam).
constexpr int maxPendentes = 64;

} // namespace

Servidor::Servidor(OpcoesServidor opcoes, QObject *pai)
    : QObject(pai), m_opcoes(std::move(opcoes)), m_salas(m_opcoes.limites)
{
    if (m_opcoes.tls) {
        auto *tls = new QSslServer;
        tls->setSslConfiguration(*m_opcoes.tls);
        tls->setHandshakeTimeout(int(std::chrono::milliseconds(prazoApertoDeMao).count()));
        // Sockets em negociação TLS já gastam descritor: contam desde o começo.
        connect(tls, &QSslServer::startedEncryptionHandshake, this,
                [this](QSslSocket *socket) { contarSocket(socket, chaveDoEndereco(socket->peerAddress())); });
        m_escuta.reset(tls);
    } else {
        m_escuta = std::make_unique<QTcpServer>();
    }
    m_escuta->setListenBacklogSize(1024);
    // Aceitas e ainda não tomadas: o Qt para de aceitar sozinho quando chega a este número (e,
    // no TLS, conta as que estão negociando).
    m_escuta->setMaxPendingConnections(maxPendentes);
    connect(m_escuta.get(), &QTcpServer::pendingConnectionAvailable, this, &Servidor::aceitarTcp);
    connect(m_escuta.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError erro) {
        qCWarning(lcRelay) << "falha ao aceitar conexões:" << erro << m_escuta->errorString();
        // O Qt deixa de aceitar depois de um erro que não considera passageiro; tenta de novo.
        m_escuta->pauseAccepting();
        QTimer::singleShot(1s, this, [this] { m_escuta->resumeAccepting(); });
    });

    m_servidor = std::make_unique<QWebSocketServer>(QStringLiteral("corvana-relay"), QWebSocketServer::NonSecureMode);
    // Quem abre TCP e não conclui o aperto de mão não segura a conexão por muito tempo.
    m_servidor->setHandshakeTimeout(prazoApertoDeMao);
    m_servidor->setMaxPendingConnections(1000);
    connect(m_servidor.get(), &QWebSocketServer::newConnection, this, &Servidor::aceitar);

    m_varredura.setInterval(m_opcoes.ociosidade);
    connect(&m_varredura, &QTimer::timeout, this, &Servidor::varrer);
}

Servidor::~Servidor()
{
    // Os sockets ainda avisariam "desconectado" ao morrer; as regras já não importam aqui.
    for (const Ligacao &ligacao : std::as_const(m_ligacoes)) ligacao.socket->disconnect(this);
    // Primeiro os WebSockets (que ainda usam os sockets TCP), depois a escuta, dona dos sockets
    // TCP, enquanto a contagem que os acompanha ainda existe.
    qDeleteAll(findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly));
    m_servidor.reset();
    m_escuta.reset();
}

bool Servidor::ouvir()
{
    if (!m_escuta->listen(m_opcoes.endereco, m_opcoes.porta)) return false;
    m_varredura.start();
    return true;
}

QString Servidor::erro() const { return m_escuta->errorString(); }

quint16 Servidor::porta() const { return m_escuta->serverPort(); }

QUrl Servidor::url() const
{
    QUrl url;
    url.setScheme(m_opcoes.tls ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(m_escuta->serverAddress().toString());
    url.setPort(porta());
    url.setPath(QStringLiteral("/ws"));
    return url;
}

QString Servidor::enderecoDoCliente(QWebSocket *socket) const
{
    const QHostAddress par = socket->peerAddress();
    if (m_opcoes.atrasDeProxy && par.isLoopback()) {
        // O proxy acrescenta o endereço de quem o procurou ao fim da lista; o que vem antes foi
        // escrito pelo próprio cliente e não merece confiança.
        const QByteArray cabecalho = socket->request().rawHeader("X-Forwarded-For");
        const QList<QByteArray> partes = cabecalho.split(',');
        const QHostAddress real(QString::fromLatin1(partes.constLast().trimmed()));
        if (!real.isNull()) return chaveDoEndereco(real);
    }
    return chaveDoEndereco(par);
}

void Servidor::contarSocket(QTcpSocket *socket, const QString &chave)
{
    ++m_sockets;
    ++m_socketsPorPar[chave];
    new Vaga(socket, [servidor = QPointer<Servidor>(this), chave,
                      parEPorta = chaveDoPar(socket->peerAddress(), socket->peerPort())] {
        if (servidor) servidor->liberarVaga(chave, parEPorta);
    });
}

void Servidor::liberarVaga(const QString &chave, const QString &parEPorta)
{
    --m_sockets;
    // O socket que morre já não está no QPointer; uma entrada viva é de outro socket com o mesmo
    // par e porta.
    const auto aguardando = m_aguardando.find(parEPorta);
    if (aguardando != m_aguardando.end() && aguardando->isNull()) m_aguardando.erase(aguardando);
    auto it = m_socketsPorPar.find(chave);
    if (it != m_socketsPorPar.end() && --*it <= 0) m_socketsPorPar.erase(it);
    // Vagou lugar: toma as que esperavam (fora deste aviso, que vem do meio de uma destruição).
    if (m_escuta && m_escuta->hasPendingConnections())
        QMetaObject::invokeMethod(this, &Servidor::aceitarTcp, Qt::QueuedConnection);
}

void Servidor::aceitarTcp()
{
    // Sem vaga, as conexões ficam pendentes no QTcpServer; com o máximo de pendentes atingido ele
    // desliga a escuta, e o resto espera na fila do kernel.
    while (m_sockets < m_opcoes.socketsMax && m_escuta->hasPendingConnections()) {
        QTcpSocket *socket = m_escuta->nextPendingConnection();
        if (!socket) break;
        const QHostAddress par = socket->peerAddress();
        const QString chave = chaveDoEndereco(par);
        if (!m_opcoes.tls) contarSocket(socket, chave);
        // Atrás do proxy todos vêm do loopback; o endereço real só se sabe depois do aperto de mão.
        const bool conhecido = !(m_opcoes.atrasDeProxy && par.isLoopback());
        if (conhecido && m_socketsPorPar.value(chave) > m_opcoes.limites.conexoesPorEndereco) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Mensagens pequenas e isoladas: sem Nagle, cada uma sai na hora.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        const QString parEPorta = chaveDoPar(par, socket->peerPort());
        m_aguardando.insert(parEPorta, socket);
        m_servidor->handleConnection(socket);
    }
}

void Servidor::aceitar()
{
    while (m_servidor->hasPendingConnections()) {
        QWebSocket *socket = m_servidor->nextPendingConnection();
        if (!socket) break;
        socket->setParent(this);
        // O QWebSocket não assume o socket TCP que recebeu: quem apaga um apaga o outro, para
        // liberar o descritor e a vaga.
        const QPointer<QTcpSocket> tcp = m_aguardando.take(chaveDoPar(socket->peerAddress(), socket->peerPort()));
        if (socket->requestUrl().path() != QLatin1String("/ws")) {
            connect(socket, &QWebSocket::disconnected, socket, [socket, tcp] {
                socket->deleteLater();
                if (tcp) tcp->deleteLater();
            });
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("caminho desconhecido"));
            QTimer::singleShot(prazoDespedida, socket, [socket] { socket->abort(); });
            continue;
        }
        socket->setMaxAllowedIncomingFrameSize(m_opcoes.tamanhoMaximo);
        socket->setMaxAllowedIncomingMessageSize(m_opcoes.tamanhoMaximo);

        const Cliente cliente = ++m_proximo;
        m_ligacoes.insert(cliente, Ligacao{socket, tcp});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, cliente](const QString &texto) {
            auto it = m_ligacoes.find(cliente);
            if (it == m_ligacoes.end() || it->saindo) return;
            it->respondeu = true;
            aplicar(m_salas.receberTexto(cliente, texto.toUtf8()));
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, cliente] {
            auto it = m_ligacoes.find(cliente);
            if (it == m_ligacoes.end() || it->saindo) return;
            it->respondeu = true;
            aplicar(m_salas.receberBinario(cliente));
        });
        connect(socket, &QWebSocket::pong, this, [this, cliente] {
            auto it = m_ligacoes.find(cliente);
            if (it != m_ligacoes.end()) it->respondeu = true;
        });
        connect(socket, &QWebSocket::disconnected, this, [this, cliente] { desligou(cliente); });

        aplicar(m_salas.conectar(cliente, enderecoDoCliente(socket)));
    }
}

void Servidor::aplicar(const Efeitos &efeitos)
{
    QList<Cliente> lentos;
    QList<Cliente> encerrar;
    for (const Efeito &efeito : efeitos) {
        const auto it = m_ligacoes.constFind(efeito.cliente);
        if (it == m_ligacoes.cend() || it->saindo) continue;
        if (efeito.texto.isEmpty()) {
            encerrar.append(efeito.cliente);
            continue;
        }
        // Sem este limite, um par que nunca lê faria o relay guardar tudo o que o outro manda.
        if (it->socket->bytesToWrite() > m_opcoes.filaSaidaMaxima) {
            if (!lentos.contains(efeito.cliente)) lentos.append(efeito.cliente);
            continue;
        }
        it->socket->sendTextMessage(QString::fromUtf8(efeito.texto));
        // Escreve já, em vez de esperar outra volta do laço de eventos, que com milhares de
        // sockets custa mais que a própria mensagem.
        it->socket->flush();
    }
    for (Cliente cliente : std::as_const(lentos)) {
        qCInfo(lcRelay) << "conexão derrubada: não lê o que recebe";
        auto it = m_ligacoes.find(cliente);
        if (it != m_ligacoes.end()) it->socket->abort();
    }
    for (Cliente cliente : std::as_const(encerrar))
        despedir(cliente, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("limite excedido"));
}

void Servidor::despedir(Cliente cliente, QWebSocketProtocol::CloseCode codigo, const QString &motivo)
{
    auto it = m_ligacoes.find(cliente);
    if (it == m_ligacoes.end() || it->saindo) return;
    it->saindo = true;
    QWebSocket *socket = it->socket;
    // As regras o esquecem já, para que a sala dele termine sem esperar a resposta ao fechamento.
    aplicar(m_salas.desconectar(cliente));
    socket->close(codigo, motivo);
    QTimer::singleShot(prazoDespedida, socket, [socket] { socket->abort(); });
}

void Servidor::desligou(Cliente cliente)
{
    auto it = m_ligacoes.find(cliente);
    if (it == m_ligacoes.end()) return;
    const bool saindo = it->saindo;
    QWebSocket *socket = it->socket;
    const QPointer<QTcpSocket> tcp = it->tcp;
    m_ligacoes.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
    if (tcp) tcp->deleteLater();
    if (!saindo) aplicar(m_salas.desconectar(cliente));
}

void Servidor::varrer()
{
    m_salas.limpar();
    QList<Cliente> mortos;
    QList<Cliente> ociosos;
    for (auto it = m_ligacoes.begin(); it != m_ligacoes.end(); ++it) {
        if (it->saindo) continue;
        if (!it->respondeu) {
            mortos.append(it.key());
            continue;
        }
        if (m_salas.participa(it.key())) {
            it->varredurasSemSala = 0;
        } else if (++it->varredurasSemSala >= 2) {
            ociosos.append(it.key());
            continue;
        }
        it->respondeu = false;
        it->socket->ping();
    }
    if (!mortos.isEmpty() || !ociosos.isEmpty())
        qCInfo(lcRelay) << "ociosidade:" << mortos.size() << "sem resposta," << ociosos.size() << "sem sala";
    // Fora do laço: derrubar um socket avisa "desconectado" na hora e mexe em m_ligacoes.
    for (Cliente cliente : std::as_const(mortos)) {
        auto it = m_ligacoes.find(cliente);
        if (it != m_ligacoes.end()) it->socket->abort();
    }
    for (Cliente cliente : std::as_const(ociosos))
        despedir(cliente, QWebSocketProtocol::CloseCodeNormal, QStringLiteral("sem sala"));
}

} // namespace relay
