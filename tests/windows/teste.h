#pragma once
// Um arcabouço mínimo para os testes do código só do Windows, que rodam sob o wine sem Qt.
// Cada executável registra casos com CASO(nome) e roda todos (ou o nome dado no primeiro argumento).
// Tabelas: um laço sobre um vetor de linhas com LINHA(nome) antes das conferências, que aparece
// na mensagem de falha. Uma exceção não tratada (um acesso inválido, por exemplo) termina o processo
// com o código 3 e uma mensagem: o depurador do wine não pode engolir a falha e sair com 0.
#include <windows.h>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace teste {

struct Caso {
    const char *nome;
    std::function<void()> corpo;
};

inline std::vector<Caso> &casos()
{
    static std::vector<Caso> lista;
    return lista;
}

inline int &falhas()
{
    static int n = 0;
    return n;
}

inline std::string &linhaAtual()
{
    static std::string linha;
    return linha;
}

struct Registro {
    Registro(const char *nome, std::function<void()> corpo) { casos().push_back({nome, std::move(corpo)}); }
};

inline void falhar(const char *arquivo, int linha, const std::string &texto)
{
    ++falhas();
    std::fprintf(stderr, "FALHA %s:%d%s%s: %s\n", arquivo, linha, linhaAtual().empty() ? "" : " [",
                 linhaAtual().empty() ? "" : (linhaAtual() + "]").c_str(), texto.c_str());
    std::fflush(stderr);
}

template <typename T>
std::string mostrar(const T &v)
{
    std::ostringstream s;
    if constexpr (requires { s << v; })
        s << v;
    else
        s << "(valor)";
    return s.str();
}

inline LONG WINAPI aoFalhar(EXCEPTION_POINTERS *e)
{
    std::fprintf(stderr, "FALHA: exceção não tratada 0x%08lx em %p\n", e->ExceptionRecord->ExceptionCode,
                 e->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

inline int rodar(int argc, char **argv)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(aoFalhar);
    int rodados = 0;
    for (const Caso &c : casos()) {
        if (argc > 1 && std::string(argv[1]) != c.nome) continue;
        const int antes = falhas();
        linhaAtual().clear();
        try {
            c.corpo();
        } catch (const std::exception &e) {
            falhar(__FILE__, __LINE__, std::string("exceção: ") + e.what());
        }
        linhaAtual().clear();
        std::printf("%s %s\n", falhas() == antes ? "PASSOU" : "FALHOU", c.nome);
        ++rodados;
    }
    std::printf("%d caso(s), %d falha(s)\n", rodados, falhas());
    std::fflush(stdout);
    return rodados == 0 || falhas() > 0 ? 1 : 0;
}

} // namespace teste

#define TESTE_JUNTAR2(a, b) a##b
#define TESTE_JUNTAR(a, b) TESTE_JUNTAR2(a, b)
#define CASO(nome)                                                                                                     \
    static void nome();                                                                                                \
    static const teste::Registro TESTE_JUNTAR(registro_, nome)(#nome, nome);                                           \
    static void nome()
#define LINHA(nome) teste::linhaAtual() = (nome)
#define CONFERIR(cond)                                                                                                 \
    do {                                                                                                               \
        if (!(cond)) teste::falhar(__FILE__, __LINE__, #cond);                                                         \
    } while (0)
#define IGUAL(obtido, esperado)                                                                                        \
    do {                                                                                                               \
        const auto &teste_o = (obtido);                                                                                \
        const auto &teste_e = (esperado);                                                                              \
        if (!(teste_o == teste_e))                                                                                     \
            teste::falhar(__FILE__, __LINE__,                                                                          \
                          std::string(#obtido " == " #esperado ": obtido ") + teste::mostrar(teste_o) +                \
                              ", esperado " + teste::mostrar(teste_e));                                                \
    } while (0)
#define TESTE_MAIN()                                                                                                   \
    int main(int argc, char **argv) { return teste::rodar(argc, argv); }
