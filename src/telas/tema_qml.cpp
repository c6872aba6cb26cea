#include "telas/tema_qml.h"

#include "telas/tema.h"
#include "core/estado.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTema, "corvana.tema")

TemaQml::TemaQml(bool escuro, QObject *parent)
    : QObject(parent), m_escuro(escuro), m_atual(coresDe(escuro)), m_tamanhoMinimoBotao(tema::botaoTamanhoMinimo),
      m_raioCartao(tema::cartaoRaio), m_raioCampo(tema::campoRaio), m_folgaRotuloCampo(tema::campoFolgaRotulo),
      m_bordaCampoFocado(tema::campoBordaFocada), m_duracaoTroca(tema::duracaoTrocaMs)
{
    m_animacao.setDuration(tema::duracaoTrocaMs);
    m_animacao.setEasingCurve(QEasingCurve::Linear);
    m_animacao.setStartValue(0.0);
    m_animacao.setEndValue(1.0);
    connect(&m_animacao, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { avancar(v.toDouble()); });
    connect(&m_animacao, &QVariantAnimation::finished, this, [this] { avancar(1.0); });
}

TemaQml *TemaQml::create(QQmlEngine *, QJSEngine *)
{
    return new TemaQml(estadoDefinido() ? estado().temaEscuro() : true);
}

void TemaQml::carregarFontes()
{
    static const bool carregadas = [] {
        for (const char *arquivo : {"Roboto-Regular.ttf", "Roboto-Medium.ttf", "Roboto-Bold.ttf", "Roboto-Black.ttf",
                                    "MaterialIcons-Regular.ttf"}) {
            const QString caminho = QStringLiteral(":/corvana/fontes/") + QLatin1StringView(arquivo);
            if (QFontDatabase::addApplicationFont(caminho) < 0) qCWarning(lcTema) << "fonte não carregada:" << caminho;
        }
        return true;
    }();
    Q_UNUSED(carregadas);
}

QList<QColor> TemaQml::coresDe(bool escuro)
{
    const tema::Tema &t = tema::temaPara(escuro);
    return {t.cor(QStringLiteral("primary")),
            t.cor(QStringLiteral("on_primary")),
            t.cor(QStringLiteral("primary_container")),
            t.cor(QStringLiteral("on_primary_container")),
            t.cor(QStringLiteral("secondary")),
            t.cor(QStringLiteral("on_secondary")),
            t.cor(QStringLiteral("secondary_container")),
            t.cor(QStringLiteral("on_secondary_container")),
            t.cor(QStringLiteral("tertiary")),
            t.cor(QStringLiteral("on_tertiary")),
            t.cor(QStringLiteral("tertiary_container")),
            t.cor(QStringLiteral("on_tertiary_container")),
            t.cor(QStringLiteral("error")),
            t.cor(QStringLiteral("on_error")),
            t.cor(QStringLiteral("error_container")),
            t.cor(QStringLiteral("on_error_container")),
            t.cor(QStringLiteral("surface")),
            t.cor(QStringLiteral("on_surface")),
            t.cor(QStringLiteral("on_surface_variant")),
            t.cor(QStringLiteral("surface_container_lowest")),
            t.cor(QStringLiteral("surface_container_low")),
            t.cor(QStringLiteral("surface_container")),
            t.cor(QStringLiteral("surface_container_high")),
            t.cor(QStringLiteral("surface_container_highest")),
            t.cor(QStringLiteral("inverse_surface")),
            t.cor(QStringLiteral("inverse_on_surface")),
            t.cor(QStringLiteral("inverse_primary")),
            t.cor(QStringLiteral("outline")),
            t.cor(QStringLiteral("outline_variant")),
            t.cor(QStringLiteral("scrim")),
            t.cor(QStringLiteral("shadow")),
            t.fundoPagina,
            t.barraAppFundo,
            t.barraAppFrente,
            t.cartaoFundo,
            t.cartaoBorda,
            t.botaoPreenchidoFundo,
            t.botaoPreenchidoFrente,
            t.botaoContornadoBorda,
            t.campoBordaFoco,
            t.navegacaoFundo,
            t.navegacaoIndicador};
}

void TemaQml::definirEscuro(bool escuro)
{
    if (escuro == m_escuro) return;
    m_escuro = escuro;
    // Uma troca no meio de outra parte das cores de agora, sem salto.
    m_de = m_atual;
    m_para = coresDe(escuro);
    m_animacao.stop();
    Q_EMIT escuroMudou();
    m_animacao.start();
    Q_EMIT coresMudaram();
}

void TemaQml::avancar(double t)
{
    if (m_para.isEmpty()) return;
    if (t >= 1.0) {
        m_atual = m_para;
        Q_EMIT coresMudaram();
        return;
    }
    for (qsizetype i = 0; i < m_atual.size(); ++i) {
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
