#pragma once
// O modelo de vista da seção Arquivos (ArquivosTela.qml): os arquivos locais do estado, mais novos
// primeiro, e os fluxos de acrescentar (pelo diálogo do sistema ou soltando arquivos na seção) e de
// tirar da lista. Os arquivos no disco nunca são tocados; só as entradas do estado.
//
// Sem dados próprios: relê o estado a cada aviso dele. Só a thread da interface; os fluxos não
// esperados pegam toda falha no topo e terminam em silêncio.
#include "core/modelos.h"
#include "telas/arquivo_local_nativo.h"
#include "telas/modelo_itens.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class ArquivosTelaModelo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ModeloItens *arquivos READ arquivos CONSTANT)
    Q_PROPERTY(bool vazio READ vazio NOTIFY mudou)

public:
    explicit ArquivosTelaModelo(QObject *pai = nullptr);

    ModeloItens *arquivos() { return &m_arquivos; }
    bool vazio() const { return m_arquivos.quantidade() == 0; }

    // O item de um arquivo escolhido: nome e caminho dele, grupo "Arquivo do aparelho", sem logo,
    // tipo arquivo, lista "arquivos".
    static Item itemDe(const arquivos::Midia &midia);
    // O fluxo do botão, esperável: pede os arquivos e os põe no topo, o último escolhido em cima.
    static QCoro::Task<> adicionarPeloDialogo(QPointer<QQuickItem> contexto);

    // Não espera; `adicaoTerminou` no fim, tenha acrescentado algo ou não.
    Q_INVOKABLE void adicionar(QQuickItem *contexto);
    // Arquivos soltos na seção entram como os do diálogo, na ordem (pastas e endereços ficam de fora).
    Q_INVOKABLE static bool aceitaSoltos(const QList<QUrl> &locais);
    Q_INVOKABLE void adicionarSoltos(const QList<QUrl> &locais);
    // Tira da lista a entrada da linha; o arquivo no disco fica. Não espera.
    Q_INVOKABLE void remover(int linha);

Q_SIGNALS:
    void mudou();
    void adicaoTerminou();

private:
    void reconstruir();

    ModeloItens m_arquivos;
};
