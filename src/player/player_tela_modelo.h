#pragma once
// O lado C++ da página do player (PlayerTela.qml): o item que toca, se ele é favorito, o texto de
// erro do aviso e as ações da barra. A página reconstrói o que mostra a cada `mudou()` do estado
// sem tocar na vista de vídeo.
//
// Para abrir a página para um `Item` (o `tocar` das telas):
//     stackView.push(PlayerTelaModelo::urlDaPagina(), PlayerTelaModelo::propriedadesPara(item))
// ou, em QML, StackView.view.push(url, { item: itemPlayer }).
#include "core/modelos.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// O `Item` visto do QML (o Qt Quick já tem um tipo `Item`). Valor imutável.
class ItemPlayer {
    Q_GADGET
    QML_VALUE_TYPE(itemPlayer)
    Q_PROPERTY(QString nome READ nome CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(QString grupo READ grupo CONSTANT)
    Q_PROPERTY(QString logo READ logo CONSTANT)
    Q_PROPERTY(QString tipo READ tipo CONSTANT)
    Q_PROPERTY(QString listaId READ listaId CONSTANT)
    Q_PROPERTY(QString chave READ chave CONSTANT)

public:
    ItemPlayer() = default;
    explicit ItemPlayer(Item item) : m_item(std::move(item)) {}

    const Item &item() const { return m_item; }
    QString nome() const { return m_item.nome; }
    QString url() const { return m_item.url; }
    QString grupo() const { return m_item.grupo; }
    QString logo() const { return m_item.logo; }
    QString tipo() const { return nomeDe(m_item.tipo).toString(); }
    QString listaId() const { return m_item.listaId; }
    QString chave() const { return m_item.chave(); }

    bool operator==(const ItemPlayer &o) const
    {
        return m_item.chave() == o.m_item.chave() && m_item.nome == o.m_item.nome;
    }

private:
    Item m_item;
};

class PlayerTelaModelo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ItemPlayer item READ item WRITE definirItem NOTIFY itemMudou)
    Q_PROPERTY(bool mostrarEstrela READ mostrarEstrela NOTIFY itemMudou)
    Q_PROPERTY(bool favorito READ favorito NOTIFY favoritoMudou)
    Q_PROPERTY(QString dicaEstrela READ dicaEstrela NOTIFY favoritoMudou)
    Q_PROPERTY(QString erro READ erro NOTIFY erroMudou)
    Q_PROPERTY(bool naTela READ naTela WRITE definirNaTela NOTIFY naTelaMudou)

public:
    explicit PlayerTelaModelo(QObject *pai = nullptr);

    static QUrl urlDaPagina();
    static QVariantMap propriedadesPara(const Item &item);

    ItemPlayer item() const { return m_item; }
    void definirItem(const ItemPlayer &item);
    // Arquivos do aparelho não têm estrela nesta página.
    bool mostrarEstrela() const { return m_item.item().tipo != TipoItem::arquivo; }
    bool favorito() const;
    QString dicaEstrela() const;
    QString erro() const { return m_erro; }
    bool naTela() const { return m_naTela; }
    void definirNaTela(bool sim);

    // O retorno de erro dado à vista: o texto novo substitui o anterior; depois que a página saiu
    // da tela, nada muda.
    Q_INVOKABLE void receberErro(const QString &texto);
    Q_INVOKABLE void fecharErro();
    Q_INVOKABLE void alternarFavorito();

Q_SIGNALS:
    void itemMudou();
    void favoritoMudou();
    void erroMudou();
    void naTelaMudou();

private:
    ItemPlayer m_item;
    QString m_erro;
    bool m_naTela = true;
};
