// A pasta dos dados do usuário no Windows: a pasta móvel (AppData\Roaming) que o shell informa,
// a mesma da variável APPDATA de um processo normal, e ainda ela quando a variável vem trocada ou
// vazia (o arquivo de preferências não pode mudar de lugar por causa do ambiente).
#include "core/pasta_dados_windows.h"
#include "teste.h"

#include <string>

namespace {

std::string texto(const std::wstring &w)
{
    std::string s;
    for (wchar_t c : w) s += c < 0x80 ? char(c) : '?';
    return s;
}

std::wstring variavel(const wchar_t *nome)
{
    wchar_t valor[32768];
    const DWORD n = GetEnvironmentVariableW(nome, valor, 32768);
    return n > 0 && n < 32768 ? std::wstring(valor, n) : std::wstring();
}

bool terminaCom(const std::wstring &s, const std::wstring &fim)
{
    return s.size() >= fim.size() && _wcsicmp(s.c_str() + s.size() - fim.size(), fim.c_str()) == 0;
}

} // namespace

CASO(pastaMovelDoUsuario)
{
    const std::wstring pasta = pasta_dados::roaming();
    CONFERIR(!pasta.empty());
    CONFERIR(terminaCom(pasta, L"\\AppData\\Roaming"));
    CONFERIR(pasta.back() != L'\\');
    const DWORD atributos = GetFileAttributesW(pasta.c_str());
    CONFERIR(atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY));
    IGUAL(texto(pasta), texto(variavel(L"APPDATA")));
}

CASO(naoDependeDaVariavelDeAmbiente)
{
    const std::wstring antes = pasta_dados::roaming();
    for (const wchar_t *valor : {L"C:\\outro\\lugar", L""}) {
        LINHA(valor[0] ? "APPDATA trocada" : "APPDATA vazia");
        SetEnvironmentVariableW(L"APPDATA", valor[0] ? valor : nullptr);
        IGUAL(texto(pasta_dados::roaming()), texto(antes));
    }
}

TESTE_MAIN()
