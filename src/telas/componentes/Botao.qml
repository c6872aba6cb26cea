pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Botão Material 3 com três variantes: "preenchido", "contornado" e "texto". Mínimo de 48 × 48,
// forma de pílula, ícone opcional à esquerda do rótulo.
BotaoBase {
    id: root

    property string variante: "preenchido"
    property string icone: ""

    readonly property color corFrente: {
        if (!root.enabled)
            return Qt.rgba(Tema.sobreSuperficie.r, Tema.sobreSuperficie.g, Tema.sobreSuperficie.b, 0.38)
        return root.variante === "preenchido" ? Tema.botaoPreenchidoFrente : Tema.primaria
    }

    implicitWidth: Math.max(Tema.tamanhoMinimoBotao, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Tema.tamanhoMinimoBotao, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: root.variante === "texto" ? 12 : (root.icone !== "" ? 16 : 24)
    rightPadding: root.variante === "texto" ? 12 : 24
    topPadding: 10
    bottomPadding: 10
    spacing: 8
    font: Tema.rotuloGrande
    raioFoco: root.height / 2

    contentItem: Row {
        spacing: root.spacing
        Icone {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icone !== ""
            nome: root.icone
            tamanho: 18
            color: root.corFrente
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: root.font
            color: root.corFrente
            elide: Text.ElideRight
        }
    }

    background: Rectangle {
        implicitHeight: Tema.tamanhoMinimoBotao
        radius: height / 2
        color: {
            if (root.variante !== "preenchido")
                return "transparent"
            if (!root.enabled)
                return Qt.rgba(Tema.sobreSuperficie.r, Tema.sobreSuperficie.g, Tema.sobreSuperficie.b, 0.12)
            return Tema.botaoPreenchidoFundo
        }
        border.width: root.variante === "contornado" ? 1 : 0
        border.color: root.enabled ? Tema.botaoContornadoBorda
                                   : Qt.rgba(Tema.sobreSuperficie.r, Tema.sobreSuperficie.g, Tema.sobreSuperficie.b, 0.12)

        // Camada de estado: 8 % ao passar o mouse ou com foco de teclado, 12 % pressionado.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: root.corFrente
            opacity: root.pressed ? 0.12 : (root.hovered || root.visualFocus ? 0.08 : 0)
        }
    }
}
