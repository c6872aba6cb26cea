/*
 * Implements the video view item that QML places on the page: it creates a `Motor` once the
 * component is complete, relays its signals and state as its own, and sends playback controls to
 * it. Opening is split in two steps. `abrir()` passes the address and its User-Agent header to the
 * engine, and the engine holds it as pending until `saidaCriada()` attaches the video output.
 * Keys, the wheel, vertical drags and double clicks are mapped to `Acao` values and run through
 * `executar()`. Two single-shot timers hide the controls and delay the loading indicator.
 * Fullscreen moves this same item to the window root and later puts it back.
 */
#include "player/player_view.h"

#include "player/motor.h"
#include "player/renderizador.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QStyleHints>
#include <clocale>

Q_LOGGING_CATEGORY(lcPlayerView, "corvana.player.player_view")

namespace player {

// Must run before any QQuickWindow exists, since Qt reads the graphics API only when the first
// window is created.
void prepararGraficos() { QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL); }

// libmpv expects the C numeric locale, so decimal values are read with a dot.
void prepararLocale() { std::setlocale(LC_NUMERIC, "C"); }

} // namespace player

using namespace player;

// The bridge points back to this view until the destructor calls `cortar()`.
PlayerView::PlayerView(QQuickItem *pai) : QQuickFramebufferObject(pai), m_ponte(std::make_shared<Ponte>())
{
    m_ponte->vista = this;
    setFlag(ItemIsFocusScope);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setMirrorVertically(false);
    m_esconder.setSingleShot(true);
    m_esconder.setInterval(esconderControlesMs);
    // Each mouse move restarts this timer, so the controls hide only after `esconderControlesMs`
    // with no movement.
    connect(&m_esconder, &QTimer::timeout, this, [this] {
        m_controlesVisiveis = false;
        Q_EMIT controlesVisiveisMudou();
    });
    // The spinner appears only if buffering lasts the whole interval, so short seeks never flash
    // it.
    m_atrasoCarga.setSingleShot(true);
    m_atrasoCarga.setInterval(atrasoIndicadorCargaMs);
    connect(&m_atrasoCarga, &QTimer::timeout, this, [this] {
        m_mostrarCarga = true;
        Q_EMIT mostrarCargaMudou();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &PlayerView::estadoDoAplicativo);
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { pausar(); });
}

PlayerView::~PlayerView()
{
    // A assinatura cai primeiro: nada do motor chega a esta vista (nem a quem a escuta) depois.
    if (m_motor) {
        // The view disconnects first so no queued engine signal reaches a half-destroyed view.
        // `descartar()` then stops playback and releases the core.
        disconnect(m_motor, nullptr, this, nullptr);
        m_motor->descartar();
    }
    m_ponte->cortar();
    // Releases the keep-awake request that `atualizarTelaAcesa()` may have left on.
    m_telaAcesa.ativar(false);
    // Saindo da tela com a janela em tela cheia: a janela volta como estava.
    if (m_telaCheia && !(m_estadoJanelaAntes & Qt::WindowFullScreen)) {
        if (QQuickWindow *w = window()) w->setWindowStates(m_estadoJanelaAntes);
    }
}

QQuickFramebufferObject::Renderer *PlayerView::createRenderer() const { return criarRenderizador(); }

void PlayerView::componentComplete()
{
    QQuickFramebufferObject::componentComplete();
    m_completo = true;
    // Without an engine, every getter returns its default (position 0, volume 100, paused) and
    // every control does nothing.
    if (!mpv::carregada()) {
        qCWarning(lcPlayerView) << "a libmpv não foi carregada: a vista fica sem motor";
    } else {
        m_motor = new Motor(this);
        // The Motor constructor does not fail, but it leaves no instance when libmpv refuses to
        // create or initialize it.
        if (!m_motor->valido()) {
            delete m_motor;
            m_motor = nullptr;
        }
    }
    if (m_motor) {
        connect(m_motor, &Motor::erro, this, &PlayerView::erro);
        // One engine state change refreshes the mute memory, keep-awake and spinner before the
        // view emits its own `estadoMudou`.
        connect(m_motor, &Motor::estadoMudou, this, [this] {
            m_mudo.volumeMudou(m_motor->volume());
            atualizarTelaAcesa();
            atualizarIndicadorCarga();
            Q_EMIT estadoMudou();
        });
        connect(m_motor, &Motor::tempoMudou, this, &PlayerView::tempoMudou);
        connect(m_motor, &Motor::legendaMudou, this, &PlayerView::legendaMudou);
        connect(m_motor, &Motor::primeiroQuadro, this, &PlayerView::primeiroQuadro);
        // This may run before the render output exists. The engine keeps the open pending until
        // `anexarSaida()` is called.
        abrir();
    }
    forceActiveFocus();
}

void PlayerView::definirEndereco(const QString &endereco)
{
    if (endereco == m_endereco) return;
    m_endereco = endereco;
    Q_EMIT enderecoMudou();
    // An address set before completion is only stored, and `componentComplete()` opens it.
    if (m_completo) abrir();
}

void PlayerView::abrir()
{
    if (!m_motor || m_endereco.isEmpty()) return;
    // The engine stores headers per address and applies them in its "on_load" hook, so every
    // stream is requested with this User-Agent.
    m_motor->abrir(m_endereco, {QStringLiteral("User-Agent: ") + agenteUsuario});
}

void PlayerView::saidaCriada()
{
    if (m_motor) m_motor->anexarSaida();
}

// If buffering starts, the timer starts. If buffering ends before the timer fires, the timer stops
// and the spinner never shows. If the spinner is already showing, it is hidden.
void PlayerView::atualizarIndicadorCarga()
{
    if (bufferizando()) {
        if (!m_mostrarCarga && !m_atrasoCarga.isActive()) m_atrasoCarga.start();
        return;
    }
    m_atrasoCarga.stop();
    if (!m_mostrarCarga) return;
    m_mostrarCarga = false;
    Q_EMIT mostrarCargaMudou();
}

double PlayerView::posicao() const { return m_motor ? m_motor->posicao() : 0; }
double PlayerView::duracao() const { return m_motor ? m_motor->duracao() : 0; }
double PlayerView::bufferizado() const { return m_motor ? m_motor->bufferizado() : 0; }
double PlayerView::volume() const { return m_motor ? m_motor->volume() : 100; }
bool PlayerView::pausado() const { return m_motor ? m_motor->pausado() : true; }
bool PlayerView::tocando() const { return m_motor && m_motor->tocando(); }
bool PlayerView::bufferizando() const { return m_motor && m_motor->bufferizando(); }
QString PlayerView::textoTempo() const { return textoPosicao(posicao(), duracao()); }

// Joins the primary and secondary subtitles after trimming them and drops blank ones. For example,
// " Olá " and "" give "Olá".
QString PlayerView::legenda() const
{
    if (!m_motor) return {};
    QStringList partes;
    for (const QString &t : {m_motor->legenda(), m_motor->legendaSecundaria()}) {
        if (!t.trimmed().isEmpty()) partes << t.trimmed();
    }
    return partes.join(u'\n');
}

void PlayerView::tocar()
{
    if (m_motor) m_motor->tocar();
}

void PlayerView::pausar()
{
    if (m_motor) m_motor->pausar();
}

void PlayerView::alternarPausa()
{
    if (m_motor) m_motor->alternarPausa();
}

void PlayerView::buscar(double segundos)
{
    if (m_motor) m_motor->buscar(segundos);
}

void PlayerView::buscarRelativo(double segundos)
{
    if (m_motor) m_motor->buscarRelativo(segundos);
}

void PlayerView::definirVolume(double volume)
{
    if (m_motor) m_motor->definirVolume(volume);
}

void PlayerView::alternarMudo()
{
    if (!m_motor) return;
    // `m_mudo` chooses the new volume from the current one; `estadoMudou` keeps it informed
    // through `volumeMudou()`.
    const double novo = m_mudo.clicar(m_motor->volume());
    m_motor->definirVolume(novo);
}

void PlayerView::proximo()
{
    if (m_motor) m_motor->proximo();
}

void PlayerView::anterior()
{
    if (m_motor) m_motor->anterior();
}

void PlayerView::mouseMexeu()
{
    m_esconder.start();
    if (m_controlesVisiveis) return;
    m_controlesVisiveis = true;
    Q_EMIT controlesVisiveisMudou();
}

void PlayerView::mouseSaiu()
{
    m_esconder.stop();
    if (!m_controlesVisiveis) return;
    m_controlesVisiveis = false;
    Q_EMIT controlesVisiveisMudou();
}

void PlayerView::atualizarTelaAcesa()
{
    const bool antes = m_telaAcesa.ativo();
    // Keep-awake stays on only while a file is loaded, unpaused and not idle. `estadoMudou` is
    // emitted only when that flag actually flips.
    m_telaAcesa.ativar(m_motor && m_motor->tocando());
    if (antes != m_telaAcesa.ativo()) Q_EMIT estadoMudou();
}

void PlayerView::estadoDoAplicativo(Qt::ApplicationState estado)
{
    // Segundo plano de verdade (oculto ou suspenso): pausa e não retoma na volta. Perder o foco
    // para outra janela não conta.
    if ((estado == Qt::ApplicationHidden || estado == Qt::ApplicationSuspended) && tocando()) pausar();
}

void PlayerView::executar(Acao acao)
{
    switch (acao) {
    case Acao::nenhuma: break;
    case Acao::tocar: tocar(); break;
    case Acao::pausar: pausar(); break;
    case Acao::alternarPausa: alternarPausa(); break;
    case Acao::proximo: proximo(); break;
    case Acao::anterior: anterior(); break;
    case Acao::voltar10: buscarRelativo(-10); break;
    case Acao::avancar10: buscarRelativo(10); break;
    case Acao::voltar2: buscarRelativo(-2); break;
    case Acao::avancar2: buscarRelativo(2); break;
    // The step is added to the current volume. `Motor::definirVolume` clamps the result and
    // updates its value at once, so repeated keys add up before the engine confirms.
    case Acao::volumeMais: definirVolume(volume() + passoVolume); break;
    case Acao::volumeMenos: definirVolume(volume() - passoVolume); break;
    case Acao::alternarTelaCheia: alternarTelaCheia(); break;
    case Acao::sairTelaCheia: definirTelaCheia(false); break;
    }
}

void PlayerView::keyPressEvent(QKeyEvent *e)
{
    const Acao acao = acaoDaTecla(e->key());
    // Escape fora da tela cheia fica para quem está acima (a página pode querer usá-lo).
    if (acao == Acao::nenhuma || (acao == Acao::sairTelaCheia && !m_telaCheia)) {
        e->ignore();
        return;
    }
    e->accept();
    executar(acao);
}

void PlayerView::wheelEvent(QWheelEvent *e)
{
    const int dy = e->angleDelta().y();
    // A purely horizontal scroll is ignored so an ancestor can use it.
    if (dy == 0) {
        e->ignore();
        return;
    }
    e->accept();
    executar(dy > 0 ? Acao::volumeMais : Acao::volumeMenos);
}

void PlayerView::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    forceActiveFocus(Qt::MouseFocusReason);
    // The press only records the start point. Whether this becomes a drag or a click is decided on
    // move or release.
    m_inicioArrasto = m_ultimoPonto = e->position();
    m_arrastando = false;
}

void PlayerView::mouseMoveEvent(QMouseEvent *e)
{
    mouseMexeu();
    const QPointF p = e->position();
    if (!m_arrastando) {
        const QPointF d = p - m_inicioArrasto;
        // A drag starts only when the vertical distance reaches startDragDistance and is no
        // smaller than the horizontal distance. With a distance of 10, an offset of (3,12) starts
        // a drag, but (15,12) does not.
        if (std::abs(d.y()) < QGuiApplication::styleHints()->startDragDistance() || std::abs(d.y()) < std::abs(d.x()))
            return;
        m_arrastando = true;
        // A drag breaks any double click in progress.
        m_ultimoClique.invalidate();
    }
    const qreal dy = p.y() - m_ultimoPonto.y();
    m_ultimoPonto = p;
    // Each move event changes the volume by one step, however many pixels it covers. Moving up
    // raises the volume.
    if (dy < 0)
        executar(Acao::volumeMais);
    else if (dy > 0)
        executar(Acao::volumeMenos);
}

void PlayerView::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    if (m_arrastando) {
        m_arrastando = false;
        return;
    }
    // A second release within `duploCliqueMs` toggles fullscreen. Clearing the timer means a third
    // click starts a new pair.
    if (m_ultimoClique.isValid() && m_ultimoClique.elapsed() < duploCliqueMs) {
        m_ultimoClique.invalidate();
        alternarTelaCheia();
        return;
    }
    m_ultimoClique.start();
}

void PlayerView::hoverEnterEvent(QHoverEvent *) { mouseMexeu(); }

void PlayerView::hoverMoveEvent(QHoverEvent *e)
{
    // Hover events that arrive without any change in position do not bring the controls back.
    if (e->position() != e->oldPosF()) mouseMexeu();
}

void PlayerView::hoverLeaveEvent(QHoverEvent *) { mouseSaiu(); }

void PlayerView::itemChange(ItemChange mudanca, const ItemChangeData &valor)
{
    QQuickFramebufferObject::itemChange(mudanca, valor);
    // A vista toma o foco ao aparecer. Ao entrar numa janela a árvore ainda pode estar sendo
    // montada (uma página empilhada entra na pilha depois de completa): o pedido vai para depois.
    if ((mudanca == ItemVisibleHasChanged && valor.boolValue) || (mudanca == ItemSceneChange && valor.window))
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isVisible() && window()) forceActiveFocus();
            },
            Qt::QueuedConnection);
}

void PlayerView::definirTelaCheia(bool sim)
{
    if (sim == m_telaCheia) return;
    // Without a window, nothing changes and no signal is emitted.
    QQuickWindow *w = window();
    if (!w) {
        qCWarning(lcPlayerView) << "tela cheia sem janela";
        return;
    }
    m_telaCheia = sim;
    aplicarTelaCheia();
    Q_EMIT telaCheiaMudou();
}

void PlayerView::aplicarTelaCheia()
{
    QQuickWindow *w = window();
    if (m_telaCheia) {
        // A mesma superfície vai para a raiz da janela, por cima de tudo; o motor não percebe.
        m_paiAntes = parentItem();
        m_irmaoDepois = nullptr;
        if (m_paiAntes) {
            const QList<QQuickItem *> irmaos = m_paiAntes->childItems();
            const qsizetype i = irmaos.indexOf(this);
            if (i >= 0 && i + 1 < irmaos.size()) m_irmaoDepois = irmaos.at(i + 1);
        }
        m_zAntes = z();
        setParentItem(w->contentItem());
        setZ(1e6);
        // The window state is captured before going fullscreen. Both leaving fullscreen and the
        // destructor depend on it.
        m_estadoJanelaAntes = w->windowStates();
        w->showFullScreen();
    } else {
        if (m_paiAntes) {
            setParentItem(m_paiAntes);
            if (m_irmaoDepois && m_irmaoDepois->parentItem() == m_paiAntes) stackBefore(m_irmaoDepois);
        }
        setZ(m_zAntes);
        // Uma janela que já estava em tela cheia antes fica como está.
        if (m_estadoJanelaAntes & Qt::WindowMaximized)
            w->showMaximized();
        else if (!(m_estadoJanelaAntes & Qt::WindowFullScreen))
            w->showNormal();
    }
    // Moving the item to another parent can drop keyboard focus, so focus is taken again.
    forceActiveFocus();
}
