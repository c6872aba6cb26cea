pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Corvana.Componentes
import Corvana.Telas

// A seção Listas: um cartão por lista com o estado dela (itens, carregando, erro), a marca da
// ativa, atualizar e remover; o botão de adicionar abre a folha com os três jeitos de acrescentar.
// Nada próprio: o modelo relê o estado a cada mudança. Arquivos .m3u/.m3u8 soltos aqui são importados.
Item {
    id: root

    property bool rolado: rolagem.visible && rolagem.contentY > 0

    function novaLista() {
        folhaNova.open()
    }

    // O que a folha escolheu. Se a seção já não está à mostra, não segue.
    function seguir(tipo: string) {
        if (!root.visible)
            return
        if (tipo === "m3uArquivo")
            listas.importarArquivo(root)
        else
            componenteFormulario.createObject(root, { xtream: tipo === "xtream" }).open()
    }

    function pedirRemocao(id: string, nome: string) {
        dialogoRemover.idLista = id
        dialogoRemover.texto = listas.textoRemocao(nome)
        dialogoRemover.open()
    }

    ListasTelaModelo {
        id: listas
        objectName: "modeloListas"
    }

    Vazio {
        objectName: "vazioListas"
        anchors.fill: parent
        visible: listas.vazio
        icone: "playlist_add"
        titulo: "Nenhuma lista ainda"
        texto: "O Corvana aceita listas M3U/M3U8 (link ou arquivo) e contas Xtream Codes. O app não vem com canais: você usa as listas que já tem."
        acao: BotaoPreenchido {
            objectName: "botaoNovaListaVazio"
            icone: "add"
            text: "Adicionar lista"
            onClicked: root.novaLista()
        }
    }

    Flickable {
        id: rolagem
        objectName: "rolagemListas"
        anchors.fill: parent
        visible: !listas.vazio
        contentHeight: coluna.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: coluna
            x: 12
            y: 12
            width: rolagem.width - 24
            spacing: 12

            BotaoPreenchido {
                objectName: "botaoNovaLista"
                icone: "add"
                text: "Adicionar lista"
                onClicked: root.novaLista()
            }

            Repeater {
                model: listas

                Cartao {
                    id: cartao

                    required property int index
                    required property string idLista
                    required property string nome
                    required property string subtitulo
                    required property string icone
                    required property bool ativa

                    objectName: "cartaoLista" + cartao.index
                    width: coluna.width

                    contentItem: T.AbstractButton {
                        id: linha
                        objectName: "linhaLista" + cartao.index
                        implicitHeight: Math.max(72, conteudoLinha.implicitHeight + 16)
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: cartao.nome
                        onClicked: listas.escolher(cartao.idLista)

                        background: Rectangle {
                            radius: Tema.raioCartao
                            color: Tema.sobreSuperficie
                            opacity: linha.pressed ? 0.10 : (linha.hovered || linha.visualFocus ? 0.05 : 0)
                        }

                        contentItem: Item {
                            id: conteudoLinha
                            implicitHeight: Math.max(textos.implicitHeight, 48)

                            Icone {
                                id: iconeLista
                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                nome: cartao.icone
                                // O rack de servidor (dns) é o contornado; a playlist, a cheia.
                                font.family: cartao.icone === "dns" ? Tema.familiaIconesContornados : Tema.familiaIcones
                                tamanho: 32
                                color: Tema.destaque
                            }
                            Column {
                                id: textos
                                anchors.left: iconeLista.right
                                anchors.leftMargin: 16
                                anchors.right: finais.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2

                                Text {
                                    objectName: "nomeLista" + cartao.index
                                    width: parent.width
                                    text: cartao.nome
                                    elide: Text.ElideRight
                                    font.family: Tema.corpoGrande.family
                                    font.pixelSize: Tema.corpoGrande.pixelSize
                                    font.weight: 700
                                    color: Tema.sobreSuperficie
                                }
                                Text {
                                    objectName: "subtituloLista" + cartao.index
                                    width: parent.width
                                    text: cartao.subtitulo
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 3
                                    elide: Text.ElideRight
                                    font: Tema.corpoMedio
                                    color: Tema.sobreSuperficieVariante
                                }
                            }
                            Row {
                                id: finais
                                anchors.right: parent.right
                                anchors.rightMargin: 4
                                anchors.verticalCenter: parent.verticalCenter

                                Icone {
                                    objectName: "marcaAtiva" + cartao.index
                                    visible: cartao.ativa
                                    anchors.verticalCenter: parent.verticalCenter
                                    nome: "check_circle"
                                    color: Tema.destaque
                                }
                                Item {
                                    visible: cartao.ativa
                                    width: 4
                                    height: 1
                                }
                                BotaoIcone {
                                    objectName: "botaoAtualizar" + cartao.index
                                    icone: "refresh"
                                    dica: "Atualizar"
                                    onClicked: listas.atualizar(cartao.idLista)
                                }
                                BotaoIcone {
                                    objectName: "botaoRemover" + cartao.index
                                    icone: "delete_outline"
                                    dica: "Remover"
                                    onClicked: root.pedirRemocao(cartao.idLista, cartao.nome)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Arquivos de lista arrastados para a seção entram como a importação pelo botão.
    DropArea {
        id: soltura
        objectName: "soltarListas"
        anchors.fill: parent
        onEntered: drag => drag.accepted = listas.aceitaSoltos(drag.urls)
        onDropped: drop => {
            listas.importarSoltos(drop.urls)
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

    FolhaInferior {
        id: folhaNova
        objectName: "folhaNovaLista"

        Repeater {
            model: [
                { tipo: "m3uUrl", icone: "link", titulo: "Link M3U / M3U8", texto: "Cole o endereço da lista" },
                { tipo: "m3uArquivo", icone: "file_upload", titulo: "Arquivo .m3u", texto: "Importe uma lista salva no aparelho" },
                { tipo: "xtream", icone: "dns", titulo: "Xtream Codes", texto: "Servidor, usuário e senha" }
            ]

            T.AbstractButton {
                id: escolha

                required property var modelData

                objectName: "escolha_" + escolha.modelData.tipo
                width: folhaNova.availableWidth
                implicitHeight: Math.max(64, textosEscolha.implicitHeight + 16) + 8
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: escolha.modelData.titulo
                onClicked: {
                    folhaNova.close()
                    root.seguir(escolha.modelData.tipo)
                }

                background: Rectangle {
                    height: parent.height - 8
                    color: Tema.sobreSuperficie
                    opacity: escolha.pressed ? 0.10 : (escolha.hovered || escolha.visualFocus ? 0.05 : 0)
                }

                contentItem: Item {
                    Icone {
                        id: iconeEscolha
                        x: 24
                        y: (parent.height - 8 - height) / 2
                        nome: escolha.modelData.icone
                        font.family: escolha.modelData.icone === "dns" ? Tema.familiaIconesContornados : Tema.familiaIcones
                        color: Tema.destaque
                    }
                    Column {
                        id: textosEscolha
                        anchors.left: iconeEscolha.right
                        anchors.leftMargin: 16
                        anchors.right: parent.right
                        anchors.rightMargin: 24
                        y: (parent.height - 8 - height) / 2
                        spacing: 2
                        Text {
                            width: parent.width
                            text: escolha.modelData.titulo
                            font: Tema.corpoGrande
                            color: Tema.sobreSuperficie
                        }
                        Text {
                            width: parent.width
                            text: escolha.modelData.texto
                            wrapMode: Text.Wrap
                            font: Tema.corpoMedio
                            color: Tema.sobreSuperficieVariante
                        }
                    }
                }
            }
        }
    }

    Dialogo {
        id: dialogoRemover
        objectName: "dialogoRemoverLista"

        property string idLista
        property string texto

        titulo: "Remover lista?"

        Text {
            objectName: "textoRemoverLista"
            width: parent.width
            text: dialogoRemover.texto
            wrapMode: Text.Wrap
            font: Tema.corpoMedio
            color: Tema.sobreSuperficieVariante
        }

        acoes: [
            BotaoTexto {
                objectName: "botaoCancelarRemocao"
                text: "Cancelar"
                onClicked: dialogoRemover.close()
            },
            BotaoPreenchido {
                objectName: "botaoConfirmarRemocao"
                text: "Remover"
                onClicked: {
                    dialogoRemover.close()
                    listas.remover(dialogoRemover.idLista)
                }
            }
        ]
    }

    Component {
        id: componenteFormulario

        FormLista {
            id: formulario
            objectName: "formLista"
            onSalvo: modelo => listas.adicionarDoFormulario(modelo)
            onClosed: formulario.destroy()
        }
    }
}
