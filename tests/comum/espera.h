#pragma once
// teste::esperar — espera uma QCoro::Task num laço de eventos aninhado, com limite de tempo, e
// devolve o resultado ou relança a exceção da tarefa.
//
// Por que não QCoro::waitFor: na QCoro 0.8 ele nunca volta quando a tarefa lança uma exceção
// (a exceção fica presa na corrotina interna e o laço não termina), e não tem limite de tempo.
//
// Estourado o limite, lança std::runtime_error; a tarefa continua pendente e, se terminar
// depois, não toca nada desta função.
#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace teste {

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
            co_await tarefa;
            estado->resultado = true;
        } else {
            estado->resultado.emplace(co_await tarefa);
        }
    } catch (...) {
        estado->excecao = std::current_exception();
    }
    estado->pronto = true;
    if (estado->laco) estado->laco->quit();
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
    if (!estado->pronto) throw std::runtime_error("teste::esperar: a tarefa não terminou no limite de tempo");
    if (estado->excecao) std::rethrow_exception(estado->excecao);
    if constexpr (!std::is_void_v<T>) return std::move(*estado->resultado);
}

} // namespace teste
