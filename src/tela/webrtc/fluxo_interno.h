#pragma once
// Interno da pasta webrtc: o ponto de encontro entre o appsink de um fluxo remoto (thread do
// GStreamer) e o Renderizador (thread da interface).
#include "tela/webrtc/conexao_par.h"
#include "tela/webrtc/gst_apoio.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

// Vive na thread da interface; avisa que há quadro novo em `FluxoRemoto::Interno::ultimo`.
class AvisoQuadro : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void quadro();
};

struct FluxoRemoto::Interno {
    std::mutex trava;
    QImage ultimo;                    // guardado sob `trava`
    std::atomic<bool> postado{false}; // já há um aviso a caminho da interface
    std::unique_ptr<AvisoQuadro, gstapoio::ApagarDepois> aviso{new AvisoQuadro};

    // Da thread da interface: pega o último quadro.
    QImage tomar()
    {
        std::lock_guard g(trava);
        return ultimo;
    }
};
