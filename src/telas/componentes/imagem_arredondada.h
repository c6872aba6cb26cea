#pragma once
// Uma imagem dos recursos (ou de arquivo local) desenhada com os cantos arredondados e suavizados.
// O Qt Quick 6.4 não recorta por cantos arredondados sem shaders próprios; para imagens pequenas
// como a marca, pintar em software é simples e barato.
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ImagemArredondada : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl fonte READ fonte WRITE definirFonte NOTIFY fonteMudou)
    Q_PROPERTY(qreal raio READ raio WRITE definirRaio NOTIFY raioMudou)
    Q_PROPERTY(bool carregada READ carregada NOTIFY fonteMudou)

public:
    explicit ImagemArredondada(QQuickItem *parent = nullptr);

    QUrl fonte() const { return m_fonte; }
    void definirFonte(const QUrl &fonte);
    qreal raio() const { return m_raio; }
    void definirRaio(qreal raio);
    bool carregada() const { return !m_imagem.isNull(); }

    void paint(QPainter *pintor) override;

Q_SIGNALS:
    void fonteMudou();
    void raioMudou();

private:
    QUrl m_fonte;
    qreal m_raio = 0;
    QImage m_imagem;
};
