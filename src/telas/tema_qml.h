/*
 * Declares the QML singleton `Tema`. Each PapelCor role has a READ property that returns its slot
 * in m_atual, and all of them are notified by coresMudaram. Fonts, families and measures are
 * CONSTANT. Setting `escuro` computes the target array and blends toward it: each animation step
 * rewrites m_atual and emits coresMudaram, so every color binding follows the transition. The
 * enum, the `origens` table and the Cores array must stay the same length and in the same order.
 */
#pragma once
// O singleton `Tema` do QML: as cores do tema mostrado (claro ou escuro), as medidas e a escala
// tipográfica do Material 3. Quem decide o brilho é a raiz do app (`escuro`); a troca faz uma
// transição linear de 200 ms entre as cores dos dois temas, como uma animação só.
// Vive na thread da interface; uma instância por motor QML.
#include "telas/tema.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <cstddef>

// Os papéis de cor que o tema expõe ao QML. A tabela `origens` (tema_qml.cpp) diz de onde vem
// cada um e é conferida na compilação: uma linha por papel, na ordem deste enum.
enum class PapelCor {
    // Each enumerator's value is its index into Cores. These first 31 roles come from named scheme
    // roles.
    primaria,
    sobrePrimaria,
    recipientePrimario,
    sobreRecipientePrimario,
    secundaria,
    sobreSecundaria,
    recipienteSecundario,
    sobreRecipienteSecundario,
    terciaria,
    sobreTerciaria,
    recipienteTerciario,
    sobreRecipienteTerciario,
    erro,
    sobreErro,
    recipienteErro,
    sobreRecipienteErro,
    superficie,
    sobreSuperficie,
    sobreSuperficieVariante,
    superficieRecipienteMaisBaixo,
    superficieRecipienteBaixo,
    superficieRecipiente,
    superficieRecipienteAlto,
    superficieRecipienteMaisAlto,
    superficieInversa,
    sobreSuperficieInversa,
    primariaInversa,
    contorno,
    contornoVariante,
    veu,
    sombra,
    // From here to the end, the 11 roles come from fixed Tema members instead of the scheme.
    fundoPagina,
    barraAppFundo,
    barraAppFrente,
    cartaoFundo,
    cartaoBorda,
    botaoPreenchidoFundo,
    botaoPreenchidoFrente,
    botaoContornadoBorda,
    campoBordaFoco,
    navegacaoFundo,
    // totalPapeisCor derives from this last enumerator, so a role appended after it needs that
    // definition changed too.
    navegacaoIndicador,
};
// navegacaoIndicador is 41, which gives 42 slots per color array.
inline constexpr std::size_t totalPapeisCor = std::size_t(PapelCor::navegacaoIndicador) + 1;

// Forward declarations are enough, because create only receives pointers that it does not use.
class QQmlEngine;
class QJSEngine;

class TemaQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Tema)
    QML_SINGLETON
    Q_PROPERTY(bool escuro READ escuro WRITE definirEscuro NOTIFY escuroMudou)
    Q_PROPERTY(bool emTransicao READ emTransicao NOTIFY coresMudaram)
    Q_PROPERTY(QColor destaque READ destaque CONSTANT)
    Q_PROPERTY(QColor primaria READ primaria NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobrePrimaria READ sobrePrimaria NOTIFY coresMudaram)
    Q_PROPERTY(QColor recipientePrimario READ recipientePrimario NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreRecipientePrimario READ sobreRecipientePrimario NOTIFY coresMudaram)
    Q_PROPERTY(QColor secundaria READ secundaria NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreSecundaria READ sobreSecundaria NOTIFY coresMudaram)
    Q_PROPERTY(QColor recipienteSecundario READ recipienteSecundario NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreRecipienteSecundario READ sobreRecipienteSecundario NOTIFY coresMudaram)
    Q_PROPERTY(QColor terciaria READ terciaria NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreTerciaria READ sobreTerciaria NOTIFY coresMudaram)
    Q_PROPERTY(QColor recipienteTerciario READ recipienteTerciario NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreRecipienteTerciario READ sobreRecipienteTerciario NOTIFY coresMudaram)
    Q_PROPERTY(QColor erro READ erro NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreErro READ sobreErro NOTIFY coresMudaram)
    Q_PROPERTY(QColor recipienteErro READ recipienteErro NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreRecipienteErro READ sobreRecipienteErro NOTIFY coresMudaram)
    Q_PROPERTY(QColor superficie READ superficie NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreSuperficie READ sobreSuperficie NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreSuperficieVariante READ sobreSuperficieVariante NOTIFY coresMudaram)
    Q_PROPERTY(QColor superficieRecipienteMaisBaixo READ superficieRecipienteMaisBaixo NOTIFY coresMudaram)
    Q_PROPERTY(QColor superficieRecipienteBaixo READ superficieRecipienteBaixo NOTIFY coresMudaram)
    Q_PROPERTY(QColor superficieRecipiente READ superficieRecipiente NOTIFY coresMudaram)
    Q_PROPERTY(QColor superficieRecipienteAlto READ superficieRecipienteAlto NOTIFY coresMudaram)
    Q_PROPERTY(QColor superficieRecipienteMaisAlto READ superficieRecipienteMaisAlto NOTIFY coresMudaram)
    Q_PROPERTY(QColor superficieInversa READ superficieInversa NOTIFY coresMudaram)
    Q_PROPERTY(QColor sobreSuperficieInversa READ sobreSuperficieInversa NOTIFY coresMudaram)
    Q_PROPERTY(QColor primariaInversa READ primariaInversa NOTIFY coresMudaram)
    Q_PROPERTY(QColor contorno READ contorno NOTIFY coresMudaram)
    Q_PROPERTY(QColor contornoVariante READ contornoVariante NOTIFY coresMudaram)
    Q_PROPERTY(QColor veu READ veu NOTIFY coresMudaram)
    Q_PROPERTY(QColor sombra READ sombra NOTIFY coresMudaram)
    Q_PROPERTY(QColor fundoPagina READ fundoPagina NOTIFY coresMudaram)
    Q_PROPERTY(QColor barraAppFundo READ barraAppFundo NOTIFY coresMudaram)
    Q_PROPERTY(QColor barraAppFrente READ barraAppFrente NOTIFY coresMudaram)
    Q_PROPERTY(QColor cartaoFundo READ cartaoFundo NOTIFY coresMudaram)
    Q_PROPERTY(QColor cartaoBorda READ cartaoBorda NOTIFY coresMudaram)
    Q_PROPERTY(QColor botaoPreenchidoFundo READ botaoPreenchidoFundo NOTIFY coresMudaram)
    Q_PROPERTY(QColor botaoPreenchidoFrente READ botaoPreenchidoFrente NOTIFY coresMudaram)
    Q_PROPERTY(QColor botaoContornadoBorda READ botaoContornadoBorda NOTIFY coresMudaram)
    Q_PROPERTY(QColor campoBordaFoco READ campoBordaFoco NOTIFY coresMudaram)
    Q_PROPERTY(QColor navegacaoFundo READ navegacaoFundo NOTIFY coresMudaram)
    Q_PROPERTY(QColor navegacaoIndicador READ navegacaoIndicador NOTIFY coresMudaram)
    Q_PROPERTY(QFont mancheteGrande READ mancheteGrande CONSTANT)
    Q_PROPERTY(QFont mancheteMedia READ mancheteMedia CONSTANT)
    Q_PROPERTY(QFont manchetePequena READ manchetePequena CONSTANT)
    Q_PROPERTY(QFont tituloGrande READ tituloGrande CONSTANT)
    Q_PROPERTY(QFont tituloMedio READ tituloMedio CONSTANT)
    Q_PROPERTY(QFont tituloPequeno READ tituloPequeno CONSTANT)
    Q_PROPERTY(QFont corpoGrande READ corpoGrande CONSTANT)
    Q_PROPERTY(QFont corpoMedio READ corpoMedio CONSTANT)
    Q_PROPERTY(QFont corpoPequeno READ corpoPequeno CONSTANT)
    Q_PROPERTY(QFont rotuloGrande READ rotuloGrande CONSTANT)
    Q_PROPERTY(QFont rotuloMedio READ rotuloMedio CONSTANT)
    Q_PROPERTY(QFont rotuloPequeno READ rotuloPequeno CONSTANT)
    Q_PROPERTY(QString familia READ familia CONSTANT)
    Q_PROPERTY(QString familiaIcones READ familiaIcones CONSTANT)
    Q_PROPERTY(QString familiaIconesContornados READ familiaIconesContornados CONSTANT)
    Q_PROPERTY(int tamanhoMinimoBotao MEMBER m_tamanhoMinimoBotao CONSTANT)
    Q_PROPERTY(int raioCartao MEMBER m_raioCartao CONSTANT)
    Q_PROPERTY(int raioCampo MEMBER m_raioCampo CONSTANT)
    Q_PROPERTY(int folgaRotuloCampo MEMBER m_folgaRotuloCampo CONSTANT)
    Q_PROPERTY(int bordaCampoFocado MEMBER m_bordaCampoFocado CONSTANT)
    Q_PROPERTY(int duracaoTroca MEMBER m_duracaoTroca CONSTANT)
    Q_PROPERTY(int espessuraFoco MEMBER m_espessuraFoco CONSTANT)
    Q_PROPERTY(int afastamentoFoco MEMBER m_afastamentoFoco CONSTANT)
    Q_PROPERTY(int larguraTrilho MEMBER m_larguraTrilho CONSTANT)
    Q_PROPERTY(int espacoMinimo MEMBER m_espacoMinimo CONSTANT)
    Q_PROPERTY(int espacoPequeno MEMBER m_espacoPequeno CONSTANT)
    Q_PROPERTY(int espacoMedio MEMBER m_espacoMedio CONSTANT)
    Q_PROPERTY(int espacoGrande MEMBER m_espacoGrande CONSTANT)
    Q_PROPERTY(int espacoExtra MEMBER m_espacoExtra CONSTANT)

public:
    // Defaults to dark. The QML engine builds the instance through create instead.
    explicit TemaQml(bool escuro = true, QObject *parent = nullptr);
    // O brilho inicial é o do `estado`, quando já definido, para a primeira imagem não fazer transição.
    static TemaQml *create(QQmlEngine *, QJSEngine *);

    // Carrega Roboto e Material Icons dos recursos do programa; idempotente.
    static void carregarFontes();

    // Reports the target brightness as soon as it is set, while the colors are still blending
    // toward it.
    bool escuro() const { return m_escuro; }
    void definirEscuro(bool escuro);
    // Reread on every coresMudaram, including the one definirEscuro emits right after starting the
    // animation.
    bool emTransicao() const { return m_animacao.state() == QAbstractAnimation::Running; }
    // The accent is fixed and never takes part in the transition.
    QColor destaque() const;
    QString familia() const;
    QString familiaIcones() const;
    QString familiaIconesContornados() const;

    // Each color getter returns the current blended value, so during a switch it is an
    // intermediate color.
    QColor primaria() const { return cor(PapelCor::primaria); }
    QColor sobrePrimaria() const { return cor(PapelCor::sobrePrimaria); }
    QColor recipientePrimario() const { return cor(PapelCor::recipientePrimario); }
    QColor sobreRecipientePrimario() const { return cor(PapelCor::sobreRecipientePrimario); }
    QColor secundaria() const { return cor(PapelCor::secundaria); }
    QColor sobreSecundaria() const { return cor(PapelCor::sobreSecundaria); }
    QColor recipienteSecundario() const { return cor(PapelCor::recipienteSecundario); }
    QColor sobreRecipienteSecundario() const { return cor(PapelCor::sobreRecipienteSecundario); }
    QColor terciaria() const { return cor(PapelCor::terciaria); }
    QColor sobreTerciaria() const { return cor(PapelCor::sobreTerciaria); }
    QColor recipienteTerciario() const { return cor(PapelCor::recipienteTerciario); }
    QColor sobreRecipienteTerciario() const { return cor(PapelCor::sobreRecipienteTerciario); }
    QColor erro() const { return cor(PapelCor::erro); }
    QColor sobreErro() const { return cor(PapelCor::sobreErro); }
    QColor recipienteErro() const { return cor(PapelCor::recipienteErro); }
    QColor sobreRecipienteErro() const { return cor(PapelCor::sobreRecipienteErro); }
    QColor superficie() const { return cor(PapelCor::superficie); }
    QColor sobreSuperficie() const { return cor(PapelCor::sobreSuperficie); }
    QColor sobreSuperficieVariante() const { return cor(PapelCor::sobreSuperficieVariante); }
    QColor superficieRecipienteMaisBaixo() const { return cor(PapelCor::superficieRecipienteMaisBaixo); }
    QColor superficieRecipienteBaixo() const { return cor(PapelCor::superficieRecipienteBaixo); }
    QColor superficieRecipiente() const { return cor(PapelCor::superficieRecipiente); }
    QColor superficieRecipienteAlto() const { return cor(PapelCor::superficieRecipienteAlto); }
    QColor superficieRecipienteMaisAlto() const { return cor(PapelCor::superficieRecipienteMaisAlto); }
    QColor superficieInversa() const { return cor(PapelCor::superficieInversa); }
    QColor sobreSuperficieInversa() const { return cor(PapelCor::sobreSuperficieInversa); }
    QColor primariaInversa() const { return cor(PapelCor::primariaInversa); }
    QColor contorno() const { return cor(PapelCor::contorno); }
    QColor contornoVariante() const { return cor(PapelCor::contornoVariante); }
    QColor veu() const { return cor(PapelCor::veu); }
    QColor sombra() const { return cor(PapelCor::sombra); }
    // The fixed component colors are blended exactly like the scheme roles.
    QColor fundoPagina() const { return cor(PapelCor::fundoPagina); }
    QColor barraAppFundo() const { return cor(PapelCor::barraAppFundo); }
    QColor barraAppFrente() const { return cor(PapelCor::barraAppFrente); }
    QColor cartaoFundo() const { return cor(PapelCor::cartaoFundo); }
    QColor cartaoBorda() const { return cor(PapelCor::cartaoBorda); }
    QColor botaoPreenchidoFundo() const { return cor(PapelCor::botaoPreenchidoFundo); }
    QColor botaoPreenchidoFrente() const { return cor(PapelCor::botaoPreenchidoFrente); }
    QColor botaoContornadoBorda() const { return cor(PapelCor::botaoContornadoBorda); }
    QColor campoBordaFoco() const { return cor(PapelCor::campoBordaFoco); }
    QColor navegacaoFundo() const { return cor(PapelCor::navegacaoFundo); }
    QColor navegacaoIndicador() const { return cor(PapelCor::navegacaoIndicador); }
    // The arguments are pixel size, weight and letter spacing in pixels. Each read builds a new
    // QFont.
    QFont mancheteGrande() const { return fonte(32, 400, 0); }
    QFont mancheteMedia() const { return fonte(28, 400, 0); }
    QFont manchetePequena() const { return fonte(24, 400, 0); }
    QFont tituloGrande() const { return fonte(22, 400, 0); }
    // For example, tituloMedio is 16 px at weight 500, with 0.15 px of spacing.
    QFont tituloMedio() const { return fonte(16, 500, 0.15); }
    QFont tituloPequeno() const { return fonte(14, 500, 0.1); }
    QFont corpoGrande() const { return fonte(16, 400, 0.5); }
    QFont corpoMedio() const { return fonte(14, 400, 0.25); }
    QFont corpoPequeno() const { return fonte(12, 400, 0.4); }
    // It uses the same values as tituloPequeno: 14 px, weight 500 and 0.1 px.
    QFont rotuloGrande() const { return fonte(14, 500, 0.1); }
    QFont rotuloMedio() const { return fonte(12, 500, 0.5); }
    QFont rotuloPequeno() const { return fonte(11, 500, 0.5); }

Q_SIGNALS:
    // Emitted in definirEscuro before the animation starts, so listeners see the new target before
    // any color changes.
    void escuroMudou();
    // Emitted at the switch, at each step and at the end, and it also serves as the notifier of
    // emTransicao.
    void coresMudaram();

private:
    using Cores = std::array<QColor, totalPapeisCor>;
    // Static because the result depends only on the shared themes and the brightness.
    static Cores coresDe(bool escuro);
    // Indexes without a bounds check, which relies on the enum matching the array size.
    QColor cor(PapelCor papel) const { return m_atual[std::size_t(papel)]; }
    QFont fonte(int pixels, int peso, double espacamento) const;
    // Takes t in 0..1; a value at or above 1 applies the target colors directly.
    void avancar(double t);

    // Changes at once when the brightness is set, ahead of the colors.
    bool m_escuro;
    // The colors that QML reads.
    Cores m_atual;
    // A snapshot of m_atual at the start of a switch, so a switch in the middle of another one
    // starts from the colors shown at that moment.
    Cores m_de;
    // The final colors of the current or last switch.
    Cores m_para;
    // False until the first switch; it guards avancar.
    bool m_temDestino = false;
    // Drives avancar; its duration and 0→1 range are set in the constructor.
    QVariantAnimation m_animacao;

    // Copied from the tema constants in the constructor so that MEMBER properties can expose them.
    int m_tamanhoMinimoBotao;
    int m_raioCartao;
    int m_raioCampo;
    int m_folgaRotuloCampo;
    int m_bordaCampoFocado;
    int m_duracaoTroca;
    int m_espessuraFoco = tema::focoEspessura;
    int m_afastamentoFoco = tema::focoAfastamento;
    // These layout values exist only here and have no counterpart in tema.h.
    int m_larguraTrilho = 840;
    int m_espacoMinimo = 4;
    int m_espacoPequeno = 8;
    int m_espacoMedio = 12;
    int m_espacoGrande = 16;
    int m_espacoExtra = 24;
};
