#pragma once
// Escrita de JSON compacto com a ordem de membros que o programa fixa (QJsonObject ordena as
// chaves, o que mudaria o texto guardado). Caracteres fora do ASCII saem como estão, em UTF-8.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>

namespace json {

// Acrescenta a `saida` a string JSON (com aspas) cujo conteúdo é o texto UTF-8 `utf8`.
void escreverString(QByteArray &saida, QByteArrayView utf8);
void escreverString(QByteArray &saida, QStringView texto);

// Texto de um membro: o valor quando é texto; `padrao` quando falta, é null ou de outro tipo.
QString texto(const QJsonObject &objeto, QLatin1StringView membro, const QString &padrao = {});

} // namespace json
