#include "relay/servidor.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <utility>

using namespace std::chrono_literals;

namespace relay {

namespace {

QString chaveDoPar(const QHostAddress &endereco, quint16 porta)
{
    return endereco.toString() + QLatin1Char('|') + QString::number(porta);
}

// Quem recebe o fechamento e não responde é derrubado depois disto.
constexpr auto prazoDespedida = 5s;
// Maior pedido de upgrade aceito (o do programa tem menos de 300 bytes). Acima disso, sem o fim do
// cabeçalho, a conexão cai: cada uma em aperto de mão guarda o que recebeu até lá.
constexpr qint64 cabecalhoMaximo = 16 * 1024;
// Conexões aceitas pelo kernel e ainda não tomadas por aceitarTcp.
constexpr int maxPendentes = 64;

// Servidor TLS que entrega o socket logo no accept, antes da negociação: o relay o conta e põe
// o prazo do aperto de mão desde o começo, e a negociação só começa depois disso. (O QSslServer
// só entrega depois de cifrado, e conta quem negocia entre as pendentes, o que pararia o accept.)
class EscutaTls : public QTcpServer {
public:
    explicit EscutaTls(QSslConfiguration tls) : m_tls(std::move(tls)) {}

protected:
    void incomingConnection(qintptr descritor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSslConfiguration(m_tls);
        if (!socket->setSocketDescriptor(descritor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }

private:
    QSslConfiguration m_tls;
};

} // namespace

// Ocupa a vaga de um socket TCP enquanto ele viver: é filha do socket e morre com ele, seja qual
// for o caminho (aperto de mão recusado, prazo, WebSocket encerrado). Enquanto o aperto de mão
// não termina, conta o prazo dele.
class Servidor::Vaga : public QObject {
public:
    Vaga(Servidor *servidor, QTcpSocket *socket, QString chave, std::chrono::milliseconds prazo)
        : QObject(socket), servidor(servidor), chave(std::move(chave)),
          parEPorta(chaveDoPar(socket->peerAddress(), socket->peerPort())), aceita(Relogio::now()),
          temporizador(startTimer(prazo, Qt::CoarseTimer))
    {}
    ~Vaga() override
    {
        if (servidor) servidor->liberar(this);
    }

    QTcpSocket *socket() const { return static_cast<QTcpSocket *>(parent()); }
    bool emApertoDeMao() const { return temporizador != 0; }
    void pararPrazo()
    {
        if (temporizador) killTimer(std::exchange(temporizador, 0));
    }

    Servidor *servidor; // nulo depois de liberada
    const QString chave;
    const QString parEPorta;
    const Relogio::time_point aceita;
    // Leitura do pedido de upgrade até o fim do cabeçalho; desligada ao entregá-lo.
    QMetaObject::Connection leitura;

protected:
    void timerEvent(QTimerEvent *) override
    {
        if (servidor && emApertoDeMao()) {
            ++servidor->m_vencidos;
            servidor->descartar(this);
        }
    }

private:
    int temporizador;
};

Servidor::Servidor(OpcoesServidor opcoes, QObject *pai)
    : QObject(pai), m_opcoes(std::move(opcoes)), m_salas(m_opcoes.limites)
{
    if (m_opcoes.tls)
        m_escuta = std::make_unique<EscutaTls>(*m_opcoes.tls);
    else
        m_escuta = std::make_unique<QTcpServer>();
    m_escuta->setListenBacklogSize(1024);
    // Aceitas e ainda não tomadas: o Qt para de aceitar sozinho quando chega a este número.
    m_escuta->setMaxPendingConnections(maxPendentes);
    connect(m_escuta.get(), &QTcpServer::pendingConnectionAvailable, this, &Servidor::aceitarTcp);
    connect(m_escuta.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError erro) {
        qCWarning(lcRelay) << "falha ao aceitar conexões:" << erro << m_escuta->errorString();
        // O Qt deixa de aceitar depois de um erro que não considera passageiro; tenta de novo.
        m_escuta->pauseAccepting();
        QTimer::singleShot(1s, this, [this] { m_escuta->resumeAccepting(); });
    });

    m_servidor = std::make_unique<QWebSocketServer>(QStringLiteral("corvana-relay"), QWebSocketServer::NonSecureMode);
    // O prazo do aperto de mão é o das vagas, contado desde o accept; o do QWebSocketServer só
    // começaria depois do TLS e poria mais um temporizador em cada socket.
    m_servidor->setHandshakeTimeout(-1);
    m_servidor->setMaxPendingConnections(1000);
    connect(m_servidor.get(), &QWebSocketServer::newConnection, this, &Servidor::aceitar);

    m_retomada.setSingleShot(true);
    connect(&m_retomada, &QTimer::timeout, this, &Servidor::aceitarTcp);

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

void Servidor::liberar(Vaga *vaga)
{
    if (!vaga->servidor) return;
    vaga->servidor = nullptr;
    if (vaga->emApertoDeMao()) concluirApertoDeMao(vaga);
    --m_sockets;
    auto it = m_socketsPorPar.find(vaga->chave);
    if (it != m_socketsPorPar.end() && --*it <= 0) m_socketsPorPar.erase(it);
    // Vagou lugar: toma as que esperavam (fora deste aviso, que pode vir do meio de uma destruição).
    if (m_escuta && m_escuta->hasPendingConnections()) agendarAceitar();
}

void Servidor::concluirApertoDeMao(Vaga *vaga)
{
    if (!vaga->emApertoDeMao()) return;
    vaga->pararPrazo();
    --m_apertos;
    const auto aguardando = m_aguardando.constFind(vaga->parEPorta);
    if (aguardando != m_aguardando.cend() && *aguardando == vaga) m_aguardando.erase(aguardando);
    auto lista = m_apertosPorEndereco.find(vaga->chave);
    if (lista != m_apertosPorEndereco.end()) {
        lista->removeOne(vaga);
        if (lista->isEmpty()) m_apertosPorEndereco.erase(lista);
    }
}

void Servidor::descartar(Vaga *vaga)
{
    QTcpSocket *socket = vaga->socket();
    // A vaga se libera já, não quando o socket for apagado: o lugar serve à conexão seguinte.
    liberar(vaga);
    socket->abort();
    socket->deleteLater();
}

std::chrono::milliseconds Servidor::tolerancia() const
{
    return std::min<std::chrono::milliseconds>(m_opcoes.prazoApertoDeMao / 10, 1s);
}

Servidor::Vaga *Servidor::apertoDeMaoQueCede(bool soAntigos) const
{
    // O endereço com mais conexões em aperto de mão cede a mais antiga: quem conclui o seu em
    // milissegundos quase nunca tem mais de uma esperando; quem segura conexões abertas tem muitas.
    // Uma conexão sozinha no seu endereço só cede depois de ter tido tempo de concluir, para que
    // uma rajada de clientes legítimos não derrube uns aos outros; no teto de sockets, vale isso
    // para todas (ali a rajada pode vir de um endereço só).
    const auto antesDe = Relogio::now() - tolerancia();
    const QList<Vaga *> *maior = nullptr;
    for (const QList<Vaga *> &lista : m_apertosPorEndereco) {
        const bool pode = lista.constFirst()->aceita <= antesDe || (!soAntigos && lista.size() > 1);
        if (pode && (!maior || lista.size() > maior->size())) maior = &lista;
    }
    return maior ? maior->constFirst() : nullptr;
}

void Servidor::agendarAceitar()
{
    // Um pedido só, por mais vagas que se abram: sob uma enxurrada de conexões, um pedido por vaga
    // lotaria a fila de eventos e atrasaria todo o resto.
    if (m_aceitarAgendado) return;
    m_aceitarAgendado = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_aceitarAgendado = false;
            m_tomadasNaVolta = 0;
            aceitarTcp();
        },
        Qt::QueuedConnection);
}

void Servidor::aceitarTcp()
{
    while (m_escuta->hasPendingConnections()) {
        // O QTcpServer avisa de cada conexão de dentro do próprio laço de accept, que só para
        // quando ficam pendentes demais. Tomando todas, uma enxurrada de conexões (que cedem o
        // lugar umas às outras) nunca devolveria a vez ao laço de eventos: as salas, os prazos e
        // os apagamentos esperariam. Um tanto por volta, e o resto na volta seguinte.
        if (m_tomadasNaVolta >= maxPendentes) {
            agendarAceitar();
            break;
        }
        // Sem vaga (ou com todas as de aperto de mão tomadas), só entra quem tomar o lugar de um
        // aperto de mão. Sem nenhum que possa ceder, as conexões ficam pendentes no QTcpServer;
        // com o máximo de pendentes atingido ele desliga a escuta, e o resto espera na fila do
        // kernel até um aperto de mão concluir, cair ou envelhecer.
        const bool apertosCheios = m_apertos >= m_opcoes.apertosDeMaoMax;
        Vaga *cede = nullptr;
        if (apertosCheios || m_sockets >= m_opcoes.socketsMax) {
            cede = apertoDeMaoQueCede(!apertosCheios);
            if (!cede) {
                if (m_apertos > 0 && !m_retomada.isActive()) m_retomada.start(tolerancia());
                break;
            }
        }
        QTcpSocket *socket = m_escuta->nextPendingConnection();
        if (!socket) break;
        ++m_tomadasNaVolta;
        const QHostAddress par = socket->peerAddress();
        const QString chave = chaveDoEndereco(par);
        // Atrás do proxy todos vêm do loopback; o endereço real só se sabe depois do aperto de mão.
        const bool conhecido = !(m_opcoes.atrasDeProxy && par.isLoopback());
        if (conhecido && m_socketsPorPar.value(chave) >= m_opcoes.limites.conexoesPorEndereco) {
            ++m_recusadosPorEndereco;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (cede) {
            ++m_cedidos;
            descartar(cede);
        }

        ++m_sockets;
        ++m_socketsPorPar[chave];
        ++m_apertos;
        auto *vaga = new Vaga(this, socket, chave, m_opcoes.prazoApertoDeMao);
        m_aguardando.insert(vaga->parEPorta, vaga);
        m_apertosPorEndereco[chave].append(vaga);

        // Mensagens pequenas e isoladas: sem Nagle, cada uma sai na hora.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Quem desiste ou erra a negociação no meio do aperto de mão sai já, sem esperar o prazo.
        auto desistiu = [this, vaga] {
            if (!vaga->servidor || !vaga->emApertoDeMao()) return;
            QTcpSocket *s = vaga->socket();
            liberar(vaga);
            s->deleteLater();
        };
        connect(socket, &QAbstractSocket::disconnected, vaga, desistiu);
        if (auto *tls = qobject_cast<QSslSocket *>(socket)) {
            connect(tls, &QSslSocket::encrypted, vaga, [this, vaga] { esperarCabecalho(vaga); });
            connect(tls, &QAbstractSocket::errorOccurred, vaga, desistiu);
            tls->startServerEncryption();
        } else {
            esperarCabecalho(vaga);
        }
    }
}

void Servidor::esperarCabecalho(Vaga *vaga)
{
    // O QWebSocketServer só recebe o socket com o pedido inteiro: até lá, quem não conclui fica
    // só com o relay, que o derruba no prazo sem deixar leituras do QWebSocketServer pendentes
    // sobre um socket já fechado.
    QTcpSocket *socket = vaga->socket();
    auto verificar = [this, vaga, socket] {
        if (!vaga->servidor || !vaga->emApertoDeMao()) return;
        // Só o que chegou: pedir o máximo reservaria 16 KiB a cada leitura.
        const QByteArray recebido = socket->peek(std::min(socket->bytesAvailable(), cabecalhoMaximo));
        if (recebido.contains("\r\n\r\n")) {
            QObject::disconnect(vaga->leitura);
            m_servidor->handleConnection(socket);
        } else if (recebido.size() >= cabecalhoMaximo) {
            descartar(vaga);
        }
    };
    vaga->leitura = connect(socket, &QIODevice::readyRead, vaga, verificar);
    verificar();
}

void Servidor::aceitar()
{
    while (m_servidor->hasPendingConnections()) {
        QWebSocket *socket = m_servidor->nextPendingConnection();
        if (!socket) break;
        socket->setParent(this);
        // O QWebSocket não assume o socket TCP que recebeu: quem apaga um apaga o outro, para
        // liberar o descritor e a vaga.
        Vaga *vaga = m_aguardando.value(chaveDoPar(socket->peerAddress(), socket->peerPort()));
        const QPointer<QTcpSocket> tcp = vaga ? vaga->socket() : nullptr;
        if (vaga) concluirApertoDeMao(vaga);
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
    if (m_vencidos || m_cedidos || m_recusadosPorEndereco) {
        qCInfo(lcRelay) << "apertos de mão:" << m_vencidos << "vencidos pelo prazo," << m_cedidos
                        << "cedidos a conexões novas," << m_recusadosPorEndereco
                        << "conexões recusadas pelo limite por endereço;" << m_apertos << "em andamento";
        m_vencidos = m_cedidos = m_recusadosPorEndereco = 0;
    }
    // Fora do laço: derrubar um socket avisa "desconectado" na hora e mexe em m_ligacoes.
    for (Cliente cliente : std::as_const(mortos)) {
        auto it = m_ligacoes.find(cliente);
        if (it != m_ligacoes.end()) it->socket->abort();
    }
    for (Cliente cliente : std::as_const(ociosos))
        despedir(cliente, QWebSocketProtocol::CloseCodeNormal, QStringLiteral("sem sala"));
}

} // namespace relay
