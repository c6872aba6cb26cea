/*
 * Seals strings with the current user's Windows DPAPI and turns them back into plain text. `selar`
 * protects the bytes with a fixed entropy, Base64-encodes the blob and puts `prefixo` in front.
 * `abrir` reverses these steps in order and returns nothing at the first one that fails. `tomar`
 * copies each DPAPI result and frees the buffer DPAPI allocated.
 */
#include "core/selo_dpapi.h"

#include <windows.h>
#include <dpapi.h>
#include <array>
#include <cstdint>

namespace selo_dpapi {
namespace {

// Amarra os blobs a este uso: um blob DPAPI de outro programa do mesmo usuário não abre aqui.
constexpr std::string_view entropia{"Corvana/favoritos-recentes"};
// The index of each character is its 6-bit value; `deBase64` builds its reverse table from this
// string.
constexpr std::string_view alfabeto{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"};

DATA_BLOB blob(std::string_view bytes)
{
    // This wraps the view without copying it, so the view must stay alive for the DPAPI call. The
    // const_cast is only there because DATA_BLOB takes a non-const pointer.
    return {DWORD(bytes.size()), reinterpret_cast<BYTE *>(const_cast<char *>(bytes.data()))};
}

// Copia o resultado da DPAPI e devolve a memória dela.
std::string tomar(DATA_BLOB &saida)
{
    std::string bytes(reinterpret_cast<const char *>(saida.pbData), saida.cbData);
    LocalFree(saida.pbData);
    return bytes;
}

} // namespace

std::string paraBase64(std::string_view bytes)
{
    std::string texto;
    // Room for every output group, padding included: 4 input bytes give (4+2)/3*4 = 8 characters.
    texto.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            std::uint8_t(bytes[i]) << 16 | std::uint8_t(bytes[i + 1]) << 8 | std::uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) texto += alfabeto[(v >> s) & 63];
    }
    // A leftover of 1 byte gives two characters and "==", and a leftover of 2 bytes gives three
    // characters and "=". For example, "M" becomes "TQ==".
    if (const std::size_t resto = bytes.size() - i; resto > 0) {
        std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        if (resto == 2) v |= std::uint8_t(bytes[i + 1]) << 8;
        texto += alfabeto[(v >> 18) & 63];
        texto += alfabeto[(v >> 12) & 63];
        texto += resto == 2 ? alfabeto[(v >> 6) & 63] : '=';
        texto += '=';
    }
    return texto;
}

std::optional<std::string> deBase64(std::string_view texto)
{
    if (texto.size() % 4 != 0) return std::nullopt;
    std::array<int, 256> valor{};
    valor.fill(-1);
    for (std::size_t i = 0; i < alfabeto.size(); ++i) valor[std::uint8_t(alfabeto[i])] = int(i);
    std::string bytes;
    bytes.reserve(texto.size() / 4 * 3);
    for (std::size_t i = 0; i < texto.size(); i += 4) {
        const bool ultimo = i + 4 == texto.size();
        int v[4];
        int preenchimento = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = texto[i + j];
            // "=" is accepted only in the last group and only at position 2 or 3, so "TQ=="
            // decodes to one byte. "T=Q=" fails because "=" is not in the table.
            if (c == '=' && ultimo && j >= 2) {
                ++preenchimento;
                v[j] = 0;
                continue;
            }
            if (preenchimento > 0) return std::nullopt; // dado depois do preenchimento
            v[j] = valor[std::uint8_t(c)];
            if (v[j] < 0) return std::nullopt;
        }
        const std::uint32_t n =
            std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 | std::uint32_t(v[2]) << 6 | std::uint32_t(v[3]);
        bytes += char(n >> 16);
        // Each padding character drops one trailing byte from the 3-byte group.
        if (preenchimento < 2) bytes += char((n >> 8) & 0xFF);
        if (preenchimento < 1) bytes += char(n & 0xFF);
    }
    return bytes;
}

std::optional<std::string> selar(std::string_view claro)
{
    DATA_BLOB entrada = blob(claro);
    DATA_BLOB extra = blob(entropia);
    DATA_BLOB saida{};
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail instead of showing a prompt.
    if (!CryptProtectData(&entrada, L"Corvana", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
        return std::nullopt;
    return std::string(prefixo) + paraBase64(tomar(saida));
}

std::optional<std::string> abrir(std::string_view selado)
{
    if (selado.substr(0, prefixo.size()) != prefixo) return std::nullopt;
    const std::optional<std::string> protegido = deBase64(selado.substr(prefixo.size()));
    // An empty payload, as in "selado:v1:" alone, is rejected before DPAPI is called.
    if (!protegido || protegido->empty()) return std::nullopt;
    DATA_BLOB entrada = blob(*protegido);
    DATA_BLOB extra = blob(entropia);
    DATA_BLOB saida{};
    if (!CryptUnprotectData(&entrada, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
        return std::nullopt;
    return tomar(saida);
}

} // namespace selo_dpapi
