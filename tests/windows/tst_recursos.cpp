// Os recursos do Corvana.exe, lidos pela API do Windows de um executável que leva o mesmo .rc:
// o bloco de versão (idioma 0409, página 04e4), o ícone 101 e o manifesto.
#include "teste.h"

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> versao;

std::wstring textoDaVersao(const wchar_t *nome)
{
    void *valor = nullptr;
    UINT tamanho = 0;
    const std::wstring caminho = std::wstring(L"\\StringFileInfo\\040904e4\\") + nome;
    if (!VerQueryValueW(versao.data(), caminho.c_str(), &valor, &tamanho) || tamanho == 0) return L"<ausente>";
    return std::wstring(static_cast<const wchar_t *>(valor));
}

std::string utf8(const std::wstring &w)
{
    std::string s;
    for (wchar_t c : w) s += c < 0x80 ? char(c) : '?';
    return s;
}

std::string recurso(LPCWSTR tipo, LPCWSTR nome)
{
    HMODULE modulo = GetModuleHandleW(nullptr);
    HRSRC r = FindResourceW(modulo, nome, tipo);
    if (!r) return {};
    HGLOBAL g = LoadResource(modulo, r);
    const void *dados = g ? LockResource(g) : nullptr;
    return dados ? std::string(static_cast<const char *>(dados), SizeofResource(modulo, r)) : std::string();
}

} // namespace

CASO(blocoDeVersao)
{
    wchar_t proprio[MAX_PATH];
    GetModuleFileNameW(nullptr, proprio, MAX_PATH);
    const DWORD tamanho = GetFileVersionInfoSizeW(proprio, nullptr);
    CONFERIR(tamanho > 0);
    versao.assign(tamanho, 0);
    CONFERIR(GetFileVersionInfoW(proprio, 0, tamanho, versao.data()));

    VS_FIXEDFILEINFO *fixo = nullptr;
    UINT n = 0;
    CONFERIR(VerQueryValueW(versao.data(), L"\\", reinterpret_cast<void **>(&fixo), &n) && fixo);
    if (fixo) {
        IGUAL(fixo->dwFileVersionMS, DWORD(MAKELONG(1, 0))); // 0.1
        IGUAL(fixo->dwFileVersionLS, DWORD(MAKELONG(1, 0))); // .0.1
        IGUAL(fixo->dwProductVersionMS, DWORD(MAKELONG(1, 0)));
        IGUAL(fixo->dwProductVersionLS, DWORD(MAKELONG(1, 0)));
        IGUAL(fixo->dwFileType, DWORD(VFT_APP));
        IGUAL(fixo->dwFileOS, DWORD(VOS__WINDOWS32));
    }

    struct Traducao {
        WORD idioma, pagina;
    } *traducoes = nullptr;
    CONFERIR(VerQueryValueW(versao.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&traducoes), &n));
    if (traducoes && n >= sizeof(Traducao)) {
        IGUAL(traducoes[0].idioma, WORD(0x0409));
        IGUAL(traducoes[0].pagina, WORD(0x04e4));
    }

    const std::vector<std::pair<const wchar_t *, const char *>> textos = {
        {L"FileVersion", "0.1.0+1"}, {L"ProductVersion", "0.1.0+1"}, {L"FileDescription", "Corvana"},
        {L"ProductName", "Corvana"}, {L"InternalName", "Corvana"},   {L"OriginalFilename", "Corvana.exe"},
    };
    for (const auto &[nome, esperado] : textos) {
        LINHA(utf8(nome));
        IGUAL(utf8(textoDaVersao(nome)), std::string(esperado));
    }
}

CASO(iconeCentoEUm)
{
    CONFERIR(!recurso(RT_GROUP_ICON, MAKEINTRESOURCEW(101)).empty());
    HICON icone = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
    CONFERIR(icone != nullptr);
    // Um ícone grande, para a barra de tarefas em telas de alta densidade.
    HICON grande = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, 256, 256, LR_DEFAULTCOLOR));
    CONFERIR(grande != nullptr);
    if (grande) DestroyIcon(grande);
}

CASO(manifesto)
{
    const std::string m = recurso(RT_MANIFEST, MAKEINTRESOURCEW(1));
    CONFERIR(!m.empty());
    for (const char *trecho : {"level=\"asInvoker\"", ">PerMonitorV2</dpiAwareness>",
                               "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""}) {
        LINHA(trecho);
        CONFERIR(m.find(trecho) != std::string::npos);
    }
}

TESTE_MAIN()
