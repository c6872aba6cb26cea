#include "host/windows/processo.h"

#include <windows.h>
#include <objbase.h>
#include <cstdio>
#include <io.h>
#include <iostream>

namespace host::windows {
namespace {

// Um fluxo padrão já vai para algum lugar (arquivo, pipe, console herdado)?
bool temDestino(FILE *fluxo)
{
    const int descritor = _fileno(fluxo);
    return descritor >= 0 && _get_osfhandle(descritor) != intptr_t(INVALID_HANDLE_VALUE) &&
           _get_osfhandle(descritor) != -2;
}

// Reabre a saída e os erros padrão no console ("CONOUT$"). Quando a reabertura falha, o descritor
// passa a copiar o da saída padrão, como no console de depuração.
void ligarAoConsole(bool forcar)
{
    FILE *f = nullptr;
    if (forcar || !temDestino(stdout)) {
        if (freopen_s(&f, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
    }
    if (forcar || !temDestino(stderr)) {
        if (freopen_s(&f, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
}

} // namespace

bool OpenDebugConsole()
{
    if (!AllocConsole()) return false;
    ligarAoConsole(true);
    return true;
}

Console PrepararConsole()
{
    // ERROR_ACCESS_DENIED: o processo já está ligado a um console (herdado), o que vale o mesmo.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED) {
        ligarAoConsole(false);
        return Console::anexada;
    }
    if (IsDebuggerPresent() && OpenDebugConsole()) return Console::depuracao;
    return Console::nenhuma;
}

ApartamentoCom::ApartamentoCom()
{
    const HRESULT r = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE: já iniciado nesta thread no mesmo modelo; também precisa do CoUninitialize.
    m_iniciado = SUCCEEDED(r);
}

ApartamentoCom::~ApartamentoCom()
{
    if (m_iniciado) CoUninitialize();
}

} // namespace host::windows
