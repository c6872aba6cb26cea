// O console e o COM do programa no Windows. O console é decidido por um programa de janela de
// verdade (a sonda), iniciado daqui sem console, com um console e sob um depurador (este teste faz
// o papel do depurador); a saída redirecionada continua indo para onde estava.
#include "host/windows/processo.h"
#include "teste.h"

#include <objbase.h>
#include <string>

using host::windows::ApartamentoCom;
using host::windows::Console;

namespace {

struct Resultado {
    DWORD codigo = 0;
    std::string saida;
};

// Atende os eventos de depuração até o processo terminar; exceções que não são a parada inicial
// voltam para o processo.
bool depurar(DWORD processo)
{
    for (;;) {
        DEBUG_EVENT ev{};
        if (!WaitForDebugEvent(&ev, 30000)) return false;
        if (ev.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && ev.u.CreateProcessInfo.hFile)
            CloseHandle(ev.u.CreateProcessInfo.hFile);
        if (ev.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
        const bool excecao = ev.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                             ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT;
        const bool fim = ev.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && ev.dwProcessId == processo;
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, excecao ? DBG_EXCEPTION_NOT_HANDLED : DBG_CONTINUE);
        if (fim) return true;
    }
}

bool rodarSonda(DWORD opcoes, bool capturarSaida, Resultado &r)
{
    SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
    HANDLE leitura = nullptr, escrita = nullptr;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (capturarSaida) {
        if (!CreatePipe(&leitura, &escrita, &herdavel, 0)) return false;
        SetHandleInformation(leitura, HANDLE_FLAG_INHERIT, 0);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = escrita;
        si.hStdError = escrita;
    }
    wchar_t linha[] = L"sonda_console.exe";
    PROCESS_INFORMATION pi{};
    const BOOL criado =
        CreateProcessW(nullptr, linha, nullptr, nullptr, capturarSaida, opcoes, nullptr, nullptr, &si, &pi);
    if (escrita) CloseHandle(escrita);
    if (!criado) {
        if (leitura) CloseHandle(leitura);
        return false;
    }
    bool ok = true;
    if (opcoes & DEBUG_ONLY_THIS_PROCESS) ok = depurar(pi.dwProcessId);
    if (leitura) {
        char bloco[512];
        DWORD lidos = 0;
        while (ReadFile(leitura, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0) r.saida.append(bloco, lidos);
        CloseHandle(leitura);
    }
    ok = ok && WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
    GetExitCodeProcess(pi.hProcess, &r.codigo);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return ok;
}

DWORD codigo(Console c) { return 10 + DWORD(c); }

} // namespace

CASO(semConsoleESemDepuradorNadaEAberto)
{
    Resultado r;
    CONFERIR(rodarSonda(DETACHED_PROCESS, false, r));
    IGUAL(r.codigo, codigo(Console::nenhuma));
}

CASO(sobDepuradorAbreUmConsole)
{
    Resultado r;
    CONFERIR(rodarSonda(DETACHED_PROCESS | DEBUG_ONLY_THIS_PROCESS, false, r));
    IGUAL(r.codigo, codigo(Console::depuracao));
}

CASO(iniciadoDeUmConsoleUsaOConsoleDoPai)
{
    AllocConsole(); // falha quando este processo já tem um, o que serve do mesmo jeito
    Resultado r;
    CONFERIR(rodarSonda(0, false, r));
    IGUAL(r.codigo, codigo(Console::anexada));
    // Com a saída num pipe, ela continua no pipe: o console não a toma.
    Resultado redirecionado;
    CONFERIR(rodarSonda(0, true, redirecionado));
    IGUAL(redirecionado.codigo, codigo(Console::anexada));
    CONFERIR(redirecionado.saida.find("saida da sonda") != std::string::npos);
}

CASO(comDeThreadUnicaAntesDeTudo)
{
    {
        ApartamentoCom com;
        CONFERIR(com.iniciado());
        // Outro modelo na mesma thread é recusado: o apartamento é de thread única.
        IGUAL(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        {
            ApartamentoCom denovo; // S_FALSE também conta e é desfeito
            CONFERIR(denovo.iniciado());
        }
        IGUAL(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    // Depois do último, a thread está livre de novo.
    const HRESULT livre = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IGUAL(livre, S_OK);
    if (SUCCEEDED(livre)) CoUninitialize();
}

TESTE_MAIN()
