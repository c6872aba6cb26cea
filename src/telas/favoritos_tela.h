#pragma once
// O modelo de vista da tela de favoritos e recentes (FavoritosTela.qml): as duas seções vêm do
// `estado` a cada aviso dele — os favoritos todos, na ordem do estado, e os 15 primeiros dos até
// 30 recentes. Sem estado próprio; só a thread da interface o usa.
#include "telas/modelo_itens.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class FavoritosTelaModelo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModeloItens *favoritos READ favoritos CONSTANT)
    Q_PROPERTY(ModeloItens *recentes READ recentes CONSTANT)
    Q_PROPERTY(bool vazio READ vazio NOTIFY mudou)

public:
    static constexpr int recentesMostrados = 15;

    explicit FavoritosTelaModelo(QObject *pai = nullptr);

    ModeloItens *favoritos() { return &m_favoritos; }
    ModeloItens *recentes() { return &m_recentes; }
    bool vazio() const { return m_favoritos.quantidade() == 0 && m_recentes.quantidade() == 0; }

Q_SIGNALS:
    void mudou();

private:
    void reconstruir();

    ModeloItens m_favoritos;
    ModeloItens m_recentes;
};
