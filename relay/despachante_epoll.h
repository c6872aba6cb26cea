#pragma once
// Laço de eventos do relay sobre epoll (Linux). Os despachantes do Qt (poll e GLib) percorrem
// todos os sockets a cada volta do laço; com milhares de conexões abertas essa varredura custa
// mais que repassar a mensagem. Aqui cada volta só toca o que ficou pronto.
//
// Serve a uma única thread (a principal do relay): instale com
// QCoreApplication::setEventDispatcher antes de criar a aplicação. Só `wakeUp` e `interrupt`
// podem ser chamados de outras threads.
#include <QAbstractEventDispatcher>

#include <atomic>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace relay {

class DespachanteEpoll final : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    DespachanteEpoll();
    ~DespachanteEpoll() override;

    // Falso se o kernel recusou o epoll ou o eventfd; nesse caso use o despachante do Qt.
    bool valido() const { return m_epoll >= 0 && m_despertador >= 0; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    struct Vigias {
        QSocketNotifier *leitura = nullptr;
        QSocketNotifier *escrita = nullptr;
        QSocketNotifier *excecao = nullptr;
        quint32 mascara = 0;   // o que está registrado no epoll (0: nada)
        bool pendente = false; // mudou desde a última espera
        bool forcar = false;   // outra vigia assumiu o fd: reafirma o registro no epoll
    };

    struct Temporizador {
        qint64 intervalo = 0;
        Qt::TimerType tipo = Qt::CoarseTimer;
        QObject *objeto = nullptr;
        qint64 prazo = 0; // ms do relógio monotônico
    };

    Vigias *achar(int fd);
    Vigias &obter(int fd);
    void marcar(int fd);
    void aplicarPendentes();
    void dispararTemporizadores();
    static qint64 agora();

    int m_epoll = -1;
    int m_despertador = -1;
    // Indexado pelo descritor: consultado a cada evento, e os descritores são pequenos e densos.
    std::vector<Vigias> m_vigias;
    // Sockets cujo interesse mudou. O QAbstractSocket liga e desliga a vigia de escrita a cada
    // envio; só o estado final vai ao epoll, uma vez por volta, e um liga-desliga não custa nada.
    std::vector<int> m_pendentes;
    std::unordered_map<int, Temporizador> m_temporizadores;
    std::set<std::pair<qint64, int>> m_agenda; // (prazo, id), o mais próximo primeiro
    std::atomic_bool m_interromper{false};
};

} // namespace relay
