pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvana.Componentes
import Corvana.Telas

// A página de licenças sobre a casca: marca, nome e versão no topo, depois um componente embutido
// por linha; tocar num deles abre o texto da licença. Como no toolkit, os textos fixos ficam em inglês.
Rectangle {
    id: root

    objectName: "paginaLicencas"
    color: Tema.fundoPagina

    Licencas {
        id: licencas
    }

    BarraApp {
        id: barra
        anchors.left: parent.left
        anchors.right: parent.right
        rolado: !lista.atYBeginning

        BotaoIcone {
            objectName: "botaoVoltar"
            anchors.verticalCenter: parent.verticalCenter
            icone: "arrow_back"
            dica: "Back"
            corIcone: Tema.barraAppFrente
            onClicked: root.StackView.view.pop()
        }
        Item { width: 12; height: 1 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Licenses"
            font: Tema.tituloGrande
            color: Tema.barraAppFrente
        }
    }

    Column {
        id: cabecalho
        anchors.top: barra.bottom
        width: parent.width
        topPadding: 24
        bottomPadding: 16
        spacing: 4

        ImagemArredondada {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            raio: 10
            fonte: "qrc:/assets/marca/icone-192.png"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Corvana"
            font: Tema.manchetePequena
            color: Tema.sobreSuperficie
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "v" + Qt.application.version
            font: Tema.corpoMedio
            color: Tema.sobreSuperficieVariante
        }
    }

    ListView {
        id: lista
        objectName: "listaLicencas"
        anchors.top: cabecalho.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)
        clip: true
        model: licencas
        ScrollBar.vertical: ScrollBar {}

        delegate: BotaoBase {
            id: linha
            required property int index
            required property string nome
            required property string descricao
            objectName: "licenca_" + linha.index
            width: lista.width
            height: 64
            // A linha encosta nas bordas da lista, que recorta o que passa delas: o anel fica dentro.
            afastamentoFoco: -Tema.espessuraFoco - 1
            Accessible.name: linha.nome
            onClicked: root.StackView.view.push(paginaTexto, { titulo: linha.nome, texto: licencas.texto(linha.index) })

            background: Item {
                Rectangle {
                    anchors.fill: parent
                    color: Tema.sobreSuperficie
                    opacity: linha.pressed ? 0.12 : (linha.hovered || linha.visualFocus ? 0.08 : 0)
                }
            }

            contentItem: Column {
                leftPadding: 16
                topPadding: 12
                Text {
                    text: linha.nome
                    font: Tema.tituloMedio
                    color: Tema.sobreSuperficie
                }
                Text {
                    text: linha.descricao
                    font: Tema.corpoPequeno
                    color: Tema.sobreSuperficieVariante
                }
            }
        }
    }

    Component {
        id: paginaTexto
        LicencaTextoPagina {}
    }
}
