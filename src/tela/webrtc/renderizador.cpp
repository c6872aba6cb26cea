#include "tela/webrtc/renderizador.h"

#include "tela/webrtc/captura_interno.h"
#include "tela/webrtc/fluxo_interno.h"
#include "tela/webrtc/gst_apoio.h"

Renderizador::Renderizador(QObject *pai) : QObject(pai) {}

Renderizador::~Renderizador() { liberar(); }

QCoro::Task<void> Renderizador::inicializar()
{
    gstapoio::iniciar();
    // Quem inicializa vai receber vídeo: o certificado DTLS e os plugins da conexão começam a ser
    // preparados (se a seção ainda não o fez), fora da thread da interface, enquanto a sala é
    // procurada, em vez de atrasar o primeiro quadro.
    prepararConexoes();
    m_inicializado = true;
    ++m_inicializacoes;
    co_return;
}

void Renderizador::mostrar(std::shared_ptr<FluxoRemoto> fluxo)
{
    if (fluxo == m_fluxo) return;
    QObject::disconnect(m_ligacao);
    m_fluxo = std::move(fluxo);
    m_quadros = 0;
    const bool tinha = !m_quadro.isNull();
    m_quadro = QImage();
    if (m_fluxo && m_fluxo->interno()) {
        m_ligacao = connect(m_fluxo->interno()->aviso.get(), &AvisoQuadro::quadro, this, &Renderizador::receber);
        // Um quadro que chegou antes de o fluxo ser dado já conta.
        if (!m_fluxo->interno()->tomar().isNull()) receber();
    }
    if (tinha && m_quadro.isNull()) Q_EMIT quadroNovo();
}

void Renderizador::liberar()
{
    QObject::disconnect(m_ligacao);
    m_fluxo.reset();
    const bool tinha = !m_quadro.isNull();
    m_quadro = QImage();
    m_inicializado = false;
    if (tinha) Q_EMIT quadroNovo();
}

void Renderizador::receber()
{
    if (!m_fluxo || !m_fluxo->interno()) return;
    QImage q = m_fluxo->interno()->tomar();
    if (q.isNull() || q.cacheKey() == m_quadro.cacheKey()) return;
    m_quadro = std::move(q);
    ++m_quadros;
    Q_EMIT quadroNovo();
}
