pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import QtQuick.Templates as T

// Campo de texto contornado do Material 3: borda de cantos 10, rótulo que sobe para a borda com
// folga de 4 de cada lado, borda de 2 px no destaque com foco, ícone opcional na frente, um item
// opcional no fim (ex.: o olho da senha) e a mensagem de erro embaixo.
// `corFundo` é a cor do que está atrás do campo: o rótulo elevado corta a borda com ela.
FocusScope {
    id: root

    property alias texto: campo.text
    property string rotulo: ""
    property string dica: ""
    property string erro: ""
    property string iconeInicial: ""
    property alias oculto: campo.echoMode
    property alias campo: campo
    property Component itemFinal: null
    property color corFundo: Tema.fundoPagina

    signal aceito()

    readonly property bool temErro: root.erro !== ""
    readonly property bool rotuloElevado: campo.activeFocus || campo.text.length > 0 || root.rotulo === ""
    readonly property color corDestaqueCampo: root.temErro ? Tema.erro : Tema.campoBordaFoco

    implicitWidth: 280
    implicitHeight: caixa.height + (root.temErro ? mensagem.implicitHeight + 4 : 0)
    activeFocusOnTab: true

    Item {
        id: caixa
        width: parent.width
        height: 56

        Rectangle {
            id: borda
            anchors.fill: parent
            radius: Tema.raioCampo
            color: "transparent"
            border.width: campo.activeFocus ? Tema.bordaCampoFocado : 1
            border.color: campo.activeFocus || root.temErro ? root.corDestaqueCampo
                                                             : (campo.hovered ? Tema.sobreSuperficie : Tema.contorno)
        }

        // Recorte da borda atrás do rótulo elevado.
        Rectangle {
            visible: root.rotulo !== "" && root.rotuloElevado
            x: rotuloTexto.x - Tema.folgaRotuloCampo
            y: 0
            width: rotuloTexto.width + 2 * Tema.folgaRotuloCampo
            height: Tema.bordaCampoFocado
            color: root.corFundo
        }

        Icone {
            id: iconeFrente
            visible: root.iconeInicial !== ""
            nome: root.iconeInicial
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            color: Tema.sobreSuperficieVariante
        }

        Loader {
            id: fim
            sourceComponent: root.itemFinal
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
        }

        T.TextField {
            id: campo
            objectName: root.objectName !== "" ? root.objectName + "Texto" : ""
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: iconeFrente.visible ? 52 : 16
            rightPadding: fim.item ? fim.width + 8 : 16
            focus: true
            hoverEnabled: true
            color: Tema.sobreSuperficie
            selectionColor: Qt.rgba(Tema.destaque.r, Tema.destaque.g, Tema.destaque.b, 0.4)
            selectedTextColor: Tema.sobreSuperficie
            font: Tema.corpoGrande
            verticalAlignment: TextInput.AlignVCenter
            implicitHeight: 56
            onAccepted: root.aceito()

            Text {
                x: campo.leftPadding
                anchors.verticalCenter: parent.verticalCenter
                visible: campo.text.length === 0 && root.rotuloElevado && root.dica !== ""
                text: root.dica
                font: Tema.corpoGrande
                color: Tema.sobreSuperficieVariante
            }
        }

        Text {
            id: rotuloTexto
            visible: root.rotulo !== ""
            text: root.rotulo
            x: root.rotuloElevado ? 12 + Tema.folgaRotuloCampo : campo.leftPadding
            y: root.rotuloElevado ? -height / 2 : (caixa.height - height) / 2
            font: root.rotuloElevado ? Tema.corpoPequeno : Tema.corpoGrande
            color: campo.activeFocus || root.temErro ? root.corDestaqueCampo : Tema.sobreSuperficieVariante
            Behavior on y { NumberAnimation { duration: 150 } }
        }
    }

    Text {
        id: mensagem
        objectName: root.objectName !== "" ? root.objectName + "Erro" : ""
        visible: root.temErro
        anchors.top: caixa.bottom
        anchors.topMargin: 4
        x: 16
        width: parent.width - 32
        text: root.erro
        wrapMode: Text.Wrap
        font: Tema.corpoPequeno
        color: Tema.erro
    }
}
