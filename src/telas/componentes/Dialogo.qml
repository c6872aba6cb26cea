pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import QtQuick.Controls
import QtQuick.Templates as T

// Diálogo modal do Material 3: cantos de 28, título, conteúdo e ações alinhadas à direita.
// Fecha com Escape e com um clique fora dele (o que conta como cancelar).
T.Popup {
    id: root

    property string titulo: ""
    default property alias conteudo: corpo.data
    property alias acoes: linhaAcoes.data
    property real larguraConteudo: 312

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    anchors.centerIn: parent
    padding: 24
    // O Popup dos Templates não calcula o próprio tamanho implícito (quem faz isso é o estilo).
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    width: Math.min(root.larguraConteudo + leftPadding + rightPadding, parent ? parent.width - 48 : 560)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(Tema.veu.r, Tema.veu.g, Tema.veu.b, 0.32)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 0.92; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    background: Rectangle {
        radius: 28
        color: Tema.superficieRecipienteAlto
    }

    contentItem: Column {
        spacing: 16

        Text {
            visible: root.titulo !== ""
            width: parent.width
            text: root.titulo
            wrapMode: Text.Wrap
            font: Tema.manchetePequena
            color: Tema.sobreSuperficie
        }

        Flickable {
            id: rolagem
            width: parent.width
            height: Math.min(corpo.implicitHeight,
                             (root.parent ? root.parent.height - 48 : 600) - root.topPadding - root.bottomPadding - 140)
            contentHeight: corpo.implicitHeight
            clip: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar { policy: rolagem.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Column {
                id: corpo
                width: rolagem.width
                spacing: 0
            }
        }

        Row {
            id: linhaAcoes
            anchors.right: parent.right
            spacing: 8
        }
    }
}
