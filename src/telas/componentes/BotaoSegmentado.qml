pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Botão segmentado do Material 3, escolha única. `segmentos`: lista de { rotulo, icone, valor };
// o segmento escolhido troca o ícone pela marca de seleção e ganha o fundo do recipiente secundário.
Item {
    id: root

    property var segmentos: []
    property var valor
    signal escolhido(var valor)

    implicitWidth: linha.implicitWidth
    implicitHeight: Tema.tamanhoMinimoBotao

    Row {
        id: linha
        anchors.fill: parent

        Repeater {
            model: root.segmentos
            delegate: BotaoBase {
                id: segmento

                required property var modelData
                required property int index
                readonly property bool escolhidoAgora: root.valor === segmento.modelData.valor
                readonly property bool primeiro: segmento.index === 0
                readonly property bool ultimo: segmento.index === root.segmentos.length - 1

                objectName: "segmento_" + segmento.modelData.valor
                // O rótulo também é o nome que os leitores de tela anunciam.
                text: segmento.modelData.rotulo
                height: linha.height
                implicitWidth: Math.max(48, conteudo.implicitWidth + 24)
                // O fundo recorta o que passa dele: o anel contorna a faixa visível do segmento.
                formaFoco: faixa
                onClicked: {
                    if (!segmento.escolhidoAgora)
                        root.escolhido(segmento.modelData.valor)
                }

                Item {
                    id: faixa
                    y: 4
                    width: segmento.width
                    height: segmento.height - 8
                }

                contentItem: Item {
                    Row {
                        id: conteudo
                        anchors.centerIn: parent
                        spacing: 8
                        Icone {
                            anchors.verticalCenter: parent.verticalCenter
                            nome: segmento.escolhidoAgora ? "check" : (segmento.modelData.icone ?? "")
                            visible: nome !== ""
                            tamanho: 18
                            color: segmento.escolhidoAgora ? Tema.sobreRecipienteSecundario : Tema.sobreSuperficie
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: segmento.text
                            font: Tema.rotuloGrande
                            color: segmento.escolhidoAgora ? Tema.sobreRecipienteSecundario : Tema.sobreSuperficie
                        }
                    }
                }

                // O fundo de cada segmento é arredondado só na ponta do grupo que lhe cabe.
                background: Item {
                    clip: true
                    Rectangle {
                        y: 4
                        height: parent.height - 8
                        x: segmento.primeiro ? 0 : -height
                        width: parent.width + (segmento.primeiro ? 0 : height) + (segmento.ultimo ? 0 : height)
                        radius: height / 2
                        color: segmento.escolhidoAgora ? Tema.recipienteSecundario : "transparent"
                        Rectangle {
                            anchors.fill: parent
                            radius: parent.radius
                            color: Tema.sobreSuperficie
                            opacity: segmento.pressed ? 0.12 : (segmento.hovered ? 0.08 : 0)
                        }
                    }
                    Rectangle {
                        visible: !segmento.primeiro
                        x: 0
                        y: 4
                        width: 1
                        height: parent.height - 8
                        color: Tema.contorno
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: Tema.contorno
    }
}
