#pragma once
// teste::esperar — a espera com limite de core/espera.h (tarefa::esperar), com o nome que os
// testes já usam. Devolve o resultado da tarefa ou relança a exceção dela; estourado o limite
// (60 s por padrão), lança tarefa::TempoEsgotado.
#include "core/espera.h"

namespace teste {

using tarefa::esperar;

} // namespace teste
