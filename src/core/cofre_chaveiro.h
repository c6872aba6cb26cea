#pragma once
// Operações sobre o cofre de credenciais do sistema via QtKeychain, comuns a Linux e Windows.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

#include "core/cofre.h"

namespace chaveiro {

struct Leitura {
    Cofre::Estado estado = Cofre::Estado::indisponivel;
    QByteArray dados;
};

QCoro::Task<Leitura> ler(QString servico, QString chave);
QCoro::Task<bool> gravar(QString servico, QString chave, QByteArray dados);
QCoro::Task<bool> apagar(QString servico, QString chave);

} // namespace chaveiro

// Base das implementações: as senhas vão sempre para o cofre de credenciais do sistema; cada
// plataforma só diz como sela.
class CofreChaveiro : public Cofre {
public:
    explicit CofreChaveiro(QString servico) : m_servico(std::move(servico)) {}

    QCoro::Task<Senha> lerSenha(QString listaId) override;
    QCoro::Task<bool> gravarSenha(QString listaId, QString senha) override;
    QCoro::Task<bool> apagarSenha(QString listaId) override;

protected:
    const QString &servico() const { return m_servico; }

private:
    QString m_servico;
};
