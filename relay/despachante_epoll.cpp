/*
 * A Qt event dispatcher built on Linux epoll plus one eventfd. Each processEvents call delivers
 * posted events, waits in epoll_wait up to the nearest timer deadline, then sends SockAct events
 * to the socket notifiers whose fds came back ready, and timer events for deadlines that have
 * passed. Registering or unregistering a notifier only records it in the per-fd table and marks
 * the fd pending; aplicarPendentes brings the epoll set in line just before each wait. The one
 * exception is removing a fd's last notifier, which deletes it from epoll at once. Timers live in
 * m_temporizadores by id and in m_agenda ordered by (deadline, id), and every change updates both.
 */
#include "relay/despachante_epoll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace relay {

namespace {

// At most 512 ready fds are handled per epoll_wait. The set is level-triggered (no EPOLLET), so
// any fds left over are reported again on the next round.
constexpr int eventosPorVolta = 512;

// Sends SockAct synchronously, which is the event QSocketNotifier turns into its activated signal.
void ativar(QSocketNotifier *vigia)
{
    QEvent evento(QEvent::SockAct);
    QCoreApplication::sendEvent(vigia, &evento);
}

} // namespace

DespachanteEpoll::DespachanteEpoll()
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_despertador = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_epoll >= 0 && m_despertador >= 0) {
        epoll_event evento{};
        evento.events = EPOLLIN;
        evento.data.fd = m_despertador;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_despertador, &evento);
    }
}

DespachanteEpoll::~DespachanteEpoll()
{
    if (m_despertador >= 0) ::close(m_despertador);
    if (m_epoll >= 0) ::close(m_epoll);
}

qint64 DespachanteEpoll::agora()
{
    // Uses steady_clock, so deadlines are unaffected by changes to the wall clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool DespachanteEpoll::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    // Cleared at the start of each call. An interrupt() that arrives while posted events are being
    // delivered skips the wait, because espera stays 0.
    m_interromper.store(false);
    Q_EMIT awake();
    QCoreApplication::sendPostedEvents();

    // Um evento postado depois daqui chama wakeUp(), que acorda o epoll_wait: esperar é seguro.
    int espera = 0;
    if ((flags & QEventLoop::WaitForMoreEvents) && !m_interromper.load()) {
        espera = -1;
        if (!m_agenda.empty() && !(flags & QEventLoop::X11ExcludeTimers))
            espera = int(std::clamp<qint64>(m_agenda.begin()->first - agora(), 0, INT_MAX));
        Q_EMIT aboutToBlock();
    }

    // Applied right before the wait, so notifiers registered while posted events were being
    // delivered are already in the epoll set.
    aplicarPendentes();
    epoll_event eventos[eventosPorVolta];
    int prontos = epoll_wait(m_epoll, eventos, eventosPorVolta, espera);
    if (prontos < 0) prontos = 0; // EINTR: só mais uma volta
    bool algo = false;

    for (int i = 0; i < prontos; ++i) {
        const int fd = eventos[i].data.fd;
        const quint32 ev = eventos[i].events;
        if (fd == m_despertador) {
            quint64 contagem = 0;
            // The eventfd is nonblocking, so reading until the read fails drains the counter and
            // the next wait can block again.
            while (::read(m_despertador, &contagem, sizeof contagem) > 0) {}
            continue;
        }
        // The wakeup fd is still drained above, but socket notifiers are skipped entirely.
        if (flags & QEventLoop::ExcludeSocketNotifiers) continue;
        // Cada entrega pode fechar este ou outros sockets: o registro é consultado de novo
        // antes de cada vigia.
        Vigias *vigias = achar(fd);
        if (vigias && vigias->leitura && (ev & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
            ativar(vigias->leitura);
            algo = true;
        }
        vigias = achar(fd);
        if (vigias && vigias->escrita && (ev & (EPOLLOUT | EPOLLHUP | EPOLLERR))) {
            ativar(vigias->escrita);
            algo = true;
        }
        vigias = achar(fd);
        if (vigias && vigias->excecao && (ev & EPOLLPRI)) {
            ativar(vigias->excecao);
            algo = true;
        }
    }

    // Timers are checked once per call, after all socket deliveries.
    if (!(flags & QEventLoop::X11ExcludeTimers) && !m_agenda.empty() && m_agenda.begin()->first <= agora()) {
        dispararTemporizadores();
        algo = true;
    }
    return algo;
}

void DespachanteEpoll::dispararTemporizadores()
{
    const qint64 instante = agora();
    std::vector<int> vencidos;
    // Due ids are copied out first, because delivering a timer event can insert into or erase from
    // m_agenda while it is being walked.
    for (auto it = m_agenda.begin(); it != m_agenda.end() && it->first <= instante; ++it)
        vencidos.push_back(it->second);
    for (int id : vencidos) {
        auto t = m_temporizadores.find(id);
        // Desregistrado ou reagendado por uma entrega anterior desta mesma volta.
        if (t == m_temporizadores.end() || t->second.prazo > instante) continue;
        // Reagenda antes de entregar: o objeto pode parar ou reiniciar o temporizador no evento.
        m_agenda.erase({t->second.prazo, id});
        // The next deadline counts from the firing instant, not from the old deadline, so missed
        // periods never pile up: an interval of 100 due at 1000 but fired at 1250 next fires at
        // 1350.
        t->second.prazo = instante + t->second.intervalo;
        m_agenda.insert({t->second.prazo, id});
        QObject *objeto = t->second.objeto;
        QTimerEvent evento(id);
        QCoreApplication::sendEvent(objeto, &evento);
    }
}

DespachanteEpoll::Vigias *DespachanteEpoll::achar(int fd)
{
    // Never grows the table: returns nullptr for a negative fd or one past the end. A returned
    // pointer is invalidated by the next obter that resizes.
    return fd >= 0 && size_t(fd) < m_vigias.size() ? &m_vigias[size_t(fd)] : nullptr;
}

DespachanteEpoll::Vigias &DespachanteEpoll::obter(int fd)
{
    // Grows to at least fd+1 or to double the size: size 8 with fd 20 becomes 21, and size 16 with
    // fd 16 becomes 32.
    if (size_t(fd) >= m_vigias.size()) m_vigias.resize(std::max(size_t(fd) + 1, m_vigias.size() * 2));
    return m_vigias[size_t(fd)];
}

void DespachanteEpoll::marcar(int fd)
{
    Vigias &v = obter(fd);
    // The pendente flag keeps each fd in m_pendentes at most once per round.
    if (!v.pendente) {
        v.pendente = true;
        m_pendentes.push_back(fd);
    }
}

void DespachanteEpoll::aplicarPendentes()
{
    for (int fd : m_pendentes) {
        Vigias *encontrado = achar(fd);
        if (!encontrado) continue;
        Vigias &v = *encontrado;
        v.pendente = false;
        quint32 mascara = 0;
        if (v.leitura) mascara |= EPOLLIN;
        if (v.escrita) mascara |= EPOLLOUT;
        if (v.excecao) mascara |= EPOLLPRI;
        // With no notifier left, the fd leaves epoll (if it was in it) and its entry is reset to
        // empty.
        if (mascara == 0) {
            epoll_event evento{};
            if (v.mascara != 0) epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &evento);
            v = Vigias{};
            continue;
        }
        // forcar re-issues the registration even when the mask is unchanged, which happens when a
        // slot got a different notifier.
        if (mascara != v.mascara || v.forcar) {
            epoll_event evento{};
            evento.events = mascara;
            evento.data.fd = fd;
            if (epoll_ctl(m_epoll, v.mascara == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &evento) != 0) {
                // O fd pode ter sido fechado (e saído do epoll sozinho) e reaberto com o mesmo número.
                if (errno == EEXIST)
                    epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &evento);
                else if (errno == ENOENT)
                    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &evento);
            }
            v.mascara = mascara;
            v.forcar = false;
        }
    }
    m_pendentes.clear();
}

void DespachanteEpoll::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    if (fd < 0) return;
    Vigias &v = obter(fd);
    // Any type other than Read or Write goes into the exception slot, which is watched with
    // EPOLLPRI.
    QSocketNotifier *&vaga = notifier->type() == QSocketNotifier::Read    ? v.leitura
                             : notifier->type() == QSocketNotifier::Write ? v.escrita
                                                                          : v.excecao;
    // A different notifier taking an occupied slot sets forcar, so the next aplicarPendentes calls
    // epoll_ctl again for this fd.
    if (vaga && vaga != notifier) v.forcar = true;
    vaga = notifier;
    marcar(fd);
}

void DespachanteEpoll::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    Vigias *encontrado = achar(fd);
    if (!encontrado) return;
    Vigias &v = *encontrado;
    if (v.leitura == notifier) v.leitura = nullptr;
    if (v.escrita == notifier) v.escrita = nullptr;
    if (v.excecao == notifier) v.excecao = nullptr;
    if (!v.leitura && !v.escrita && !v.excecao) {
        // Sai do epoll já: o socket costuma ser fechado em seguida, e o mesmo número pode voltar
        // noutro socket antes da próxima espera.
        epoll_event evento{};
        if (v.mascara != 0) epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &evento);
        v = Vigias{};
        return;
    }
    marcar(fd);
}

void DespachanteEpoll::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    unregisterTimer(timerId);
    // A negative interval is treated as 0. Registering an id that already exists replaces the old
    // timer, because it is first removed from both maps.
    Temporizador t{std::max<qint64>(0, interval), timerType, object, agora() + std::max<qint64>(0, interval)};
    m_agenda.insert({t.prazo, timerId});
    m_temporizadores.emplace(timerId, t);
}

bool DespachanteEpoll::unregisterTimer(int timerId)
{
    auto it = m_temporizadores.find(timerId);
    if (it == m_temporizadores.end()) return false;
    m_agenda.erase({it->second.prazo, timerId});
    m_temporizadores.erase(it);
    return true;
}

bool DespachanteEpoll::unregisterTimers(QObject *object)
{
    bool algum = false;
    for (auto it = m_temporizadores.begin(); it != m_temporizadores.end();) {
        if (it->second.objeto == object) {
            m_agenda.erase({it->second.prazo, it->first});
            it = m_temporizadores.erase(it);
            algum = true;
        } else {
            ++it;
        }
    }
    return algum;
}

QList<QAbstractEventDispatcher::TimerInfo> DespachanteEpoll::registeredTimers(QObject *object) const
{
    QList<TimerInfo> lista;
    for (const auto &[id, t] : m_temporizadores) {
        if (t.objeto == object) lista.append(TimerInfo(id, int(t.intervalo), t.tipo));
    }
    return lista;
}

int DespachanteEpoll::remainingTime(int timerId)
{
    const auto it = m_temporizadores.find(timerId);
    if (it == m_temporizadores.end()) return -1;
    // An overdue timer reports 0, and an unknown id reports -1.
    return int(std::clamp<qint64>(it->second.prazo - agora(), 0, INT_MAX));
}

void DespachanteEpoll::wakeUp()
{
    const quint64 um = 1;
    // Adds 1 to the eventfd counter, which makes epoll_wait return. The counter is drained the
    // next time processEvents sees the descriptor.
    [[maybe_unused]] const ssize_t escrito = ::write(m_despertador, &um, sizeof um);
}

void DespachanteEpoll::interrupt()
{
    // The flag is set before the wakeup, so a processEvents woken by it sees the flag only if it
    // has not yet cleared it on entry.
    m_interromper.store(true);
    wakeUp();
}

} // namespace relay
