#pragma once
// Interno da pasta webrtc: o elemento de captura do GStreamer para um id de fonte, em cada
// sistema (fontes_x11.cpp, fontes_windows.cpp).
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

struct FonteCaptura;

namespace origem {

struct Origem {
    // Trecho de pipeline (sintaxe do gst-launch) que produz video/x-raw com o ponteiro do mouse.
    QString elemento;
    // Tamanho par em que a imagem é entregue ao codificador (o x264 pede dimensões pares).
    QSize tamanho;
};

// A origem de `fonte` (ausente: a primeira tela). Devolve nada e preenche `motivo` se a fonte
// não existir ou o sistema gráfico não estiver disponível.
std::optional<Origem> para(const std::optional<QString> &fonte, QString *motivo);

// A lista para o seletor (chamada fora da thread da interface).
QList<FonteCaptura> listar();

} // namespace origem
