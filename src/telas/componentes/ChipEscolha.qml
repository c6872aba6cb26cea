pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Chip de escolha do Material 3: 32 de altura dentro de um alvo de 48; escolhido, ganha o fundo do
// recipiente secundário e a marca de seleção.
BotaoBase {
    id: root

    property bool selecionado: false

    implicitHeight: Tema.tamanhoMinimoBotao
    implicitWidth: conteudo.implicitWidth + (root.selecionado ? 16 : 32)
    font: Tema.rotuloGrande
    formaFoco: forma
    raioFoco: forma.radius

    contentItem: Item {
        Row {
            id: conteudo
            anchors.centerIn: parent
            spacing: 8
            Icone {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.selecionado
                nome: "check"
                tamanho: 18
                color: Tema.sobreRecipienteSecundario
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                font: root.font
                color: root.selecionado ? Tema.sobreRecipienteSecundario : Tema.sobreSuperficieVariante
            }
        }
    }

    background: Item {
        Rectangle {
            id: forma
            anchors.centerIn: parent
            width: parent.width
            height: 32
            radius: 8
            color: root.selecionado ? Tema.recipienteSecundario : "transparent"
            border.width: root.selecionado ? 0 : 1
            border.color: Tema.contornoVariante
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Tema.sobreSuperficieVariante
                opacity: root.pressed ? 0.12 : (root.hovered ? 0.08 : 0)
            }
        }
    }
}
