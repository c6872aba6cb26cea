#pragma once
// Os logos dos itens: um GET HTTP simples (sem o agente de usuário do player), poucos ao mesmo
// tempo, imagem decodificada fora da thread da interface já no tamanho da linha (nunca a figura
// inteira guardada) e um cache em memória por endereço limitado em bytes (o menos usado sai).
//
// O QML pede pelo provedor de imagens "logos" (Image { source: Comum.fonteDoLogo(endereco) }).
// Linhas que saem da tela cancelam o pedido: o que ainda está na fila é descartado; um download já
// em voo termina (é pequeno) e fica no cache. A fila atende primeiro o pedido mais novo (as linhas
// que acabaram de aparecer). Um endereço que falhou não é pedido de novo na execução.
//
// Threads: `CarregadorLogos` vive na thread da interface e só é tocado nela (fila, cache, rede).
// O provedor é chamado pela thread de imagens do Qt Quick e só posta pedidos para lá; a
// decodificação roda no QThreadPool global e devolve o resultado à thread da interface.
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace logos {
// Um pedido de logo. `entregar` é chamado uma vez, na thread da interface, com a imagem ou com o
// motivo da falha; `cancelado` pode ser marcado de qualquer thread.
struct Pedido {
    QString endereco;
    QSize tamanho;
    std::atomic<bool> cancelado{false};

    virtual ~Pedido() = default;
    virtual void entregar(const QImage &imagem, const QString &erro) = 0;
};
} // namespace logos

class CarregadorLogos : public QObject {
    Q_OBJECT

public:
    struct Limites {
        qint64 bytesCache = 8 * 1024 * 1024; // imagens já decodificadas (48 × 48 ≈ 9 KB cada)
        int simultaneos = 4;                 // downloads ao mesmo tempo
        qint64 bytesDownload = 4 * 1024 * 1024;
        int falhasLembradas = 4096;
    };

    explicit CarregadorLogos(QObject *pai = nullptr);
    explicit CarregadorLogos(Limites limites, QObject *pai = nullptr);
    ~CarregadorLogos() override;

    // O do processo (criado na primeira chamada, na thread da interface).
    static CarregadorLogos &doProcesso();

    // Pede a imagem de `pedido->endereco` reduzida para caber em `pedido->tamanho`; a resposta
    // chega por `pedido->entregar`. Só na thread da interface.
    void pedir(std::shared_ptr<logos::Pedido> pedido);
    // A linha que pediu `endereco` saiu da tela: tira da fila o que ninguém mais quer.
    void cancelado(const QString &endereco);
    // Se `endereco` já falhou nesta execução (e ainda é lembrado): a linha nem o pede.
    bool falhou(const QString &endereco) const { return m_falhas.contains(endereco); }

    qint64 bytesEmCache() const { return m_cache.totalCost(); }
    int baixando() const { return int(m_emVoo.size()); }
    const Limites &limites() const { return m_limites; }

private:
    void bombear();
    void revisar(const QString &endereco);
    void concluirDownload(const QString &endereco, QNetworkReply *resposta);
    void concluirDecodificacao(const QString &endereco, QList<std::pair<QSize, QImage>> imagens, QString erro);

    Limites m_limites;
    QNetworkAccessManager *m_rede = nullptr;
    QCache<QString, QImage> m_cache;   // chave: endereço + tamanho
    QCache<QString, QString> m_falhas; // endereço → motivo
    QList<QString> m_fila;             // endereços à espera; o último é o mais novo
    QHash<QString, QList<std::shared_ptr<logos::Pedido>>> m_esperando;
    QHash<QString, QPointer<QNetworkReply>> m_emVoo; // inclui os em decodificação (sem resposta)
};

// O provedor de imagens "logos": image://logos/<endereço codificado>.
class ProvedorLogos : public QQuickAsyncImageProvider {
public:
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
