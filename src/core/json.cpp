#include "json.h"

namespace json {

void escreverString(QByteArray &saida, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    saida.reserve(saida.size() + utf8.size() + 2);
    saida.append('"');
    const char *p = utf8.data();
    const char *fim = p + utf8.size();
    const char *trecho = p;
    for (; p != fim; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        saida.append(trecho, p - trecho);
        trecho = p + 1;
        switch (c) {
        case '"': saida.append("\\\"", 2); break;
        case '\\': saida.append("\\\\", 2); break;
        case '\n': saida.append("\\n", 2); break;
        case '\r': saida.append("\\r", 2); break;
        case '\t': saida.append("\\t", 2); break;
        case '\b': saida.append("\\b", 2); break;
        case '\f': saida.append("\\f", 2); break;
        default: {
            const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            saida.append(esc, 6);
        }
        }
    }
    saida.append(trecho, p - trecho);
    saida.append('"');
}

void escreverString(QByteArray &saida, QStringView texto) { escreverString(saida, texto.toUtf8()); }

QString texto(const QJsonObject &objeto, QLatin1StringView membro, const QString &padrao)
{
    const QJsonValue v = objeto.value(membro);
    return v.isString() ? v.toString() : padrao;
}

} // namespace json
