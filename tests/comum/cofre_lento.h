#pragma once
// Um cofre que responde com atraso: embrulha o cofre de verdade e segura cada operação assíncrona pelo
// tempo dado (o chaveiro travado esperando a senha do usuário, nos testes). Conta as chamadas.
#include "core/cofre.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTimer>
#include <chrono>
#include <memory>

class CofreLento : public Cofre {
public:
    CofreLento(std::shared_ptr<Cofre> real, std::chrono::milliseconds atraso)
        : m_real(std::move(real)), m_atraso(atraso)
    {}
    int chamadas = 0;

    QCoro::Task<Senha> lerSenha(QString id) override
    {
        co_await pausa();
        co_return co_await m_real->lerSenha(id);
    }
    QCoro::Task<bool> gravarSenha(QString id, QString senha) override
    {
        co_await pausa();
        co_return co_await m_real->gravarSenha(id, senha);
    }
    QCoro::Task<bool> apagarSenha(QString id) override
    {
        co_await pausa();
        co_return co_await m_real->apagarSenha(id);
    }
    QCoro::Task<bool> prepararSelo() override
    {
        co_await pausa();
        co_return co_await m_real->prepararSelo();
    }
    std::optional<QByteArray> selar(const QByteArray &claro) const override { return m_real->selar(claro); }
    std::optional<QByteArray> abrirSelo(const QByteArray &selado) const override { return m_real->abrirSelo(selado); }

private:
    QCoro::Task<> pausa()
    {
        ++chamadas;
        if (m_atraso.count() == 0) co_return;
        QTimer t;
        t.setSingleShot(true);
        t.start(m_atraso);
        co_await t;
    }
    std::shared_ptr<Cofre> m_real;
    std::chrono::milliseconds m_atraso;
};
