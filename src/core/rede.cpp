#include "core/rede.h"

#include "core/texto.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcRede, "corvana.rede", QtWarningMsg)

namespace rede {

namespace {
std::chrono::milliseconds g_prazo = prazoPadrao;
}

std::chrono::milliseconds prazo() { return g_prazo; }
void definirPrazo(std::chrono::milliseconds p) { g_prazo = p; }

} // namespace rede

namespace {

const QString msgEnderecoInvalido = QStringLiteral("Endereço inválido. Use http:// ou https://");
const QString msgSemAcesso = QStringLiteral("Não foi possível acessar o endereço. Verifique a conexão e o link.");

QString msgAcessoNegado(int status) { return QStringLiteral("Acesso negado pelo servidor da lista (%1).").arg(status); }

QString msgErroServidor(int status) { return QStringLiteral("O servidor respondeu com erro %1.").arg(status); }

// O endereço no log leva só esquema, máquina e porta: caminho e consulta podem ter credenciais
// (as da API Xtream vão na consulta; listas M3U costumam levar tokens no caminho).
QString paraLog(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// Erros com que o QNetworkReply traduz um status HTTP >= 400 recebido (400 e 418 viram
// ProtocolInvalidOperationError, 407 vira ProxyAuthenticationRequiredError); os demais são falhas
// de transporte, de TLS, de redirecionamento ou o prazo.
bool erroDeStatus(QNetworkReply::NetworkError e)
{
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError) ||
           e == QNetworkReply::ProtocolInvalidOperationError || e == QNetworkReply::ProxyAuthenticationRequiredError;
}

// Códigos seguidos como redirecionamento; os demais 3xx (300, 304 ...) são lidos como um 200.
bool ehRedirecionamento(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Corpo como UTF-8 válido: sem o BOM inicial, e com U+FFFD no lugar de cada sequência inválida.
// Quem quer texto converte uma vez; quem quer JSON lê os bytes direto.
QByteArray utf8Valido(QByteArray corpo)
{
    if (corpo.startsWith("\xEF\xBB\xBF")) corpo.remove(0, 3);
    if (corpo.isValidUtf8()) return corpo;
    return QString::fromUtf8(corpo).toUtf8();
}

} // namespace

QCoro::Task<QByteArray> rede::baixarUtf8(QString endereco)
{
    QUrl url(texto::aparar(endereco), QUrl::TolerantMode);
    const QString esquema = url.scheme().toLower();
    if (!url.isValid() || (esquema != u"http" && esquema != u"https")) throw FalhaRede(msgEnderecoInvalido);
    url.setScheme(esquema);

    // Um cliente novo por chamada: nada de cookies, cache ou conexões sobrevive entre chamadas.
    // Apagado com deleteLater porque a corrotina retoma dentro de sinais do próprio reply.
    auto *nam = new QNetworkAccessManager;
    const auto liberar = qScopeGuard([nam] { nam->deleteLater(); });
    // Os redirecionamentos são seguidos aqui, não pelo Qt: o Qt 6.4 às vezes repete o pedido na
    // mesma conexão ao segui-los, e assim a contagem, o destino e a regra de nunca descer de
    // https para http (o endereço pode levar credenciais) ficam explícitos.
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    // O transferTimeout do Qt mede inatividade; o prazo do programa cobre a troca inteira,
    // redirecionamentos e um corpo que chega a conta-gotas inclusive.
    QPointer<QNetworkReply> resposta;
    bool estourou = false;
    auto *limite = new QTimer(nam);
    limite->setSingleShot(true);
    limite->setTimerType(Qt::PreciseTimer);
    QObject::connect(limite, &QTimer::timeout, nam, [&resposta, &estourou] {
        estourou = true;
        if (resposta) resposta->abort();
    });
    limite->start(rede::prazo());

    for (int redirecionamentos = 0;; ++redirecionamentos) {
        QNetworkRequest pedido(url);
        pedido.setRawHeader("User-Agent", rede::userAgent);
        resposta = nam->get(pedido);
        co_await resposta.get();

        const QNetworkReply::NetworkError erro = resposta->error();
        const QVariant atributo = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = atributo.toInt();
        if (!estourou && erro == QNetworkReply::NoError && ehRedirecionamento(status)) {
            const QUrl alvo = resposta->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            const QUrl destino = url.resolved(alvo);
            const QString esquemaDestino = destino.scheme().toLower();
            const bool aceito = redirecionamentos < 5 && !alvo.isEmpty() && destino.isValid() &&
                                !destino.host().isEmpty() &&
                                (esquemaDestino == u"https" || (esquemaDestino == u"http" && url.scheme() == u"http"));
            if (!aceito) {
                qCInfo(lcRede) << "redirecionamento recusado a partir de" << paraLog(url);
                throw FalhaRede(msgSemAcesso);
            }
            url = destino;
            url.setScheme(esquemaDestino);
            resposta->deleteLater();
            continue;
        }
        const bool respondeu =
            atributo.isValid() && (erro == QNetworkReply::NoError || (status >= 400 && erroDeStatus(erro)));
        if (estourou || !respondeu) {
            qCInfo(lcRede) << "falha ao acessar" << paraLog(url) << (estourou ? "prazo esgotado" : "") << erro
                           << status;
            throw FalhaRede(msgSemAcesso);
        }
        if (status == 401 || status == 403) throw FalhaRede(msgAcessoNegado(status));
        if (status >= 400) throw FalhaRede(msgErroServidor(status));
        break;
    }
    limite->stop();
    co_return utf8Valido(resposta->readAll());
}

QJsonValue rede::lerJson(QByteArray corpo)
{
    // QJsonDocument só aceita objeto ou vetor no topo; embrulhado num vetor, qualquer valor JSON
    // é lido, e o vetor precisa sair com exatamente um elemento (vazio ou "1,2" não são JSON).
    corpo.prepend('[');
    corpo.append(']');
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &erro);
    if (erro.error != QJsonParseError::NoError) {
        throw std::runtime_error(QStringLiteral("JSON inválido: %1 (posição %2)")
                                     .arg(erro.errorString())
                                     .arg(qMax(0, erro.offset - 1))
                                     .toStdString());
    }
    const QJsonArray vetor = doc.array();
    if (vetor.size() != 1)
        throw std::runtime_error(vetor.isEmpty() ? "JSON inválido: texto vazio" : "JSON inválido: mais de um valor");
    return vetor.first();
}

QCoro::Task<QString> baixarTexto(QString url)
{
    const QByteArray corpo = co_await rede::baixarUtf8(std::move(url));
    co_return QString::fromUtf8(corpo);
}

QCoro::Task<QJsonValue> baixarJson(QString url) { co_return rede::lerJson(co_await rede::baixarUtf8(std::move(url))); }
