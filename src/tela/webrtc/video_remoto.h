#pragma once
// A vista do vídeo remoto no QML: `VideoRemoto { renderizador: recepcao.renderizador }`.
// Desenha o quadro mais recente do renderizador, inteiro e centrado (proporção mantida, faixas
// pretas onde sobrar), sem espelhar. No OpenGL uma só textura serve a todos os quadros (refeita
// só quando o tamanho muda) e cada quadro novo é um único envio à GPU, na thread de desenho.
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "tela/webrtc/renderizador.h"

class VideoRemoto : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Renderizador *renderizador READ renderizador WRITE definirRenderizador NOTIFY renderizadorMudou)

public:
    explicit VideoRemoto(QQuickItem *pai = nullptr);

    Renderizador *renderizador() const { return m_renderizador; }
    void definirRenderizador(Renderizador *renderizador);

Q_SIGNALS:
    void renderizadorMudou();

protected:
    QSGNode *updatePaintNode(QSGNode *antigo, UpdatePaintNodeData *) override;

private:
    QPointer<Renderizador> m_renderizador;
    QMetaObject::Connection m_ligacao;
    qint64 m_chaveDesenhada = -1;
};
