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
    // Só testes e benchmarks: ICE apenas em 127.0.0.1, sem STUN; nada sai da máquina.
    bool iceSomenteLoopback = false;
};

ConfiguracaoPeer configuracaoPeer();

// Liga, para o processo todo, o ICE só no loopback em toda configuração que configuracaoPeer()
// der. O programa nunca liga; os testes, os benchmarks e o --ice-loopback do corvana-cli, sim.
void definirIceSomenteLoopback(bool ligado);
