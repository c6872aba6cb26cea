pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvana.Componentes
import Corvana.Player

// O que a vista de vídeo desenha por cima do quadro: a legenda, o indicador de carga e os
// controles de reprodução. Criado pela própria PlayerView, que dá `view`; todo estado e toda
// decisão (formato dos tempos, mudo, quando mostrar) ficam nela, aqui só há a disposição.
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
        opacity: root.view.bufferizando ? 1 : 0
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
}
