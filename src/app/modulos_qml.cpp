#include "app/modulos_qml.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// Um Q_IMPORT_QML_PLUGIN por módulo da lista de src/app/CMakeLists.txt, gerado de lá.
#include "modulos_qml_importacoes.h"

namespace app {

void prepararMotor(QQmlEngine &motor)
{
    // No Qt 6.4 a pasta dos módulos embutidos ainda não está entre as importações padrão.
    motor.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

} // namespace app
