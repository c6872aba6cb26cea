// A entrada do Corvana.exe (programa de janela, Unicode): console, COM, argumentos e a partida.
// Na ordem: o console do processo pai (ou um console novo sob um depurador), o apartamento COM de
// thread única antes de qualquer outra coisa, os argumentos da linha de comando larga em UTF-8
// (sem o programa) e o app com a janela do host. O COM é encerrado depois que a aplicação e a
// janela já se foram; o código de saída é o do app (0 ao fechar a janela, 1 quando a partida falha).
#include "app/app.h"
#include "host/falha.h"
#include "host/janela.h"
#include "host/windows/argumentos.h"
#include "host/windows/processo.h"

#include <windows.h>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    host::windows::PrepararConsole();
    const host::windows::ApartamentoCom com;

    // O Qt pede o programa como primeiro argumento; o app recebe o resto, na ordem.
    std::vector<std::string> argumentos = host::windows::CollectArguments();
    std::wstring caminho(32768, L'\0');
    caminho.resize(GetModuleFileNameW(nullptr, caminho.data(), DWORD(caminho.size())));
    std::string programa = host::windows::ToUtf8(caminho.c_str());
    std::vector<char *> argv{programa.data()};
    for (std::string &a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    return app::executar(int(argv.size() - 1), argv.data(), host::mostrarFalha, host::mostrarJanela);
}
