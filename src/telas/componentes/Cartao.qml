pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import QtQuick.Templates as T

// Cartão do tema: cantos de 12, borda de 1 px no destaque translúcido, sem elevação.
T.Frame {
    id: root

    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        radius: Tema.raioCartao
        color: Tema.cartaoFundo
        border.width: 1
        border.color: Tema.cartaoBorda
    }
}
