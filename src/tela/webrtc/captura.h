#pragma once
// Captura de tela ou janela como um fluxo de mídia com uma faixa de vídeo: uma só captura e uma
// só codificação H.264 (x264, latência zero, constrained baseline), repartidas entre todos os
// espectadores. Cada conexão que recebe a faixa (ConexaoPar::adicionarFaixa) pendura um ramo
// próprio na saída do codificador.
//
// Linha de execução: criar, parar e liberar na thread da interface. A parada do pipeline em si roda
// na thread de desmontagem do GStreamer (gstapoio::emSegundoPlano): parar e liberar esperam por ela
// com prazo, sem bloquear a interface, e uma captura nova espera a anterior terminar de parar. Uma
// falha da captura depois de iniciada (a janela fechou, o servidor gráfico caiu) chega como
// `falhou`, na mesma thread.
#include "tela/webrtc/falha.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// As restrições da captura, como a sessão as pede: `fonte` é um id de FontesCaptura (ausente: a
// primeira tela); o ponteiro do mouse sempre aparece.
struct RestricoesCaptura {
    std::optional<QString> fonte;
    double frameRate = 30.0;
    bool audio = false;
};

class MidiaCaptura;

class FaixaVideo {
public:
    explicit FaixaVideo(QString id) : m_id(std::move(id)) {}
    QString id() const { return m_id; }
    bool ativa() const { return m_ativa; }

private:
    friend class MidiaCaptura;
    QString m_id;
    bool m_ativa = true;
};

class MidiaCaptura : public QObject {
    Q_OBJECT
public:
    ~MidiaCaptura() override;

    // Identificador do fluxo (vai no SDP como msid).
    QString id() const { return m_id; }
    QList<std::shared_ptr<FaixaVideo>> faixas() const { return m_faixas; }

    // Para a faixa: a captura e a codificação param quando não resta faixa ativa.
    QCoro::Task<void> pararFaixa(std::shared_ptr<FaixaVideo> faixa);
    // Solta tudo (pode ser chamado em qualquer estado, mais de uma vez).
    QCoro::Task<void> liberar();

    // Pede um quadro-chave ao codificador (cada espectador novo começa com um).
    void pedirQuadroChave();

    // Para os ramos das conexões (ConexaoPar); opaco fora da pasta webrtc.
    struct Interno;
    Interno *interno() const { return m_interno.get(); }

Q_SIGNALS:
    // A captura falhou depois de iniciada; `descricao` em português.
    void falhou(const QString &descricao);

private:
    friend QCoro::Task<std::shared_ptr<MidiaCaptura>> capturarTela(RestricoesCaptura restricoes);
    MidiaCaptura();

    QString m_id;
    QList<std::shared_ptr<FaixaVideo>> m_faixas;
    std::unique_ptr<Interno> m_interno;
};

// Começa, numa thread à parte e uma vez por processo, o preparo das conexões (o certificado DTLS e
// os plugins da conexão), sem esperar. Para quando o usuário está a caminho de compartilhar ou de
// assistir (abriu a seção "Tela"): o programa que só assiste a canais não paga nem a CPU nem a
// memória desse preparo. O futuro termina com o preparo (quem quiser medi-lo pode esperar).
QFuture<void> adiantarConexoes();
// Se o preparo das conexões já começou neste processo.
bool conexoesAdiantadas();

// Inicia a captura e espera o primeiro quadro (no máximo alguns segundos). Lança FalhaWebrtc com
// o motivo se a fonte não existir, não puder ser capturada ou não der quadro a tempo.
QCoro::Task<std::shared_ptr<MidiaCaptura>> capturarTela(RestricoesCaptura restricoes);
