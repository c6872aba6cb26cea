/*
 * Turns the process's wide command line into UTF-8 strings. CollectArguments passes
 * GetCommandLineW to ArgumentosDe, which splits it with CommandLineToArgvW and converts each entry
 * after the program through ToUtf8.
 */
#include "host/windows/argumentos.h"

#include <windows.h>
#include <shellapi.h>
#include <cwchar>

namespace host::windows {

std::string ToUtf8(const wchar_t *utf16)
{
    if (!utf16) return {};
    const int unidades = int(wcsnlen(utf16, maiorArgumento));
    if (unidades == 0) return {};
    // This first call passes a null buffer, so it only measures the UTF-8 size. The explicit unit
    // count means no terminating zero is counted. With WC_ERR_INVALID_CHARS, invalid UTF-16 makes
    // the call return 0.
    const int tamanho =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, unidades, nullptr, 0, nullptr, nullptr);
    if (tamanho == 0) return {};
    std::string utf8(std::size_t(tamanho), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, unidades, utf8.data(), tamanho, nullptr, nullptr) ==
        0)
        return {};
    return utf8;
}

std::vector<std::string> ArgumentosDe(const wchar_t *linhaDeComando)
{
    std::vector<std::string> argumentos;
    if (!linhaDeComando) return argumentos;
    int n = 0;
    wchar_t **lista = CommandLineToArgvW(linhaDeComando, &n);
    if (!lista) return argumentos;
    // Starting at 1 skips the program path. A failed conversion stays as an empty string, so the
    // other arguments keep their positions.
    for (int i = 1; i < n; ++i) argumentos.push_back(ToUtf8(lista[i]));
    LocalFree(lista);
    return argumentos;
}

std::vector<std::string> CollectArguments() { return ArgumentosDe(GetCommandLineW()); }

} // namespace host::windows
