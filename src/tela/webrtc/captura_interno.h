#pragma once
// Interno da pasta webrtc: o pipeline da captura, onde as conexões penduram seus ramos.
#include "tela/webrtc/captura.h"

#include <QFuture>

#include <gst/gst.h>

struct MidiaCaptura::Interno {
    GstElement *pipeline = nullptr;
    GstElement *captura = nullptr; // origem, conversão e codificador, num bin só
    GstElement *codificador = nullptr;
    GstElement *tee = nullptr;
};

// Prepara numa thread à parte, uma vez por processo, o que a primeira conexão faria no caminho
// entre a entrada de um espectador e o primeiro quadro: o certificado DTLS que o GStreamer gera
// (RSA de 2048 bits: de 0,2 s a mais de 1 s nesta máquina, nos dois lados) e a carga dos plugins
// da conexão (webrtc, dtls, srtp, nice, rtp, libav: outras centenas de ms). A conexão que chegar
// antes do fim só espera o que falta. Chamado quando a seção "Tela" aparece (`adiantarConexoes`,
// sem esperar), ao inicializar o renderizador (a entrada de quem assiste, sem esperar) e ao
// iniciar a captura, que espera o fim junto com o primeiro quadro: a sala só abre com tudo pronto.
QFuture<void> prepararConexoes();
