#include "tela/sinal.h"

#include "core/json.h"
#include "core/rede.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QTimer>
#include <QWebSocket>

#include <qcorosignal.h>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcSinal, "corvana.tela.sinal", QtInfoMsg)

std::chrono::milliseconds g_prazoAbertura = 12s;
QUrl g_endereco;

// O relay responde ao quadro de fechamento quase na hora; este limite só protege contra um
// servidor que some sem responder.
constexpr auto prazoFechamento = 3s;

// Uma descrição de sessão com todos os candidatos cabe com folga; o limite só impede que um
// servidor defeituoso faça o programa guardar mensagens enormes.
constexpr quint64 tamanhoMaximoMensagem = 1024 * 1024;

// Texto curto para a frase de falha da sessão; os textos do Qt são em inglês.
QString descreverErro(QAbstractSocket::SocketError erro, const QString &textoQt)
{
    switch (erro) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("conexão recusada");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("o servidor encerrou a conexão");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("servidor não encontrado");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("tempo esgotado");
    case QAbstractSocket::NetworkError: return QStringLiteral("falha de rede");
    case QAbstractSocket::SslHandshakeFailedError: return QStringLiteral("falha na conexão segura");
    default: return textoQt.isEmpty() ? QStringLiteral("falha de conexão") : textoQt;
    }
}

// Espera um desfecho do socket (pronto, ou encerrado), com prazo. Vive no quadro da corrotina
// que espera, e não no socket, para que a espera termine mesmo se o socket for destruído.
class Espera : public QObject {
    Q_OBJECT
public:
    enum class Alvo { Conectar, Desconectar };

    Espera(QWebSocket *canal, Alvo alvo, std::chrono::milliseconds prazo) : m_alvo(alvo)
    {
        if (alvo == Alvo::Conectar) connect(canal, &QWebSocket::connected, this, [this] { concluir(true, {}); });
        connect(canal, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this, canal](QAbstractSocket::SocketError erro) {
                    concluir(m_alvo == Alvo::Desconectar, descreverErro(erro, canal->errorString()));
                });
        // O aviso de fim pode vir antes do de erro (conexão recusada, por exemplo): o motivo sai
        // do erro já registrado no socket, se houver.
        connect(canal, &QWebSocket::disconnected, this, [this, canal] {
            const QAbstractSocket::SocketError erro = canal->error();
            concluir(m_alvo == Alvo::Desconectar, erro == QAbstractSocket::UnknownSocketError
                                                      ? QStringLiteral("o servidor encerrou a conexão")
                                                      : descreverErro(erro, canal->errorString()));
        });
        connect(canal, &QObject::destroyed, this,
                [this] { concluir(m_alvo == Alvo::Desconectar, QStringLiteral("canal fechado")); });
        m_relogio.setSingleShot(true);
        connect(&m_relogio, &QTimer::timeout, this, [this] { concluir(false, QStringLiteral("tempo esgotado")); });
        m_relogio.start(prazo);
    }

    QCoro::Task<void> aguardar()
    {
        if (!m_concluida) co_await qCoro(this, &Espera::concluiu);
    }

    bool sucesso() const { return m_sucesso; }
    const QString &motivo() const { return m_motivo; }

Q_SIGNALS:
    void concluiu();

private:
    void concluir(bool sucesso, const QString &motivo)
    {
        if (m_concluida) return;
        m_concluida = true;
        m_sucesso = sucesso;
        m_motivo = motivo;
        m_relogio.stop();
        Q_EMIT concluiu();
    }

    Alvo m_alvo;
    QTimer m_relogio;
    bool m_concluida = false;
    bool m_sucesso = false;
    QString m_motivo;
};

void escreverValor(QByteArray &saida, const QJsonValue &valor)
{
    if (valor.isString()) {
        json::escreverString(saida, valor.toString());
    } else if (valor.isUndefined()) {
        saida.append("null");
    } else {
        // QJsonDocument não escreve um valor solto: embrulha num vetor e tira os colchetes.
        const QByteArray vetor = QJsonDocument(QJsonArray{valor}).toJson(QJsonDocument::Compact);
        saida.append(vetor.constData() + 1, vetor.size() - 2);
    }
}

QByteArray codificar(const Sinal::Mensagem &mensagem)
{
    QByteArray saida;
    saida.append('{');
    bool primeiro = true;
    for (const auto &[chave, valor] : mensagem) {
        if (!primeiro) saida.append(',');
        primeiro = false;
        json::escreverString(saida, chave);
        saida.append(':');
        escreverValor(saida, valor);
    }
    saida.append('}');
    return saida;
}

std::optional<QJsonObject> decodificar(const std::optional<QString> &quadro)
{
    if (!quadro) return std::nullopt;
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(quadro->toUtf8(), &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

} // namespace

Sinal::Sinal(Manipulador aoMensagem, QObject *pai) : QObject(pai), m_aoMensagem(std::move(aoMensagem)) {}

Sinal::~Sinal()
{
    // O socket é filho e morre com o objeto; sem estas ligações ele não chama mais este Sinal
    // enquanto se desfaz.
    if (m_canal) m_canal->disconnect(this);
}

std::chrono::milliseconds Sinal::prazoAbertura() { return g_prazoAbertura; }
void Sinal::definirPrazoAbertura(std::chrono::milliseconds prazo) { g_prazoAbertura = prazo; }
QUrl Sinal::endereco() { return g_endereco.isEmpty() ? urlWs() : g_endereco; }
void Sinal::definirEndereco(const QUrl &endereco) { g_endereco = endereco; }

QCoro::Task<void> Sinal::abrir()
{
    QPointer<Sinal> eu(this);
    descartarCanal();

    auto *canal = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    canal->setMaxAllowedIncomingMessageSize(tamanhoMaximoMensagem);
    canal->setMaxAllowedIncomingFrameSize(tamanhoMaximoMensagem);
    m_canal = canal;
    // Os quadros são ouvidos desde já para que nenhum chegue entre o aviso de "pronto" e a
    // retomada desta corrotina; erro e fim só contam depois de aberto (antes disso são falhas
    // de `abrir`).
    connect(canal, &QWebSocket::textMessageReceived, this, [this](const QString &texto) { receber(texto); });
    connect(canal, &QWebSocket::binaryMessageReceived, this, [this] { receber(std::nullopt); });

    Espera espera(canal, Espera::Alvo::Conectar, g_prazoAbertura);
    canal->open(endereco());
    co_await espera.aguardar();

    if (!eu || m_canal != canal) throw FalhaSinal(QStringLiteral("canal fechado"));
    if (!espera.sucesso() || canal->state() != QAbstractSocket::ConnectedState) {
        const QString motivo = espera.sucesso() ? QStringLiteral("o servidor encerrou a conexão") : espera.motivo();
        descartarCanal();
        qCInfo(lcSinal) << "relay indisponível:" << motivo;
        throw FalhaSinal(motivo);
    }
    assinar(canal);
}

void Sinal::assinar(QWebSocket *canal)
{
    m_assinado = true;
    connect(canal, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, canal] { terminou(canal); });
    connect(canal, &QWebSocket::disconnected, this, [this, canal] { terminou(canal); });
}

void Sinal::terminou(QWebSocket *canal)
{
    // Erro seguido de fim é comum; o dono é avisado uma vez por conexão.
    if (canal != m_canal || !m_assinado) return;
    m_assinado = false;
    qCInfo(lcSinal) << "conexão com o relay terminou";
    if (auto callback = aoFechar) callback();
}

void Sinal::enviar(const Mensagem &mensagem)
{
    if (!m_canal || m_canal->state() != QAbstractSocket::ConnectedState) return;
    m_canal->sendTextMessage(QString::fromUtf8(codificar(mensagem)));
}

QCoro::Task<void> Sinal::fechar()
{
    aoFechar = nullptr;
    QPointer<QWebSocket> canal = m_canal.data();
    m_canal = nullptr;
    m_assinado = false;
    // Quadros ainda não entregues pertencem à conexão que está sendo fechada: entregá-los
    // agiria sobre uma sessão que já parou. Um tratamento em andamento segue até o fim.
    m_fila.clear();
    if (!canal) co_return;
    canal->disconnect(this);
    if (canal->state() == QAbstractSocket::ConnectedState) {
        Espera espera(canal, Espera::Alvo::Desconectar, prazoFechamento);
        canal->close();
        co_await espera.aguardar();
    }
    if (canal) {
        canal->abort();
        canal->deleteLater();
    }
}

void Sinal::descartarCanal()
{
    m_fila.clear();
    m_assinado = false;
    if (!m_canal) return;
    QWebSocket *canal = m_canal;
    m_canal = nullptr;
    canal->disconnect(this);
    canal->abort();
    canal->deleteLater();
}

void Sinal::receber(std::optional<QString> quadro)
{
    m_fila.push_back(std::move(quadro));
    if (m_drenando) return;
    m_drenando = true;
    // Começa fora da emissão do socket: o tratamento pode fechar o canal que o está entregando.
    QMetaObject::invokeMethod(
        this, [this] { drenar(); }, Qt::QueuedConnection);
}

QCoro::Task<void> Sinal::drenar()
{
    QPointer<Sinal> eu(this);
    while (eu && !m_fila.empty()) {
        const std::optional<QString> quadro = std::move(m_fila.front());
        m_fila.pop_front();
        std::optional<QJsonObject> mensagem = decodificar(quadro);
        if (!mensagem) {
            qCDebug(lcSinal) << "quadro descartado: não é um objeto JSON";
            continue;
        }
        const Manipulador manipulador = m_aoMensagem;
        try {
            co_await manipulador(std::move(*mensagem));
        } catch (...) {
            qCDebug(lcSinal) << "mensagem descartada: o tratamento falhou";
        }
    }
    if (eu) m_drenando = false;
}

#include "sinal.moc"
