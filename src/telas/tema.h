#pragma once
// Os dois temas do programa, claro e escuro, montados por um só construtor a partir do esquema
// "tonal spot" do Material 3 gerado da cor de destaque, com as substituições fixas do Corvana
// (primária, superfície, barra do app, cartões, botões, campos, navegação).
// Cada tema é montado no primeiro uso e não muda mais.
#include <QColor>
#include <QHash>
#include <QString>

namespace tema {

// O laranja da marca: semente do esquema e cor de tudo que está escolhido ou ativo.
// (Escrito como número: o moc 6.4 descarta classes de arquivos com certos literais de cor.)
constexpr QRgb destaqueRgb = 0xFFF97806;
inline QColor destaque() { return QColor::fromRgb(destaqueRgb); }

enum class Brilho { claro, escuro };

struct Tema {
    Brilho brilho = Brilho::escuro;
    // O esquema completo, pelos nomes de papel do Material 3 ("primary", "on_surface" …), já com
    // as substituições.
    QHash<QString, QColor> esquema;

    QColor fundoPagina;
    QColor barraAppFundo;
    QColor barraAppFrente;
    QColor cartaoFundo;
    QColor cartaoBorda;
    QColor botaoPreenchidoFundo;
    QColor botaoPreenchidoFrente;
    QColor botaoContornadoBorda;
    QColor campoBordaFoco;
    QColor navegacaoFundo;
    QColor navegacaoIndicador;

    QColor cor(const QString &papel) const { return esquema.value(papel); }
};

const Tema &temaClaro();
const Tema &temaEscuro();
inline const Tema &temaPara(bool escuro) { return escuro ? temaEscuro() : temaClaro(); }

// Medidas fixas dos componentes (pixels lógicos).
inline constexpr int botaoTamanhoMinimo = 48;
inline constexpr int cartaoRaio = 12;
inline constexpr int campoRaio = 10;
inline constexpr int campoFolgaRotulo = 4;
inline constexpr int campoBordaFocada = 2;
inline constexpr int duracaoTrocaMs = 200;
// Indicador de foco do teclado (Material 3): anel de 3 px afastado 2 px da forma do controle.
inline constexpr int focoEspessura = 3;
inline constexpr int focoAfastamento = 2;

} // namespace tema
