/*
 * Starts playback of an item and backs a QML singleton for favourites, item-type glyphs and logo
 * image addresses. `tocar` first records the item as watched without waiting, then walks up the
 * parent items to the first one that has `empilhar` and pushes the player page onto it. The
 * singleton raises `revisao` on every state change so that bindings re-read the favourite state.
 */
#include "telas/comum.h"

#include "core/espera.h"
#include "core/estado.h"
#include "telas/logos.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

Q_LOGGING_CATEGORY(lcComum, "corvana.telas.comum")

namespace comum {

void semEsperar(QCoro::Task<> tarefa) { tarefa::semEsperar(std::move(tarefa), QStringLiteral("operação do estado")); }

bool tocar(QQuickItem *contexto, const Item &item)
{
    // 1. O assistido muda na memória agora; o salvamento e o aviso vêm depois.
    if (estadoDefinido()) semEsperar(estado().registrarAssistido(item));
    // 2. A página do player, pela casca que contém quem tocou.
    for (QQuickItem *i = contexto; i; i = i->parentItem()) {
        const QMetaObject *meta = i->metaObject();
        // The signature lookup matches a QML function taking two arguments; ancestors without it
        // are skipped. A null `contexto` skips the loop entirely.
        if (meta->indexOfMethod("empilhar(QVariant,QVariant)") < 0) continue;
        return QMetaObject::invokeMethod(i, "empilhar",
                                         Q_ARG(QVariant, QVariant::fromValue(PlayerTelaModelo::urlDaPagina())),
                                         Q_ARG(QVariant, QVariant(PlayerTelaModelo::propriedadesPara(item))));
    }
    // The watched mark from step 1 is already queued even when this returns false.
    qCWarning(lcComum) << "tocar: nenhuma casca acima de" << contexto;
    return false;
}

} // namespace comum

Comum::Comum(QObject *pai) : QObject(pai)
{
    if (estadoDefinido())
        connect(&estado(), &Estado::mudou, this, [this] {
            ++m_revisao;
            Q_EMIT revisaoMudou();
        });
}

Comum *Comum::create(QQmlEngine *motor, QJSEngine *)
{
    // O carregador nasce aqui, na thread da interface, antes de qualquer logo ser pedido.
    CarregadorLogos::doProcesso();
    // The check keeps a second `create` on the same engine from registering another "logos"
    // provider.
    if (motor && !motor->imageProvider(QStringLiteral("logos")))
        motor->addImageProvider(QStringLiteral("logos"), new ProvedorLogos);
    return new Comum;
}

bool Comum::favorito(const ItemPlayer &item) const { return estadoDefinido() && estado().favorito(item.item()); }

void Comum::alternarFavorito(const ItemPlayer &item)
{
    if (estadoDefinido()) comum::semEsperar(estado().alternarFavorito(item.item()));
}

bool Comum::tocar(QQuickItem *contexto, const ItemPlayer &item) { return comum::tocar(contexto, item.item()); }

QString Comum::iconeDoTipo(const QString &tipo)
{
    if (tipo == u"filme") return QStringLiteral("movie");
    if (tipo == u"serie") return QStringLiteral("video_library");
    if (tipo == u"arquivo") return QStringLiteral("description");
    // Any other value, including an empty or unknown type, falls back to the live-TV glyph.
    return QStringLiteral("live_tv");
}

QString Comum::fonteDoLogo(const QString &endereco)
{
    if (endereco.isEmpty()) return {};
    return QStringLiteral("image://logos/") + QString::fromLatin1(QUrl::toPercentEncoding(endereco));
}

bool Comum::logoFalhou(const QString &endereco)
{
    return !endereco.isEmpty() && CarregadorLogos::doProcesso().falhou(endereco);
}
