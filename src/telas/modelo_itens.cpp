/*
 * Maps view rows to positions in a shared item list: `definir` swaps in a new index vector and
 * resets the model, `definirTodos` builds the identity indices up to a limit, and `data` and
 * `item` read through `itemEm`. Rows outside the index range yield empty values.
 */
#include "telas/modelo_itens.h"

#include <numeric>

ModeloItens::ModeloItens(QObject *pai) : QAbstractListModel(pai) {}

void ModeloItens::definir(const QList<Item> &itens, std::vector<qint32> &indices)
{
    // Comparing the shared data pointer, size and indices skips the reset when nothing changed, so
    // the view keeps its scroll position.
    if (itens.constData() == m_itens.constData() && itens.size() == m_itens.size() && indices == m_indices) return;
    const bool contagemMudou = indices.size() != m_indices.size();
    beginResetModel();
    m_itens = itens;
    m_indices.swap(indices);
    endResetModel();
    // Emitted only when the row count changed, not on every reset.
    if (contagemMudou) Q_EMIT quantidadeMudou();
}

void ModeloItens::definirTodos(const QList<Item> &itens, qsizetype limite)
{
    // With 3 items, limite 10 gives n = 3 and rows 0, 1, 2; a negative limite takes all items.
    const qsizetype n = limite < 0 ? itens.size() : std::min(limite, itens.size());
    std::vector<qint32> indices(static_cast<size_t>(n));
    std::iota(indices.begin(), indices.end(), 0);
    definir(itens, indices);
}

ItemPlayer ModeloItens::item(int linha) const
{
    if (linha < 0 || linha >= quantidade()) return {};
    return ItemPlayer(itemEm(linha));
}

int ModeloItens::rowCount(const QModelIndex &pai) const { return pai.isValid() ? 0 : quantidade(); }

QVariant ModeloItens::data(const QModelIndex &indice, int papel) const
{
    if (!indice.isValid() || indice.row() < 0 || indice.row() >= quantidade()) return {};
    const Item &item = itemEm(indice.row());
    switch (papel) {
    case PapelItem: return QVariant::fromValue(ItemPlayer(item));
    // The display role and `nome` both return the item's name.
    case Qt::DisplayRole:
    case PapelNome: return item.nome;
    case PapelGrupo: return item.grupo;
    case PapelLogo: return item.logo;
    case PapelTipo: return nomeDe(item.tipo).toString();
    default: return {};
    }
}

QHash<int, QByteArray> ModeloItens::roleNames() const
{
    return {{PapelItem, "item"}, {PapelNome, "nome"}, {PapelGrupo, "grupo"}, {PapelLogo, "logo"}, {PapelTipo, "tipo"}};
}
