// O programa `corvana`: só entrega a partida ao app e mostra a janela de aviso se ela falhar.
#include "app/app.h"
#include "host/falha.h"

int main(int argc, char **argv) { return app::executar(argc, argv, host::mostrarFalha); }
