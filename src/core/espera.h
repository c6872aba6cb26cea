#pragma once
// Tarefas (QCoro::Task) vistas de fora de uma corrotina: esperar uma, com limite, ou soltar uma
// sem esperá-la. Tudo na thread da interface.
//
// tarefa::esperar — espera a tarefa num laço de eventos aninhado, com limite de tempo, e devolve o
// resultado ou relança a exceção dela. É a única espera síncrona do programa (partida, CLI,
// testes, benchmarks). Por que não QCoro::waitFor: na QCoro 0.8 ele nunca volta quando a tarefa
// lança uma exceção (ela fica presa na corrotina interna e o laço não termina), e não tem limite.
// Estourado o limite, lança `tarefa::TempoEsgotado`; a tarefa continua pendente e, se terminar
// depois, não toca nada desta função.
//
// tarefa::sinal — dentro de uma corrotina, espera um sinal de um objeto, com limite: verdadeiro
// quando ele chegou, falso no limite ou quando o objeto foi destruído antes (os argumentos do sinal
// são ignorados). Por que não qCoro(objeto, sinal, limite): na QCoro 0.8 a conexão é enfileirada e
// aponta para a espera; um segundo disparo já na fila (ou um que chega junto com o limite) roda
// depois de a corrotina seguir e a espera sumir, e toca memória solta.
//
// tarefa::semEsperar — inicia a tarefa e não a espera. Uma exceção numa tarefa que ninguém espera
// se perderia: ela é pega aqui e registrada no log ("corvana.core.espera") com `oque`, a operação
// em poucas palavras. Toda tarefa iniciada sem espera passa por aqui.
#include <QCoroTask>
#include <QObject>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tarefa {

// O limite de `esperar` estourou.
class TempoEsgotado : public std::runtime_error {
public:
    explicit TempoEsgotado(std::chrono::milliseconds limite);
};

namespace detalhe {

template <typename T>
struct EstadoEspera {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> resultado{};
    std::exception_ptr excecao;
    bool pronto = false;
    QEventLoop *laco = nullptr;
};

template <typename T>
QCoro::Task<> acompanhar(std::shared_ptr<EstadoEspera<T>> estado, QCoro::Task<T> tarefa)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(tarefa);
            estado->resultado = true;
        } else {
            estado->resultado.emplace(co_await std::move(tarefa));
        }
    } catch (...) {
        estado->excecao = std::current_exception();
    }
    estado->pronto = true;
    if (estado->laco) estado->laco->quit();
}

void registrarFalha(const QString &oque, std::exception_ptr excecao);

// O que a espera de um sinal divide com a conexão e o limite: o último a chegar acha `feito` e não
// faz nada, mesmo depois de a corrotina seguir.
struct EstadoSinal {
    std::coroutine_handle<> retomar;
    bool chegou = false;
    bool feito = false;
    QMetaObject::Connection conexao, destruicao;
    void terminar(bool sinalChegou)
    {
        if (std::exchange(feito, true)) return;
        chegou = sinalChegou;
        QObject::disconnect(conexao);
        QObject::disconnect(destruicao);
        if (retomar) std::exchange(retomar, {}).resume();
    }
};

template <typename T, typename Sinal>
struct EsperaSinal {
    T *objeto;
    Sinal sinal;
    std::chrono::milliseconds limite;
    std::shared_ptr<EstadoSinal> estado = std::make_shared<EstadoSinal>();

    bool await_ready() const noexcept { return objeto == nullptr; }
    void await_suspend(std::coroutine_handle<> corrotina)
    {
        estado->retomar = corrotina;
        const std::shared_ptr<EstadoSinal> e = estado;
        // Enfileirada, como a da QCoro: quem emite termina de emitir antes de a corrotina seguir.
        e->conexao = QObject::connect(
            objeto, sinal, objeto, [e](auto &&...) { e->terminar(true); }, Qt::QueuedConnection);
        // Destruído: segue no próximo giro do laço, nunca no meio da destruição.
        e->destruicao = QObject::connect(objeto, &QObject::destroyed,
                                         [e] { QTimer::singleShot(0, [e] { e->terminar(false); }); });
        QTimer::singleShot(limite, [e] { e->terminar(false); });
    }
    bool await_resume() const noexcept { return estado->chegou; }
};

template <typename T>
QCoro::Task<> soltar(QCoro::Task<T> tarefa, QString oque)
{
    try {
        co_await std::move(tarefa);
    } catch (...) {
        registrarFalha(oque, std::current_exception());
    }
}

} // namespace detalhe

template <typename T>
T esperar(QCoro::Task<T> tarefa, std::chrono::milliseconds limite = std::chrono::seconds(60))
{
    auto estado = std::make_shared<detalhe::EstadoEspera<T>>();
    detalhe::acompanhar<T>(estado, std::move(tarefa));
    if (!estado->pronto) {
        QEventLoop laco;
        estado->laco = &laco;
        QTimer::singleShot(limite, &laco, [&laco] { laco.quit(); });
        laco.exec();
        estado->laco = nullptr;
    }
    if (!estado->pronto) throw TempoEsgotado(limite);
    if (estado->excecao) std::rethrow_exception(estado->excecao);
    if constexpr (!std::is_void_v<T>) return std::move(*estado->resultado);
}

template <typename T, typename Sinal>
detalhe::EsperaSinal<T, Sinal> sinal(T *objeto, Sinal sinal, std::chrono::milliseconds limite)
{
    return {objeto, sinal, limite};
}

template <typename T>
void semEsperar(QCoro::Task<T> tarefa, QString oque)
{
    detalhe::soltar<T>(std::move(tarefa), std::move(oque));
}

} // namespace tarefa
