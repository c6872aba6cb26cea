#include "tela/configuracao_peer.h"

#include "compilacao.h"

ConfiguracaoPeer configuracaoPeer()
{
    return ConfiguracaoPeer{
        {ServidorIce{QString::fromUtf8(compilacao::stun1)}, ServidorIce{QString::fromUtf8(compilacao::stun2)}},
        QStringLiteral("unified-plan"),
    };
}
