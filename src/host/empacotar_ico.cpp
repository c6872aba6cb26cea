// empacotar_ico: junta imagens PNG num ícone .ico do Windows, cada PNG guardado como está.
// Roda na compilação, por isso não usa Qt: precisa compilar e rodar em qualquer máquina que
// compila o Corvana, antes de qualquer biblioteca do programa existir.
//
// Uso: empacotar_ico <saida.ico> <imagem.png>...
// A ordem das entradas no .ico é a dos argumentos. Qualquer entrada ruim faz sair com código 1
// sem tocar na saída: um ícone pela metade passaria pelo compilador de recursos sem aviso.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Imagem {
    std::string caminho;
    Bytes dados;
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::uint16_t bitsPorPixel = 0;
    std::uint8_t cores = 0;
};

constexpr std::array<unsigned char, 8> assinaturaPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// O último pedaço de todo PNG: comprimento 0, "IEND" e o CRC fixo desse tipo sem dados.
constexpr std::array<unsigned char, 12> fimPng{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
// Assinatura, pedaço IHDR completo (4 + 4 + 13 + 4) e o IEND.
constexpr std::size_t menorPng = assinaturaPng.size() + 25 + fimPng.size();
// O ICONDIRENTRY guarda o lado num byte, com 0 valendo 256.
constexpr std::uint32_t maiorLado = 256;
constexpr std::size_t tamanhoCabecalho = 6;
constexpr std::size_t tamanhoEntrada = 16;

std::uint32_t lerBe32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void escreverLe16(Bytes &saida, std::uint16_t v)
{
    saida.push_back(static_cast<unsigned char>(v & 0xFF));
    saida.push_back(static_cast<unsigned char>(v >> 8));
}

void escreverLe32(Bytes &saida, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) saida.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t crc32(const unsigned char *p, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Canais por tipo de cor do PNG e as profundidades que cada tipo admite; 0 quando o par não existe.
unsigned canais(unsigned tipoCor, unsigned profundidade)
{
    const bool de1a8 = profundidade == 1 || profundidade == 2 || profundidade == 4 || profundidade == 8;
    const bool de8ou16 = profundidade == 8 || profundidade == 16;
    switch (tipoCor) {
    case 0: return (de1a8 || profundidade == 16) ? 1 : 0;
    case 2: return de8ou16 ? 3 : 0;
    case 3: return de1a8 ? 1 : 0;
    case 4: return de8ou16 ? 2 : 0;
    case 6: return de8ou16 ? 4 : 0;
    default: return 0;
    }
}

// Lê e confere uma entrada. Devolve a mensagem de erro, vazia quando a imagem serve.
std::string carregar(Imagem &img)
{
    std::error_code ec;
    if (!std::filesystem::exists(img.caminho, ec)) return "arquivo não encontrado";
    if (!std::filesystem::is_regular_file(img.caminho, ec)) return "não é um arquivo comum";
    std::ifstream arquivo(img.caminho, std::ios::binary);
    if (!arquivo) return "não foi possível abrir o arquivo";
    img.dados.assign(std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>());
    if (arquivo.bad()) return "erro de leitura";

    const Bytes &d = img.dados;
    if (d.size() < assinaturaPng.size() || !std::equal(assinaturaPng.begin(), assinaturaPng.end(), d.begin()))
        return "não é um PNG (assinatura ausente)";
    if (d.size() < menorPng) return "PNG truncado";
    const unsigned char *ihdr = d.data() + assinaturaPng.size();
    if (lerBe32(ihdr) != 13 || std::string(reinterpret_cast<const char *>(ihdr + 4), 4) != "IHDR")
        return "PNG sem o cabeçalho IHDR no começo";
    if (crc32(ihdr + 4, 4 + 13) != lerBe32(ihdr + 8 + 13)) return "PNG corrompido (CRC do IHDR não confere)";
    if (!std::equal(fimPng.begin(), fimPng.end(), d.end() - fimPng.size())) return "PNG truncado (sem IEND no fim)";

    img.largura = lerBe32(ihdr + 8);
    img.altura = lerBe32(ihdr + 12);
    if (img.largura == 0 || img.altura == 0 || img.largura > maiorLado || img.altura > maiorLado)
        return "tamanho " + std::to_string(img.largura) + "x" + std::to_string(img.altura) +
               " fora do que o .ico guarda (de 1 a 256 px por lado)";
    const unsigned profundidade = ihdr[16];
    const unsigned tipoCor = ihdr[17];
    const unsigned n = canais(tipoCor, profundidade);
    if (n == 0) return "PNG com tipo de cor ou profundidade inválidos";
    img.bitsPorPixel = static_cast<std::uint16_t>(n * profundidade);
    if (tipoCor == 3 && profundidade < 8) img.cores = static_cast<std::uint8_t>(1u << profundidade);
    return {};
}

Bytes montarIco(const std::vector<Imagem> &imagens)
{
    Bytes ico;
    escreverLe16(ico, 0); // reservado
    escreverLe16(ico, 1); // 1 = ícone (2 seria cursor)
    escreverLe16(ico, static_cast<std::uint16_t>(imagens.size()));
    std::size_t deslocamento = tamanhoCabecalho + tamanhoEntrada * imagens.size();
    for (const Imagem &img : imagens) {
        ico.push_back(static_cast<unsigned char>(img.largura % maiorLado));
        ico.push_back(static_cast<unsigned char>(img.altura % maiorLado));
        ico.push_back(img.cores);
        ico.push_back(0);     // reservado
        escreverLe16(ico, 1); // planos
        escreverLe16(ico, img.bitsPorPixel);
        escreverLe32(ico, static_cast<std::uint32_t>(img.dados.size()));
        escreverLe32(ico, static_cast<std::uint32_t>(deslocamento));
        deslocamento += img.dados.size();
    }
    for (const Imagem &img : imagens) ico.insert(ico.end(), img.dados.begin(), img.dados.end());
    return ico;
}

// Escreve num temporário ao lado e renomeia por cima: quem lê a saída nunca a vê pela metade.
std::string gravar(const std::filesystem::path &destino, const Bytes &conteudo)
{
    std::filesystem::path temporario = destino;
    temporario += ".tmp";
    {
        std::ofstream arquivo(temporario, std::ios::binary | std::ios::trunc);
        if (!arquivo) return "não foi possível criar " + temporario.string();
        arquivo.write(reinterpret_cast<const char *>(conteudo.data()), static_cast<std::streamsize>(conteudo.size()));
        arquivo.close();
        if (!arquivo) {
            std::error_code ignorado;
            std::filesystem::remove(temporario, ignorado);
            return "erro ao escrever " + temporario.string();
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporario, destino, ec);
    if (ec) {
        std::error_code ignorado;
        std::filesystem::remove(temporario, ignorado);
        return "não foi possível substituir " + destino.string() + ": " + ec.message();
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::cerr << "uso: empacotar_ico <saida.ico> <imagem.png>...\n";
        return 2;
    }
    std::vector<Imagem> imagens;
    std::uint64_t total = tamanhoCabecalho;
    for (int i = 2; i < argc; ++i) {
        Imagem img;
        img.caminho = argv[i];
        const std::string erro = carregar(img);
        if (!erro.empty()) {
            std::cerr << "empacotar_ico: " << img.caminho << ": " << erro << '\n';
            return 1;
        }
        total += tamanhoEntrada + img.dados.size();
        imagens.push_back(std::move(img));
    }
    // Contagem em 16 bits e deslocamentos em 32 no formato.
    if (imagens.size() > std::numeric_limits<std::uint16_t>::max() ||
        total > std::numeric_limits<std::uint32_t>::max()) {
        std::cerr << "empacotar_ico: imagens demais ou grandes demais para um .ico\n";
        return 1;
    }
    const std::string erro = gravar(argv[1], montarIco(imagens));
    if (!erro.empty()) {
        std::cerr << "empacotar_ico: " << erro << '\n';
        return 1;
    }
    return 0;
}
