#include "core/rede.h"

#include "core/texto.h"

#include <algorithm>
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
#include <new>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcRede, "corvana.core.rede", QtWarningMsg)

namespace rede {

namespace {
std::chrono::milliseconds g_prazo = prazoPadrao;
qint64 g_limite = limitePadrao;
} // namespace

std::chrono::milliseconds prazo() { return g_prazo; }
void definirPrazo(std::chrono::milliseconds p) { g_prazo = p; }

qint64 limite() { return g_limite; }
void definirLimite(qint64 bytes) { g_limite = bytes; }

QString textoDoLimite()
{
    constexpr qint64 mb = 1024 * 1024;
    return g_limite >= mb && g_limite % mb == 0 ? QStringLiteral("%1 MB").arg(g_limite / mb)
                                                : QStringLiteral("%1 bytes").arg(g_limite);
}

QString mensagemDeLimite() { return QStringLiteral("A lista passa do limite de %1.").arg(textoDoLimite()); }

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

namespace {

// O que o Qt guarda do socket antes de esta thread ler. Cada readyRead copia até isto na thread da
// interface: 4 MB numa vez davam pausas de mais de 50 ms numa lista grande; com 256 KB a carga
// anda a um pedaço por quadro e demora o dobro; 1 MB fica no meio (bench_canais_tela).
constexpr qint64 bufferDeLeitura = 1024 * 1024;

// O que os sinais da resposta e o prazo compartilham com a corrotina. Fica no heap, dividido com
// as conexões: um sinal que chegue depois de a corrotina terminar não toca memória dela.
struct Troca {
    QPointer<QNetworkReply> resposta;
    QByteArray corpo;
    bool estourou = false; // o prazo da troca inteira passou
    bool excedeu = false;  // o corpo passou (ou anunciou passar) do limite
    bool semMemoria = false;
};

// Passa para `troca->corpo` o que a resposta já recebeu, conferindo o limite antes de copiar:
// nada além dele chega a ser guardado, e o tamanho anunciado já basta para desistir.
void receber(Troca &troca)
{
    QNetworkReply *r = troca.resposta;
    if (!r || troca.excedeu || troca.semMemoria) return;
    const qint64 limite = rede::limite();
    const QVariant anunciado = r->header(QNetworkRequest::ContentLengthHeader);
    const qint64 tamanho = anunciado.isValid() ? anunciado.toLongLong() : -1;
    if (tamanho > limite || troca.corpo.size() + r->bytesAvailable() > limite) {
        troca.excedeu = true;
        r->abort();
        return;
    }
    // Isto roda dentro de um sinal do Qt, por onde uma exceção não pode passar: a falta de memória
    // vira um aviso para a corrotina, que a relança.
    try {
        if (troca.corpo.isEmpty() && tamanho > 0) troca.corpo.reserve(tamanho);
        // Direto no fim do corpo, sem um QByteArray de passagem (com o tamanho anunciado, a memória
        // já está reservada e nada é realocado).
        if (const qint64 disponivel = r->bytesAvailable(); disponivel > 0) {
            const qsizetype antes = troca.corpo.size();
            troca.corpo.resize(antes + disponivel);
            const qint64 lidos = r->read(troca.corpo.data() + antes, disponivel);
            troca.corpo.truncate(antes + std::max<qint64>(lidos, 0));
        }
    } catch (const std::bad_alloc &) {
        troca.corpo = QByteArray();
        troca.semMemoria = true;
        r->abort();
    }
}

// O errorString do Qt vem em inglês; a mensagem da lista é toda em português.
QString descricaoJson(QJsonParseError::ParseError e)
{
    switch (e) {
    case QJsonParseError::NoError: break;
    case QJsonParseError::UnterminatedObject: return QStringLiteral("objeto sem fim");
    case QJsonParseError::MissingNameSeparator: return QStringLiteral("falta \":\" depois de um nome");
    case QJsonParseError::UnterminatedArray: return QStringLiteral("vetor sem fim");
    case QJsonParseError::MissingValueSeparator: return QStringLiteral("falta \",\" entre valores");
    case QJsonParseError::IllegalValue: return QStringLiteral("valor inválido");
    case QJsonParseError::TerminationByNumber: return QStringLiteral("o texto acaba no meio de um número");
    case QJsonParseError::IllegalNumber: return QStringLiteral("número inválido");
    case QJsonParseError::IllegalEscapeSequence: return QStringLiteral("escape inválido num texto");
    case QJsonParseError::IllegalUTF8String: return QStringLiteral("texto que não é UTF-8 válido");
    case QJsonParseError::UnterminatedString: return QStringLiteral("texto sem as aspas do fim");
    case QJsonParseError::MissingObject: return QStringLiteral("falta um objeto");
    case QJsonParseError::DeepNesting: return QStringLiteral("aninhamento fundo demais");
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("documento grande demais");
    case QJsonParseError::GarbageAtEnd: return QStringLiteral("sobra texto depois do valor");
    }
    return QStringLiteral("formato inválido");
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
    // Os redirecionamentos são seguidos aqui, não pelo Qt: o Qt 6.4 às vezes repete o pedido na
    // mesma conexão ao segui-los, e assim a contagem, o destino e a regra de nunca descer de
    // https para http (o endereço pode levar credenciais) ficam explícitos.
    nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    // O transferTimeout do Qt mede inatividade; o prazo do programa cobre a troca inteira,
    // redirecionamentos e um corpo que chega a conta-gotas inclusive.
    const auto troca = std::make_shared<Troca>();
    auto *limite = new QTimer(nam);
    limite->setSingleShot(true);
    limite->setTimerType(Qt::PreciseTimer);
    QObject::connect(limite, &QTimer::timeout, nam, [troca] {
        troca->estourou = true;
        if (troca->resposta) troca->resposta->abort();
    });
    limite->start(rede::prazo());
    // Em toda saída, também nas falhas: o prazo para na hora, e não quando o deleteLater chegar.
    const auto liberar = qScopeGuard([nam, limite] {
        limite->stop();
        nam->deleteLater();
    });

    for (int redirecionamentos = 0;; ++redirecionamentos) {
        QNetworkRequest pedido(url);
        pedido.setRawHeader("User-Agent", rede::userAgent);
        QNetworkReply *resposta = nam->get(pedido);
        // Sem isto o Qt lê do socket sem parar e enfileira tudo para esta thread: um servidor rápido
        // passaria do limite na fila antes de a conferência o ver.
        resposta->setReadBufferSize(bufferDeLeitura);
        troca->resposta = resposta;
        troca->corpo.clear();
        QObject::connect(resposta, &QNetworkReply::metaDataChanged, resposta, [troca] { receber(*troca); });
        QObject::connect(resposta, &QNetworkReply::readyRead, resposta, [troca] { receber(*troca); });
        co_await resposta;
        receber(*troca);

        const QNetworkReply::NetworkError erro = resposta->error();
        const QVariant atributo = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = atributo.toInt();
        if (troca->semMemoria) throw std::bad_alloc();
        if (troca->excedeu && !troca->estourou) {
            qCInfo(lcRede) << "corpo acima do limite em" << paraLog(url);
            throw FalhaRede(rede::mensagemDeLimite());
        }
        if (!troca->estourou && erro == QNetworkReply::NoError && ehRedirecionamento(status)) {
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
        if (troca->estourou || !respondeu) {
            qCInfo(lcRede) << "falha ao acessar" << paraLog(url) << (troca->estourou ? "prazo esgotado" : "") << erro
                           << status;
            throw FalhaRede(msgSemAcesso);
        }
        if (status == 401 || status == 403) throw FalhaRede(msgAcessoNegado(status));
        if (status >= 400) throw FalhaRede(msgErroServidor(status));
        break;
    }
    co_return utf8Valido(std::exchange(troca->corpo, {}));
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
                                     .arg(descricaoJson(erro.error))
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
