// Selagem no Windows: DPAPI do usuário atual (CryptProtectData). Forma selada: prefixo + Base64 do
// blob protegido (core/selo_dpapi). As senhas vão para o Gerenciador de Credenciais pelo QtKeychain.
#include "core/cofre.h"
#include "core/cofre_chaveiro.h"

#include "core/selo_dpapi.h"

namespace {

class CofreWindows final : public CofreChaveiro {
public:
    explicit CofreWindows(QString servico) : CofreChaveiro(std::move(servico)) {}

    // A DPAPI não precisa de chave guardada: a do usuário do Windows serve.
    QCoro::Task<bool> prepararSelo() override { co_return true; }

    // A DPAPI e a forma selada ficam em selo_dpapi (sem Qt, testado sob o wine).
    std::optional<QByteArray> selar(const QByteArray &claro) const override
    {
        const std::optional<std::string> selado = selo_dpapi::selar(std::string_view(claro.constData(), claro.size()));
        if (!selado) return std::nullopt;
        return QByteArray(selado->data(), qsizetype(selado->size()));
    }

    std::optional<QByteArray> abrirSelo(const QByteArray &selado) const override
    {
        const std::optional<std::string> claro = selo_dpapi::abrir(std::string_view(selado.constData(), selado.size()));
        if (!claro) return std::nullopt;
        return QByteArray(claro->data(), qsizetype(claro->size()));
    }
};

} // namespace

std::shared_ptr<Cofre> Cofre::doSistema(QString servico) { return std::make_shared<CofreWindows>(std::move(servico)); }
