/*
 * Builds each peer configuration from the two compile-time STUN addresses, the unified-plan
 * semantics and the process-wide loopback flag.
 */
#include "tela/configuracao_peer.h"

#include "compilacao.h"

namespace {
bool g_iceSomenteLoopback = false;
}

ConfiguracaoPeer configuracaoPeer()
{
    return ConfiguracaoPeer{
        {ServidorIce{QString::fromUtf8(compilacao::stun1)}, ServidorIce{QString::fromUtf8(compilacao::stun2)}},
        QStringLiteral("unified-plan"),
        g_iceSomenteLoopback,
    };
}

void definirIceSomenteLoopback(bool ligado) { g_iceSomenteLoopback = ligado; }
