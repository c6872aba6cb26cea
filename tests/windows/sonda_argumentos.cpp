// Sonda dos testes: imprime os argumentos deste processo, um por linha, em hexadecimal.
#include "host/windows/argumentos.h"

#include <cstdio>

int main()
{
    for (const std::string &a : host::windows::CollectArguments()) {
        for (unsigned char c : a) std::printf("%02x", c);
        std::printf("\n");
    }
    return 0;
}
