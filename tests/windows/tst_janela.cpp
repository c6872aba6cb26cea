// As partes da janela que o Windows faz para o Qt: o retângulo inicial na escala do monitor, o
// tema da barra de título lido do registro, o retângulo sugerido numa troca de DPI e o véu até o
// primeiro quadro. O DWM do wine não desenha a barra nem o véu: aqui se confere a chamada (com uma
// função que a registra) e que a chamada real não falha de um jeito que quebre o programa.
#include "host/windows/janela_win32.h"
#include "teste.h"

#include <ostream>
#include <vector>

using namespace host::windows;

namespace {

struct Chamada {
    HWND janela = nullptr;
    DWORD atributo = 0;
    DWORD tamanho = 0;
    BOOL valor = -1;
};
std::vector<Chamada> chamadas;

HRESULT WINAPI registrar(HWND janela, DWORD atributo, LPCVOID valor, DWORD tamanho)
{
    chamadas.push_back({janela, atributo, tamanho, tamanho == sizeof(BOOL) ? *static_cast<const BOOL *>(valor) : -1});
    return S_OK;
}

const wchar_t chaveTema[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void temaDoRegistro(const wchar_t *tipo, DWORD valor)
{
    if (!tipo) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, chaveTema, L"AppsUseLightTheme");
    } else if (std::wstring(tipo) == L"dword") {
        RegSetKeyValueW(HKEY_CURRENT_USER, chaveTema, L"AppsUseLightTheme", REG_DWORD, &valor, sizeof valor);
    } else {
        const wchar_t texto[] = L"0";
        RegSetKeyValueW(HKEY_CURRENT_USER, chaveTema, L"AppsUseLightTheme", REG_SZ, texto, sizeof texto);
    }
}

// Uma janela de verdade, fora da tela visível do usuário (o wine roda com o driver gráfico nulo).
HWND novaJanela()
{
    return CreateWindowExW(0, L"STATIC", L"Corvana", WS_OVERLAPPEDWINDOW, 10, 10, 640, 360, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

Retangulo retanguloDe(HWND janela)
{
    RECT r{};
    GetWindowRect(janela, &r);
    return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

} // namespace

namespace host::windows {
std::ostream &operator<<(std::ostream &s, const Retangulo &r)
{
    return s << "(" << r.x << ", " << r.y << ") " << r.largura << "x" << r.altura;
}
} // namespace host::windows

CASO(retanguloInicialNaEscalaDoMonitor)
{
    struct Linha {
        const char *nome;
        unsigned dpi;
        Retangulo esperado;
    };
    const std::vector<Linha> tabela = {
        {"100 %", 96, {10, 10, 1280, 720}},   {"125 %", 120, {12, 12, 1600, 900}},
        {"150 %", 144, {15, 15, 1920, 1080}}, {"175 %", 168, {17, 17, 2240, 1260}},
        {"200 %", 192, {20, 20, 2560, 1440}},
    };
    for (const Linha &l : tabela) {
        LINHA(l.nome);
        IGUAL(EscalarRetangulo(retanguloLogico, l.dpi), l.esperado);
    }
    LINHA("monitor de verdade");
    const unsigned dpi = DpiPerto({10, 10});
    CONFERIR(dpi >= 96);
}

CASO(temaDaBarraSegueORegistro)
{
    struct Linha {
        const char *nome;
        const wchar_t *tipo;
        DWORD valor;
        std::optional<bool> claro;
    };
    const std::vector<Linha> tabela = {
        {"apps no tema escuro (0)", L"dword", 0, false},
        {"apps no tema claro (1)", L"dword", 1, true},
        {"valor ausente", nullptr, 0, std::nullopt},
        {"valor de outro tipo", L"texto", 0, std::nullopt},
    };
    HWND janela = novaJanela();
    CONFERIR(janela != nullptr);
    for (const Linha &l : tabela) {
        LINHA(l.nome);
        temaDoRegistro(l.tipo, l.valor);
        IGUAL(AppsUsamTemaClaro(), l.claro);
        chamadas.clear();
        IGUAL(ApplyTitleBarTheme(janela, registrar), l.claro.has_value());
        if (!l.claro) {
            IGUAL(chamadas.size(), std::size_t(0));
            continue;
        }
        IGUAL(chamadas.size(), std::size_t(1));
        if (chamadas.empty()) continue;
        CONFERIR(chamadas[0].janela == janela);
        IGUAL(chamadas[0].atributo, DWORD(20));
        IGUAL(chamadas[0].tamanho, DWORD(4));
        IGUAL(chamadas[0].valor, *l.claro ? FALSE : TRUE);
        ApplyTitleBarTheme(janela); // a chamada real ao DWM
    }
    temaDoRegistro(nullptr, 0);
    DestroyWindow(janela);
}

CASO(mensagensDaJanelaPrincipal)
{
    HWND janela = novaJanela();
    CONFERIR(janela != nullptr);

    LINHA("WM_DPICHANGED aplica o retângulo sugerido");
    RECT sugerido{30, 40, 30 + 720, 40 + 405};
    IGUAL(int(ReagirAMensagem(janela, WM_DPICHANGED, MAKEWPARAM(120, 120), LPARAM(&sugerido))),
          int(Reacao::retanguloAplicado));
    IGUAL(retanguloDe(janela), (Retangulo{30, 40, 720, 405}));
    IGUAL(int(ReagirAMensagem(janela, WM_DPICHANGED, MAKEWPARAM(96, 96), 0)), int(Reacao::nenhuma));

    LINHA("a troca de tema do Windows reaplica a barra");
    IGUAL(int(ReagirAMensagem(janela, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0)), int(Reacao::temaAplicado));
    IGUAL(int(ReagirAMensagem(janela, WM_SETTINGCHANGE, 0, LPARAM(L"ImmersiveColorSet"))), int(Reacao::temaAplicado));
    IGUAL(int(ReagirAMensagem(janela, WM_SETTINGCHANGE, 0, LPARAM(L"intl"))), int(Reacao::nenhuma));
    IGUAL(int(ReagirAMensagem(janela, WM_SETTINGCHANGE, 0, 0)), int(Reacao::nenhuma));

    LINHA("fontes do sistema");
    IGUAL(int(ReagirAMensagem(janela, WM_FONTCHANGE, 0, 0)), int(Reacao::recarregarFontes));
    IGUAL(int(ReagirAMensagem(janela, WM_PAINT, 0, 0)), int(Reacao::nenhuma));
    DestroyWindow(janela);
}

CASO(veuAteOPrimeiroQuadro)
{
    HWND janela = novaJanela();
    chamadas.clear();
    CONFERIR(Velar(janela, true, registrar));
    CONFERIR(Velar(janela, false, registrar));
    IGUAL(chamadas.size(), std::size_t(2));
    if (chamadas.size() == 2) {
        IGUAL(chamadas[0].atributo, DWORD(13)); // DWMWA_CLOAK
        IGUAL(chamadas[0].valor, TRUE);
        IGUAL(chamadas[1].valor, FALSE);
    }
    Velar(janela, true); // a chamada real ao DWM
    Velar(janela, false);
    DestroyWindow(janela);
}

TESTE_MAIN()
