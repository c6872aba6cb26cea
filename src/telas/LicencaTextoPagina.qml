pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvana.Componentes

// O texto integral da licença de um componente, rolável e selecionável.
Rectangle {
    id: root

    property string titulo
    property string texto

    objectName: "paginaLicencaTexto"
    color: Tema.fundoPagina

    BarraApp {
        id: barra
        anchors.left: parent.left
        anchors.right: parent.right
        rolado: !rolagem.atYBeginning

        BotaoIcone {
            objectName: "botaoVoltarTexto"
            anchors.verticalCenter: parent.verticalCenter
            icone: "arrow_back"
            dica: "Back"
            corIcone: Tema.barraAppFrente
            onClicked: root.StackView.view.pop()
        }
        Item { width: 12; height: 1 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.titulo
            font: Tema.tituloGrande
            color: Tema.barraAppFrente
        }
    }

    Flickable {
        id: rolagem
        anchors.top: barra.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)
        contentHeight: textoLicenca.height + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        TextEdit {
            id: textoLicenca
            objectName: "textoLicenca"
            x: 24
            y: 24
            width: rolagem.width - 48
            text: root.texto
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: Tema.corpoMedio
            color: Tema.sobreSuperficie
        }
    }
}
