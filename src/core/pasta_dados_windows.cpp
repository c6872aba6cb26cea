/*
 * Asks the Windows shell for the roaming AppData folder and returns it without trailing slashes.
 * The result is empty when the call fails.
 */
#include "core/pasta_dados_windows.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace pasta_dados {

std::wstring roaming()
{
    PWSTR caminho = nullptr;
    std::wstring pasta;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &caminho)) && caminho)
        pasta = caminho;
    // The buffer is freed on every path; CoTaskMemFree accepts null.
    CoTaskMemFree(caminho);
    while (!pasta.empty() && (pasta.back() == L'\\' || pasta.back() == L'/')) pasta.pop_back();
    return pasta;
}

} // namespace pasta_dados
