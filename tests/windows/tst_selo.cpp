// Selagem dos favoritos e recentes no Windows pela DPAPI: ida e volta de textos de vários tamanhos,
// a forma guardada (prefixo e Base64 padrão, lida também por quem gravou com o Qt) e a recusa de
// textos que não são selos. O wine não protege como o Windows: aqui vale a ida e volta e a forma.
#include "core/selo_dpapi.h"
#include "teste.h"

#include <string>
#include <vector>

using namespace selo_dpapi;

CASO(base64Padrao)
{
    struct Linha {
        std::string bytes, texto;
    };
    // Os vetores do RFC 4648 e bytes fora do ASCII.
    const std::vector<Linha> tabela = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const Linha &l : tabela) {
        LINHA(l.texto);
        IGUAL(paraBase64(l.bytes), l.texto);
        IGUAL(deBase64(l.texto).value_or("<recusado>"), l.bytes);
    }
    for (const char *ruim : {"Zg=", "Z===", "Zg==Zg==", "Zm9v!A==", "Zm=v", "Zm9 v", "====", "Zg\n=="}) {
        LINHA(ruim);
        CONFERIR(!deBase64(ruim).has_value());
    }
}

CASO(idaEVolta)
{
    std::string binario(1 << 20, '\0');
    for (std::size_t i = 0; i < binario.size(); ++i) binario[i] = char(i * 131 % 251);
    const std::vector<std::pair<const char *, std::string>> tabela = {
        {"vazio", ""},
        {"um byte", "x"},
        {"JSON de favoritos",
         R"([{"chave":"l1|http://usuario:senha@127.0.0.1/live/usuario/senha/1.ts","nome":"Canal ç"}])"},
        {"1 MB binário", binario},
    };
    for (const auto &[nome, claro] : tabela) {
        LINHA(nome);
        const std::optional<std::string> selado = selar(claro);
        CONFERIR(selado.has_value());
        if (!selado) continue;
        IGUAL(selado->substr(0, prefixo.size()), std::string(prefixo));
        CONFERIR(deBase64(selado->substr(prefixo.size())).has_value());
        if (claro.size() > 8) CONFERIR(selado->find(claro) == std::string::npos);
        IGUAL(abrir(*selado).value_or("<não abriu>"), claro);
    }
}

CASO(recusaOQueNaoESelo)
{
    const std::string bom = selar("segredo").value_or("");
    CONFERIR(!bom.empty());
    const std::vector<std::pair<const char *, std::string>> tabela = {
        {"texto claro", "segredo"},
        {"só o prefixo", std::string(prefixo)},
        {"outro prefixo", "selado:v2:" + bom.substr(prefixo.size())},
        {"Base64 inválido", std::string(prefixo) + "@@@@"},
        {"blob que não é da DPAPI", std::string(prefixo) + paraBase64("nada a ver com a DPAPI")},
        {"blob cortado", bom.substr(0, bom.size() - 8)},
    };
    for (const auto &[nome, texto] : tabela) {
        LINHA(nome);
        CONFERIR(!abrir(texto).has_value());
    }
}

TESTE_MAIN()
