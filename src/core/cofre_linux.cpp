// Selagem no Linux: AES-256-GCM com uma chave aleatória de 256 bits guardada no cofre de
// credenciais do usuário. Forma selada: prefixo + Base64(nonce de 12 bytes | cifrado | tag de 16).
#include "core/cofre.h"
#include "core/cofre_chaveiro.h"

#include <QLoggingCategory>
#include <openssl/evp.h>
#include <openssl/rand.h>

Q_DECLARE_LOGGING_CATEGORY(lcCofre)

namespace {

constexpr int tamChave = 32, tamNonce = 12, tamTag = 16;
const QString nomeChaveSelo = QStringLiteral("chave-de-selagem");

struct Ctx {
    EVP_CIPHER_CTX *p = EVP_CIPHER_CTX_new();
    ~Ctx() { EVP_CIPHER_CTX_free(p); }
};

class CofreLinux final : public CofreChaveiro {
public:
    explicit CofreLinux(QString servico) : CofreChaveiro(std::move(servico)) {}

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
        if (m_chave.size() != tamChave || !ehSelado(selado)) return std::nullopt;
        const auto dec =
            QByteArray::fromBase64Encoding(selado.mid(prefixoSelo.size()), QByteArray::AbortOnBase64DecodingErrors);
        if (!dec || dec.decoded.size() < tamNonce + tamTag) return std::nullopt;
        const QByteArray &bytes = dec.decoded;
        const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
        const int tamCifrado = int(bytes.size()) - tamNonce - tamTag;
        QByteArray claro(tamCifrado, '\0');
        QByteArray tag = bytes.right(tamTag);
        Ctx ctx;
        int n = 0;
        if (!ctx.p || EVP_DecryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, tamNonce, nullptr) != 1 ||
            EVP_DecryptInit_ex(ctx.p, nullptr, nullptr, reinterpret_cast<const unsigned char *>(m_chave.constData()),
                               in) != 1 ||
            EVP_DecryptUpdate(ctx.p, reinterpret_cast<unsigned char *>(claro.data()), &n, in + tamNonce, tamCifrado) !=
                1 ||
            EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_TAG, tamTag, tag.data()) != 1 ||
            EVP_DecryptFinal_ex(ctx.p, reinterpret_cast<unsigned char *>(claro.data()) + n, &n) != 1)
            return std::nullopt;
        return claro;
    }

private:
    QByteArray m_chave;
};

} // namespace

std::shared_ptr<Cofre> Cofre::doSistema(QString servico) { return std::make_shared<CofreLinux>(std::move(servico)); }
