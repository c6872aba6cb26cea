#pragma once
#include <QString>

namespace host {

// Mostra a janela que explica por que o Corvana não pôde iniciar e espera o usuário fechá-la.
// Precisa da aplicação Qt já criada. Devolve o código de saída do programa (sempre 1).
int mostrarFalha(const QString &mensagem);

} // namespace host
