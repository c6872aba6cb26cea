#include "player/player_tela_modelo.h"

#include "core/espera.h"
#include "core/estado.h"

PlayerTelaModelo::PlayerTelaModelo(QObject *pai) : QObject(pai)
{
    // O estado é do processo e vive até o fim: a conexão cai sozinha quando o modelo morre.
    if (estadoDefinido()) connect(&estado(), &Estado::mudou, this, &PlayerTelaModelo::favoritoMudou);
}

QUrl PlayerTelaModelo::urlDaPagina() { return QUrl(QStringLiteral("qrc:/qt/qml/Corvana/Player/PlayerTela.qml")); }

QVariantMap PlayerTelaModelo::propriedadesPara(const Item &item)
{
    return {{QStringLiteral("item"), QVariant::fromValue(ItemPlayer(item))}};
}

void PlayerTelaModelo::definirItem(const ItemPlayer &item)
{
    if (item == m_item) return;
    m_item = item;
    Q_EMIT itemMudou();
    Q_EMIT favoritoMudou();
}

bool PlayerTelaModelo::favorito() const { return estadoDefinido() && estado().favorito(m_item.item()); }

QString PlayerTelaModelo::dicaEstrela() const
{
    return favorito() ? QStringLiteral("Tirar dos favoritos") : QStringLiteral("Favoritar");
}

void PlayerTelaModelo::definirNaTela(bool sim)
{
    if (sim == m_naTela) return;
    m_naTela = sim;
    Q_EMIT naTelaMudou();
}

void PlayerTelaModelo::receberErro(const QString &texto)
{
    if (!m_naTela) return;
    m_erro = texto;
    Q_EMIT erroMudou();
}

void PlayerTelaModelo::fecharErro()
{
    if (m_erro.isEmpty()) return;
    m_erro.clear();
    Q_EMIT erroMudou();
}

void PlayerTelaModelo::alternarFavorito()
{
    if (!estadoDefinido() || !mostrarEstrela()) return;
    // O que muda na tela vem do `mudou()` do estado; uma falha fica no log.
    tarefa::semEsperar(estado().alternarFavorito(m_item.item()), QStringLiteral("alternar o favorito"));
}
