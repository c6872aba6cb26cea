pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import Corvana.Telas

// O painel de uma lista vazia: ícone, título, explicação e, se houver, uma ação.
//   icone: string — glifo da fonte contornada (ou da cheia com `iconeCheio: true`)
//   titulo, texto: string
//   acao: Item, opcional — o botão (acao: BotaoPreenchido { ... }); sem ele não há botão nem o
//         espaço dele
// Centralizado, rola na vertical, no máximo 420 de largura, margem de 28 em volta.
Flickable {
    id: root

    property string icone
    property bool iconeCheio: false
    property string titulo
    property string texto
    property Item acao: null

    // O botão é criado por quem usa o painel (no contexto dele) e só muda de pai para cá.
    function _encaixar() {
        if (root.acao) {
            root.acao.parent = areaAcao
            root.acao.anchors.horizontalCenter = areaAcao.horizontalCenter
        }
    }
    onAcaoChanged: root._encaixar()
    Component.onCompleted: root._encaixar()

    contentWidth: width
    contentHeight: Math.max(height, coluna.height + 56)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: coluna

        x: (root.width - width) / 2
        y: Math.max(28, (root.height - height) / 2)
        width: Math.max(0, Math.min(420, root.width - 56))

        Icone {
            objectName: root.objectName !== "" ? root.objectName + "Icone" : ""
            anchors.horizontalCenter: parent.horizontalCenter
            nome: root.icone
            font.family: root.iconeCheio ? Tema.familiaIcones : Tema.familiaIconesContornados
            tamanho: 56
            color: Tema.destaque
        }
        Item { width: 1; height: 14 }
        Text {
            objectName: root.objectName !== "" ? root.objectName + "Titulo" : ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.titulo
            textFormat: Text.PlainText
            color: Tema.sobreSuperficie
            font.family: Tema.tituloGrande.family
            font.pixelSize: Tema.tituloGrande.pixelSize
            font.letterSpacing: Tema.tituloGrande.letterSpacing
            font.weight: Font.ExtraBold
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: root.objectName !== "" ? root.objectName + "Texto" : ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.texto
            textFormat: Text.PlainText
            color: Tema.sobreSuperficieVariante
            font: Tema.corpoMedio
        }
        Item {
            width: 1
            height: 20
            visible: root.acao !== null
        }
        Item {
            id: areaAcao

            objectName: root.objectName !== "" ? root.objectName + "Acao" : ""
            width: parent.width
            height: root.acao ? root.acao.height : 0
            visible: root.acao !== null
        }
    }
}
