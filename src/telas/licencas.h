#pragma once
// Os componentes de software embutidos no programa e o texto de licença de cada um, lidos dos
// recursos (docs/licencas no repositório). O texto só é lido quando alguém abre o componente.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Licencas : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int quantidade READ quantidade CONSTANT)

public:
    enum Papel { NomeRole = Qt::UserRole + 1, DescricaoRole };

    explicit Licencas(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int quantidade() const { return int(m_componentes.size()); }
    Q_INVOKABLE QString nome(int linha) const;
    Q_INVOKABLE QString texto(int linha) const;

private:
    struct Componente {
        QString nome;
        QString descricao;
        QString arquivo;
    };
    QList<Componente> m_componentes;
};
