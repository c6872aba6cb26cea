#pragma once
// Configuração com que as duas sessões criam toda conexão par a par: dois servidores STUN
// públicos de provedores diferentes, fixados na compilação; sem TURN e sem credenciais.
// Dados simples: cada adaptador da pilha WebRTC traduz para a sua forma.
#include <QList>
#include <QString>

struct ServidorIce {
    QString urls; // "stun:" + host + ":" + porta
};

struct ConfiguracaoPeer {
    QList<ServidorIce> iceServers;
    QString sdpSemantics;
};

ConfiguracaoPeer configuracaoPeer();
