/*
 * Draws libmpv into a PlayerView from the Qt Quick render thread. synchronize takes the engine
 * instance and the Ponte from the view once, as soon as the view has a motor. The first render
 * after that creates the libmpv render context while the Qt Quick OpenGL context is current. Every
 * later frame is drawn straight into the item's FBO. libmpv's update callback reaches the view
 * only through the Ponte, which queues update() on the UI thread.
 */
#include "player/renderizador.h"

#include "player/libmpv.h"
#include "player/motor.h"
#include "player/player_view.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#if defined(Q_OS_LINUX)
#include <QtGui/qguiapplication_platform.h>
#endif

Q_DECLARE_LOGGING_CATEGORY(lcPlayerView)

namespace player {
namespace {

// libmpv uses this to resolve GL functions from whatever context is current on the calling thread;
// it returns null when there is none.
void *enderecoGl(void *, const char *nome)
{
    QOpenGLContext *c = QOpenGLContext::currentContext();
    return c ? reinterpret_cast<void *>(c->getProcAddress(nome)) : nullptr;
}

// Vive na thread de renderização. Cria o contexto de renderização da libmpv no primeiro quadro
// (o contexto OpenGL do Qt Quick está corrente) e o libera no destrutor, antes de soltar o núcleo.
class Renderizador : public QQuickFramebufferObject::Renderer {
public:
    ~Renderizador() override
    {
        // The update callback is removed before the context is freed, so libmpv stops calling into
        // the Ponte. The instance is released only afterwards.
        if (m_contexto) {
            const auto &a = mpv::api();
            a.mpv_render_context_set_update_callback(m_contexto, nullptr, nullptr);
            a.mpv_render_context_free(m_contexto);
        }
        m_instancia.reset();
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        // Capture happens once; after a failure, later synchronizations do nothing.
        if (m_instancia || m_falhou) return;
        auto *vista = static_cast<PlayerView *>(item);
        // The view may not have an engine yet; the next synchronize tries again.
        if (!vista->motor()) return;
        m_instancia = vista->motor()->instancia();
        m_ponte = vista->ponte();
    }

    void render() override
    {
        // Creation waits for render because only here is Qt Quick's OpenGL context current.
        if (!m_contexto && m_instancia && !m_falhou) criarContexto();
        auto *gl = QOpenGLContext::currentContext()->functions();
        // With no context, either not created yet or failed, the frame is cleared to opaque black.
        if (!m_contexto) {
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const auto &a = mpv::api();
        a.mpv_render_context_update(m_contexto);
        QOpenGLFramebufferObject *fbo = framebufferObject();
        // The last field is libmpv's internal format; 0 leaves it unspecified.
        mpv_opengl_fbo alvo{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int inverter = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &alvo},
            {MPV_RENDER_PARAM_FLIP_Y, &inverter},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        // Draws the current video frame into the item's FBO at its full size.
        a.mpv_render_context_render(m_contexto, params);
    }

private:
    void criarContexto()
    {
        mpv_opengl_init_params gl{&enderecoGl, nullptr};
        // libmpv reads this list until the MPV_RENDER_PARAM_INVALID entry added below.
        QList<mpv_render_param> params{
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        };
#if defined(Q_OS_LINUX) && QT_CONFIG(xcb)
        // Com o display X11 a libmpv pode usar a decodificação por hardware com interop (VA-API).
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            params.append({MPV_RENDER_PARAM_X11_DISPLAY, x11->display()});
#endif
        params.append({MPV_RENDER_PARAM_INVALID, nullptr});
        const auto &a = mpv::api();
        // On failure m_falhou stays set, so every later frame is black and creation is never tried
        // again.
        if (const int r = a.mpv_render_context_create(&m_contexto, m_instancia->handle(), params.data()); r < 0) {
            qCWarning(lcPlayerView) << "contexto de renderização da libmpv falhou:" << a.mpv_error_string(r);
            m_contexto = nullptr;
            m_falhou = true;
            return;
        }
        // Retorno numa thread da libmpv: só agenda um quadro na vista.
        a.mpv_render_context_set_update_callback(
            m_contexto,
            [](void *ctx) {
                auto *p = static_cast<Ponte *>(ctx);
                // The exchange merges bursts: while one update is still queued, further callbacks
                // add nothing. The flag is cleared on the UI thread just before update(), so the
                // next callback queues again.
                if (p->atualizacaoAgendada.exchange(true)) return;
                p->chamar([p](PlayerView *v) {
                    p->atualizacaoAgendada = false;
                    v->update();
                });
            },
            m_ponte.get());
        // Queued to the UI thread; it is dropped if the view has already cut the Ponte.
        m_ponte->chamar([](PlayerView *v) { v->saidaCriada(); });
    }

    std::shared_ptr<InstanciaMpv> m_instancia;
    std::shared_ptr<Ponte> m_ponte;
    mpv_render_context *m_contexto = nullptr;
    bool m_falhou = false;
};

} // namespace

// Qt Quick takes ownership of the renderer returned through createRenderer.
QQuickFramebufferObject::Renderer *criarRenderizador() { return new Renderizador; }

} // namespace player
