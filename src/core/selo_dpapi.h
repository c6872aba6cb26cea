#pragma once
// Selagem dos textos do armazém no Windows pela DPAPI do usuário atual (CryptProtectData), sem Qt:
// o mesmo código é testado sozinho sob o wine. Forma selada: o prefixo "selado:v1:" seguido do
// Base64 padrão (com preenchimento) do blob protegido.
#include <optional>
#include <string>
#include <string_view>

namespace selo_dpapi {

inline constexpr std::string_view prefixo{"selado:v1:"};

// O texto selado; nada quando a DPAPI recusa.
std::optional<std::string> selar(std::string_view claro);

// O conteúdo de um texto selado por `selar` do mesmo usuário; nada quando não tem o prefixo, o
// Base64 é inválido ou a DPAPI não abre o blob (outro usuário, outro programa, dano).
std::optional<std::string> abrir(std::string_view selado);

// Base64 padrão, expostos para os testes. `deBase64` recusa qualquer caractere fora do alfabeto,
// preenchimento no meio ou comprimento que não seja múltiplo de 4.
std::string paraBase64(std::string_view bytes);
std::optional<std::string> deBase64(std::string_view texto);

} // namespace selo_dpapi
