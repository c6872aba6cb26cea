/*
 * Builds the light and dark themes with one function: it copies the tonal-spot scheme generated
 * from the accent seed, overwrites a few roles by name, and fills the component colors from fixed
 * values or from the accent with partial opacity. Each public getter builds its theme on its first
 * call and keeps it.
 */
#include "telas/tema.h"

#include "telas/cor_dinamica.h"

namespace tema {
namespace {

// Takes the color by value, so the caller's color is untouched. The opacity in 0..1 becomes the
// alpha, and the RGB stays as it was.
QColor comOpacidade(QColor c, double opacidade)
{
    c.setAlphaF(float(opacidade));
    return c;
}

Tema base(Brilho brilho)
{
    const bool escuro = brilho == Brilho::escuro;
    Tema t;
    t.brilho = brilho;
    const QHash<QString, QRgb> gerado = cordinamica::esquemaTonalSpot(destaqueRgb, escuro);
    // Copies every generated role first, so the assignments below replace entries by name. Any
    // role not overridden keeps its generated value.
    for (auto it = gerado.cbegin(); it != gerado.cend(); ++it) t.esquema.insert(it.key(), QColor::fromRgb(it.value()));

    // operator[] overwrites the generated value, or inserts the key if the generator did not
    // produce it.
    t.esquema[QStringLiteral("primary")] = QColor::fromRgb(escuro ? 0xFFFF9A3C : 0xFFC25A00);
    t.esquema[QStringLiteral("on_primary")] = QColor::fromRgb(escuro ? 0xFF000000 : 0xFFFFFFFF);
    t.esquema[QStringLiteral("surface")] = QColor::fromRgb(escuro ? 0xFF111111 : 0xFFFBF8F5);

    const QColor acento = destaque();
    t.fundoPagina = QColor::fromRgb(escuro ? 0xFF111111 : 0xFFFBF8F5);
    t.barraAppFundo = QColor::fromRgb(escuro ? 0xFF111111 : 0xFFFFFFFF);
    t.barraAppFrente = QColor::fromRgb(escuro ? 0xFFFFFFFF : 0xFF111111);
    t.cartaoFundo = QColor::fromRgb(escuro ? 0xFF1B1A19 : 0xFFFFFFFF);
    // The card border is the accent at partial alpha. For example, in the dark theme it is the
    // accent at 0.18 alpha, and in the light theme at 0.22.
    t.cartaoBorda = comOpacidade(acento, escuro ? 0.18 : 0.22);
    t.botaoPreenchidoFundo = acento;
    t.botaoPreenchidoFrente = QColor::fromRgb(0xFFFFFFFF);
    t.botaoContornadoBorda = acento;
    t.campoBordaFoco = acento;
    t.navegacaoFundo = QColor::fromRgb(escuro ? 0xFF161514 : 0xFFFFFFFF);
    t.navegacaoIndicador = comOpacidade(acento, 0.25);
    return t;
}

} // namespace

const Tema &temaClaro()
{
    // A function-local static is initialized once, on the first call, and that initialization is
    // thread-safe in C++11. The returned reference stays valid until the process ends.
    static const Tema t = base(Brilho::claro);
    return t;
}

const Tema &temaEscuro()
{
    static const Tema t = base(Brilho::escuro);
    return t;
}

} // namespace tema
