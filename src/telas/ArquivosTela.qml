pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvana.Componentes
import Corvana.Telas

// A seção Arquivos: vídeos e músicas do aparelho, mais novos primeiro, cada um numa linha que toca
// e que sai da lista pelo botão de lixeira (o arquivo no disco fica). Arquivos soltos aqui entram
// como os escolhidos no diálogo. Sem estado próprio: segue o `estado` a cada aviso.
Item {
    id: root

    readonly property bool rolado: rolagem.visible && rolagem.contentY > 0
    readonly property alias modelo: modelo

    function adicionar() {
        modelo.adicionar(root)
    }

    ArquivosTelaModelo {
        id: modelo

        objectName: "modeloArquivos"
    }

    Vazio {
        objectName: "vazioArquivos"
        anchors.fill: parent
        visible: modelo.vazio
        icone: "folder_open"
        titulo: "Seus vídeos e músicas"
        texto: "Escolha arquivos do aparelho (MP4, MKV, TS, AVI, MP3, FLAC…) para tocar no Corvana."
        acao: BotaoPreenchido {
            objectName: "botaoAdicionarArquivosVazio"
            icone: "add"
            text: "Adicionar arquivos"
            onClicked: root.adicionar()
        }
    }

    Flickable {
        id: rolagem

        objectName: "rolagemArquivos"
        anchors.fill: parent
        visible: !modelo.vazio
        contentWidth: width
        contentHeight: coluna.height + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: coluna

            x: 12
            y: 12
            width: rolagem.width - 24
            spacing: 8

            BotaoPreenchido {
                objectName: "botaoAdicionarArquivos"
                icone: "add"
                text: "Adicionar arquivos"
                onClicked: root.adicionar()
            }

            Column {
                width: parent.width

                Repeater {
                    objectName: "linhasArquivos"
                    model: modelo.arquivos
                    delegate: ItemTile {
                        id: linha

                        required property int index

                        objectName: "linhaArquivo" + linha.index
                        width: coluna.width
                        controleFinal: BotaoIcone {
                            objectName: "botaoTirar" + linha.index
                            icone: "delete_outline"
                            dica: "Tirar da lista"
                            onClicked: modelo.remover(linha.index)
                        }
                    }
                }
            }
        }
    }

    // Arquivos arrastados para a seção entram como os do botão.
    DropArea {
        id: soltura

        objectName: "soltarArquivos"
        anchors.fill: parent
        onEntered: drag => drag.accepted = modelo.aceitaSoltos(drag.urls)
        onDropped: drop => {
            modelo.adicionarSoltos(drop.urls)
            drop.acceptProposedAction()
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: 6
            visible: soltura.containsDrag
            radius: Tema.raioCartao
            color: Qt.rgba(Tema.destaque.r, Tema.destaque.g, Tema.destaque.b, 0.08)
            border.width: 2
            border.color: Tema.destaque
        }
    }
}
