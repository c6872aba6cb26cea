pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Corvana.Componentes
import Corvana.Telas
import Corvana.Player

// A linha de um item em qualquer lista (canais, favoritos, recentes, arquivos).
//   item: itemPlayer (obrigatório)
//   controleFinal: Item, opcional — substitui a estrela (controleFinal: BotaoIcone { ... }, ex.: o
//                  botão de remover arquivo); apertá-lo não toca o item
//   atual: bool — realce da linha escolhida pelo teclado
// Logo à esquerda, nome e grupo numa linha cada (com reticências), estrela de favorito à direita.
// Tocar na linha fora do controle chama `tocar` (grava o assistido e abre o player).
T.ItemDelegate {
    id: root

    required property itemPlayer item
    property Item controleFinal: null
    property bool atual: false

    // Lido do estado a cada aviso dele (a revisão muda a cada `mudou()`).
    readonly property bool favorito: Comum.revisao >= 0 && Comum.favorito(root.item)

    function tocar() {
        Comum.tocar(root, root.item)
    }

    // O controle é criado por quem usa a linha (no contexto dele) e só muda de pai para cá.
    function _encaixar() {
        if (root.controleFinal) {
            root.controleFinal.parent = controle
            root.controleFinal.anchors.centerIn = controle
        }
    }
    onControleFinalChanged: root._encaixar()
    Component.onCompleted: root._encaixar()

    implicitWidth: 320
    implicitHeight: 72
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    onClicked: root.tocar()

    Accessible.name: root.item.nome

    background: Rectangle {
        color: Tema.sobreSuperficie
        opacity: root.pressed ? 0.12 : (root.hovered || root.atual ? 0.08 : 0)
    }

    contentItem: Item {
        Logo {
            id: logo

            objectName: "logo"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            item: root.item
        }

        Column {
            anchors.left: logo.right
            anchors.leftMargin: 16
            anchors.right: controle.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                objectName: "nome"
                width: parent.width
                text: root.item.nome
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                color: Tema.sobreSuperficie
                font: Tema.corpoGrande
            }
            Text {
                objectName: "grupo"
                width: parent.width
                text: root.item.grupo
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                color: Tema.sobreSuperficieVariante
                font: Tema.corpoMedio
            }
        }

        Item {
            id: controle

            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: root.controleFinal ? root.controleFinal.width : Tema.tamanhoMinimoBotao
            height: root.controleFinal ? root.controleFinal.height : Tema.tamanhoMinimoBotao

            BotaoIcone {
                objectName: "estrela"
                anchors.fill: parent
                visible: root.controleFinal === null
                icone: root.favorito ? "star" : "star_border"
                corIcone: root.favorito ? Tema.destaque : Tema.sobreSuperficieVariante
                dica: root.favorito ? "Tirar dos favoritos" : "Favoritar"
                focusPolicy: Qt.NoFocus
                onClicked: Comum.alternarFavorito(root.item)
            }
        }
    }
}
