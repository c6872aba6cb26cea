#pragma once
// Canal com o relay de sinalização, de uso interno do compartilhamento de tela: cada sessão
// (transmissão, recepção) cria o seu, o reabre a cada início e ninguém mais o referencia.
//
// Linha de execução: tudo na thread da interface. As mensagens recebidas são tratadas uma de
// cada vez, na ordem de chegada, e cada tratamento é aguardado até o fim antes do próximo.
//
// Vida útil: o Sinal é dono do QWebSocket. Destruí-lo no meio de `abrir` ou `fechar` faz essas
// tarefas terminarem (abrir com FalhaSinal) sem tocar mais no objeto; um tratamento de
// mensagem em andamento continua por conta do dono, que deve se proteger se morrer antes.
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QWebSocket;

// Falha de `abrir`: `descricao` é o motivo em poucas palavras, que a sessão cita na sua frase
// ("Não foi possível iniciar o compartilhamento (" + descricao + ").").
class FalhaSinal : public std::exception {
public:
    explicit FalhaSinal(QString descricao) : m_descricao(std::move(descricao)), m_utf8(m_descricao.toUtf8()) {}
    const QString &descricao() const noexcept { return m_descricao; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_descricao;
    QByteArray m_utf8;
};

class Sinal : public QObject {
    Q_OBJECT
public:
    // Recebe a mensagem decodificada (sempre um objeto JSON) e devolve a tarefa que a trata;
    // a próxima mensagem só é entregue quando essa tarefa termina. Uma exceção nela descarta a
    // mensagem em silêncio.
    using Manipulador = std::function<QCoro::Task<void>(QJsonObject)>;

    // Campos na ordem em que vão para o texto: `t` primeiro, depois os da tabela de mensagens.
    // (QJsonObject ordenaria as chaves.)
    using Mensagem = QList<std::pair<QString, QJsonValue>>;

    explicit Sinal(Manipulador aoMensagem, QObject *pai = nullptr);
    ~Sinal() override;

    // Conecta ao relay e espera o canal ficar pronto, no máximo `prazoAbertura()`. Lança
    // FalhaSinal se não conseguir. Um canal ainda guardado de uma abertura anterior é fechado
    // antes, sem rodar `aoFechar`.
    QCoro::Task<void> abrir();

    // Envia já, como um quadro de texto. Sem canal aberto (nunca aberto, abrindo, fechado ou
    // encerrado), a mensagem não vai a lugar nenhum.
    void enviar(const Mensagem &mensagem);

    // Limpa `aoFechar`, desfaz a assinatura e fecha o canal, esperando o fim (com limite).
    // Pode ser chamado em qualquer estado; sem canal, termina na hora. Quadros já recebidos e
    // ainda não entregues são descartados (agiriam sobre uma sessão que parou); um tratamento
    // em andamento segue até o fim. `abrir` faz o mesmo com a conexão que substitui.
    QCoro::Task<void> fechar();

    // Roda uma vez por conexão quando ela falha ou termina depois de aberta. O dono atribui
    // antes de cada `abrir`, porque `fechar` o limpa.
    std::function<void()> aoFechar;

    // Prazo de `abrir` (12 s) e endereço do relay (urlWs()); valem para o processo todo e só
    // os testes os trocam. Um endereço vazio volta a urlWs().
    static std::chrono::milliseconds prazoAbertura();
    static void definirPrazoAbertura(std::chrono::milliseconds prazo);
    static QUrl endereco();
    static void definirEndereco(const QUrl &endereco);

private:
    void assinar(QWebSocket *canal);
    void receber(std::optional<QString> quadro);
    void terminou(QWebSocket *canal);
    QCoro::Task<void> drenar();
    void descartarCanal();

    Manipulador m_aoMensagem;
    // Quadros ainda não entregues (nullopt: quadro binário, descartado na sua vez).
    std::deque<std::optional<QString>> m_fila;
    bool m_drenando = false;
    QPointer<QWebSocket> m_canal;
    bool m_assinado = false;
};
