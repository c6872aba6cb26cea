#pragma once
// Interno da pasta webrtc: o pipeline da captura, onde as conexões penduram seus ramos.
#include "tela/webrtc/captura.h"

#include <gst/gst.h>

struct MidiaCaptura::Interno {
    GstElement *pipeline = nullptr;
    GstElement *captura = nullptr; // origem, conversão e codificador, num bin só
    GstElement *codificador = nullptr;
    GstElement *tee = nullptr;
};
