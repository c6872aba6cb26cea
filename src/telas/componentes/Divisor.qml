pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Linha fina de 1 px; `vertical` a deita de pé.
Rectangle {
    id: root

    property bool vertical: false

    implicitWidth: root.vertical ? 1 : 0
    implicitHeight: root.vertical ? 0 : 1
    color: Tema.contornoVariante
}
