#pragma once
// A vista de vídeo: uma superfície Qt Quick que desenha a libmpv pela interface de renderização
// OpenGL, com o teclado e o mouse da tabela do player, o estado que os controles mostram e a
// tela cheia. Os controles e a legenda são compostos em QML por cima dela (VistaVideo.qml:
// a vista com ControlesPlayer como filho); na tela cheia a vista vai para a raiz da janela com
// tudo o que está dentro dela, como uma peça só.
//
// Uso: VistaVideo { endereco: item.url; onErro: (texto) => ... }. Cada vista tem um motor só
// seu, criado com ela e destruído quando ela sai da tela; trocar `endereco` reabre no mesmo motor.
//
// Threads: tudo na thread da interface, menos o renderizador (renderizador.h), que vive na thread
// de renderização do Qt Quick e só conversa com a vista por uma `Ponte` que a vista corta ao morrer.
// A janela precisa usar OpenGL: chame `player::prepararGraficos()` antes de criar qualquer janela.
#include "player/regras.h"
#include "player/tela_acesa.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QTimer>
#include <QWindow>
#include <memory>

namespace player {

class Motor;
struct Ponte;

// Antes de qualquer janela: a renderização do Qt Quick em OpenGL (a libmpv desenha em OpenGL).
void prepararGraficos();
// Depois de criar a aplicação: a libmpv recusa partir com LC_NUMERIC diferente de "C".
void prepararLocale();

} // namespace player

class PlayerView : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString endereco READ endereco WRITE definirEndereco NOTIFY enderecoMudou)
    Q_PROPERTY(double posicao READ posicao NOTIFY tempoMudou)
    Q_PROPERTY(double duracao READ duracao NOTIFY tempoMudou)
    Q_PROPERTY(double bufferizado READ bufferizado NOTIFY tempoMudou)
    Q_PROPERTY(double volume READ volume NOTIFY estadoMudou)
    Q_PROPERTY(bool mudo READ mudo NOTIFY estadoMudou)
    Q_PROPERTY(bool pausado READ pausado NOTIFY estadoMudou)
    Q_PROPERTY(bool tocando READ tocando NOTIFY estadoMudou)
    Q_PROPERTY(bool bufferizando READ bufferizando NOTIFY estadoMudou)
    // O indicador de carga aparece só se a carga dura: uma abertura rápida não pisca um indicador
    // (e não paga a animação dele, cara quando a janela é desenhada sem GPU).
    Q_PROPERTY(bool mostrarCarga READ mostrarCarga NOTIFY mostrarCargaMudou)
    Q_PROPERTY(QString textoTempo READ textoTempo NOTIFY tempoMudou)
    Q_PROPERTY(QString legenda READ legenda NOTIFY legendaMudou)
    Q_PROPERTY(bool controlesVisiveis READ controlesVisiveis NOTIFY controlesVisiveisMudou)
    Q_PROPERTY(bool telaCheia READ telaCheia WRITE definirTelaCheia NOTIFY telaCheiaMudou)
    Q_PROPERTY(bool telaAcesa READ telaAcesa NOTIFY estadoMudou)

public:
    explicit PlayerView(QQuickItem *pai = nullptr);
    ~PlayerView() override;

    Renderer *createRenderer() const override;

    QString endereco() const { return m_endereco; }
    void definirEndereco(const QString &endereco);

    double posicao() const;
    double duracao() const;
    double bufferizado() const;
    double volume() const;
    bool mudo() const { return m_mudo.ativo; }
    bool pausado() const;
    bool tocando() const;
    bool bufferizando() const;
    QString textoTempo() const;
    bool mostrarCarga() const { return m_mostrarCarga; }
    QString legenda() const;
    bool controlesVisiveis() const { return m_controlesVisiveis; }
    bool telaCheia() const { return m_telaCheia; }
    void definirTelaCheia(bool sim);
    bool telaAcesa() const { return m_telaAcesa.ativo(); }

    Q_INVOKABLE void tocar();
    Q_INVOKABLE void pausar();
    Q_INVOKABLE void alternarPausa();
    Q_INVOKABLE void buscar(double segundos);
    Q_INVOKABLE void buscarRelativo(double segundos);
    Q_INVOKABLE void definirVolume(double volume);
    Q_INVOKABLE void alternarMudo();
    Q_INVOKABLE void proximo();
    Q_INVOKABLE void anterior();
    Q_INVOKABLE void alternarTelaCheia() { definirTelaCheia(!m_telaCheia); }
    // O mouse entrou ou se mexeu sobre a vista (também sobre os controles): mostra os controles
    // e reinicia a contagem para escondê-los.
    Q_INVOKABLE void mouseMexeu();
    Q_INVOKABLE void mouseSaiu();

    // Para quem mede ou testa: o motor e o estado do renderizador.
    player::Motor *motor() const { return m_motor; }
    // Para o renderizador, na sincronização (a thread da interface está parada).
    std::shared_ptr<player::Ponte> ponte() const { return m_ponte; }
    // Chamado pelo renderizador (por fila, na thread da interface) quando o contexto de
    // renderização da libmpv existe.
    void saidaCriada();

    static constexpr int esconderControlesMs = 3000;
    static constexpr int duploCliqueMs = 400;
    static constexpr int atrasoIndicadorCargaMs = 300;

Q_SIGNALS:
    void enderecoMudou();
    void estadoMudou();
    void tempoMudou();
    void mostrarCargaMudou();
    void legendaMudou();
    void controlesVisiveisMudou();
    void telaCheiaMudou();
    // O retorno de erro do dono: cada texto de erro do motor, na thread da interface.
    void erro(const QString &texto);
    // O primeiro quadro de vídeo depois de uma abertura chegou à superfície.
    void primeiroQuadro();

protected:
    void componentComplete() override;
    void itemChange(ItemChange mudanca, const ItemChangeData &valor) override;
    void keyPressEvent(QKeyEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void hoverEnterEvent(QHoverEvent *e) override;
    void hoverMoveEvent(QHoverEvent *e) override;
    void hoverLeaveEvent(QHoverEvent *e) override;

private:
    void abrir();
    void executar(player::Acao acao);
    void atualizarTelaAcesa();
    void atualizarIndicadorCarga();
    void aplicarTelaCheia();
    void estadoDoAplicativo(Qt::ApplicationState estado);

    QString m_endereco;
    bool m_completo = false;
    player::Motor *m_motor = nullptr;
    std::shared_ptr<player::Ponte> m_ponte;
    bool m_mostrarCarga = false;
    QTimer m_atrasoCarga;

    player::Mudo m_mudo;
    player::TelaAcesa m_telaAcesa;

    bool m_controlesVisiveis = false;
    QTimer m_esconder;

    bool m_telaCheia = false;
    QPointer<QQuickItem> m_paiAntes;
    QPointer<QQuickItem> m_irmaoDepois;
    qreal m_zAntes = 0;
    Qt::WindowStates m_estadoJanelaAntes;

    // Arrasto vertical e clique duplo.
    QPointF m_inicioArrasto;
    QPointF m_ultimoPonto;
    bool m_arrastando = false;
    QElapsedTimer m_ultimoClique;
};
