pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvana.Componentes
import Corvana.Player

// A barra de controles sobre o vídeo: busca em cima; anterior, tocar/pausar, próximo, volume
// (mudo e controle deslizante ao passar o mouse), tempo e tela cheia embaixo. Criada só enquanto
// aparece (ControlesPlayer.qml); as decisões ficam na PlayerView.
Item {
    id: root

    required property PlayerView view
    required property int alturaBarra
    required property int alturaBusca

    // Manter o mouse em cima dos controles também conta como movimento.
    HoverHandler {
        onPointChanged: root.view.mouseMexeu()
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "#00000000" }
            GradientStop { position: 1; color: "#99000000" }
        }
    }

    BarraBusca {
        id: busca

        view: root.view
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: root.alturaBusca
    }

    Row {
        id: barra

        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 4
        height: root.alturaBarra

        BotaoIcone {
            objectName: "anterior"
            icone: "skip_previous"
            corIcone: "white"
            focusPolicy: Qt.NoFocus
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.view.anterior()
        }
        BotaoIcone {
            objectName: "tocarPausar"
            icone: root.view.pausado ? "play_arrow" : "pause"
            corIcone: "white"
            focusPolicy: Qt.NoFocus
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.view.alternarPausa()
        }
        BotaoIcone {
            objectName: "proximo"
            icone: "skip_next"
            corIcone: "white"
            focusPolicy: Qt.NoFocus
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.view.proximo()
        }

        Item {
            id: areaVolume

            anchors.verticalCenter: parent.verticalCenter
            height: root.alturaBarra
            width: botaoVolume.width + volume.width

            HoverHandler {
                id: sobreVolume
            }

            BotaoIcone {
                id: botaoVolume

                objectName: "mudo"
                anchors.verticalCenter: parent.verticalCenter
                icone: root.view.volume <= 0 ? "volume_off" : (root.view.volume < 50 ? "volume_down" : "volume_up")
                corIcone: "white"
                focusPolicy: Qt.NoFocus
                onClicked: root.view.alternarMudo()
            }

            Slider {
                id: volume

                objectName: "volume"
                anchors.left: botaoVolume.right
                anchors.verticalCenter: parent.verticalCenter
                width: sobreVolume.hovered || pressed ? 96 : 0
                visible: width > 0
                clip: true
                from: 0
                to: 100
                focusPolicy: Qt.NoFocus
                value: root.view.volume
                Material.accent: "white"
                onMoved: root.view.definirVolume(value)

                Behavior on width {
                    NumberAnimation { duration: 150 }
                }
            }
        }

        Text {
            objectName: "tempo"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 8
            text: root.view.textoTempo
            color: "white"
            font.pixelSize: 14
        }
    }

    BotaoIcone {
        objectName: "telaCheia"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: barra.verticalCenter
        icone: root.view.telaCheia ? "fullscreen_exit" : "fullscreen"
        corIcone: "white"
        focusPolicy: Qt.NoFocus
        onClicked: root.view.alternarTelaCheia()
    }
}
