#pragma once
// O único armazém do estado do programa: listas, arquivos locais, favoritos, recentes, tema e
// lista ativa, guardados nas preferências a cada mudança, mais o cache de itens por lista, os
// erros de carga e as cargas em andamento (só em memória).
//
// Contrato: só a thread da interface entra aqui. Cada operação assíncrona muda os campos em
// memória antes da primeira espera, espera o seu `salvar()` inteiro e só então emite `mudou()`
// uma vez. Quem chama pode esperar a tarefa ou não; nenhuma delas termina com exceção.
// O objeto vive até o fim do processo (`estado()`); nos testes, as corrotinas em voo se protegem
// com QPointer caso ele seja destruído antes.
#include "core/cofre.h"
#include "core/modelos.h"
#include "core/preferencias.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class Estado : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool temaEscuro READ temaEscuro NOTIFY mudou)
    Q_PROPERTY(QString listaAtivaId READ listaAtivaIdTexto NOTIFY mudou)

public:
    enum class Tema { claro, escuro };

    ~Estado() override;

    // Abre o armazém a partir do arquivo de preferências padrão do usuário e do cofre do sistema.
    static QCoro::Task<std::unique_ptr<Estado>> abrir();
    // O mesmo com arquivo e cofre dados (testes, ferramentas).
    static QCoro::Task<std::unique_ptr<Estado>> abrir(QString arquivo, std::shared_ptr<Cofre> cofre);
    static QString arquivoPadrao();

    // Id novo de lista: microssegundos desde 1970 em base 36 seguidos de um aleatório < 2^20 em base 36.
    static QString novoId();

    // Leitura direta dos campos (as telas leem e reconstroem a cada `mudou()`).
    const QList<Lista> &listas() const { return m_listas; }
    const QList<Item> &arquivos() const { return m_arquivos; }
    const QList<Item> &favoritos() const { return m_favoritos; }
    const QList<Item> &recentes() const { return m_recentes; }
    Tema tema() const { return m_tema; }
    bool temaEscuro() const { return m_tema == Tema::escuro; }
    const std::optional<QString> &listaAtivaId() const { return m_listaAtivaId; }
    QString listaAtivaIdTexto() const { return m_listaAtivaId.value_or(QString()); }
    const Lista *lista(const QString &id) const;

    bool favorito(const Item &item) const;
    QCoro::Task<> alternarFavorito(Item item);
    QCoro::Task<> registrarAssistido(Item item);
    QCoro::Task<> adicionarArquivos(QList<Item> itens);
    QCoro::Task<> removerArquivo(Item item);
    // Termina depois da primeira carga da lista nova.
    QCoro::Task<> adicionarLista(Lista lista);
    QCoro::Task<> removerLista(QString id);
    QCoro::Task<> alternarTema();

    // Carga de listas e cache de itens.
    QCoro::Task<> carregar(QString id, bool forcar = false);
    QCoro::Task<> escolherLista(QString id);
    const QList<Item> *itensDe(const QString &id) const;
    bool carregando(const QString &id) const { return m_carregandoIds.contains(id); }
    std::optional<QString> erroDe(const QString &id) const;

    static constexpr int maxRecentes = 30;

Q_SIGNALS:
    void mudou();

private:
    Estado(Preferencias preferencias, std::shared_ptr<Cofre> cofre);

    QCoro::Task<> ler();
    // Falso quando o arquivo não pôde ser gravado (a memória fica com a mudança de qualquer forma).
    QCoro::Task<bool> salvar();
    QCoro::Task<> gravarSenhas();
    QByteArray valorListas();
    QByteArray valorSelado(QLatin1StringView chave, const QList<Item> &itens);

    Preferencias m_preferencias;
    std::shared_ptr<Cofre> m_cofre;

    QList<Lista> m_listas;
    QList<Item> m_arquivos;
    QList<Item> m_favoritos;
    QList<Item> m_recentes;
    Tema m_tema = Tema::escuro;
    std::optional<QString> m_listaAtivaId;
    QHash<QString, QList<Item>> m_itensPorLista;
    QHash<QString, QString> m_errosPorLista;
    QSet<QString> m_carregandoIds;

    // Senhas já guardadas no cofre nesta execução (ou lidas dele), para não regravar a cada salvamento.
    QHash<QString, QString> m_senhasNoCofre;
    // Senhas que o arquivo ainda trazia em claro (forma antiga), até o cofre recebê-las.
    QHash<QString, QString> m_senhasAntigas;
    // Valores selados que não abriram na partida: são regravados como estavam, para nada se perder.
    QHash<QString, QByteArray> m_selosIntocaveis;
    bool m_seloPronto = false;
    QByteArray m_listasJson; // nulo quando alguma lista mudou desde o último texto montado
};

// A referência do processo ao único `Estado`, definida uma vez na partida.
// Definir de novo lança std::logic_error nomeando `estado`; ler antes de definir também.
Estado &estado();
void definirEstado(std::unique_ptr<Estado> e);
bool estadoDefinido();
