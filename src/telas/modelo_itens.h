#pragma once
// Uma sequência de itens para uma ListView de linhas de altura fixa (canais, favoritos, recentes).
// Guarda uma cópia compartilhada da lista de itens (QList implícita: nenhum item é copiado) e os
// índices das linhas à mostra. Só a thread da interface usa o modelo.
//
// Papéis: `item` (o itemPlayer que o ItemTile recebe), `nome`, `grupo`, `logo`, `tipo`.
#include "core/modelos.h"
#include "player/player_tela_modelo.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <vector>

class ModeloItens : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Os modelos de itens vêm das telas.")
    Q_PROPERTY(int quantidade READ quantidade NOTIFY quantidadeMudou)

public:
    enum Papel { PapelItem = Qt::UserRole + 1, PapelNome, PapelGrupo, PapelLogo, PapelTipo };

    explicit ModeloItens(QObject *pai = nullptr);

    // Troca as linhas por `indices` de `itens`. Sem mudança (mesma lista, mesmos índices) nada é
    // avisado, e a vista guarda a rolagem. `indices` é trocado com o vetor antigo, que volta a quem
    // chamou para ser reaproveitado (sem alocação por tecla).
    void definir(const QList<Item> &itens, std::vector<qint32> &indices);
    // Todas as linhas de `itens`, na ordem, até `limite` (negativo: todas).
    void definirTodos(const QList<Item> &itens, qsizetype limite = -1);

    int quantidade() const { return int(m_indices.size()); }
    const Item &itemEm(int linha) const { return m_itens.at(m_indices[size_t(linha)]); }
    const std::vector<qint32> &indices() const { return m_indices; }

    // O item da linha (para o Enter da lista); nada fora do intervalo.
    Q_INVOKABLE ItemPlayer item(int linha) const;

    int rowCount(const QModelIndex &pai = {}) const override;
    QVariant data(const QModelIndex &indice, int papel) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void quantidadeMudou();

private:
    QList<Item> m_itens;
    std::vector<qint32> m_indices;
};
