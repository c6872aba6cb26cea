pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Corvana.Componentes

// A janela de quando a partida para antes da interface: diz o motivo e fecha o programa.
Window {
    id: root

    required property string mensagem

    objectName: "avisoPartida"
    title: "Corvana"
    width: 480
    height: Math.max(200, coluna.implicitHeight + 48)
    minimumWidth: 360
    visible: true
    color: Tema.superficieRecipienteAlto

    Column {
        id: coluna
        x: 24
        y: 24
        width: root.width - 48
        spacing: 16

        Row {
            spacing: 12
            Icone {
                nome: "error_outline"
                color: Tema.erro
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "O Corvana não pôde iniciar"
                font: Tema.manchetePequena
                color: Tema.sobreSuperficie
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            objectName: "mensagemAviso"
            width: parent.width
            text: root.mensagem
            wrapMode: Text.Wrap
            font: Tema.corpoGrande
            color: Tema.sobreSuperficieVariante
        }
        BotaoPreenchido {
            objectName: "botaoFecharAviso"
            anchors.right: parent.right
            text: "Fechar"
            onClicked: root.close()
        }
    }
}
