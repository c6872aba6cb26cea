#pragma once
// As partes da janela principal que o Qt não faz no Windows: a conta do retângulo inicial na
// escala do monitor, a barra de título clara ou escura, o retângulo sugerido numa troca de DPI e o
// véu (DWM cloak) que esconde a janela até o primeiro quadro. Sem Qt, para ser testado sob o wine.
// Só a thread da interface chama estas funções.
#include <windows.h>
#include <optional>

namespace host::windows {

struct Retangulo {
    int x = 0, y = 0, largura = 0, altura = 0;
    bool operator==(const Retangulo &) const = default;
};

// Posição e tamanho iniciais da janela, em pixels lógicos (96 DPI = 100 %).
inline constexpr Retangulo retanguloLogico{10, 10, 1280, 720};

// Um retângulo lógico em pixels físicos num monitor de `dpi`: cada produto truncado para inteiro,
// em aritmética inteira (125 % → (12, 12) 1600×900; 175 % → (17, 17) 2240×1260).
Retangulo EscalarRetangulo(const Retangulo &logico, unsigned dpi);

// O DPI efetivo do monitor mais perto do ponto (96 quando o Windows não informa).
unsigned DpiPerto(POINT ponto);

// "AppsUseLightTheme" do usuário: nada quando o valor não existe (ou não é um DWORD), senão se os
// aplicativos usam o tema claro.
std::optional<bool> AppsUsamTemaClaro();

// Atributo 20 do DWM (modo escuro imersivo da barra de título).
inline constexpr DWORD atributoModoEscuro = 20;
using DefinirAtributoDwm = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

// Barra de título escura quando os aplicativos usam o tema escuro, clara quando usam o claro;
// sem o valor no registro, nada muda. Verdadeiro quando o atributo foi aplicado. `definir` é a
// função do DWM (trocável nos testes, porque o DWM do wine não desenha a barra).
bool ApplyTitleBarTheme(HWND janela, DefinirAtributoDwm definir = nullptr);

// Move e redimensiona a janela para o retângulo que o Windows sugere numa troca de DPI, sem mudar
// a ordem nem ativar a janela.
void AplicarRetanguloSugerido(HWND janela, const RECT &sugerido);

// Esconde (ou mostra) o conteúdo de uma janela já visível para o Windows, sem escondê-la: o Qt
// desenha nela normalmente e o usuário não vê nada até o véu sair.
bool Velar(HWND janela, bool velada, DefinirAtributoDwm definir = nullptr);

// O que uma mensagem da janela principal pede ao host, depois de tratada a parte do Windows.
enum class Reacao {
    nenhuma,
    retanguloAplicado, // WM_DPICHANGED
    temaAplicado,      // cores ou tema do Windows mudaram
    recarregarFontes,  // WM_FONTCHANGE: o chamador recarrega as fontes do sistema
};

// Trata as mensagens da janela principal que o Qt não trata. As mensagens seguem depois para o Qt.
Reacao ReagirAMensagem(HWND janela, UINT mensagem, WPARAM wParam, LPARAM lParam);

} // namespace host::windows
