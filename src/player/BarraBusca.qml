pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import Corvana.Player

// A barra de busca: trilho, parte já carregada e parte tocada; clicar ou arrastar busca.
Item {
    id: root

    required property PlayerView view

    readonly property real duracao: root.view.duracao
    readonly property real fracaoTocada: root.duracao > 0 ? Math.min(1, root.view.posicao / root.duracao) : 0
    readonly property real fracaoCarregada: root.duracao > 0 ? Math.min(1, root.view.bufferizado / root.duracao) : 0
    // Enquanto arrasta, a barra segue o dedo e não o motor.
    readonly property real fracaoMostrada: toque.pressed ? toque.fracao : root.fracaoTocada

    objectName: "barraBusca"

    Rectangle {
        id: trilho

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: toque.containsMouse || toque.pressed ? 5 : 3
        radius: height / 2
        color: "#33FFFFFF"

        Rectangle {
            height: parent.height
            radius: parent.radius
            width: parent.width * root.fracaoCarregada
            color: "#66FFFFFF"
        }

        Rectangle {
            height: parent.height
            radius: parent.radius
            width: parent.width * root.fracaoMostrada
            color: Tema.destaque
        }
    }

    Rectangle {
        x: trilho.width * root.fracaoMostrada - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        radius: 6
        color: Tema.destaque
        visible: toque.containsMouse || toque.pressed
    }

    MouseArea {
        id: toque

        property real fracao: 0

        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        enabled: root.duracao > 0

        function buscarEm(x: real) {
            toque.fracao = Math.max(0, Math.min(1, x / width));
            root.view.buscar(toque.fracao * root.duracao);
        }

        onPressed: (mouse) => toque.buscarEm(mouse.x)
        onPositionChanged: (mouse) => {
            if (toque.pressed)
                toque.buscarEm(mouse.x);
        }
    }
}
