// Selagem no Linux: AES-256-GCM com uma chave aleatória de 256 bits guardada no cofre de
// credenciais do usuário. Forma selada: prefixo + Base64(nonce de 12 bytes | cifrado | tag de 16).
#include "core/cofre.h"
#include "core/cofre_chaveiro.h"
#include "core/memoria.h"

#include <QLoggingCategory>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcCofre)

namespace {

// Sizes in bytes: a 32-byte key for AES-256, a 12-byte GCM nonce and a 16-byte tag, so a sealed
// value always decodes to 28 bytes more than its plaintext.
constexpr int tamChave = 32, tamNonce = 12, tamTag = 16;
const QString nomeChaveSelo = QStringLiteral("chave-de-selagem");

// Owns one OpenSSL cipher context per call. The pointer is null if allocation fails, and both
// selar and abrirSelo check for that before using it.
struct Ctx {
    EVP_CIPHER_CTX *p = EVP_CIPHER_CTX_new();
    ~Ctx() { EVP_CIPHER_CTX_free(p); }
};

class CofreLinux final : public CofreChaveiro {
public:
    explicit CofreLinux(QString servico) : CofreChaveiro(std::move(servico)) {}

    // Uses the cached key first, then the one in the keychain. A new key is created only when the
    // keychain answers that none exists. The new key is cached only after the keychain accepts it,
    // so a failed write leaves m_chave empty and the next call tries again.
    QCoro::Task<bool> prepararSelo() override
    {
        if (m_chave.size() == tamChave) co_return true;
        const auto r = co_await chaveiro::ler(servico(), nomeChaveSelo);
        if (r.estado == Estado::ok && r.dados.size() == tamChave) {
            m_chave = r.dados;
            co_return true;
        }
        if (r.estado != Estado::ausente) {
            // Indisponível ou danificada: criar outra agora tornaria ilegível tudo o que já foi selado.
            if (r.estado == Estado::ok) qCWarning(lcCofre) << "chave de selagem com tamanho inválido";
            co_return false;
        }
        QByteArray nova(tamChave, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char *>(nova.data()), tamChave) != 1) co_return false;
        if (!co_await chaveiro::gravar(servico(), nomeChaveSelo, nova)) co_return false;
        m_chave = nova;
        co_return true;
    }

    // The nonce goes at the start of the buffer, the ciphertext next and the tag at the end. For
    // example, 5 plaintext bytes give 12+5+16 = 33 bytes, which is 44 Base64 characters after the
    // prefix. The buffer holds exactly claro.size() cipher bytes because GCM adds no padding.
    std::optional<QByteArray> selar(const QByteArray &claro) const override
    {
        if (m_chave.size() != tamChave) return std::nullopt;
        QByteArray saida(tamNonce + claro.size() + tamTag, '\0');
        auto *out = reinterpret_cast<unsigned char *>(saida.data());
        if (RAND_bytes(out, tamNonce) != 1) return std::nullopt;
        Ctx ctx;
        int n = 0;
        if (!ctx.p || EVP_EncryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, tamNonce, nullptr) != 1 ||
            EVP_EncryptInit_ex(ctx.p, nullptr, nullptr, reinterpret_cast<const unsigned char *>(m_chave.constData()),
                               out) != 1 ||
            EVP_EncryptUpdate(ctx.p, out + tamNonce, &n, reinterpret_cast<const unsigned char *>(claro.constData()),
                              int(claro.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.p, out + tamNonce + n, &n) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_GET_TAG, tamTag, out + tamNonce + claro.size()) != 1)
            return std::nullopt;
        return QByteArray(prefixoSelo.data(), prefixoSelo.size()) + saida.toBase64();
    }

    std::optional<QByteArray> abrirSelo(const QByteArray &selado) const override
    {
        // Fails while there is no key or the prefix is missing.
        if (m_chave.size() != tamChave || !ehSelado(selado)) return std::nullopt;
        // Uma lista importada selada passa de 25 MB: o Base64 é decodificado direto num bloco de
        // páginas já entregues e decifrado ali mesmo, sem cópias intermediárias.
        const char *b64 = selado.constData() + prefixoSelo.size();
        const qsizetype tamB64 = selado.size() - prefixoSelo.size();
        // Padded Base64 always comes in 4-character groups. Any other length cannot be this
        // encoding.
        if (tamB64 % 4 != 0) return std::nullopt;
        // Each 4 characters give 3 bytes: 44 characters give 33 bytes, which is the upper bound
        // before padding is removed.
        QByteArray bytes(tamB64 / 4 * 3, Qt::Uninitialized);
        memoria::povoar(bytes.data(), bytes.size());
        if (EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                            reinterpret_cast<const unsigned char *>(b64), int(tamB64)) != bytes.size())
            return std::nullopt;
        // EVP_DecodeBlock conta os bytes do preenchimento "=" como zeros.
        qsizetype tam = bytes.size();
        // For example, the group "QQ==" decodes to 3 bytes but only 1 is real, so each trailing
        // '=' removes one byte.
        if (tamB64 >= 1 && b64[tamB64 - 1] == '=') --tam;
        if (tamB64 >= 2 && b64[tamB64 - 2] == '=') --tam;
        // Anything under 28 bytes cannot hold both the nonce and the tag.
        if (tam < tamNonce + tamTag) return std::nullopt;
        auto *dados = reinterpret_cast<unsigned char *>(bytes.data());
        const int tamCifrado = int(tam) - tamNonce - tamTag;
        unsigned char tag[tamTag];
        std::memcpy(tag, dados + tamNonce + tamCifrado, tamTag);
        Ctx ctx;
        int n = 0, fim = 0;
        // The plaintext is written at the start of the same buffer, over the nonce, while it reads
        // 12 bytes ahead. So output never overtakes input, and the nonce has already been consumed
        // by the init call.
        if (!ctx.p || EVP_DecryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, tamNonce, nullptr) != 1 ||
            EVP_DecryptInit_ex(ctx.p, nullptr, nullptr, reinterpret_cast<const unsigned char *>(m_chave.constData()),
                               dados) != 1 ||
            EVP_DecryptUpdate(ctx.p, dados, &n, dados + tamNonce, tamCifrado) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_TAG, tamTag, tag) != 1 ||
            EVP_DecryptFinal_ex(ctx.p, dados + n, &fim) != 1)
            return std::nullopt;
        // Drops the stale tail (old ciphertext and tag), leaving only the n+fim plaintext bytes.
        bytes.truncate(n + fim);
        return bytes;
    }

private:
    // Stays empty until prepararSelo succeeds, and until then both selar and abrirSelo return
    // nothing.
    QByteArray m_chave;
};

} // namespace

std::shared_ptr<Cofre> Cofre::doSistema(QString servico) { return std::make_shared<CofreLinux>(std::move(servico)); }
