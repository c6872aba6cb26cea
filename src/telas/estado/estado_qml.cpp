#include "telas/estado/estado_qml.h"

#include "core/estado.h"

#include <QLoggingCategory>
#include <QJSEngine>

Q_LOGGING_CATEGORY(lcEstadoQml, "corvana.telas.estado")

namespace {

// Tarefa solta: uma exceção aqui se perderia sem ninguém esperando, então é pega e registrada.
QCoro::Task<> semEsperar(QCoro::Task<> tarefa)
{
    try {
        co_await std::move(tarefa);
    } catch (const std::exception &e) {
        qCWarning(lcEstadoQml) << "operação do estado falhou:" << e.what();
    } catch (...) {
        qCWarning(lcEstadoQml) << "operação do estado falhou";
    }
}

} // namespace

EstadoQml::EstadoQml(QObject *parent) : QObject(parent) { connect(&estado(), &Estado::mudou, this, &EstadoQml::mudou); }

EstadoQml *EstadoQml::create(QQmlEngine *, QJSEngine *)
{
    // O estado do processo não pertence ao motor: nenhum coletor do QML pode apagá-lo.
    QJSEngine::setObjectOwnership(&estado(), QJSEngine::CppOwnership);
    return new EstadoQml;
}

bool EstadoQml::temaEscuro() const { return estado().temaEscuro(); }

void EstadoQml::alternarTema() { semEsperar(estado().alternarTema()); }
