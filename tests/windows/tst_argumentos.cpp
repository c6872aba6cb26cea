// Os argumentos do programa no Windows: cada argumento UTF-16 vira UTF-8 pelas regras do `ToUtf8`
// (limite de 32767 unidades, UTF-16 inválido vira vazio) e a lista sai na ordem, sem o programa,
// também quando lida da linha de comando de verdade de um processo filho.
#include "host/windows/argumentos.h"
#include "teste.h"

#include <string>
#include <vector>

using host::windows::ArgumentosDe;
using host::windows::ToUtf8;
using Lista = std::vector<std::string>;

namespace {

// Renders each byte as two lowercase hex digits, so failures show exact bytes. For example, "é" in
// UTF-8 becomes "c3a9".
std::string hex(const std::string &s)
{
    static const char d[] = "0123456789abcdef";
    std::string h;
    // Taking the bytes as unsigned char keeps values from 0x80 upward from turning into negative
    // indices. c >> 4 picks the high digit and c & 15 the low one.
    for (unsigned char c : s) h += {d[c >> 4], d[c & 15]};
    return h;
}

std::string juntar(const Lista &l)
{
    std::string s;
    // The brackets keep argument boundaries and empty arguments visible. {"ab"} gives "[6162]",
    // {"a","b"} gives "[61][62]" and {""} gives "[]".
    for (const std::string &a : l) s += "[" + hex(a) + "]";
    return s;
}

// Roda a sonda com a linha de comando dada e devolve o que ela imprimiu (um argumento em hex por linha).
bool rodarSonda(std::wstring linha, Lista &argumentos)
{
    SECURITY_ATTRIBUTES herdavel{sizeof herdavel, nullptr, TRUE};
    HANDLE leitura = nullptr, escrita = nullptr;
    if (!CreatePipe(&leitura, &escrita, &herdavel, 0)) return false;
    // Only the write end is inherited. The child gets it as stdout and stderr, and the read end
    // stays with this process.
    SetHandleInformation(leitura, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = escrita;
    si.hStdError = escrita;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL criado =
        CreateProcessW(L"sonda_argumentos.exe", linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The parent's copy of the write end must be closed here. Otherwise ReadFile would never see
    // the end of the pipe after the child exits, and the loop below would block.
    CloseHandle(escrita);
    if (!criado) {
        CloseHandle(leitura);
        return false;
    }
    std::string saida;
    char bloco[4096];
    DWORD lidos = 0;
    while (ReadFile(leitura, bloco, sizeof bloco, &lidos, nullptr) && lidos > 0) saida.append(bloco, lidos);
    CloseHandle(leitura);
    const bool terminou = WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0;
    // Starting at 1 keeps a failed GetExitCodeProcess from counting as success.
    DWORD codigo = 1;
    GetExitCodeProcess(pi.hProcess, &codigo);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!terminou || codigo != 0) return false;
    argumentos.clear();
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = saida.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
        std::string h = saida.substr(inicio, fim - inicio);
        // In text mode the child's printf may write "\r\n", so a trailing '\r' is dropped before
        // decoding.
        if (!h.empty() && h.back() == '\r') h.pop_back();
        std::string bytes;
        // Each pair of hex digits becomes one byte, so an empty line yields an empty argument.
        for (std::size_t i = 0; i + 1 < h.size(); i += 2) bytes += char(std::stoi(h.substr(i, 2), nullptr, 16));
        argumentos.push_back(bytes);
    }
    return true;
}

} // namespace

CASO(converteCadaArgumento)
{
    struct Linha {
        const char *nome;
        std::wstring entrada;
        std::string esperado;
    };
    const std::wstring longo(40000, L'x');
    // The lone high surrogate sits at index 32767, just past the limit. The expected output is
    // therefore 32767 valid 'y' bytes, not an empty string.
    std::wstring substitutoForaDoLimite(32767, L'y');
    substitutoForaDoLimite += L'\xD800';
    const std::vector<Linha> tabela = {
        {"vazio", L"", ""},
        {"ascii", L"--tela=2", "--tela=2"},
        {"acentos", L"a\u00e7\u00e3o", "a\xc3\xa7\xc3\xa3o"},
        {"par substituto (emoji)", L"\xD83D\xDCFA", "\xf0\x9f\x93\xba"},
        {"substituto alto sozinho", L"a\xD800z", ""},
        {"substituto baixo sozinho", L"\xDC00", ""},
        {"substitutos trocados", L"\xDCFA\xD83D", ""},
        {"cortado em 32767 unidades", longo, std::string(32767, 'x')},
        {"inválido depois do limite não conta", substitutoForaDoLimite, std::string(32767, 'y')},
    };
    for (const Linha &l : tabela) {
        LINHA(l.nome);
        IGUAL(hex(ToUtf8(l.entrada.c_str())), hex(l.esperado));
    }
    LINHA("nulo");
    // A null pointer converts to an empty string.
    IGUAL(ToUtf8(nullptr), std::string());
}

CASO(separaALinhaDeComandoSemOPrograma)
{
    struct Linha {
        const char *nome;
        const wchar_t *linha;
        Lista esperado;
    };
    // The first token is always dropped, even when it is quoted and contains spaces. Backslashes
    // not followed by a quote stay literal, as in "C:\pasta\", while \" yields a quote.
    const std::vector<Linha> tabela = {
        {"só o programa", L"Corvana.exe", {}},
        {"programa com espaço entre aspas", L"\"C:\\Program Files\\Corvana\\Corvana.exe\" a b", {"a", "b"}},
        {"aspas juntam, vazio entre aspas fica", L"Corvana.exe \"dois nomes\" \"\" fim", {"dois nomes", "", "fim"}},
        {"barras antes de aspas", L"Corvana.exe C:\\pasta\\ \"a\\\"b\"", {"C:\\pasta\\", "a\"b"}},
        {"UTF-8 na ordem", L"Corvana.exe \u00e9 \u4e2d \xD83D\xDCFA", {"\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x93\xba"}},
        {"inválido vira vazio no lugar", L"Corvana.exe antes \xD800 depois", {"antes", "", "depois"}},
    };
    for (const Linha &l : tabela) {
        LINHA(l.nome);
        IGUAL(juntar(ArgumentosDe(l.linha)), juntar(l.esperado));
    }
    LINHA("linha nula");
    // A null command line yields an empty list.
    CONFERIR(ArgumentosDe(nullptr).empty());
}

// A linha de comando de verdade de outro processo, lida por GetCommandLineW nele.
CASO(processoRecebeSeusArgumentos)
{
    Lista obtidos;
    // The lone high surrogate \xDBFF must come out as an empty argument in its place, between "ç"
    // and "x".
    CONFERIR(rodarSonda(L"sonda_argumentos.exe primeiro \"com espaço\" \u00e7 \xDBFF x", obtidos));
    IGUAL(juntar(obtidos), juntar({"primeiro", "com espa\xc3\xa7o", "\xc3\xa7", "", "x"}));
    CONFERIR(rodarSonda(L"sonda_argumentos.exe", obtidos));
    // obtidos still holds five entries from the first run, so this also checks that rodarSonda
    // clears the list before filling it.
    CONFERIR(obtidos.empty());
}

// Runs every registered case, or only the one named by the first argument.
TESTE_MAIN()
