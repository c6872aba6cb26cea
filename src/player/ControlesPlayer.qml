pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvana.Componentes
import Corvana.Player

// O que a vista de vídeo desenha por cima do quadro: a legenda, o indicador de carga e os
// controles de reprodução. Filho da PlayerView (VistaVideo.qml), que dá `view`; todo estado e
// toda decisão (formato dos tempos, mudo, quando mostrar) ficam nela, aqui só há a disposição.
Item {
    id: root

    required property PlayerView view

    readonly property int alturaBarra: 56
    readonly property int alturaBusca: 20
    readonly property bool mostrando: root.view.controlesVisiveis

    anchors.fill: parent

    // A legenda: texto branco 32, altura de linha 1,4, fundo preto a 2/3, centrada, margens
    // 16/0/16/24; sobe para não ficar sob a barra enquanto os controles aparecem.
    Item {
        id: areaLegenda

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 24 + (root.mostrando ? root.alturaBarra + root.alturaBusca : 0)
        visible: root.view.legenda !== ""

        Behavior on anchors.bottomMargin {
            NumberAnimation { duration: 150 }
        }

        Rectangle {
            anchors.centerIn: textoLegenda
            width: textoLegenda.contentWidth
            height: textoLegenda.contentHeight
            color: "#AA000000"
        }

        Text {
            id: textoLegenda

            objectName: "legenda"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: Math.min(implicitWidth, parent.width)
            text: root.view.legenda
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 32
            font.weight: Font.Normal
            font.letterSpacing: 0
            font.wordSpacing: 0
            lineHeight: 1.4
        }
    }

    BusyIndicator {
        objectName: "indicadorCarga"
        anchors.centerIn: parent
        running: opacity > 0
        opacity: root.view.mostrarCarga ? 1 : 0
        Material.accent: "white"

        Behavior on opacity {
            NumberAnimation { duration: 150 }
        }
    }

    Item {
        id: controles

        objectName: "controles"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.alturaBarra + root.alturaBusca
        opacity: root.mostrando ? 1 : 0
        visible: opacity > 0

        Behavior on opacity {
            NumberAnimation { duration: 150 }
        }

        // Escondidos, os controles não existem: cada mudança de posição ou de carga num item
        // invisível ainda faria a janela se redesenhar inteira, o que pesa sem GPU. (Arquivo à
        // parte: o Loader do Qt 6.4 não cria componentes internos de um arquivo "Bound".)
        Loader {
            id: carregador

            anchors.fill: parent
            active: controles.visible
            Component.onCompleted: carregador.setSource(Qt.resolvedUrl("BarraControles.qml"), {
                view: root.view,
                alturaBarra: root.alturaBarra,
                alturaBusca: root.alturaBusca
            })
        }
    }
}
