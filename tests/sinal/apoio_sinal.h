#pragma once
// Apoio dos testes do canal: rodar uma tarefa e ver seu desfecho com espera limitada, e um
// registro do que o manipulador recebeu.
#include "tela/sinal.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>

#include <exception>
#include <memory>

struct Desfecho {
    bool terminou = false;
    bool falhou = false;
    QString descricao; // de FalhaSinal
};

inline std::shared_ptr<Desfecho> rodar(QCoro::Task<void> tarefa)
{
    auto desfecho = std::make_shared<Desfecho>();
    [](QCoro::Task<void> tarefa, std::shared_ptr<Desfecho> desfecho) -> QCoro::Task<void> {
        try {
            co_await std::move(tarefa);
        } catch (const FalhaSinal &falha) {
            desfecho->falhou = true;
            desfecho->descricao = falha.descricao();
        } catch (...) {
            desfecho->falhou = true;
        }
        desfecho->terminou = true;
    }(std::move(tarefa), desfecho);
    return desfecho;
}

// O que um manipulador recebeu, na ordem.
struct Registro {
    QList<QJsonObject> mensagens;
    QStringList eventos;

    int quantas(const QString &tipo) const
    {
        int n = 0;
        for (const QJsonObject &m : mensagens) n += m.value(QLatin1String("t")).toString() == tipo;
        return n;
    }
    QJsonObject ultima(const QString &tipo) const
    {
        for (auto it = mensagens.crbegin(); it != mensagens.crend(); ++it) {
            if (it->value(QLatin1String("t")).toString() == tipo) return *it;
        }
        return {};
    }
};

inline QCoro::Task<void> registrar(Registro *registro, QJsonObject mensagem)
{
    registro->mensagens.append(mensagem);
    co_return;
}

inline Sinal::Manipulador registrador(Registro *registro)
{
    return [registro](QJsonObject mensagem) { return registrar(registro, std::move(mensagem)); };
}
