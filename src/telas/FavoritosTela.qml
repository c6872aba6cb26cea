pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvana.Componentes
import Corvana.Telas

// A seção Favoritos: os favoritos e os 15 assistidos mais recentes, de todas as listas e dos
// arquivos, cada um numa linha que toca. Sem estado próprio: segue o `estado` a cada aviso.
Item {
    id: root

    readonly property bool rolado: rolagem.visible && rolagem.contentY > 0
    readonly property alias modelo: modelo

    FavoritosTelaModelo {
        id: modelo

        objectName: "modeloFavoritos"
    }

    component Cabecalho: Text {
        leftPadding: 16
        rightPadding: 16
        bottomPadding: 4
        textFormat: Text.PlainText
        color: Tema.sobreSuperficieVariante
        font.family: Tema.tituloPequeno.family
        font.pixelSize: Tema.tituloPequeno.pixelSize
        font.weight: Font.ExtraBold
        font.letterSpacing: 1.2
    }

    Vazio {
        objectName: "vazioFavoritos"
        anchors.fill: parent
        visible: modelo.vazio
        icone: "star"
        titulo: "Seus favoritos aparecem aqui"
        texto: "Toque na estrela de um canal ou filme para guardar. O que você assistiu por último também fica nesta aba."
    }

    Flickable {
        id: rolagem

        objectName: "rolagemFavoritos"
        anchors.fill: parent
        visible: !modelo.vazio
        contentWidth: width
        contentHeight: coluna.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: coluna

            width: rolagem.width

            Item {
                width: 1
                height: 16
                visible: modelo.favoritos.quantidade > 0
            }
            Cabecalho {
                objectName: "cabecalhoFavoritos"
                visible: modelo.favoritos.quantidade > 0
                text: "FAVORITOS"
            }
            Repeater {
                objectName: "linhasFavoritos"
                model: modelo.favoritos
                delegate: ItemTile {
                    width: coluna.width
                }
            }

            Item {
                width: 1
                height: 20
                visible: modelo.recentes.quantidade > 0
            }
            Cabecalho {
                objectName: "cabecalhoRecentes"
                visible: modelo.recentes.quantidade > 0
                text: "ASSISTIDOS POR ÚLTIMO"
            }
            Repeater {
                objectName: "linhasRecentes"
                model: modelo.recentes
                delegate: ItemTile {
                    width: coluna.width
                }
            }

            Item {
                width: 1
                height: 24
            }
        }
    }
}
