pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import QtQuick.Templates as T

// Dica simples do Material 3 (plain tooltip): superfície inversa, texto 12 px na cor sobre ela,
// cantos de 4. Fica abaixo do controle (o `parent`) quando cabe na janela, senão acima, sem
// cobri-lo; o texto segue a propriedade ligada a ele mesmo com a dica aberta.
T.ToolTip {
    id: root

    // Decidido a cada abertura, pela posição do controle na janela.
    property bool abaixo: true

    x: root.parent ? (root.parent.width - root.width) / 2 : 0
    y: root.abaixo ? (root.parent ? root.parent.height : 0) + Tema.espacoMinimo : -root.height - Tema.espacoMinimo
    // Só empurra a dica para dentro da janela na horizontal: na vertical o lado já foi escolhido.
    margins: Tema.espacoPequeno
    leftPadding: Tema.espacoPequeno
    rightPadding: Tema.espacoPequeno
    topPadding: Tema.espacoMinimo
    bottomPadding: Tema.espacoMinimo
    implicitWidth: Math.min(implicitContentWidth + leftPadding + rightPadding, 240)
    implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding)
    delay: 500
    font: Tema.corpoPequeno
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    onAboutToShow: {
        const controle = root.parent
        const janela = controle ? controle.Window.window : null
        if (!controle || !janela)
            return
        const base = controle.mapToItem(null, 0, controle.height).y
        root.abaixo = base + Tema.espacoMinimo + root.implicitHeight + Tema.espacoPequeno <= janela.height
    }

    contentItem: Text {
        text: root.text
        font: root.font
        color: Tema.sobreSuperficieInversa
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 4
        color: Tema.superficieInversa
    }
}
