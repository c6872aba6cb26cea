pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import QtQuick.Controls
import QtQuick.Templates as T

// Folha inferior modal do Material 3: sobe da base da janela, cantos de cima de 28, alça de
// arrasto, véu atrás. Fecha com Escape ou com um clique fora dela.
T.Popup {
    id: root

    default property alias conteudo: coluna.data

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    // O Popup dos Templates não calcula o próprio tamanho implícito (quem faz isso é o estilo).
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    width: parent ? Math.min(parent.width, 640) : 640
    x: parent ? (parent.width - width) / 2 : 0
    // A posição sai da altura implícita: o Qt encolhe o popup que passa da base da janela, e com
    // `height` a folha que desceu uma vez voltaria encolhida e presa embaixo na abertura seguinte.
    y: parent ? parent.height - implicitHeight : 0
    topPadding: 22
    bottomPadding: 16
    leftPadding: 0
    rightPadding: 0

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Tema.veu.r, Tema.veu.g, Tema.veu.b, 0.32)
    }

    // A subida tem os dois extremos explícitos: a descida deixa `y` fora da tela.
    enter: Transition {
        NumberAnimation {
            property: "y"
            from: root.parent ? root.parent.height : 0
            to: root.parent ? root.parent.height - root.implicitHeight : 0
            duration: 250
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: root.parent ? root.parent.height : 0; duration: 200; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        color: Tema.superficieRecipienteBaixo
        radius: 28
        // Só os cantos de cima são arredondados.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 32
            height: 4
            radius: 2
            color: Tema.sobreSuperficieVariante
            opacity: 0.4
        }
    }

    contentItem: Column {
        id: coluna
        spacing: 0
    }
}
