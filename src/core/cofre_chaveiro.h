#pragma once
// Operações sobre o cofre de credenciais do sistema via QtKeychain, comuns a Linux e Windows.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

#include "cofre.h"

namespace chaveiro {

struct Leitura {
    Cofre::Estado estado = Cofre::Estado::indisponivel;
    QByteArray dados;
};

QCoro::Task<Leitura> ler(QString servico, QString chave);
QCoro::Task<bool> gravar(QString servico, QString chave, QByteArray dados);
QCoro::Task<bool> apagar(QString servico, QString chave);

} // namespace chaveiro
