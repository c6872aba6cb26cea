pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Trilho de navegação do Material 3 (não estendido, rótulos sempre visíveis): cada destino tem o
// indicador em pílula de 56 × 32 atrás do ícone. `destinos`: lista de { rotulo, icone, ativo }.
Rectangle {
    id: root

    property var destinos: []
    property int indice: 0
    signal escolhido(int indice)

    implicitWidth: 80
    color: Tema.navegacaoFundo

    Column {
        y: 8
        width: parent.width

        Repeater {
            model: root.destinos
            delegate: BotaoBase {
                id: destino

                required property var modelData
                required property int index
                readonly property bool atual: destino.index === root.indice

                objectName: "trilho_" + destino.index
                width: root.width
                height: 72
                Accessible.name: destino.modelData.rotulo
                formaFoco: pilula
                raioFoco: pilula.radius
                onClicked: root.escolhido(destino.index)

                Rectangle {
                    id: pilula
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    width: 56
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
