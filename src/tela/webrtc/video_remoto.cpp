#include "tela/webrtc/video_remoto.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>

VideoRemoto::VideoRemoto(QQuickItem *pai) : QQuickItem(pai) { setFlag(ItemHasContents, true); }

void VideoRemoto::definirRenderizador(Renderizador *renderizador)
{
    if (renderizador == m_renderizador) return;
    QObject::disconnect(m_ligacao);
    m_renderizador = renderizador;
    if (m_renderizador) m_ligacao = connect(m_renderizador, &Renderizador::quadroNovo, this, &QQuickItem::update);
    Q_EMIT renderizadorMudou();
    update();
}

// Um nó raiz com o fundo preto e, por cima, a imagem inteira e centrada.
QSGNode *VideoRemoto::updatePaintNode(QSGNode *antigo, UpdatePaintNodeData *)
{
    QQuickWindow *janela = window();
    const QImage quadro = m_renderizador ? m_renderizador->quadro() : QImage();
    if (!janela) {
        delete antigo;
        return nullptr;
    }
    auto *raiz = static_cast<QSGRectangleNode *>(antigo);
    if (!raiz) {
        raiz = janela->createRectangleNode();
        raiz->setColor(Qt::black);
        m_chaveDesenhada = -1;
    }
    raiz->setRect(boundingRect());

    auto *imagem = static_cast<QSGImageNode *>(raiz->firstChild());
    if (quadro.isNull()) {
        if (imagem) {
            raiz->removeChildNode(imagem);
            delete imagem;
        }
        m_chaveDesenhada = -1;
        return raiz;
    }
    if (!imagem) {
        imagem = janela->createImageNode();
        imagem->setOwnsTexture(true);
        imagem->setFiltering(QSGTexture::Linear);
        raiz->appendChildNode(imagem);
    }
    if (quadro.cacheKey() != m_chaveDesenhada) {
        // A textura guarda uma cópia rasa da imagem e a envia à GPU uma vez, no próximo desenho.
        imagem->setTexture(janela->createTextureFromImage(quadro));
        m_chaveDesenhada = quadro.cacheKey();
    }
    const QSizeF area = size();
    QSizeF alvo = QSizeF(quadro.size()).scaled(area, Qt::KeepAspectRatio);
    imagem->setRect(QRectF(QPointF((area.width() - alvo.width()) / 2, (area.height() - alvo.height()) / 2), alvo));
    return raiz;
}
