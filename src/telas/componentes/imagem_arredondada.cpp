/*
 * Loads the image synchronously whenever the source changes, then clips it to a rounded rectangle
 * of the current radius each time the item repaints.
 */
#include "telas/componentes/imagem_arredondada.h"

#include <QPainter>
#include <QPainterPath>

ImagemArredondada::ImagemArredondada(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ImagemArredondada::definirFonte(const QUrl &fonte)
{
    if (fonte == m_fonte) return;
    m_fonte = fonte;
    // Só recursos e arquivos locais: a marca e ícones do programa, nunca a rede.
    const QString caminho = fonte.scheme() == u"qrc" ? u':' + fonte.path() : fonte.toLocalFile();
    m_imagem = caminho.isEmpty() ? QImage() : QImage(caminho);
    Q_EMIT fonteMudou();
    update();
}

void ImagemArredondada::definirRaio(qreal raio)
{
    if (qFuzzyCompare(raio, m_raio)) return;
    m_raio = raio;
    Q_EMIT raioMudou();
    update();
}

void ImagemArredondada::paint(QPainter *pintor)
{
    if (m_imagem.isNull()) return;
    const QRectF area = boundingRect();
    pintor->setRenderHint(QPainter::Antialiasing);
    pintor->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath recorte;
    recorte.addRoundedRect(area, m_raio, m_raio);
    pintor->setClipPath(recorte);
    // The image is stretched to the whole item, so its aspect ratio is not kept.
    pintor->drawImage(area, m_imagem);
}
