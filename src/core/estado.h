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
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class Estado : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool temaEscuro READ temaEscuro NOTIFY mudou)
    Q_PROPERTY(QString listaAtivaId READ listaAtivaIdTexto NOTIFY mudou)
    Q_PROPERTY(bool aguardandoCofre READ aguardandoCofre NOTIFY mudou)
    Q_PROPERTY(QString avisoCofre READ avisoCofre NOTIFY mudou)

public:
    enum class Tema { claro, escuro };

    ~Estado() override;

    // Abre o armazém a partir do arquivo de preferências padrão do usuário e do cofre do sistema.
    static QCoro::Task<std::unique_ptr<Estado>> abrir();
    // O mesmo com arquivo e cofre dados (testes, ferramentas).
    static QCoro::Task<std::unique_ptr<Estado>> abrir(QString arquivo, std::shared_ptr<Cofre> cofre);
    // O mesmo com a leitura do arquivo já começada por `lerArquivo` (a partida a adianta).
    static QCoro::Task<std::unique_ptr<Estado>> abrir(QFuture<Preferencias> leitura, std::shared_ptr<Cofre> cofre);
    // Lê e decodifica o arquivo de preferências numa thread do QThreadPool. Não precisa da
    // aplicação Qt nem de laço de eventos; uma exceção volta pela QFuture.
    static QFuture<Preferencias> lerArquivo(QString arquivo);
    // Também antes de a aplicação existir, com a empresa e o produto já definidos.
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

    // O chaveiro do sistema só é chamado para o que os dados guardados pedem (senhas de contas
    // Xtream, favoritos e recentes selados, endereços e conteúdos de listas selados) e, ao gravar,
    // para selar o que leva credenciais. `abrir` não espera um chaveiro lento (travado, pedindo a
    // senha do usuário) mais que `esperaDoCofre`: o armazém abre sem esses dados, que chegam
    // quando ele responde (com `mudou()`); até lá nada se perde nem é gravado em claro.
    static constexpr std::chrono::milliseconds esperaDoCofre{250};
    // Verdadeiro enquanto dados guardados esperam o chaveiro do sistema.
    bool aguardandoCofre() const;
    // A frase para o usuário enquanto isso; vazia quando não há o que esperar.
    QString avisoCofre() const;

Q_SIGNALS:
    void mudou();
    // Interno: a preparação da selagem em andamento terminou, bem ou mal.
    void seloResolvido();

private:
    Estado(Preferencias preferencias, std::shared_ptr<Cofre> cofre);

    void ler();
    // Falso quando o arquivo não pôde ser gravado (a memória fica com a mudança de qualquer forma).
    QCoro::Task<bool> salvar();
    QCoro::Task<> gravarSenhas();
    QByteArray valorListas();
    QByteArray valorSelado(QLatin1StringView chave, const QList<Item> &itens);
    // O texto a gravar em "url" ou "conteudo" de uma lista: nada quando o campo vai como está.
    std::optional<QByteArray> campoGravado(const Lista &l, QLatin1StringView campo, const QByteArray &texto);
    bool precisaSelar();
    bool precisaDoCofre() const;

    // O que os dados guardados pedem ao chaveiro, em segundo plano e com novas tentativas.
    QCoro::Task<> completarDoCofre();
    QCoro::Task<> lerSenhasPendentes();
    // Uma preparação da selagem por vez: duas ao mesmo tempo criariam duas chaves.
    QCoro::Task<bool> garantirSelo();
    QCoro::Task<> esperarSelo(std::chrono::milliseconds limite);
    bool abrirSelosPendentes();
    void atualizarSituacaoDoCofre();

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
    // Valores selados (favoritos, recentes) ainda não abertos: são regravados como estavam, para
    // nada se perder, até abrirem (se nunca abrem — outra chave, dano —, ficam assim).
    QHash<QString, QByteArray> m_selosIntocaveis;
    // O mesmo para "url" e "conteudo" de listas, pela chave id + "\n" + campo; o campo fica vazio
    // na memória até abrir.
    QHash<QString, QByteArray> m_camposIntocaveis;
    // Campos lidos em claro do arquivo (forma antiga), em UTF-8: sem selo, regravados como estavam.
    QHash<QString, QByteArray> m_camposLidosEmClaro;
    // Cada campo de lista selado uma vez por conteúdo: o texto claro em UTF-8 (o da M3U importada
    // compartilhado com a lista, sem cópia), se ele leva credenciais e a forma selada.
    struct CampoSelado {
        QByteArray claro;
        bool credenciais = false;
        QByteArray selado;
    };
    CampoSelado &campoConhecido(const QString &chave, QLatin1StringView campo, const QByteArray &texto);
    QHash<QString, CampoSelado> m_camposSelados;
    // Contas Xtream cuja senha ainda não veio do chaveiro.
    QSet<QString> m_senhasPendentes;
    enum class SituacaoCofre { livre, aguardando, semResposta };
    SituacaoCofre m_situacaoCofre = SituacaoCofre::livre;
    bool m_seloPronto = false;
    bool m_preparandoSelo = false;
    bool m_gravacaoAdiada = false; // gravou sem poder selar: grava de novo quando o selo ficar pronto
    bool m_listasMudaram = true;   // o texto das listas nas preferências precisa ser refeito
};

// A referência do processo ao único `Estado`, definida uma vez na partida.
// Definir de novo lança std::logic_error nomeando `estado`; ler antes de definir também.
Estado &estado();
void definirEstado(std::unique_ptr<Estado> e);
bool estadoDefinido();
