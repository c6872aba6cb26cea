#pragma once
// A pasta de dados móveis do usuário no Windows (%APPDATA%, FOLDERID_RoamingAppData), pedida ao
// shell e não à variável de ambiente, que o processo pode herdar vazia ou trocada. Sem Qt: testada
// sob o wine.
#include <string>

namespace pasta_dados {

// O caminho absoluto, sem barra no fim; vazio quando o shell não informa.
std::wstring roaming();

} // namespace pasta_dados
