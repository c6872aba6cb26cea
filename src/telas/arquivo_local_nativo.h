#pragma once
// O diálogo de abrir arquivos do sistema, para importar listas e escolher mídia do aparelho.
//
// O diálogo é o FileDialog do Qt Quick: o nativo onde a plataforma tem um (Windows; no Linux, o
// do portal ou do GTK quando o tema de plataforma do Qt para eles está presente) e o do próprio
// Qt, dentro da janela, nos outros casos. Nunca bloqueia: a janela continua desenhando enquanto
// ele está aberto e a resposta chega pelo laço de eventos da thread da interface.
//
// Costura para os testes: `definirSeletor` troca o diálogo por uma função que responde no lugar
// do usuário. Só a thread da interface.
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QQuickItem;

namespace arquivos {

struct Pedido {
    QString titulo;
    bool varios = false; // seleção múltipla
};

// Um arquivo escolhido: o último componente do caminho e o caminho nativo completo.
struct Escolhido {
    QString nome;
    QString caminho;
};

// Um registro de mídia: nome do arquivo e endereço (o caminho nativo, ou o texto do URI quando o
// local não é um arquivo do sistema).
struct Midia {
    QString nome;
    QString url;
};

// O que o diálogo devolve: os locais escolhidos na ordem dele, vazio quando cancelado. Qualquer
// outra falha chega como exceção. `contexto` é o item da tela que pediu (a janela e o motor QML
// vêm dele); pode sumir durante a espera.
using Seletor = std::function<QCoro::Task<QList<QUrl>>(Pedido pedido, QPointer<QQuickItem> contexto)>;

// Troca o diálogo (testes). Uma função vazia volta ao diálogo do sistema.
void definirSeletor(Seletor seletor);

// O filtro único do diálogo, que aceita qualquer arquivo.
QString filtroTodos();

// Abre o diálogo e devolve os arquivos do sistema escolhidos (locais que não são arquivos ficam
// de fora). Vazio quando cancelado; outras falhas chegam como exceção.
QCoro::Task<QList<Escolhido>> escolher(Pedido pedido, QPointer<QQuickItem> contexto);

// Vários arquivos de mídia, com o título "Escolha vídeos ou áudios", sem restrição de tipo.
QCoro::Task<QList<Midia>> escolherMidia(QPointer<QQuickItem> contexto);

// O registro de um local: caminho nativo quando é um arquivo (no Windows, letra de unidade e
// barras invertidas), senão o texto do URI.
Midia midiaDe(const QUrl &local);

} // namespace arquivos
