// Selagem no Windows: DPAPI do usuário atual (CryptProtectData). Forma selada: prefixo + Base64 do
// blob protegido. As senhas vão para o Gerenciador de Credenciais pelo QtKeychain.
#include "core/cofre.h"
#include "core/cofre_chaveiro.h"

#include <windows.h>
#include <dpapi.h>

namespace {

const QByteArray entropia = QByteArrayLiteral("Corvana/favoritos-recentes");

class CofreWindows final : public CofreChaveiro {
public:
    explicit CofreWindows(QString servico) : CofreChaveiro(std::move(servico)) {}

    // A DPAPI não precisa de chave guardada: a do usuário do Windows serve.
    QCoro::Task<bool> prepararSelo() override { co_return true; }

    std::optional<QByteArray> selar(const QByteArray &claro) const override
    {
        DATA_BLOB entrada{DWORD(claro.size()), reinterpret_cast<BYTE *>(const_cast<char *>(claro.constData()))};
        DATA_BLOB extra{DWORD(entropia.size()), reinterpret_cast<BYTE *>(const_cast<char *>(entropia.constData()))};
        DATA_BLOB saida{};
        if (!CryptProtectData(&entrada, L"Corvana", &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
            return std::nullopt;
        QByteArray bytes(reinterpret_cast<const char *>(saida.pbData), int(saida.cbData));
        LocalFree(saida.pbData);
        return QByteArray(prefixoSelo.data(), prefixoSelo.size()) + bytes.toBase64();
    }

    std::optional<QByteArray> abrirSelo(const QByteArray &selado) const override
    {
        if (!ehSelado(selado)) return std::nullopt;
        const auto dec =
            QByteArray::fromBase64Encoding(selado.mid(prefixoSelo.size()), QByteArray::AbortOnBase64DecodingErrors);
        if (!dec) return std::nullopt;
        DATA_BLOB entrada{DWORD(dec.decoded.size()),
                          reinterpret_cast<BYTE *>(const_cast<char *>(dec.decoded.constData()))};
        DATA_BLOB extra{DWORD(entropia.size()), reinterpret_cast<BYTE *>(const_cast<char *>(entropia.constData()))};
        DATA_BLOB saida{};
        if (!CryptUnprotectData(&entrada, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &saida))
            return std::nullopt;
        QByteArray claro(reinterpret_cast<const char *>(saida.pbData), int(saida.cbData));
        LocalFree(saida.pbData);
        return claro;
    }
};

} // namespace

std::shared_ptr<Cofre> Cofre::doSistema(QString servico) { return std::make_shared<CofreWindows>(std::move(servico)); }
