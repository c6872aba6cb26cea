#pragma once
// Fontes de captura (telas e janelas) para o seletor da página de compartilhamento e para a
// captura. A identificação é um texto opaco, estável enquanto a fonte existir: "tela:N" (N a
// ordem do monitor) ou "janela:H" (H o identificador da janela no sistema, em decimal).
//
// Linux/X11: monitores pelo XRandR; janelas pela lista de clientes do gerenciador de janelas
// (_NET_CLIENT_LIST), ou, sem gerenciador, pelos filhos mapeados da raiz que têm nome.
// Windows: monitores por EnumDisplayMonitors e janelas visíveis de topo com título.
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

enum class TipoFonte { tela, janela };

struct FonteCaptura {
    QString id;
    TipoFonte tipo = TipoFonte::tela;
    QString nome;
};

// Lista as fontes fora da thread da interface e entrega o resultado nela. Sem servidor gráfico,
// a lista vem vazia.
QCoro::Task<QList<FonteCaptura>> listarFontes();

// A mesma lista para o QML: `atualizar()` relê; `fontes` é uma lista de mapas
// {id, tipo ("tela" ou "janela"), nome}, na ordem: telas primeiro, depois janelas.
class FontesCaptura : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList fontes READ fontes NOTIFY mudou)
    Q_PROPERTY(bool carregando READ carregando NOTIFY mudou)

public:
    explicit FontesCaptura(QObject *pai = nullptr);

    QVariantList fontes() const { return m_fontes; }
    bool carregando() const { return m_carregando; }

    Q_INVOKABLE void atualizar();

Q_SIGNALS:
    void mudou();

private:
    QCoro::Task<void> ler();

    QVariantList m_fontes;
    bool m_carregando = false;
    int m_geracao = 0;
};
