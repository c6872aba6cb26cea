#pragma once
// A sessão de quem assiste: entra na sala pelo código de 6 dígitos, responde à oferta de quem
// transmite com uma conexão par a par própria e entrega o vídeo ao renderizador, que a página
// desenha (`VideoRemoto { renderizador: recepcao.renderizador }`). Mantém o texto de situação
// ("parado", "conectando", "aguardando", "assistindo", "encerrada") e o de erro.
//
// Observável: `mudou()` é o aviso aos ouvintes, emitido depois de cada mudança.
//
// Linha de execução: tudo na thread da interface (ver Sinal e ConexaoPar).
//
// Vida útil: a página chama `dispose()` ao sair de cena e depois solta o objeto. Uma tarefa em
// andamento quando o objeto morre termina sem tocar nele.
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "tela/webrtc/renderizador.h"
#include "tela/webrtc/tipos.h"

class Sinal;
class ConexaoPar;
struct EventoFaixa;

class Recepcao : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString situacao READ situacao NOTIFY mudou)
    // Texto da última falha; vazio quando não há.
    Q_PROPERTY(QString erro READ erroTexto NOTIFY mudou)
    Q_PROPERTY(Renderizador *renderizador READ renderizador CONSTANT)

public:
    explicit Recepcao(QObject *pai = nullptr);
    ~Recepcao() override;

    // Entra na sala com o que o usuário digitou (só os dígitos vão ao relay). Termina quando o
    // pedido foi enviado ou a tentativa falhou.
    QCoro::Task<void> entrarTarefa(QString texto);
    // Sai: fecha a conexão, apaga a imagem, volta a "parado" e fecha o canal.
    QCoro::Task<void> sairTarefa();

    // Para o QML: as mesmas operações, sem esperar.
    Q_INVOKABLE void entrar(const QString &texto);
    Q_INVOKABLE void sair();
    // Solta tudo sem esperar: começa a fechar a conexão e o canal, libera o renderizador (se
    // inicializado) e os ouvintes.
    Q_INVOKABLE void dispose();

    QString situacao() const { return m_situacao; }
    const std::optional<QString> &erro() const { return m_erro; }
    QString erroTexto() const { return m_erro.value_or(QString()); }
    Renderizador *renderizador() const { return m_renderizador; }
    bool renderizadorPronto() const { return m_renderizadorPronto; }
    bool remotaPronta() const { return m_remotaPronta; }
    int pendentes() const { return int(m_pendentes.size()); }
    // A conexão atual (nula sem oferta); para depurar e para os testes.
    ConexaoPar *conexao() const { return m_conexao.get(); }

    // O tratamento de uma mensagem do relay (o manipulador do Sinal).
    QCoro::Task<void> mensagem(QJsonObject mensagem);

Q_SIGNALS:
    void mudou();

private:
    Sinal *sinal();
    void faixaRemota(const EventoFaixa &evento);
    void notificar();

    Sinal *m_sinal = nullptr;
    Renderizador *m_renderizador;
    std::shared_ptr<ConexaoPar> m_conexao;
    bool m_remotaPronta = false;
    QList<CandidatoIce> m_pendentes;
    std::optional<QString> m_erro;
    QString m_situacao = QStringLiteral("parado");
    bool m_renderizadorPronto = false;
};
