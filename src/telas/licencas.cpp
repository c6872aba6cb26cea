/*
 * Reads the list of embedded components from a JSON index in the Qt resources, once, at
 * construction. It exposes them as a list model with name and description roles. The license text
 * of a row is read from its resource file only when `texto` is called.
 */
#include "telas/licencas.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLicencas, "corvana.telas.licencas")

namespace {
// Both the index and each entry's "arquivo" are resolved under this resource prefix.
const QString pasta = QStringLiteral(":/corvana/licencas/");
}

Licencas::Licencas(QObject *parent) : QAbstractListModel(parent)
{
    QFile indice(pasta + QStringLiteral("indice.json"));
    // A missing index leaves the model with zero rows; construction still succeeds.
    if (!indice.open(QIODevice::ReadOnly)) {
        qCWarning(lcLicencas) << "índice de licenças ausente nos recursos";
        return;
    }
    // Malformed JSON or a root that is not an array gives an empty array, and so zero rows with no
    // warning.
    const QJsonArray itens = QJsonDocument::fromJson(indice.readAll()).array();
    for (const QJsonValue &v : itens) {
        const QJsonObject o = v.toObject();
        Componente c{o.value(u"nome").toString(), o.value(u"descricao").toString(), o.value(u"arquivo").toString()};
        // Entries without a name or a file are skipped; the description may be empty.
        if (!c.nome.isEmpty() && !c.arquivo.isEmpty()) m_componentes.append(std::move(c));
    }
}

// A flat list: any valid parent has no children.
int Licencas::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_componentes.size()); }

QVariant Licencas::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_componentes.size()) return {};
    const Componente &c = m_componentes[index.row()];
    switch (role) {
    case NomeRole: return c.nome;
    case DescricaoRole: return c.descricao;
    default: return {};
    }
}

QHash<int, QByteArray> Licencas::roleNames() const { return {{NomeRole, "nome"}, {DescricaoRole, "descricao"}}; }

QString Licencas::nome(int linha) const
{
    // An out-of-range row from QML gets an empty string instead of an invalid access.
    return linha >= 0 && linha < m_componentes.size() ? m_componentes[linha].nome : QString();
}

QString Licencas::texto(int linha) const
{
    if (linha < 0 || linha >= m_componentes.size()) return {};
    QFile arquivo(pasta + m_componentes[linha].arquivo);
    if (!arquivo.open(QIODevice::ReadOnly)) {
        qCWarning(lcLicencas) << "licença ausente nos recursos:" << m_componentes[linha].arquivo;
        return {};
    }
    // Nothing is cached: every call reopens the file and decodes it as UTF-8.
    return QString::fromUtf8(arquivo.readAll());
}
