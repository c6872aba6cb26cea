pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Barra de navegação inferior do Material 3: destinos de mesma largura, indicador em pílula de
// 64 × 32 atrás do ícone, rótulos sempre visíveis. `destinos`: lista de { rotulo, icone, ativo }.
Rectangle {
    id: root

    property var destinos: []
    property int indice: 0
    signal escolhido(int indice)

    implicitHeight: 80
    color: Tema.navegacaoFundo

    Row {
        anchors.fill: parent

        Repeater {
            model: root.destinos
            delegate: BotaoBase {
                id: destino

                required property var modelData
                required property int index
                readonly property bool atual: destino.index === root.indice

                objectName: "barra_" + destino.index
                width: root.width / Math.max(1, root.destinos.length)
                height: root.height
                Accessible.name: destino.modelData.rotulo
                formaFoco: pilula
                raioFoco: pilula.radius
                onClicked: root.escolhido(destino.index)

                Rectangle {
                    id: pilula
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 64
                    height: 32
                    radius: 16
                    color: destino.atual ? Tema.navegacaoIndicador : "transparent"
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: Tema.sobreSuperficie
                        opacity: destino.pressed ? 0.12 : (destino.hovered || destino.visualFocus ? 0.08 : 0)
                    }
                    Icone {
                        anchors.centerIn: parent
                        nome: destino.atual ? destino.modelData.ativo : destino.modelData.icone
                        // Fora de foco, o ícone é o contornado; o da seção escolhida, o cheio.
                        contornado: !destino.atual
                        color: destino.atual ? Tema.sobreSuperficie : Tema.sobreSuperficieVariante
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: pilula.bottom
                    anchors.topMargin: 4
                    text: destino.modelData.rotulo
                    font: Tema.rotuloMedio
                    color: destino.atual ? Tema.sobreSuperficie : Tema.sobreSuperficieVariante
                }
            }
        }
    }
}
