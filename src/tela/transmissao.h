#pragma once
// A sessão de quem transmite: captura a tela ou janela escolhida, abre uma sala no relay, recebe o
// código de 6 dígitos e dá a cada espectador que entra uma conexão par a par própria, alimentada
// pela mesma captura. A página de compartilhamento cria uma, mostra `codigo`, `espectadores` e
// `erro`, e chama `iniciar` e `parar`.
//
// Observável: `mudou()` é o aviso aos ouvintes, emitido depois de cada mudança (todas as
// propriedades o usam).
//
// Linha de execução: tudo na thread da interface. As mensagens do relay são tratadas uma de cada
// vez (Sinal); os candidatos locais de cada conexão saem assim que aparecem.
//
// Vida útil: o dono chama `parar()` (ou `dispose()`) antes de soltar o objeto. Uma tarefa em
// andamento quando o objeto morre termina sem tocar nele.
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tela/webrtc/tipos.h"

class Sinal;
class ConexaoPar;
class MidiaCaptura;

class Transmissao : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Código da sala; vazio enquanto não houver (parado ou iniciando).
    Q_PROPERTY(QString codigo READ codigoTexto NOTIFY mudou)
    Q_PROPERTY(int espectadores READ espectadores NOTIFY mudou)
    // Texto da última falha; vazio quando não há.
    Q_PROPERTY(QString erro READ erroTexto NOTIFY mudou)
    // "parado", "iniciando" ou "aoVivo" (tabela de estados: sem mídia; mídia sem código; código).
    Q_PROPERTY(QString estado READ estado NOTIFY mudou)

public:
    explicit Transmissao(QObject *pai = nullptr);
    ~Transmissao() override;

    // Começa a transmitir `fonte` (um id de FontesCaptura; ausente: a primeira tela). Termina
    // quando a sala foi pedida ou o início falhou (`erro` preenchido, sessão parada).
    QCoro::Task<void> iniciarTarefa(std::optional<QString> fonte);
    // Para e solta tudo; vale em qualquer estado e mais de uma vez. Não mexe em `erro`.
    QCoro::Task<void> pararTarefa();

    // Para o QML: as mesmas operações, sem esperar (`fonte` vazia conta como ausente).
    Q_INVOKABLE void iniciar(const QString &fonte);
    Q_INVOKABLE void parar();
    // A página chama ao sair de cena: começa a parar, sem esperar, e solta os ouvintes.
    Q_INVOKABLE void dispose();

    const std::optional<QString> &codigo() const { return m_codigo; }
    const std::optional<QString> &erro() const { return m_erro; }
    QString codigoTexto() const { return m_codigo.value_or(QString()); }
    QString erroTexto() const { return m_erro.value_or(QString()); }
    int espectadores() const { return int(m_conexoes.size()); }
    QString estado() const;
    // Leitura das tabelas internas (para quem depura e para os testes das regras de ordem).
    QStringList espectadoresIds() const;
    int pendentesDe(const QString &id) const { return int(m_pendentes.value(id).size()); }
    bool pronto(const QString &id) const { return m_prontos.contains(id); }
    ConexaoPar *conexao(const QString &id) const { return conexaoDe(id); }

    // O tratamento de uma mensagem do relay (o manipulador do Sinal).
    QCoro::Task<void> mensagem(QJsonObject mensagem);

Q_SIGNALS:
    void mudou();

private:
    Sinal *sinal();
    ConexaoPar *conexaoDe(const QString &id) const;
    std::shared_ptr<ConexaoPar> removerConexao(const QString &id);
    void notificar();

    Sinal *m_sinal = nullptr;
    // Em ordem de inserção.
    std::vector<std::pair<QString, std::shared_ptr<ConexaoPar>>> m_conexoes;
    QMap<QString, QList<CandidatoIce>> m_pendentes;
    QSet<QString> m_prontos;
    std::shared_ptr<MidiaCaptura> m_midia;
    std::optional<QString> m_codigo;
    std::optional<QString> m_erro;
};
