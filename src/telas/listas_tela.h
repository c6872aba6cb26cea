#pragma once
// O modelo de vista da seção Listas: um cartão por lista do estado, na ordem guardada, com o
// subtítulo de estado já montado; e os fluxos da seção (escolher, atualizar, remover, adicionar
// pelo formulário, importar um arquivo .m3u pelo diálogo do sistema ou soltando-o na seção).
//
// Não guarda dados próprios: relê o estado a cada `mudou()`. Só a thread da interface; os fluxos
// não esperados pegam toda falha no topo e terminam em silêncio.
#include "core/modelos.h"
#include "telas/form_lista.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Estado;

class ListasTelaModelo : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool vazio READ vazio NOTIFY vazioMudou)

public:
    enum Papel { PapelId = Qt::UserRole + 1, PapelNome, PapelSubtitulo, PapelIcone, PapelAtiva };

    explicit ListasTelaModelo(QObject *pai = nullptr);

    int rowCount(const QModelIndex &pai = {}) const override;
    QVariant data(const QModelIndex &indice, int papel) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool vazio() const { return m_vazio; }

    // As partes do subtítulo do cartão, unidas por " · ": tipo, "N itens", "carregando…", "erro: …".
    static QString subtitulo(const Lista &lista, const Estado &estado);
    // O texto do diálogo de remoção, com o nome entre aspas.
    Q_INVOKABLE static QString textoRemocao(const QString &nome);

    // Torna a lista ativa (e a carrega se não está no cache). Não espera.
    Q_INVOKABLE void escolher(const QString &id);
    // Carrega de novo, mesmo com itens no cache. Não espera.
    Q_INVOKABLE void atualizar(const QString &id);
    // Remove a lista (a confirmação já foi dada). Não espera.
    Q_INVOKABLE void remover(const QString &id);
    // Acrescenta a lista que o formulário montou, a torna ativa e a carrega. Não espera.
    Q_INVOKABLE void adicionarDoFormulario(FormListaModelo *formulario);
    // Pede um arquivo ao diálogo do sistema e o importa. Não espera; `importacaoTerminou` no fim.
    Q_INVOKABLE void importarArquivo(QQuickItem *contexto);
    // Arquivos soltos na seção: os .m3u/.m3u8 (sem diferenciar maiúsculas) são importados, na ordem.
    Q_INVOKABLE static bool aceitaSoltos(const QList<QUrl> &locais);
    Q_INVOKABLE void importarSoltos(const QList<QUrl> &locais);

    // O fluxo de importação, esperável. Arquivo ilegível ou que não é UTF-8: nada é acrescentado.
    static QCoro::Task<> importar(QPointer<QQuickItem> contexto);
    // Importa um arquivo pelo caminho; falso (sem mensagem) quando não pôde ser lido.
    static bool importarCaminho(const QString &nome, const QString &caminho);

Q_SIGNALS:
    void vazioMudou();
    // Fim de um fluxo de importação pelo diálogo, tenha ele acrescentado algo ou não.
    void importacaoTerminou();

private:
    void reler();

    struct Cartao {
        QString id;
        QString nome;
        QString subtitulo;
        bool xtream = false;
        bool ativa = false;
    };
    QList<Cartao> m_cartoes;
    bool m_vazio = true;
};
