#pragma once
// O desenho da libmpv numa PlayerView: o renderizador, que vive na thread de renderização do Qt
// Quick, e a ponte pela qual ele (e os retornos da libmpv) falam com a vista.
//
// Contratos de thread e posse:
// - `Ponte` é dividida (shared_ptr) entre a vista e o renderizador. A vista a corta no destrutor;
//   depois disso nenhum retorno chega a ela. `chamar` só enfileira uma chamada para a thread da
//   interface, e nada da libmpv é chamado com a trava.
// - O renderizador cria o contexto de renderização da libmpv no primeiro quadro (com o contexto
//   OpenGL do Qt Quick corrente) e o libera no próprio destrutor, antes de soltar a instância da
//   libmpv que segura.
#include <QMetaObject>
#include <QQuickFramebufferObject>
#include <atomic>
#include <mutex>

class PlayerView;

namespace player {

struct Ponte {
    std::mutex mutex;
    PlayerView *vista = nullptr;
    std::atomic_bool atualizacaoAgendada{false};

    // Enfileira `f(vista)` na thread da interface, se a vista ainda existe.
    template <typename F>
    void chamar(F &&f)
    {
        std::lock_guard trava(mutex);
        if (!vista) return;
        QMetaObject::invokeMethod(
            vista, [v = vista, f = std::forward<F>(f)] { f(v); }, Qt::QueuedConnection);
    }

    void cortar()
    {
        std::lock_guard trava(mutex);
        vista = nullptr;
    }
};

// O renderizador de uma PlayerView (para QQuickFramebufferObject::createRenderer).
QQuickFramebufferObject::Renderer *criarRenderizador();

} // namespace player
