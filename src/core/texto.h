#pragma once
// Regras de texto do programa inteiro: aparar e comparar sem diferenciar maiúsculas.
// Aparar remove o espaço em branco Unicode (propriedade White_Space) e U+FEFF nas duas pontas;
// minúsculas usam o mapeamento Unicode independente de idioma; acentos nunca são dobrados.
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace texto {

// Verdadeiro para os caracteres com a propriedade Unicode White_Space e para U+FEFF.
constexpr bool ehEspaco(char16_t c) noexcept
{
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

QStringView aparado(QStringView s) noexcept;
// A mesma regra sobre texto UTF-8 válido: tira das pontas os mesmos caracteres, em bytes.
QByteArrayView aparadoUtf8(QByteArrayView s) noexcept;
QString aparar(QStringView s);
QString minusculas(QStringView s);

} // namespace texto
