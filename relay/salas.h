#pragma once
// Regras do relay de sinalização, sem rede: quem é transmissor ou espectador de qual sala, o que
// cada mensagem provoca e os limites contra abuso. A camada de sockets (servidor.h) entrega
// cada evento de uma conexão aqui e executa os efeitos devolvidos, na ordem.
//
// Não é segura entre threads; o servidor chama tudo da mesma thread.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace relay {

Q_DECLARE_LOGGING_CATEGORY(lcRelay)

using Cliente = quint64;
using Relogio = std::chrono::steady_clock;

struct Limites {
    int conexoesMax = 10000;
    int conexoesPorEndereco = 32;
    // Salas abertas no total. Mantém o espaço de 10^6 códigos pouco ocupado, o que deixa a
    // adivinhação lenta e o sorteio de um código livre rápido.
    int salasMax = 20000;
    int salasPorConexao = 1;
    int espectadoresPorSala = 32;
    // Tentativas de entrada fracassadas por endereço de cliente (balde que se enche a esta
    // taxa, com capacidade de um minuto).
    int tentativasPorMinuto = 10;
    // Mensagens por conexão: média por segundo e rajada tolerada.
    int mensagensPorSegundo = 100;
    int mensagensRajada = 300;
};

// Textos de `erro` (o programa os mostra ao usuário exatamente como chegam).
namespace textos {
inline const QString mensagemInvalida = QStringLiteral("Mensagem inválida.");
inline const QString tipoDesconhecido = QStringLiteral("Tipo de mensagem desconhecido.");
inline const QString naoPermitida = QStringLiteral("Mensagem não permitida nesta conexão.");
inline const QString salaNaoEncontrada = QStringLiteral("Sala não encontrada. Confira o código.");
inline const QString salaCheia = QStringLiteral("Esta sala já está com o número máximo de espectadores.");
inline const QString muitasTentativas =
    QStringLiteral("Muitas tentativas com códigos errados. Aguarde um minuto e tente de novo.");
inline const QString limiteSalas = QStringLiteral("Limite de salas por conexão atingido.");
inline const QString servidorCheio = QStringLiteral("O servidor está cheio. Tente novamente mais tarde.");
inline const QString conexoesDemais =
    QStringLiteral("Conexões demais a partir deste endereço. Tente novamente mais tarde.");
inline const QString jaEmSala = QStringLiteral("Esta conexão já participa de uma sala.");
inline const QString mensagensDemais = QStringLiteral("Mensagens demais em pouco tempo; conexão encerrada.");
} // namespace textos

// Um quadro de texto para um cliente, ou o pedido de fechar a conexão dele (depois de entregar
// o que veio antes na lista).
struct Efeito {
    Cliente cliente = 0;
    QByteArray texto; // vazio: fechar
};
using Efeitos = QList<Efeito>;

// Chave do limite por endereço: IPv4 inteiro; IPv6 pelo prefixo /64, que qualquer cliente IPv6
// tem inteiro à disposição.
QString chaveDoEndereco(const QHostAddress &endereco);

class Salas {
public:
    // `sortear(n)` devolve um inteiro uniforme em [0, n) de uma fonte criptográfica (padrão:
    // QRandomGenerator::system()); `relogio` dá o instante atual. Ambos existem para os testes.
    explicit Salas(Limites limites = {}, std::function<quint32(quint32)> sortear = {},
                   std::function<Relogio::time_point()> relogio = {});

    // Uma conexão nova, já com o canal aberto. Recusada por limite: `erro` e fechar.
    Efeitos conectar(Cliente cliente, const QString &chaveEndereco);
    Efeitos receberTexto(Cliente cliente, QByteArrayView texto);
    Efeitos receberBinario(Cliente cliente);
    Efeitos desconectar(Cliente cliente);

    // Se a conexão é transmissor ou espectador de uma sala aberta (as demais podem ser
    // fechadas por ociosidade).
    bool participa(Cliente cliente) const;
    // Esquece baldes de tentativas que já se encheram de novo (equivalem a nenhum registro) e
    // registra as recusas de conexão que ainda esperam a linha delas.
    void limpar();

    int salasAbertas() const { return int(m_salas.size()); }
    int conexoes() const { return int(m_conexoes.size()); }
    const Limites &limites() const { return m_limites; }

private:
    enum class Papel { Nenhum, Transmissor, Espectador, SalaEncerrada };

    struct Balde {
        double fichas = 0;
        Relogio::time_point atualizado{};
        // Só nos baldes de tentativas: quando a última recusa foi registrada (uma linha por
        // endereço e minuto, para que uma enxurrada de entradas não encha os registros).
        std::optional<Relogio::time_point> registrado;
    };

    // Conexões recusadas por um limite: a primeira recusa vai ao registro na hora; as seguintes,
    // até passar o intervalo, só contam, e saem numa linha com o total (na próxima recusa ou em
    // `limpar()`). Uma enxurrada de conexões não enche o registro.
    struct RecusasRegistradas {
        std::optional<Relogio::time_point> ultimaLinha;
        qint64 omitidas = 0;
    };

    struct Conexao {
        QString endereco;
        Papel papel = Papel::Nenhum;
        QList<QString> salas; // códigos, se transmissor
        QString sala;         // código, se espectador
        QString id;           // identificador, se espectador
        Balde mensagens;
    };

    struct Sala {
        Cliente transmissor = 0;
        QHash<QString, Cliente> espectadores; // id → cliente
        quint64 numero = 0;                   // só para os registros: o código não vai ao log
        Relogio::time_point aberta{};
    };

    void criar(Cliente cliente, Conexao &conexao, Efeitos &efeitos);
    void entrar(Cliente cliente, Conexao &conexao, const QJsonObject &mensagem, Efeitos &efeitos);
    void doTransmissor(Cliente cliente, Conexao &conexao, const QString &tipo, const QJsonObject &mensagem,
                       Efeitos &efeitos);
    void doEspectador(Cliente cliente, Conexao &conexao, const QString &tipo, const QJsonObject &mensagem,
                      Efeitos &efeitos);
    void encerrarSala(const QString &codigo, Efeitos &efeitos);
    bool consumir(Balde &balde, double taxaPorSegundo, double capacidade);
    void registrarRecusa(RecusasRegistradas &recusas, bool total, const QString &endereco);
    void registrarOmitidas(RecusasRegistradas &recusas, bool total);
    QString novoCodigo();
    QString novoId();

    Limites m_limites;
    std::function<quint32(quint32)> m_sortear;
    std::function<Relogio::time_point()> m_relogio;
    QHash<Cliente, Conexao> m_conexoes;
    QHash<QString, Sala> m_salas;
    QHash<QString, Cliente> m_espectadores; // id → cliente, de todas as salas
    QHash<QString, int> m_conexoesPorEndereco;
    QHash<QString, Balde> m_tentativas;
    RecusasRegistradas m_recusasTotal;       // limite total de conexões
    RecusasRegistradas m_recusasPorEndereco; // limite por endereço, de todos os endereços
    quint64 m_proximoId = 0;
    quint64 m_chaveIds = 0;
    quint64 m_salasCriadas = 0;
};

} // namespace relay
