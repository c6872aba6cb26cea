/*
 * Converts SDP descriptions and ICE candidates to and from the relay's JSON objects. Absent
 * optionals are written as null. The deJson functions check each field's JSON type and throw
 * std::invalid_argument on a mismatch.
 */
#include "tela/webrtc/tipos.h"

#include <QJsonValue>

#include <stdexcept>

QJsonObject DescricaoSessao::paraJson() const
{
    return QJsonObject{{QStringLiteral("sdp"), sdp}, {QStringLiteral("type"), tipo}};
}

DescricaoSessao DescricaoSessao::deJson(const QJsonObject &objeto)
{
    const QJsonValue sdp = objeto.value(QLatin1String("sdp"));
    const QJsonValue tipo = objeto.value(QLatin1String("type"));
    // Both fields must be JSON strings. Empty strings pass, and extra keys are ignored.
    if (!sdp.isString() || !tipo.isString()) throw std::invalid_argument("descrição de sessão malformada");
    return DescricaoSessao{tipo.toString(), sdp.toString()};
}

QJsonObject CandidatoIce::paraJson() const
{
    return QJsonObject{
        {QStringLiteral("candidate"), candidate},
        {QStringLiteral("sdpMid"), sdpMid ? QJsonValue(*sdpMid) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("sdpMLineIndex"), sdpMLineIndex ? QJsonValue(*sdpMLineIndex) : QJsonValue(QJsonValue::Null)},
    };
}

CandidatoIce CandidatoIce::deJson(const QJsonObject &objeto)
{
    const QJsonValue candidate = objeto.value(QLatin1String("candidate"));
    const QJsonValue mid = objeto.value(QLatin1String("sdpMid"));
    const QJsonValue linha = objeto.value(QLatin1String("sdpMLineIndex"));
    // Only a non-string candidate throws; an empty string is accepted.
    if (!candidate.isString()) throw std::invalid_argument("candidato malformado");
    CandidatoIce c;
    c.candidate = candidate.toString();
    // A missing key reads as undefined and, like null, leaves sdpMid empty; any other non-string
    // throws.
    if (mid.isString())
        c.sdpMid = mid.toString();
    else if (!mid.isNull() && !mid.isUndefined())
        throw std::invalid_argument("sdpMid malformado");
    if (linha.isDouble()) {
        const double v = linha.toDouble();
        // JSON numbers are doubles, so the index must be a whole number from 0 to 65535: 2.0 gives
        // 2, while 2.5 or -1 throws. The range check runs first, so the int conversion never
        // overflows.
        if (v < 0 || v > 65535 || v != double(int(v))) throw std::invalid_argument("sdpMLineIndex malformado");
        c.sdpMLineIndex = int(v);
    } else if (!linha.isNull() && !linha.isUndefined()) {
        throw std::invalid_argument("sdpMLineIndex malformado");
    }
    return c;
}
