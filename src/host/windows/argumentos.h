#pragma once
// Argumentos do programa no Windows: a linha de comando larga (UTF-16) em cadeias UTF-8, na ordem,
// sem o caminho do programa. Sem Qt: roda antes de qualquer coisa do programa existir e é testado
// sozinho sob o wine.
#include <string>
#include <vector>

namespace host::windows {

// Maior argumento lido, em unidades UTF-16 (o limite da linha de comando do Windows).
inline constexpr std::size_t maiorArgumento = 32767;

// Um argumento UTF-16 em UTF-8. Nulo dá vazio; lê até o zero final ou até `maiorArgumento`
// unidades; UTF-16 inválido (um substituto sem par, por exemplo) também dá vazio.
std::string ToUtf8(const wchar_t *utf16);

// Os argumentos de uma linha de comando no formato do Windows, sem o primeiro (o programa).
// Uma linha que o Windows não consegue separar dá uma lista vazia.
std::vector<std::string> ArgumentosDe(const wchar_t *linhaDeComando);

// Os argumentos deste processo (GetCommandLineW).
std::vector<std::string> CollectArguments();

} // namespace host::windows
