pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvana.Componentes
import Corvana.Player

// A página em que um item toca: barra preta com voltar, nome e estrela, a vista de vídeo
// ocupando o resto e o aviso de erro por cima. Empilhada por `tocar`; sai pela seta de voltar.
Item {
    id: root

    required property itemPlayer item
    // Emitido pela seta quando a página não está numa StackView (quem a mostrou decide).
    signal voltar()

    readonly property alias modelo: modelo
    readonly property alias video: video

    PlayerTelaModelo {
        id: modelo

        item: root.item
    }

    // Depois que a página começa a sair, erros que ainda cheguem não aparecem mais.
    StackView.onDeactivating: modelo.naTela = false
    StackView.onActivating: modelo.naTela = true
    // Ao terminar de entrar, o teclado vai para o vídeo.
    StackView.onActivated: video.forceActiveFocus()

    Rectangle {
        id: barra

        objectName: "barraPlayer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: "black"

        BotaoIcone {
            id: botaoVoltar

            objectName: "voltar"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            icone: "arrow_back"
            corIcone: "white"
            dica: "Voltar"
            focusPolicy: Qt.NoFocus
            onClicked: {
                if (root.StackView.view)
                    root.StackView.view.pop();
                else
                    root.voltar();
            }
        }

        Text {
            objectName: "titulo"
            anchors.left: botaoVoltar.right
            anchors.leftMargin: 12
            anchors.right: estrela.visible ? estrela.left : parent.right
            anchors.rightMargin: estrela.visible ? 4 : 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.item.nome
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            color: "white"
            font: Tema.tituloGrande
        }

        BotaoIcone {
            id: estrela

            objectName: "estrela"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: modelo.mostrarEstrela
            icone: modelo.favorito ? "star" : "star_border"
            corIcone: modelo.favorito ? Tema.destaque : "white"
            dica: modelo.dicaEstrela
            focusPolicy: Qt.NoFocus
            onClicked: modelo.alternarFavorito()
        }
    }

    Rectangle {
        id: corpo

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: barra.bottom
        anchors.bottom: parent.bottom
        color: "black"

        VistaVideo {
            id: video

            objectName: "video"
            anchors.fill: parent
            endereco: root.item.url
            onErro: (texto) => modelo.receberErro(texto)
        }

        Rectangle {
            id: aviso

            objectName: "avisoErro"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12
            height: linhaAviso.implicitHeight + 16
            radius: 10
            color: "#E6201A16"
            visible: modelo.erro !== ""

            // Clicar no aviso fora do botão não faz nada (nem chega ao vídeo).
            MouseArea {
                anchors.fill: parent
            }

            Row {
                id: linhaAviso

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                spacing: 12

                Icone {
                    anchors.verticalCenter: parent.verticalCenter
                    nome: "error_outline"
                    color: "#E0685A"
                }

                Text {
                    objectName: "textoErro"
                    anchors.verticalCenter: parent.verticalCenter
                    width: linhaAviso.width - 24 - fecharAviso.width - 2 * linhaAviso.spacing
                    text: modelo.erro
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "white"
                    font: Tema.corpoMedio
                }

                BotaoIcone {
                    id: fecharAviso

                    objectName: "fecharErro"
                    anchors.verticalCenter: parent.verticalCenter
                    icone: "close"
                    corIcone: "white"
                    dica: "Fechar"
                    focusPolicy: Qt.NoFocus
                    onClicked: modelo.fecharErro()
                }
            }
        }
    }
}
