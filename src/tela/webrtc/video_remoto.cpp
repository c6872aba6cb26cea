#include "tela/webrtc/video_remoto.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <qsgtexture_platform.h>

namespace {

// A textura do vídeo, de vida igual à do nó: criada na thread de desenho com o tamanho do quadro,
// reaproveitada a cada quadro (só os pixels sobem) e refeita apenas quando o tamanho muda. O
// destrutor roda na thread de desenho, com o contexto OpenGL corrente, quando o Qt Quick solta o nó.
class NoTextura : public QSGNode {
public:
    ~NoTextura() override { soltar(); }

    // Envia `quadro` (RGBX8888) à textura; devolve a textura do Qt Quick que a embrulha, nova só
    // quando o tamanho mudou (nullptr se não houver OpenGL).
    QSGTexture *enviar(QQuickWindow *janela, const QImage &quadro, bool *trocou)
    {
        *trocou = false;
        QOpenGLContext *contexto = QOpenGLContext::currentContext();
        if (!contexto) return nullptr;
        QOpenGLFunctions *gl = contexto->functions();
        // O grafo de cena refaz as suas ligações a cada desenho; só a textura ligada e o
        // alinhamento das linhas, que este envio muda, voltam ao que eram.
        GLint ligada = 0, alinhamento = 4;
        gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &ligada);
        gl->glGetIntegerv(GL_UNPACK_ALIGNMENT, &alinhamento);
        if (!m_id || m_tamanho != quadro.size()) {
            soltar();
            gl->glGenTextures(1, &m_id);
            gl->glBindTexture(GL_TEXTURE_2D, m_id);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Sem alfa no OpenGL de mesa: o quarto byte do quadro não chega à janela (nem às capturas
            // dela). No OpenGL ES a textura precisa do formato dos dados.
            const GLint interno = contexto->isOpenGLES() ? GL_RGBA : GL_RGB8;
            gl->glTexImage2D(GL_TEXTURE_2D, 0, interno, quadro.width(), quadro.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             nullptr);
            m_tamanho = quadro.size();
            m_textura.reset(QNativeInterface::QSGOpenGLTexture::fromNative(m_id, janela, m_tamanho));
            *trocou = true;
        }
        gl->glBindTexture(GL_TEXTURE_2D, m_id);
        // Linhas com passo maior que a largura (alinhamento do decodificador) sobem sem cópia.
        const bool passoJusto = quadro.bytesPerLine() == qsizetype(quadro.width()) * 4;
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (!passoJusto && !contexto->isOpenGLES())
            gl->glPixelStorei(0x0CF2 /* GL_UNPACK_ROW_LENGTH */, GLint(quadro.bytesPerLine() / 4));
        if (passoJusto || !contexto->isOpenGLES()) {
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, quadro.width(), quadro.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                                quadro.constBits());
        } else {
            for (int y = 0; y < quadro.height(); ++y)
                gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, quadro.width(), 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                    quadro.constScanLine(y));
        }
        if (!passoJusto && !contexto->isOpenGLES()) gl->glPixelStorei(0x0CF2, 0);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, alinhamento);
        gl->glBindTexture(GL_TEXTURE_2D, GLuint(ligada));
        return m_textura.get();
    }

private:
    void soltar()
    {
        m_textura.reset();
        if (m_id) {
            if (QOpenGLContext *contexto = QOpenGLContext::currentContext())
                contexto->functions()->glDeleteTextures(1, &m_id);
            m_id = 0;
        }
        m_tamanho = {};
    }

    GLuint m_id = 0;
    QSize m_tamanho;
    std::unique_ptr<QSGTexture> m_textura;
};

} // namespace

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

// Árvore: o fundo preto (raiz) e, dentro dele, o dono da textura com a imagem inteira e centrada.
// Roda na thread de desenho com a da interface parada: ler o quadro do renderizador aqui é seguro.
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
        raiz->appendChildNode(new NoTextura);
        m_chaveDesenhada = -1;
    }
    raiz->setRect(boundingRect());
    auto *dono = static_cast<NoTextura *>(raiz->firstChild());

    auto *imagem = static_cast<QSGImageNode *>(dono->firstChild());
    if (quadro.isNull()) {
        if (imagem) {
            dono->removeChildNode(imagem);
            delete imagem;
        }
        m_chaveDesenhada = -1;
        return raiz;
    }
    if (!imagem) {
        imagem = janela->createImageNode();
        imagem->setFiltering(QSGTexture::Linear);
        dono->appendChildNode(imagem);
        m_chaveDesenhada = -1;
    }
    if (quadro.cacheKey() != m_chaveDesenhada) {
        const bool openGl = janela->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
        bool trocou = false;
        QSGTexture *textura = openGl ? dono->enviar(janela, quadro, &trocou) : nullptr;
        if (textura) {
            // A textura é do dono; o nó só a desenha.
            if (trocou || imagem->texture() != textura) {
                imagem->setOwnsTexture(false);
                imagem->setTexture(textura);
            }
            imagem->markDirty(QSGNode::DirtyMaterial);
        } else {
            // Sem OpenGL (o desenho por software): uma textura por quadro, que o nó possui.
            imagem->setOwnsTexture(true);
            imagem->setTexture(janela->createTextureFromImage(quadro));
        }
        m_chaveDesenhada = quadro.cacheKey();
    }
    const QSizeF area = size();
    QSizeF alvo = QSizeF(quadro.size()).scaled(area, Qt::KeepAspectRatio);
    imagem->setRect(QRectF(QPointF((area.width() - alvo.width()) / 2, (area.height() - alvo.height()) / 2), alvo));
    return raiz;
}
