#pragma once
// O que as telas de navegação dividem (ItemTile, Logo, Vazio em QML) do lado C++: `tocar`, a única
// forma de começar a tocar um item, e o singleton `Comum` que as linhas usam para a estrela e o
// toque. Tudo na thread da interface.
#include "core/modelos.h"
#include "player/player_tela_modelo.h"

#include <QCoroTask>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace comum {

// Deixa uma tarefa do estado correr sem esperar; uma exceção nela é registrada, não perdida.
void semEsperar(QCoro::Task<> tarefa);

// Registra o item como assistido (sem esperar o salvamento) e empilha a página do player para ele
// pela casca que contém `contexto` (o primeiro ancestral com `empilhar(pagina, propriedades)`).
// Falso quando nenhum ancestral sabe empilhar (a gravação do assistido acontece mesmo assim).
bool tocar(QQuickItem *contexto, const Item &item);

} // namespace comum

class Comum : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Muda a cada aviso do estado: as linhas ligam a estrela a ela para acompanhar os favoritos.
    Q_PROPERTY(int revisao READ revisao NOTIFY revisaoMudou)

public:
    // O motor cria o singleton por aqui (o construtor é privado para que o QML não o pule): o provedor
    // de imagens "logos" fica pronto antes do primeiro uso.
    static Comum *create(QQmlEngine *motor, QJSEngine *);

    int revisao() const { return m_revisao; }

    Q_INVOKABLE bool favorito(const ItemPlayer &item) const;
    // Não espera: a estrela muda quando o estado avisar.
    Q_INVOKABLE void alternarFavorito(const ItemPlayer &item);
    Q_INVOKABLE bool tocar(QQuickItem *contexto, const ItemPlayer &item);
    // O glifo do tipo do item ("aoVivo", "filme", "serie", "arquivo") na fonte contornada.
    Q_INVOKABLE static QString iconeDoTipo(const QString &tipo);
    // O endereço da imagem de um logo para o Image do QML (carregador com cache, ver logos.h).
    Q_INVOKABLE static QString fonteDoLogo(const QString &endereco);
    // Se o logo em `endereco` já falhou nesta execução: a linha mostra o ícone do tipo sem pedi-lo
    // de novo (nem repetir o aviso do Image no registro).
    Q_INVOKABLE static bool logoFalhou(const QString &endereco);

Q_SIGNALS:
    void revisaoMudou();

private:
    explicit Comum(QObject *pai = nullptr);

    int m_revisao = 0;
};
