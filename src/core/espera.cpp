/*
 * Builds the message for the timeout exception and logs failures of tasks that nobody waits for.
 */
#include "core/espera.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEspera, "corvana.core.espera")

namespace tarefa {

TempoEsgotado::TempoEsgotado(std::chrono::milliseconds limite)
    : std::runtime_error(
          QStringLiteral("a operação não terminou em %1 s").arg(double(limite.count()) / 1000.0).toStdString())
{}

namespace detalhe {

void registrarFalha(const QString &oque, std::exception_ptr excecao)
{
    try {
        // Rethrowing is the only way to get at the exception's text. Exceptions not derived from
        // std::exception are logged without a message.
        std::rethrow_exception(excecao);
    } catch (const std::exception &e) {
        qCWarning(lcEspera).noquote() << oque << "falhou:" << QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcEspera).noquote() << oque << "falhou";
    }
}

} // namespace detalhe
} // namespace tarefa
