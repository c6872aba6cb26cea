#include "servidor.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <utility>

using namespace std::chrono_literals;

namespace relay {

namespace {

// Quem recebe o fechamento e não responde é derrubado depois disto.
constexpr auto prazoDespedida = 5s;

} // namespace

Servidor::Servidor(OpcoesServidor opcoes, QObject *pai)
    : QObject(pai), m_opcoes(std::move(opcoes)), m_salas(m_opcoes.limites)
{
    m_servidor = std::make_unique<QWebSocketServer>(
        QStringLiteral("corvana-relay"),
        m_opcoes.tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode);
    if (m_opcoes.tls)
        m_servidor->setSslConfiguration(*m_opcoes.tls);
    // Quem abre TCP e não conclui o aperto de mão não segura a conexão por muito tempo.
    m_servidor->setHandshakeTimeout(10s);
    m_servidor->setMaxPendingConnections(1000);
    connect(m_servidor.get(), &QWebSocketServer::newConnection, this, &Servidor::aceitar);
    // Sem descritores livres o Qt para de aceitar e não volta sozinho: o relay ficaria surdo
    // para sempre depois de um pico. Tenta de novo daqui a pouco.
    connect(m_servidor.get(), &QWebSocketServer::acceptError, this, [this](QAbstractSocket::SocketError erro) {
        qCWarning(lcRelay) << "falha ao aceitar conexões:" << erro << m_servidor->errorString();
        m_servidor->pauseAccepting();
        QTimer::singleShot(1s, this, [this] { m_servidor->resumeAccepting(); });
    });

    m_varredura.setInterval(m_opcoes.ociosidade);
    connect(&m_varredura, &QTimer::timeout, this, &Servidor::varrer);
}

Servidor::~Servidor()
{
    // Os sockets ainda avisariam "desconectado" ao morrer; as regras já não importam aqui.
    for (const Ligacao &ligacao : std::as_const(m_ligacoes))
        ligacao.socket->disconnect(this);
}

bool Servidor::ouvir()
{
    if (!m_servidor->listen(m_opcoes.endereco, m_opcoes.porta))
        return false;
    m_varredura.start();
    return true;
}

QString Servidor::erro() const { return m_servidor->errorString(); }

quint16 Servidor::porta() const { return m_servidor->serverPort(); }

QUrl Servidor::url() const
{
    QUrl url;
    url.setScheme(m_opcoes.tls ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(m_servidor->serverAddress().toString());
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
        if (!real.isNull())
            return chaveDoEndereco(real);
    }
    return chaveDoEndereco(par);
}

void Servidor::aceitar()
{
    while (m_servidor->hasPendingConnections()) {
        QWebSocket *socket = m_servidor->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        if (socket->requestUrl().path() != QLatin1String("/ws")) {
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("caminho desconhecido"));
            QTimer::singleShot(prazoDespedida, socket, [socket] { socket->abort(); });
            continue;
        }
        // Mensagens pequenas e isoladas: sem Nagle, cada uma sai na hora em vez de esperar a
        // confirmação da anterior. O QWebSocket não expõe a opção; o socket TCP é filho dele.
        if (auto *tcp = socket->findChild<QTcpSocket *>())
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket->setMaxAllowedIncomingFrameSize(m_opcoes.tamanhoMaximo);
        socket->setMaxAllowedIncomingMessageSize(m_opcoes.tamanhoMaximo);

        const Cliente cliente = ++m_proximo;
        m_ligacoes.insert(cliente, Ligacao{socket});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, cliente](const QString &texto) {
            auto it = m_ligacoes.find(cliente);
            if (it == m_ligacoes.end() || it->saindo)
                return;
            it->respondeu = true;
            aplicar(m_salas.receberTexto(cliente, texto.toUtf8()));
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, cliente] {
            auto it = m_ligacoes.find(cliente);
            if (it == m_ligacoes.end() || it->saindo)
                return;
            it->respondeu = true;
            aplicar(m_salas.receberBinario(cliente));
        });
        connect(socket, &QWebSocket::pong, this, [this, cliente] {
            auto it = m_ligacoes.find(cliente);
            if (it != m_ligacoes.end())
                it->respondeu = true;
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
        if (it == m_ligacoes.cend() || it->saindo)
            continue;
        if (efeito.texto.isEmpty()) {
            encerrar.append(efeito.cliente);
            continue;
        }
        // Sem este limite, um par que nunca lê faria o relay guardar tudo o que o outro manda.
        if (it->socket->bytesToWrite() > m_opcoes.filaSaidaMaxima) {
            if (!lentos.contains(efeito.cliente))
                lentos.append(efeito.cliente);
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
        if (it != m_ligacoes.end())
            it->socket->abort();
    }
    for (Cliente cliente : std::as_const(encerrar))
        despedir(cliente, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("limite excedido"));
}

void Servidor::despedir(Cliente cliente, QWebSocketProtocol::CloseCode codigo, const QString &motivo)
{
    auto it = m_ligacoes.find(cliente);
    if (it == m_ligacoes.end() || it->saindo)
        return;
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
    if (it == m_ligacoes.end())
        return;
    const bool saindo = it->saindo;
    QWebSocket *socket = it->socket;
    m_ligacoes.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
    if (!saindo)
        aplicar(m_salas.desconectar(cliente));
}

void Servidor::varrer()
{
    m_salas.limpar();
    QList<Cliente> mortos;
    QList<Cliente> ociosos;
    for (auto it = m_ligacoes.begin(); it != m_ligacoes.end(); ++it) {
        if (it->saindo)
            continue;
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
        if (it != m_ligacoes.end())
            it->socket->abort();
    }
    for (Cliente cliente : std::as_const(ociosos))
        despedir(cliente, QWebSocketProtocol::CloseCodeNormal, QStringLiteral("sem sala"));
}

} // namespace relay
