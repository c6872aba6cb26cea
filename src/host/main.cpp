// O programa `corvana` no Linux: só entrega a partida ao app, com a janela do host e a janela de
// aviso para quando ela falhar. No Windows a entrada é o wWinMain de windows/entrada.cpp.
#include "app/app.h"
#include "host/falha.h"
#include "host/janela.h"

int main(int argc, char **argv) { return app::executar(argc, argv, host::mostrarFalha, host::mostrarJanela); }
