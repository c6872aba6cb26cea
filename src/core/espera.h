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
// tarefa::semEsperar — inicia a tarefa e não a espera. Uma exceção numa tarefa que ninguém espera
// se perderia: ela é pega aqui e registrada no log ("corvana.core.espera") com `oque`, a operação
// em poucas palavras. Toda tarefa iniciada sem espera passa por aqui.
#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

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

template <typename T>
void semEsperar(QCoro::Task<T> tarefa, QString oque)
{
    detalhe::soltar<T>(std::move(tarefa), std::move(oque));
}

} // namespace tarefa
