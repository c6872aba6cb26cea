/*
 * Win32 and DWM helpers for the main window: scaling the logical rectangle to the monitor's DPI,
 * choosing the title bar mode from the user's light or dark apps setting, cloaking, and
 * dispatching the window messages that need action. The DWM setter is injectable, and ouPadrao
 * falls back to DwmSetWindowAttribute.
 */
#include "host/windows/janela_win32.h"

#include <dwmapi.h>
#include <shellscalingapi.h>
#include <cwchar>

namespace host::windows {
namespace {

constexpr DWORD atributoVeu = DWMWA_CLOAK;

// A null pointer selects the real DWM function, so production callers pass nothing.
DefinirAtributoDwm ouPadrao(DefinirAtributoDwm definir) { return definir ? definir : &DwmSetWindowAttribute; }

} // namespace

Retangulo EscalarRetangulo(const Retangulo &logico, unsigned dpi)
{
    // Inteiros de 64 bits: a divisão por 96 trunca como o produto pela escala truncaria.
    const auto escalar = [dpi](int v) { return int(static_cast<long long>(v) * dpi / 96); };
    // Each field is scaled on its own, so width and height are not derived from the scaled
    // corners.
    return {escalar(logico.x), escalar(logico.y), escalar(logico.largura), escalar(logico.altura)};
}

unsigned DpiPerto(POINT ponto)
{
    const HMONITOR monitor = MonitorFromPoint(ponto, MONITOR_DEFAULTTONEAREST);
    UINT x = 0, y = 0;
    // Only the horizontal DPI is used. A missing monitor, a failed query or a zero value gives 96,
    // and at 96 the scaling leaves the rectangle unchanged.
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0) return 96;
    return x;
}

std::optional<bool> AppsUsamTemaClaro()
{
    DWORD valor = 0;
    DWORD tamanho = sizeof valor;
    // RRF_RT_REG_DWORD accepts only a DWORD. A missing value or one of another type makes the call
    // fail, which gives nullopt.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &valor, &tamanho) != ERROR_SUCCESS)
        return std::nullopt;
    return valor != 0;
}

bool ApplyTitleBarTheme(HWND janela, DefinirAtributoDwm definir)
{
    const std::optional<bool> claro = AppsUsamTemaClaro();
    if (!claro) return false;
    // The attribute takes a BOOL meaning "dark", so the light theme maps to FALSE.
    const BOOL escuro = *claro ? FALSE : TRUE;
    return SUCCEEDED(ouPadrao(definir)(janela, atributoModoEscuro, &escuro, sizeof escuro));
}

void AplicarRetanguloSugerido(HWND janela, const RECT &sugerido)
{
    SetWindowPos(janela, nullptr, sugerido.left, sugerido.top, sugerido.right - sugerido.left,
                 sugerido.bottom - sugerido.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Velar(HWND janela, bool velada, DefinirAtributoDwm definir)
{
    const BOOL valor = velada ? TRUE : FALSE;
    return SUCCEEDED(ouPadrao(definir)(janela, atributoVeu, &valor, sizeof valor));
}

Reacao ReagirAMensagem(HWND janela, UINT mensagem, WPARAM wParam, LPARAM lParam)
{
    switch (mensagem) {
    case WM_DPICHANGED:
        // lParam points to the suggested rectangle. When it is null, the window is left as it is.
        if (!lParam) return Reacao::nenhuma;
        AplicarRetanguloSugerido(janela, *reinterpret_cast<const RECT *>(lParam));
        return Reacao::retanguloAplicado;
    case WM_DWMCOLORIZATIONCOLORCHANGED: ApplyTitleBarTheme(janela); return Reacao::temaAplicado;
    case WM_SETTINGCHANGE:
        // A troca entre tema claro e escuro do Windows chega assim, nem sempre com a mudança de cor.
        if (lParam && std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0) {
            ApplyTitleBarTheme(janela);
            return Reacao::temaAplicado;
        }
        return Reacao::nenhuma;
    // Nothing is done here: the caller reloads the fonts, which keeps this file free of Qt.
    case WM_FONTCHANGE: return Reacao::recarregarFontes;
    default: return Reacao::nenhuma;
    }
}

} // namespace host::windows
