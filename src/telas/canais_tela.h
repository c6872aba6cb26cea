#pragma once
// O modelo de vista da tela de canais (CanaisTela.qml): os três filtros da tela (busca, grupo,
// tipo) e tudo o que se deriva deles e do `estado` a cada mudança — a lista mostrada, se ela tem
// filmes, os grupos, o corpo que aparece e as linhas visíveis. O QML só liga propriedades e chama
// as operações.
//
// Vive o tempo da tela; ao nascer pede a carga da lista ativa (sem esperar), a não ser com
// `adiarCarga` ligado (a partida do programa, para que o primeiro quadro não dispute as CPUs com a
// leitura da lista): aí a tela mostra "carregando" e o pedido sai quando `adiarCarga` desliga. Só a
// thread da
// interface o usa. O índice de busca de uma lista grande é montado numa thread do QThreadPool
// (dezenas de ms em 100 mil itens); até ele ficar pronto, a tela mostra "carregando".
#include "telas/filtro_canais.h"
#include "telas/modelo_itens.h"

#include <QFutureWatcher>
#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class CanaisTelaModelo : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool semListas READ semListas NOTIFY mudou)
    Q_PROPERTY(QStringList nomesListas READ nomesListas NOTIFY mudou)
    Q_PROPERTY(QStringList idsListas READ idsListas NOTIFY mudou)
    Q_PROPERTY(int indiceLista READ indiceLista NOTIFY mudou)
    Q_PROPERTY(QString idMostrado READ idMostrado NOTIFY mudou)
    Q_PROPERTY(bool carregando READ carregando NOTIFY mudou)
    Q_PROPERTY(QString erro READ erro NOTIFY mudou)
    Q_PROPERTY(bool temFilmes READ temFilmes NOTIFY mudou)
    Q_PROPERTY(QString tipo READ tipo NOTIFY mudou)
    Q_PROPERTY(QString busca READ busca WRITE definirBusca NOTIFY mudou)
    Q_PROPERTY(QString grupo READ grupo NOTIFY mudou)
    Q_PROPERTY(bool temGrupo READ temGrupo NOTIFY mudou)
    Q_PROPERTY(QStringList grupos READ grupos NOTIFY mudou)
    Q_PROPERTY(bool mostrarGrupos READ mostrarGrupos NOTIFY mudou)
    Q_PROPERTY(QString rotuloTodos READ rotuloTodos NOTIFY mudou)
    Q_PROPERTY(QString corpo READ corpo NOTIFY mudou)
    Q_PROPERTY(ModeloItens *itens READ itens CONSTANT)
    // Enquanto verdadeiro, a lista ativa não é pedida; ao passar a falso, é pedida uma vez.
    Q_PROPERTY(bool adiarCarga READ adiarCarga WRITE definirAdiarCarga NOTIFY adiarCargaMudou)

public:
    explicit CanaisTelaModelo(QObject *pai = nullptr);

    bool semListas() const { return m_semListas; }
    QStringList nomesListas() const { return m_nomesListas; }
    QStringList idsListas() const { return m_idsListas; }
    int indiceLista() const { return int(m_idsListas.indexOf(m_idMostrado)); }
    QString idMostrado() const { return m_idMostrado; }
    bool carregando() const { return m_carregando; }
    QString erro() const { return m_erro.value_or(QString()); }
    bool temFilmes() const { return m_filtro.temFilmes(); }
    QString tipo() const { return nomeDe(m_tipo).toString(); }
    QString busca() const { return m_busca; }
    QString grupo() const { return m_grupo.value_or(QString()); }
    bool temGrupo() const { return m_grupo.has_value(); }
    QStringList grupos() const { return m_filtro.grupos(recorte()); }
    bool mostrarGrupos() const { return grupos().size() >= 2; }
    QString rotuloTodos() const;
    // "semListas", "carregando", "erro", "nada", "itens" ou "vazio" ("Nada encontrado").
    QString corpo() const;
    ModeloItens *itens() { return &m_itens; }
    bool adiarCarga() const { return m_adiarCarga; }
    void definirAdiarCarga(bool adiar);

    // O pedido da lista ativa sai quando o QML termina de montar a tela (com `adiarCarga` já dado).
    void classBegin() override {}
    void componentComplete() override;

    void definirBusca(const QString &busca);
    // O seletor de lista: limpa o grupo e escolhe a lista no estado (sem esperar).
    Q_INVOKABLE void escolherLista(const QString &id);
    // "aoVivo" ou "filme": troca o tipo e limpa o grupo.
    Q_INVOKABLE void escolherTipo(const QString &tipo);
    // Um chip de grupo; texto vazio não é grupo nenhum (use limparGrupo para "Todos").
    Q_INVOKABLE void escolherGrupo(const QString &grupo);
    Q_INVOKABLE void limparGrupo();
    // Atualizar e "Tentar de novo": recarga forçada da lista mostrada (sem esperar).
    Q_INVOKABLE void atualizar();

    // A partir de quantos itens o índice é montado fora da thread da interface.
    static constexpr qsizetype itensParaMontarAParte = 20000;

Q_SIGNALS:
    void mudou();
    void adiarCargaMudou();

private:
    FiltroCanais::Recorte recorte() const { return m_filtro.recortePara(m_tipo); }
    // Pede a lista ativa uma vez, se nada a adia.
    void pedirAtiva();
    // Relê o estado e refaz as linhas; avisa uma vez.
    void reconstruir();
    // Começa a montar o índice de `itens` numa thread à parte (se já não é o que está em montagem).
    void montarAParte(const QList<Item> &itens);
    void indiceMontado();

    QString m_busca;
    std::optional<QString> m_grupo;
    TipoItem m_tipo = TipoItem::aoVivo;

    bool m_semListas = true;
    QStringList m_nomesListas;
    QStringList m_idsListas;
    QString m_idMostrado;
    bool m_carregando = false;
    std::optional<QString> m_erro;
    bool m_temItens = false;
    bool m_indexando = false; // a lista mostrada espera o seu índice
    bool m_adiarCarga = false;
    bool m_montada = false;     // o QML terminou de montar a tela
    bool m_ativaPedida = false; // o pedido da lista ativa ao nascer já saiu

    QFutureWatcher<std::shared_ptr<const FiltroCanais::Indice>> m_montagem;
    QList<Item> m_emMontagem; // a lista cujo índice está sendo montado

    FiltroCanais m_filtro;
    ModeloItens m_itens;
    std::vector<qint32> m_visiveis;
};
