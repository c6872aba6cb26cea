#include "telas/logos.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QUrl>
#include <atomic>

Q_LOGGING_CATEGORY(lcLogos, "corvana.telas.logos")

namespace {

// Tamanho em que a imagem é guardada quando o QML não diz (o quadrado da linha).
constexpr QSize tamanhoPadrao(48, 48);
// Uma figura maior que isso não é logo: nem tenta decodificar.
constexpr qint64 pixelsMaximos = 4096LL * 4096LL;
constexpr int limiteTransferenciaMs = 15000;

QString chaveCache(const QString &endereco, QSize tamanho)
{
    return endereco + u'\n' + QString::number(tamanho.width()) + u'x' + QString::number(tamanho.height());
}

// Decodifica já reduzida ao tamanho da linha, proporção mantida. Roda fora da thread da interface.
QImage decodificar(const QByteArray &bytes, QSize caixa, QString *erro)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader leitor(&buffer);
    const QSize original = leitor.size();
    if (original.isValid()) {
        if (qint64(original.width()) * original.height() > pixelsMaximos) {
            *erro = QStringLiteral("imagem grande demais");
            return {};
        }
        if (original.width() > caixa.width() || original.height() > caixa.height())
            leitor.setScaledSize(original.scaled(caixa, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage imagem = leitor.read();
    if (imagem.isNull()) {
        *erro = leitor.errorString();
        return {};
    }
    if (imagem.width() > caixa.width() || imagem.height() > caixa.height())
        imagem = imagem.scaled(caixa, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return imagem.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

namespace logos {

class Resposta;

// Um pedido do QML: liga a resposta (thread de imagens) ao carregador (thread da interface).
// A resposta pode morrer a qualquer momento; `entregar` só a toca sob o mutex.
struct PedidoQml : Pedido {
    QMutex mutex;
    Resposta *resposta = nullptr;

    void entregar(const QImage &imagem, const QString &erro) override;
};

class Resposta : public QQuickImageResponse {
public:
    explicit Resposta(std::shared_ptr<PedidoQml> pedido) : m_pedido(std::move(pedido))
    {
        QMutexLocker trava(&m_pedido->mutex);
        m_pedido->resposta = this;
    }
    ~Resposta() override
    {
        QMutexLocker trava(&m_pedido->mutex);
        m_pedido->resposta = nullptr;
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_imagem);
    }
    QString errorString() const override { return m_erro; }

    // A linha saiu da tela antes de a imagem chegar.
    void cancel() override
    {
        m_pedido->cancelado = true;
        const QString endereco = m_pedido->endereco;
        CarregadorLogos *carregador = &CarregadorLogos::doProcesso();
        QMetaObject::invokeMethod(
            carregador, [carregador, endereco] { carregador->cancelado(endereco); }, Qt::QueuedConnection);
    }

private:
    friend struct PedidoQml;
    std::shared_ptr<PedidoQml> m_pedido;
    QImage m_imagem;
    QString m_erro;
};

void PedidoQml::entregar(const QImage &imagem, const QString &erro)
{
    QMutexLocker trava(&mutex);
    if (!resposta) return;
    resposta->m_imagem = imagem;
    resposta->m_erro = imagem.isNull() && erro.isEmpty() ? QStringLiteral("logo indisponível") : erro;
    // A conexão do Qt Quick com `finished` é enfileirada (a resposta vive na thread de imagens):
    // ninguém a apaga enquanto o mutex está preso.
    Q_EMIT resposta->finished();
    resposta = nullptr;
}

} // namespace logos

CarregadorLogos::CarregadorLogos(QObject *pai) : CarregadorLogos(Limites{}, pai) {}

CarregadorLogos::CarregadorLogos(Limites limites, QObject *pai)
    : QObject(pai), m_limites(limites), m_rede(new QNetworkAccessManager(this))
{
    m_cache.setMaxCost(m_limites.bytesCache);
    m_falhas.setMaxCost(m_limites.falhasLembradas);
    // O agente de usuário do player nunca vai aqui; o Qt manda o dele.
    m_rede->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_rede->setTransferTimeout(limiteTransferenciaMs);
}

CarregadorLogos::~CarregadorLogos()
{
    for (auto it = m_esperando.begin(); it != m_esperando.end(); ++it)
        for (const auto &p : *it) p->entregar({}, QStringLiteral("carregador encerrado"));
}

CarregadorLogos &CarregadorLogos::doProcesso()
{
    // Criado na primeira chamada, que é da thread da interface (o singleton Comum, antes de
    // qualquer logo); a aplicação é a dona.
    static CarregadorLogos *const unico = new CarregadorLogos(QCoreApplication::instance());
    return *unico;
}

void CarregadorLogos::pedir(std::shared_ptr<logos::Pedido> pedido)
{
    if (!pedido->cancelado) {
        const QString &endereco = pedido->endereco;
        if (const QImage *img = m_cache.object(chaveCache(endereco, pedido->tamanho))) {
            pedido->entregar(*img, {});
        } else if (const QString *motivo = m_falhas.object(endereco)) {
            pedido->entregar({}, *motivo);
        } else {
            auto &lista = m_esperando[endereco];
            lista.append(std::move(pedido));
            if (!m_emVoo.contains(endereco)) {
                // O pedido mais novo vai para o fim da fila: é atendido primeiro.
                m_fila.removeOne(endereco);
                m_fila.append(endereco);
            }
        }
    }
    bombear();
}

void CarregadorLogos::cancelado(const QString &endereco)
{
    revisar(endereco);
    bombear();
}

void CarregadorLogos::revisar(const QString &endereco)
{
    auto it = m_esperando.find(endereco);
    if (it == m_esperando.end()) return;
    it->removeIf([](const std::shared_ptr<logos::Pedido> &p) { return p->cancelado.load(); });
    // Um download já em voo termina mesmo sem ninguém esperando: é pequeno e fica no cache para
    // quando a linha voltar. Só a fila perde o que ninguém quer mais.
    if (!it->isEmpty() || m_emVoo.contains(endereco)) return;
    m_esperando.erase(it);
    m_fila.removeOne(endereco);
}

void CarregadorLogos::bombear()
{
    while (m_emVoo.size() < m_limites.simultaneos && !m_fila.isEmpty()) {
        const QString endereco = m_fila.takeLast();
        revisar(endereco);
        if (!m_esperando.contains(endereco)) continue;
        QNetworkRequest req{QUrl(endereco)};
        QNetworkReply *resposta = m_rede->get(req);
        m_emVoo.insert(endereco, resposta);
        connect(resposta, &QNetworkReply::downloadProgress, resposta, [this, resposta](qint64 recebidos, qint64) {
            if (recebidos > m_limites.bytesDownload) resposta->abort();
        });
        connect(resposta, &QNetworkReply::finished, this,
                [this, endereco, resposta] { concluirDownload(endereco, resposta); });
    }
}

void CarregadorLogos::concluirDownload(const QString &endereco, QNetworkReply *resposta)
{
    resposta->deleteLater();
    m_emVoo[endereco] = nullptr; // continua contando como em voo até decodificar
    const int status = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (resposta->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status >= 300))) {
        const QString motivo = resposta->errorString();
        m_emVoo.remove(endereco);
        m_falhas.insert(endereco, new QString(motivo), 1);
        const auto esperando = m_esperando.take(endereco);
        for (const auto &p : esperando) p->entregar({}, motivo);
        bombear();
        return;
    }
    QList<QSize> tamanhos;
    for (const auto &p : m_esperando.value(endereco))
        if (!tamanhos.contains(p->tamanho)) tamanhos.append(p->tamanho);
    if (tamanhos.isEmpty()) tamanhos.append(tamanhoPadrao);
    const QByteArray bytes = resposta->readAll();
    QPointer<CarregadorLogos> self(this);
    QThreadPool::globalInstance()->start([self, endereco, bytes, tamanhos] {
        QList<std::pair<QSize, QImage>> imagens;
        QString erro;
        for (const QSize &t : tamanhos) {
            QImage img = decodificar(bytes, t, &erro);
            if (img.isNull()) break;
            imagens.append({t, std::move(img)});
        }
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, endereco, imagens, erro] {
                if (self) self->concluirDecodificacao(endereco, imagens, erro);
            },
            Qt::QueuedConnection);
    });
}

void CarregadorLogos::concluirDecodificacao(const QString &endereco, QList<std::pair<QSize, QImage>> imagens,
                                            QString erro)
{
    m_emVoo.remove(endereco);
    if (imagens.isEmpty()) {
        qCDebug(lcLogos) << "logo não decodificado:" << erro;
        m_falhas.insert(endereco, new QString(erro), 1);
    }
    for (const auto &[tamanho, imagem] : imagens)
        m_cache.insert(chaveCache(endereco, tamanho), new QImage(imagem), qMax<qsizetype>(1, imagem.sizeInBytes()));
    const auto esperando = m_esperando.take(endereco);
    QList<std::shared_ptr<logos::Pedido>> deNovo;
    for (const auto &p : esperando) {
        const QImage *img = nullptr;
        for (const auto &[tamanho, imagem] : imagens)
            if (tamanho == p->tamanho) img = &imagem;
        if (img)
            p->entregar(*img, {});
        else if (imagens.isEmpty())
            p->entregar({}, erro);
        else
            deNovo.append(p); // pediu outro tamanho durante a decodificação
    }
    for (auto &p : deNovo) pedir(std::move(p));
    bombear();
}

QQuickImageResponse *ProvedorLogos::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto pedido = std::make_shared<logos::PedidoQml>();
    pedido->endereco = QUrl::fromPercentEncoding(id.toUtf8());
    pedido->tamanho = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : tamanhoPadrao;
    auto *resposta = new logos::Resposta(pedido);
    CarregadorLogos *carregador = &CarregadorLogos::doProcesso();
    std::shared_ptr<logos::Pedido> base = pedido;
    QMetaObject::invokeMethod(
        carregador, [carregador, base] { carregador->pedir(base); }, Qt::QueuedConnection);
    return resposta;
}
