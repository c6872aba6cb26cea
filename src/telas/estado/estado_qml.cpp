#include "telas/estado/estado_qml.h"

#include "core/espera.h"
#include "core/estado.h"

#include <QJSEngine>

EstadoQml::EstadoQml(QObject *parent) : QObject(parent) { connect(&estado(), &Estado::mudou, this, &EstadoQml::mudou); }

EstadoQml *EstadoQml::create(QQmlEngine *, QJSEngine *)
{
    // O estado do processo não pertence ao motor: nenhum coletor do QML pode apagá-lo.
    QJSEngine::setObjectOwnership(&estado(), QJSEngine::CppOwnership);
    return new EstadoQml;
}

bool EstadoQml::temaEscuro() const { return estado().temaEscuro(); }

QString EstadoQml::avisoCofre() const { return estado().avisoCofre(); }

void EstadoQml::alternarTema() { tarefa::semEsperar(estado().alternarTema(), QStringLiteral("trocar o tema")); }
