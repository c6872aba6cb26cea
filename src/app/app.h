#pragma once
// A entrada do app: os passos da partida, na ordem, cada um terminando antes do seguinte.
//   1. o toolkit (aplicação, estilo, fontes, ícone);
//   2. a libmpv, localizada e carregada em tempo de execução;
//   3. o armazém de estado aberto e esperado;
//   4. `estado` definido, uma vez só;
//   5. a raiz `CorvanaApp` mostrada.
// Nenhuma vista existe antes do passo 5. Tudo aqui roda na thread principal.
#include "app/modulos_qml.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class Estado;
class QGuiApplication;
class QQmlApplicationEngine;
class QQuickWindow;

namespace app {

// O que precisa estar decidido antes de a aplicação Qt existir (API gráfica OpenGL para a vista
// de vídeo). Chamar antes de criar a QGuiApplication.
void antesDaAplicacao();

// Passo 1, já com a aplicação criada: nomes, versão, LC_NUMERIC "C" (a libmpv recusa outro),
// estilo Material, fontes embutidas e ícone da janela.
void prepararAplicacao();

// Passos 2 a 4. Devolve a frase em português que explica a falha, ou vazio quando deu certo. A
// libmpv carrega numa thread à parte enquanto o armazém abre; `estado` só é definido depois das
// duas, e nunca quando a libmpv falta.
QString iniciarServicos();

// Quanto a partida espera o armazém abrir (arquivo e chaveiro; cada pedido ao chaveiro já tem
// seu próprio limite).
inline constexpr std::chrono::seconds limiteAbertura{120};

// Passos 3 e 4 com a abertura dada (a do programa é `Estado::abrir()`): espera-a, com limite, e
// define `estado`. Devolve a frase da falha — também quando a abertura lança ou não termina no
// limite —, ou vazio quando deu certo.
QString publicarEstado(QCoro::Task<std::unique_ptr<Estado>> abertura,
                       std::chrono::milliseconds limite = limiteAbertura);

// O endereço do componente raiz (o 6.4 não tem loadFromModule).
QUrl urlRaiz();

// Como o host mostra a janela raiz: recebe-a ainda oculta e decide quando ela aparece.
using MostrarJanela = std::function<void(QQuickWindow &)>;

// O que vai para a saída de erro quando a janela ou a vista da raiz não pode ser criada.
inline constexpr char falhaVista[] = "Failed to create view controller.";

// Quanto as seções além da primeira esperam o primeiro quadro antes de nascer assim mesmo.
inline constexpr std::chrono::milliseconds limiteSecoesAdiadas{5000};

// Passo 5: carrega a raiz no motor; falso se ela não pôde ser criada. Com `mostrar`, a raiz nasce
// oculta e é entregue a ele, e só a seção Canais nasce junto: as outras nascem aos poucos depois do
// primeiro quadro (ou passado `limiteSecoesAdiadas` sem ele), para que ele não espere por elas. Sem
// `mostrar`, a raiz aparece sozinha com as cinco seções já criadas.
bool mostrarRaiz(QQmlApplicationEngine &motor, const MostrarJanela &mostrar = {});

// A partida inteira e o laço de eventos. `argv` traz os argumentos em UTF-8 (o app não os usa).
// `aoFalhar` mostra a falha ao usuário e devolve o código de saída (diferente de zero); quando a
// raiz não pode ser criada, antes dele vai `falhaVista` para a saída de erro. `mostrar` como em
// `mostrarRaiz`.
int executar(int argc, char **argv, const std::function<int(const QString &)> &aoFalhar,
             const MostrarJanela &mostrar = {});

} // namespace app
