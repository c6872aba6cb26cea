#pragma once
// O motor de uma vista de vídeo: uma instância da libmpv com as opções do programa, aberta num
// endereço por vez com o cabeçalho HTTP daquele endereço, e os textos de erro do registro dela.
//
// Threads e posse:
// - `Motor` vive e é usado só na thread da interface. A libmpv chama de volta nas threads dela;
//   esses retornos só agendam uma chamada enfileirada para a thread da interface e nada mais.
// - O `mpv_handle` pertence a um `InstanciaMpv` compartilhado. O motor guarda uma referência e o
//   renderizador da vista (thread de renderização) guarda outra enquanto o contexto de
//   renderização existe: o núcleo só é destruído depois de o contexto ser liberado, que é a
//   ordem que a libmpv exige. A destruição roda numa thread de serviço, em série com as de
//   todos os outros motores, e nunca bloqueia a interface nem a renderização.
// - `descartar()` corta primeiro a assinatura dos eventos (nenhum sinal sai depois dela) e então
//   solta o núcleo. É chamado pela vista ao sair da tela; o destrutor chama se ninguém chamou.
#include "player/libmpv.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace player {

class InstanciaMpv {
public:
    // Cria e inicializa a instância com as opções do programa; nulo se a libmpv recusar.
    static std::shared_ptr<InstanciaMpv> criar();
    ~InstanciaMpv();
    InstanciaMpv(const InstanciaMpv &) = delete;
    InstanciaMpv &operator=(const InstanciaMpv &) = delete;

    mpv_handle *handle() const { return m_handle; }

private:
    explicit InstanciaMpv(mpv_handle *h) : m_handle(h) {}
    mpv_handle *m_handle;
};

// Opções passadas ao motor logo depois da inicialização, na ordem em que são dadas.
QList<std::pair<QByteArray, QByteArray>> opcoesDoMotor();
// A lista de opções do demuxer de rede ("demuxer-lavf-o").
QByteArray opcoesDoDemuxer();
// O agente de usuário com que todo endereço é aberto.
inline constexpr QLatin1StringView agenteUsuario{"VLC/3.0.20 LibVLC/3.0.20"};

class Motor : public QObject {
    Q_OBJECT
public:
    explicit Motor(QObject *pai = nullptr);
    ~Motor() override;

    bool valido() const { return m_instancia != nullptr; }
    // O núcleo, para o renderizador criar o contexto dele. Nulo depois de `descartar()`.
    std::shared_ptr<InstanciaMpv> instancia() const { return m_instancia; }

    // A saída de vídeo existe (o contexto de renderização foi criado): liga "vo" "libmpv" e, se
    // havia uma abertura à espera, abre agora.
    void anexarSaida();
    bool saidaAnexada() const { return m_saidaAnexada; }

    // Troca o que toca por este endereço, do começo, e tira a pausa. Espera a saída de vídeo.
    void abrir(const QString &endereco, const QStringList &cabecalhos);
    void descartar();

    // Para e descarrega o que toca (a vista não usa; serve a quem mede).
    void parar();
    void tocar();
    void pausar();
    void alternarPausa();
    void buscar(double segundos);
    void buscarRelativo(double segundos);
    void definirVolume(double volume);
    void proximo();
    void anterior();

    double posicao() const { return m_posicao; }
    double duracao() const { return m_duracao; }
    double bufferizado() const { return m_bufferizado; }
    double volume() const { return m_volume; }
    bool pausado() const { return m_pausado; }
    bool bufferizando() const { return m_carregando || m_pausadoPorCache || m_buscando; }
    // Há um arquivo carregado, sem pausa e sem ter chegado ao fim.
    bool tocando() const { return m_arquivoCarregado && !m_pausado && !m_ocioso; }
    QString legenda() const { return m_legenda; }
    QString legendaSecundaria() const { return m_legendaSecundaria; }

Q_SIGNALS:
    // Um texto de erro do motor, na thread da interface, um por mensagem de erro.
    void erro(const QString &texto);
    // Toda mensagem de registro recebida (nível "error"), antes do filtro de erros.
    void mensagem(const QString &prefixo, const QString &nivel, const QString &texto);
    // Pausa, volume, carga, fim: o estado que não muda a cada quadro.
    void estadoMudou();
    // Posição, duração e parte já carregada, que mudam o tempo todo durante a reprodução.
    void tempoMudou();
    void legendaMudou();
    // O primeiro quadro de vídeo do arquivo aberto chegou à superfície (nunca num arquivo só de áudio).
    void primeiroQuadro();
    // A reprodução recomeçou depois de uma abertura ou busca (o primeiro quadro já foi mostrado).
    void reproducaoReiniciada();
    void arquivoIniciado();

private:
    void drenarEventos();
    void tratarEvento(const mpv_event &e);
    void tratarGancho(const mpv_event_hook &g);
    void tratarPropriedade(const mpv_event_property &p);
    void executarAbertura();
    void comando(std::initializer_list<const char *> args);

    std::shared_ptr<InstanciaMpv> m_instancia;
    std::atomic_bool m_drenoAgendado{false};
    bool m_saidaAnexada = false;
    bool m_aberturaPendente = false;
    QString m_endereco;
    // Os cabeçalhos de cada endereço aberto neste motor; postos no "on_load" e tirados no "on_unload".
    QHash<QString, QStringList> m_cabecalhos;

    double m_posicao = 0;
    double m_duracao = 0;
    double m_bufferizado = 0;
    double m_volume = 100;
    // Mudanças de volume pedidas por nós e ainda não confirmadas pelo motor.
    int m_volumesPendentes = 0;
    static constexpr quint64 respostaDeVolume = 1;
    bool m_pausado = true;
    bool m_pausadoPorCache = false;
    bool m_buscando = false;
    bool m_carregando = false;
    bool m_arquivoCarregado = false;
    bool m_ocioso = true;
    bool m_esperandoQuadro = false;
    bool m_temVideo = false;
    QString m_legenda;
    QString m_legendaSecundaria;
};

// Executa tarefas numa thread de serviço, uma de cada vez, na ordem pedida. No fim do processo
// espera as que faltam.
void emSerie(std::function<void()> tarefa);

} // namespace player
