#pragma once
// Camada de sockets do relay: aceita WebSockets em "/ws" (com ou sem TLS), entrega cada evento
// de conexão às regras (Salas) e executa os efeitos devolvidos. Cuida também do que só existe
// na rede: tamanho máximo de quadro, pings de ociosidade, destinatários que não leem e o
// endereço real do cliente atrás de um proxy.
//
// Tudo roda na thread do objeto; os sockets são filhos dele.
#include "relay/salas.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWebSocketProtocol>

#include <chrono>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace relay {

struct OpcoesServidor {
    QHostAddress endereco = QHostAddress::LocalHost;
    quint16 porta = 8765; // 0: uma porta livre qualquer
    std::optional<QSslConfiguration> tls;
    // Maior mensagem aceita. Uma descrição de sessão com candidatos fica em poucos KiB.
    quint64 tamanhoMaximo = 64 * 1024;
    // A cada intervalo: ping em todos; sem resposta desde o anterior, a conexão cai. Conexões
    // sem sala caem na segunda varredura.
    std::chrono::milliseconds ociosidade = std::chrono::seconds(30);
    // Bytes ainda não entregues a um cliente acima dos quais ele é desconectado (não lê).
    qint64 filaSaidaMaxima = 1024 * 1024;
    // Atrás de um proxy reverso na mesma máquina: o cliente é o último endereço de
    // X-Forwarded-For das conexões vindas do loopback.
    bool atrasDeProxy = false;
    // Sockets TCP vivos (em aperto de mão ou já WebSocket). Acima disso o relay para de aceitar e
    // as conexões novas esperam na fila do kernel: sem descritores livres, o accept falharia em
    // laço e o relay giraria sem fazer nada. main.cpp o deriva do limite de arquivos abertos.
    int socketsMax = 10000 + 256;
    Limites limites;
};

class Servidor : public QObject {
    Q_OBJECT
public:
    explicit Servidor(OpcoesServidor opcoes, QObject *pai = nullptr);
    ~Servidor() override;

    // Começa a escutar; em falha, `erro()` diz o motivo.
    bool ouvir();
    QString erro() const;
    quint16 porta() const;
    QUrl url() const;
    const Salas &salas() const { return m_salas; }

private:
    struct Ligacao {
        QWebSocket *socket = nullptr;
        QPointer<QTcpSocket> tcp; // o socket por baixo, que o QWebSocket não apaga
        bool respondeu = true;    // pong ou mensagem desde a última varredura
        int varredurasSemSala = 0;
        bool saindo = false; // fechamento pedido: nada mais dele é processado
    };

    void aceitarTcp();
    void contarSocket(QTcpSocket *socket, const QString &chave);
    void liberarVaga(const QString &chave, const QString &parEPorta);
    void aceitar();
    void aplicar(const Efeitos &efeitos);
    void despedir(Cliente cliente, QWebSocketProtocol::CloseCode codigo, const QString &motivo);
    void desligou(Cliente cliente);
    void varrer();
    QString enderecoDoCliente(QWebSocket *socket) const;

    OpcoesServidor m_opcoes;
    // O relay escuta com o próprio servidor TCP (ou TLS) para controlar quantos sockets aceita, e
    // entrega cada um ao QWebSocketServer só para o aperto de mão.
    std::unique_ptr<QTcpServer> m_escuta;
    std::unique_ptr<QWebSocketServer> m_servidor;
    int m_sockets = 0;
    QHash<QString, int> m_socketsPorPar;
    // Sockets TCP em aperto de mão, por endereço e porta do par, até virarem WebSocket.
    QHash<QString, QPointer<QTcpSocket>> m_aguardando;
    Salas m_salas;
    QHash<Cliente, Ligacao> m_ligacoes;
    Cliente m_proximo = 0;
    QTimer m_varredura;
};

} // namespace relay
