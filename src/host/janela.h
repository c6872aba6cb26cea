#pragma once
// A janela principal do Corvana: título "Corvana", 1280×720 lógicos em (10, 10) e oculta até o
// primeiro quadro — o usuário nunca vê uma janela vazia ou branca. No Windows a janela nasce com o
// retângulo na escala do monitor, a barra de título clara ou escura como a dos aplicativos do
// Windows, um véu do DWM até o primeiro quadro, e segue as trocas de DPI, de tema e de fontes do
// sistema. No Linux (X11) a opacidade fica em 0 até o primeiro quadro; no Wayland o compositor já
// não mostra nada antes do primeiro quadro.
// Só a thread da interface usa estas funções.
#include <QPoint>
#include <QSize>
#include <chrono>

class QQuickWindow;

namespace host {

inline constexpr QPoint origemJanela{10, 10};
inline constexpr QSize tamanhoJanela{1280, 720};

// Quanto a janela espera o primeiro quadro antes de aparecer assim mesmo. Um driver OpenGL com
// defeito pode nunca entregar o quadro: melhor uma janela que talvez pisque vazia do que nenhuma.
inline constexpr std::chrono::milliseconds limitePrimeiroQuadro{5000};

// Prepara a janela raiz, ainda oculta, e a mostra; ela só aparece quando o primeiro quadro estiver
// desenhado, ou quando passar `limitePrimeiroQuadro` sem ele (com um aviso no log dizendo por quê).
// Se o grafo de cena não puder ser criado (sem OpenGL), escreve `app::falhaVista` na saída de erro e
// encerra o laço de eventos com o código 1.
void mostrarJanela(QQuickWindow &janela);

// Como `mostrarJanela` espera o primeiro quadro; o programa usa os valores padrão. Os testes encurtam
// o limite e podem deixar de ouvir o quadro, como se o driver nunca o entregasse.
struct EsperaQuadro {
    std::chrono::milliseconds limite = limitePrimeiroQuadro;
    bool ouvirQuadro = true;
};
void mostrarJanelaCom(QQuickWindow &janela, EsperaQuadro espera);

// Relê as fontes instaladas no sistema (fonte instalada ou removida com o programa aberto). As
// fontes do próprio programa continuam carregadas.
void recarregarFontesDoSistema();

} // namespace host
