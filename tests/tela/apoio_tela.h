#pragma once
// Apoio dos testes do compartilhamento: uma janela com conteúdo em movimento (a captura precisa
// de imagem que muda) e a configuração de loopback que todo teste usa.
#include "tela/configuracao_peer.h"
#include "tela/sinal.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

// Pinta um fundo que muda de cor e uma faixa que anda, ~30 vezes por segundo.
class JanelaAnimada : public QRasterWindow {
public:
    explicit JanelaAnimada(const QString &titulo, QSize tamanho = QSize(640, 360))
    {
        setTitle(titulo);
        resize(tamanho);
        connect(&m_relogio, &QTimer::timeout, this, [this] {
            ++m_passo;
            update();
        });
        m_relogio.start(33);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), QColor::fromHsv((m_passo * 7) % 360, 200, 220));
        const int x = (m_passo * 11) % qMax(1, width());
        p.fillRect(QRect(x, 0, width() / 8, height()), Qt::black);
    }

private:
    QTimer m_relogio;
    int m_passo = 0;
};

// Todo teste fica no loopback: ICE só em 127.0.0.1 (sem STUN) e o relay que o teste der.
inline void prepararLoopback(const QUrl &relay)
{
    definirIceSomenteLoopback(true);
    Sinal::definirEndereco(relay);
}
