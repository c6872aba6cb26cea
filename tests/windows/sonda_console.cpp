// Sonda dos testes (programa de janela, como o Corvana.exe): escolhe o console, escreve uma linha na
// saída padrão e sai com o código da escolha.
#include "host/windows/processo.h"

#include <windows.h>
#include <cstdio>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const host::windows::Console escolha = host::windows::PrepararConsole();
    std::printf("saida da sonda\n");
    std::fflush(stdout);
    return 10 + int(escolha);
}
