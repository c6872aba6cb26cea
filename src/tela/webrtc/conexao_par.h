#pragma once
// Uma conexão par a par sobre o webrtcbin do GStreamer (ICE pela libnice), na configuração comum
// às duas sessões. SDP padrão (BUNDLE, rtcp-mux, ICE aos poucos), H.264 constrained baseline
// (profile-level-id 42e01f, packetization-mode 1), NACK com retransmissão, pedido de quadro-chave
// na perda e o retorno de controle de congestionamento (transport-cc) negociado nos dois sentidos.
//
// Servidores STUN: o webrtcbin aceita um só; usamos o primeiro da configuração e o segundo fica
// sem uso (sem TURN, um segundo STUN só serviria de reserva se o primeiro estivesse fora do ar).
//
// Linhas de execução: as operações são chamadas e terminam na thread da interface; os retornos do
// GStreamer (candidato local, faixa remota, promessas) só postam para ela. `candidatoLocal` e
// `faixaRemota` são emitidos na thread da interface.
//
// Vida útil: o dono chama `fechar()` e espera antes de destruir; destruir sem fechar também solta
// tudo, sem esperar.
#include "tela/configuracao_peer.h"
#include "tela/webrtc/captura.h"
#include "tela/webrtc/falha.h"
#include "tela/webrtc/tipos.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class FluxoRemoto;

// Uma faixa remota que chegou e os fluxos a que ela pertence (pelo msid do SDP remoto; vazio se
// o par não disse).
struct EventoFaixa {
    QList<std::shared_ptr<FluxoRemoto>> fluxos;
};

class ConexaoPar : public QObject {
    Q_OBJECT
public:
    explicit ConexaoPar(const ConfiguracaoPeer &configuracao, QObject *pai = nullptr);
    ~ConexaoPar() override;

    // Envia `faixa` (de `fluxo`) por esta conexão; o fluxo dá o msid do SDP.
    QCoro::Task<void> adicionarFaixa(std::shared_ptr<FaixaVideo> faixa, std::shared_ptr<MidiaCaptura> fluxo);
    QCoro::Task<DescricaoSessao> criarOferta();
    QCoro::Task<DescricaoSessao> criarResposta();
    QCoro::Task<void> definirDescricaoLocal(DescricaoSessao descricao);
    QCoro::Task<void> definirDescricaoRemota(DescricaoSessao descricao);
    // Um candidato vazio é o fim dos candidatos do par.
    QCoro::Task<void> adicionarCandidato(CandidatoIce candidato);
    QCoro::Task<void> fechar();

    // "novo", "conectando", "conectada", "desconectada", "falhou" ou "fechada".
    QString estadoConexao() const { return m_estado; }

    struct Interno;

    // Só para testes: perda no envio, como a rede faria — um de cada `umACada` pacotes RTP que
    // saem (depois da sessão RTP e da retransmissão) é descartado, e com `retransmissoes` também
    // todo pacote de retransmissão; 0 desliga. Vale para as conexões criadas depois. Os
    // contadores somam todas as conexões do processo.
    static void definirPerdaDeTeste(int umACada, bool retransmissoes = false);
    static quint64 pacotesDescartadosDeTeste();
    // Pacotes de retransmissão (RTX, pedidos por NACK) que saíram enquanto a perda estava ligada.
    static quint64 retransmissoesDeTeste();
    // Pedidos de quadro-chave de quem assiste (PLI/FIR) que chegaram ao ramo de envio.
    static quint64 pedidosDeQuadroChaveDeTeste();

Q_SIGNALS:
    void candidatoLocal(const CandidatoIce &candidato);
    void faixaRemota(const EventoFaixa &evento);
    void estadoConexaoMudou();

private:
    void garantirElemento(MidiaCaptura::Interno *midia);

    ConfiguracaoPeer m_configuracao;
    std::shared_ptr<Interno> m_interno;
    QString m_estado = QStringLiteral("novo");
};

// Um fluxo remoto: a faixa de vídeo decodificada que um Renderizador mostra.
class FluxoRemoto {
public:
    QString id() const { return m_id; }

    struct Interno;
    Interno *interno() const { return m_interno.get(); }

private:
    friend class ConexaoPar;
    QString m_id;
    std::shared_ptr<Interno> m_interno;
};
