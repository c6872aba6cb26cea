/*
 * Implements the QML `Tema` singleton. A constexpr table maps each PapelCor to either a named
 * scheme role or a pointer to a fixed Tema member, and coresDe turns that table into a color array
 * indexed by the enum. definirEscuro snapshots the current array and starts a QVariantAnimation,
 * whose values from 0 to 1 drive avancar to blend toward the target array. Fonts are registered
 * once from resources, and fonte builds every typographic style from one pattern.
 */
#include "telas/tema_qml.h"

#include "telas/tema.h"
#include "core/estado.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <iterator>

// Category for the warnings from this file; it is used only when a font fails to load.
Q_LOGGING_CATEGORY(lcTema, "corvana.telas.tema")

TemaQml::TemaQml(bool escuro, QObject *parent)
    : QObject(parent), m_escuro(escuro), m_atual(coresDe(escuro)), m_tamanhoMinimoBotao(tema::botaoTamanhoMinimo),
      m_raioCartao(tema::cartaoRaio), m_raioCampo(tema::campoRaio), m_folgaRotuloCampo(tema::campoFolgaRotulo),
      m_bordaCampoFocado(tema::campoBordaFocada), m_duracaoTroca(tema::duracaoTrocaMs)
{
    // The animated value goes from 0 to 1 linearly over the switch duration, and each valueChanged
    // delivers it as the blend factor t.
    m_animacao.setDuration(tema::duracaoTrocaMs);
    m_animacao.setEasingCurve(QEasingCurve::Linear);
    m_animacao.setStartValue(0.0);
    m_animacao.setEndValue(1.0);
    connect(&m_animacao, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { avancar(v.toDouble()); });
    // On finish the target colors are applied exactly, whatever the last intermediate value was.
    connect(&m_animacao, &QVariantAnimation::finished, this, [this] { avancar(1.0); });
}

TemaQml *TemaQml::create(QQmlEngine *, QJSEngine *)
{
    // When the app state is not defined yet, the theme starts dark.
    return new TemaQml(estadoDefinido() ? estado().temaEscuro() : true);
}

void TemaQml::carregarFontes()
{
    // The lambda runs only once per process, which makes repeated calls free. A font that fails is
    // only logged and is never retried.
    static const bool carregadas = [] {
        for (const char *arquivo : {"Roboto-Regular.ttf", "Roboto-Medium.ttf", "Roboto-Bold.ttf", "Roboto-Black.ttf",
                                    "MaterialIcons-Regular.ttf", "MaterialIconsOutlined-Regular.otf"}) {
            const QString caminho = QStringLiteral(":/corvana/fontes/") + QLatin1StringView(arquivo);
            // addApplicationFont returns -1 on failure, for example when the resource path does
            // not exist.
            if (QFontDatabase::addApplicationFont(caminho) < 0) qCWarning(lcTema) << "fonte não carregada:" << caminho;
        }
        return true;
    }();
    Q_UNUSED(carregadas);
}

namespace {

// De onde vem cada papel: um papel do esquema do Material 3 (pelo nome) ou uma das cores fixas do
// Corvana no tema.
struct Origem {
    // This is the role the row describes, and it must equal the row's index.
    PapelCor papel;
    // The scheme role name for this row, or null when the color comes from a fixed member.
    const char *esquema;
    // A pointer to a Tema member, or null when the color comes from the scheme. Exactly one of the
    // two must be set.
    QColor tema::Tema::*fixa;
};

// The row order must follow the PapelCor order, because coresDe and the getters index arrays by
// the enum value.
constexpr Origem origens[] = {
    {PapelCor::primaria, "primary", nullptr},
    {PapelCor::sobrePrimaria, "on_primary", nullptr},
    {PapelCor::recipientePrimario, "primary_container", nullptr},
    {PapelCor::sobreRecipientePrimario, "on_primary_container", nullptr},
    {PapelCor::secundaria, "secondary", nullptr},
    {PapelCor::sobreSecundaria, "on_secondary", nullptr},
    {PapelCor::recipienteSecundario, "secondary_container", nullptr},
    {PapelCor::sobreRecipienteSecundario, "on_secondary_container", nullptr},
    {PapelCor::terciaria, "tertiary", nullptr},
    {PapelCor::sobreTerciaria, "on_tertiary", nullptr},
    {PapelCor::recipienteTerciario, "tertiary_container", nullptr},
    {PapelCor::sobreRecipienteTerciario, "on_tertiary_container", nullptr},
    {PapelCor::erro, "error", nullptr},
    {PapelCor::sobreErro, "on_error", nullptr},
    {PapelCor::recipienteErro, "error_container", nullptr},
    {PapelCor::sobreRecipienteErro, "on_error_container", nullptr},
    {PapelCor::superficie, "surface", nullptr},
    {PapelCor::sobreSuperficie, "on_surface", nullptr},
    {PapelCor::sobreSuperficieVariante, "on_surface_variant", nullptr},
    {PapelCor::superficieRecipienteMaisBaixo, "surface_container_lowest", nullptr},
    {PapelCor::superficieRecipienteBaixo, "surface_container_low", nullptr},
    {PapelCor::superficieRecipiente, "surface_container", nullptr},
    {PapelCor::superficieRecipienteAlto, "surface_container_high", nullptr},
    {PapelCor::superficieRecipienteMaisAlto, "surface_container_highest", nullptr},
    {PapelCor::superficieInversa, "inverse_surface", nullptr},
    {PapelCor::sobreSuperficieInversa, "inverse_on_surface", nullptr},
    {PapelCor::primariaInversa, "inverse_primary", nullptr},
    {PapelCor::contorno, "outline", nullptr},
    {PapelCor::contornoVariante, "outline_variant", nullptr},
    {PapelCor::veu, "scrim", nullptr},
    {PapelCor::sombra, "shadow", nullptr},
    {PapelCor::fundoPagina, nullptr, &tema::Tema::fundoPagina},
    {PapelCor::barraAppFundo, nullptr, &tema::Tema::barraAppFundo},
    {PapelCor::barraAppFrente, nullptr, &tema::Tema::barraAppFrente},
    {PapelCor::cartaoFundo, nullptr, &tema::Tema::cartaoFundo},
    {PapelCor::cartaoBorda, nullptr, &tema::Tema::cartaoBorda},
    {PapelCor::botaoPreenchidoFundo, nullptr, &tema::Tema::botaoPreenchidoFundo},
    {PapelCor::botaoPreenchidoFrente, nullptr, &tema::Tema::botaoPreenchidoFrente},
    {PapelCor::botaoContornadoBorda, nullptr, &tema::Tema::botaoContornadoBorda},
    {PapelCor::campoBordaFoco, nullptr, &tema::Tema::campoBordaFoco},
    {PapelCor::navegacaoFundo, nullptr, &tema::Tema::navegacaoFundo},
    {PapelCor::navegacaoIndicador, nullptr, &tema::Tema::navegacaoIndicador},
};

// Evaluated at compile time. For each row, the role must equal its position and exactly one source
// must be non-null, and the row count must equal totalPapeisCor. A role added to the enum without
// a matching row fails the count check.
constexpr bool umaLinhaPorPapelEmOrdem()
{
    for (std::size_t i = 0; i < std::size(origens); ++i)
        if (std::size_t(origens[i].papel) != i || (origens[i].esquema == nullptr) == (origens[i].fixa == nullptr))
            return false;
    return std::size(origens) == totalPapeisCor;
}
static_assert(umaLinhaPorPapelEmOrdem(), "origens: uma linha por PapelCor, na ordem do enum, com uma origem só");

} // namespace

// A scheme name missing from the hash yields a default, invalid QColor through QHash::value. No
// lookup fails loudly.
TemaQml::Cores TemaQml::coresDe(bool escuro)
{
    const tema::Tema &t = tema::temaPara(escuro);
    Cores cores;
    for (const Origem &o : origens)
        cores[std::size_t(o.papel)] = o.esquema ? t.cor(QLatin1StringView(o.esquema)) : t.*o.fixa;
    return cores;
}

void TemaQml::definirEscuro(bool escuro)
{
    // If the value does not change, there is no animation and no signal.
    if (escuro == m_escuro) return;
    m_escuro = escuro;
    // Uma troca no meio de outra parte das cores de agora, sem salto.
    m_de = m_atual;
    m_para = coresDe(escuro);
    m_temDestino = true;
    // start() does nothing on an animation that is already running, so it must be stopped first to
    // restart from 0.
    m_animacao.stop();
    Q_EMIT escuroMudou();
    m_animacao.start();
    // Emitted after start(), so bindings that reread emTransicao see it as true.
    Q_EMIT coresMudaram();
}

void TemaQml::avancar(double t)
{
    // Before the first switch, m_de and m_para hold default colors, so any call is ignored.
    if (!m_temDestino) return;
    if (t >= 1.0) {
        m_atual = m_para;
        Q_EMIT coresMudaram();
        return;
    }
    // Each RGBA channel is blended linearly. For example, at t = 0.5, red moving from 0.2 to 0.6
    // becomes 0.4.
    for (std::size_t i = 0; i < m_atual.size(); ++i) {
        const QColor &a = m_de[i];
        const QColor &b = m_para[i];
        m_atual[i] = QColor::fromRgbF(
            float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    }
    Q_EMIT coresMudaram();
}

QColor TemaQml::destaque() const { return tema::destaque(); }
QString TemaQml::familia() const { return QStringLiteral("Roboto"); }
QString TemaQml::familiaIcones() const { return QStringLiteral("Material Icons"); }

QString TemaQml::familiaIconesContornados() const { return QStringLiteral("Material Icons Outlined"); }

// The weight is cast straight to QFont::Weight, so it must be on the 1..1000 scale, such as 400 or
// 500. The spacing is in absolute pixels.
QFont TemaQml::fonte(int pixels, int peso, double espacamento) const
{
    QFont f(familia());
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(peso));
    f.setLetterSpacing(QFont::AbsoluteSpacing, espacamento);
    // O estilo Material do Qt põe botões em maiúsculas; o Material 3 usa a caixa do próprio texto.
    f.setCapitalization(QFont::MixedCase);
    return f;
}
