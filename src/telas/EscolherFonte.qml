pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Corvana.Componentes
import Corvana.Telas

// O seletor do que compartilhar (privado da seção "Tela"): diálogo modal que, a cada abertura,
// pede uma vez as telas e janelas à pilha de captura. Tocar numa linha fecha com o id daquela
// fonte (`escolhido`); "Cancelar", Esc ou um clique fora fecham sem resultado.
Dialogo {
    id: root

    // O resultado: o id da fonte escolhida. Fechar de outro jeito não emite nada.
    signal escolhido(string fonte)

    readonly property alias modelo: modelo

    titulo: "O que você quer compartilhar?"
    larguraConteudo: 460

    onAboutToShow: modelo.abrir()
    onAboutToHide: modelo.fechar()

    EscolherFonteModelo {
        id: modelo
    }

    Item {
        objectName: "corpoSeletor"
        width: parent ? parent.width : 460
        implicitHeight: 360
        height: 360

        BusyIndicator {
            objectName: "seletorCarregando"
            anchors.centerIn: parent
            visible: modelo.carregando
            running: visible
            Material.accent: Tema.destaque
        }

        Text {
            objectName: "seletorVazio"
            anchors.centerIn: parent
            visible: modelo.vazio
            text: "Nenhuma tela encontrada."
            color: Tema.sobreSuperficieVariante
            font: Tema.corpoGrande
        }

        ListView {
            id: lista

            objectName: "listaFontes"
            anchors.fill: parent
            visible: !modelo.carregando && !modelo.vazio
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: modelo.fontes
            ScrollBar.vertical: ScrollBar {}

            delegate: T.ItemDelegate {
                id: linha

                required property var modelData
                required property int index

                objectName: "fonte_" + linha.index
                width: lista.width
                height: 64
                hoverEnabled: true
                Accessible.name: linha.modelData.titulo
                onClicked: {
                    root.close()
                    root.escolhido(linha.modelData.id)
                }

                background: Rectangle {
                    radius: 12
                    color: Tema.sobreSuperficie
                    opacity: linha.pressed ? 0.12 : (linha.hovered || linha.visualFocus ? 0.08 : 0)
                }

                contentItem: Item {
                    Icone {
                        id: icone

                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        nome: linha.modelData.icone
                        color: Tema.destaque
                    }
                    Column {
                        anchors.left: icone.right
                        anchors.leftMargin: 16
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            objectName: "tituloFonte_" + linha.index
                            width: parent.width
                            text: linha.modelData.titulo
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            wrapMode: Text.NoWrap
                            color: Tema.sobreSuperficie
                            font: Tema.corpoGrande
                        }
                        Text {
                            objectName: "subtituloFonte_" + linha.index
                            width: parent.width
                            text: linha.modelData.subtitulo
                            color: Tema.sobreSuperficieVariante
                            font: Tema.corpoMedio
                        }
                    }
                }
            }
        }
    }

    acoes: [
        BotaoTexto {
            objectName: "seletorCancelar"
            text: "Cancelar"
            onClicked: root.close()
        }
    ]
}
