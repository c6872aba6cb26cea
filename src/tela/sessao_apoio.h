#pragma once
// Interno das duas sessões: a forma de texto de um campo JSON e o disparo de tarefas sem espera.
#include "core/espera.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>

namespace sessao {

// A forma de texto de um valor, qualquer que seja o tipo JSON: um número inteiro vira os seus
// dígitos decimais ("sala" com o código como número), ausente e null viram texto vazio.
inline QString texto(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

// Roda a tarefa até o fim sem que ninguém espere (tarefa::semEsperar: uma exceção fica no log).
inline void semEsperar(QCoro::Task<void> tarefa)
{
    tarefa::semEsperar(std::move(tarefa), QStringLiteral("tarefa da sessão de tela"));
}

} // namespace sessao
