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
    // Tempo para o aperto de mão inteiro (TLS, se houver, e WebSocket), contado do accept. Quem
    // não conclui cai, mande o que mandar nesse meio-tempo: não é um prazo de inatividade.
    std::chrono::milliseconds prazoApertoDeMao = std::chrono::seconds(10);
    // Conexões ainda em aperto de mão, no total. Com todas ocupadas, a conexão nova toma o lugar
    // da mais antiga do endereço que tem mais delas (se for a única do endereço, só depois de ter
    // tido um décimo do prazo, até 1 s, para concluir): quem não conclui o aperto de mão nunca
    // impede a entrada de quem conclui.
    int apertosDeMaoMax = 1024;
    // Sockets TCP vivos (em aperto de mão ou já WebSocket). Acima disso o relay só aceita no lugar
    // de uma conexão em aperto de mão que já teve tempo de concluir; sem nenhuma, as novas esperam
    // na fila do kernel: sem descritores livres, o accept falharia em laço e o relay giraria sem
    // fazer nada. main.cpp o deriva de conexoesMax + apertosDeMaoMax e do limite de arquivos
    // abertos.
    int socketsMax = 10000 + 1024;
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
    // A vaga de um socket TCP aceito; ver servidor.cpp.
    class Vaga;

    struct Ligacao {
        QWebSocket *socket = nullptr;
        QPointer<QTcpSocket> tcp; // o socket por baixo, que o QWebSocket não apaga
        bool respondeu = true;    // pong ou mensagem desde a última varredura
        int varredurasSemSala = 0;
        bool saindo = false; // fechamento pedido: nada mais dele é processado
    };

    void aceitarTcp();
    void agendarAceitar();
    void liberar(Vaga *vaga);
    void concluirApertoDeMao(Vaga *vaga);
    void descartar(Vaga *vaga);
    std::chrono::milliseconds tolerancia() const;
    Vaga *apertoDeMaoQueCede(bool soAntigos) const;
    void esperarCabecalho(Vaga *vaga);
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
    // Vagas em aperto de mão: por endereço e porta do par (para achar a do WebSocket que nasce) e
    // por endereço, da mais antiga à mais nova (para ceder lugar).
    QHash<QString, Vaga *> m_aguardando;
    QHash<QString, QList<Vaga *>> m_apertosPorEndereco;
    int m_apertos = 0;
    // Desde o último registro: apertos de mão vencidos pelo prazo, cedidos a conexões novas e
    // conexões recusadas pelo limite por endereço (um registro por varredura, não um por conexão).
    int m_vencidos = 0;
    int m_cedidos = 0;
    int m_recusadosPorEndereco = 0;
    // Volta a aceitar quando algum aperto de mão já puder ceder o lugar.
    QTimer m_retomada;
    bool m_aceitarAgendado = false;
    int m_tomadasNaVolta = 0;
    Salas m_salas;
    QHash<Cliente, Ligacao> m_ligacoes;
    Cliente m_proximo = 0;
    QTimer m_varredura;
};

} // namespace relay
