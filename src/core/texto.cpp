#include "core/texto.h"

namespace texto {

QStringView aparado(QStringView s) noexcept
{
    qsizetype ini = 0, fim = s.size();
    while (ini < fim && ehEspaco(s[ini].unicode())) ++ini;
    while (fim > ini && ehEspaco(s[fim - 1].unicode())) --fim;
    return s.sliced(ini, fim - ini);
}

namespace {

// Quantos bytes tem o espaço que começa em `p` (nenhum: 0). Além do ASCII, os espaços Unicode e
// U+FEFF são todos de dois ou três bytes: U+0085 e U+00A0 (C2 xx), U+1680 (E1 9A 80), U+2000 a
// U+200A, U+2028, U+2029, U+202F (E2 80 xx), U+205F (E2 81 9F), U+3000 (E3 80 80), U+FEFF (EF BB BF).
qsizetype espacoNoInicio(const unsigned char *p, qsizetype n) noexcept
{
    if (n >= 1 && p[0] < 0x80) return ehEspaco(p[0]) ? 1 : 0;
    if (n >= 2 && p[0] == 0xC2) return p[1] == 0x85 || p[1] == 0xA0 ? 2 : 0;
    if (n < 3) return 0;
    const char32_t c = (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
    return (p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && ehEspaco(char16_t(c)) ? 3 : 0;
}

} // namespace

QByteArrayView aparadoUtf8(QByteArrayView s) noexcept
{
    const auto *const p = reinterpret_cast<const unsigned char *>(s.data());
    qsizetype ini = 0, fim = s.size();
    while (ini < fim) {
        const qsizetype n = espacoNoInicio(p + ini, fim - ini);
        if (n == 0) break;
        ini += n;
    }
    // No fim, o byte de início de um caractere de vários bytes nunca é de continuação: olhar dois e
    // três bytes para trás acha o começo sem ambiguidade.
    while (fim > ini) {
        if (p[fim - 1] < 0x80) {
            if (!ehEspaco(p[fim - 1])) break;
            --fim;
        } else if (fim - ini >= 2 && p[fim - 2] == 0xC2 && espacoNoInicio(p + fim - 2, 2) == 2) {
            fim -= 2;
        } else if (fim - ini >= 3 && espacoNoInicio(p + fim - 3, 3) == 3) {
            fim -= 3;
        } else {
            break;
        }
    }
    return s.sliced(ini, fim - ini);
}

QString aparar(QStringView s) { return aparado(s).toString(); }

QString minusculas(QStringView s) { return s.toString().toLower(); }

} // namespace texto
