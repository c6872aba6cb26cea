pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// O "Sobre": marca, nome, versão, quatro parágrafos e os botões padrão (em inglês, como os textos
// do próprio toolkit). Fecha com "Close", Escape ou um clique fora.
Dialogo {
    id: root

    signal verLicencas()

    larguraConteudo: 400

    Row {
        spacing: 24
        ImagemArredondada {
            objectName: "marcaSobre"
            width: 56
            height: 56
            raio: 10
            fonte: "qrc:/assets/marca/icone-192.png"
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "nomeSobre"
                text: "Corvana"
                font: Tema.manchetePequena
                color: Tema.sobreSuperficie
            }
            Text {
                objectName: "versaoSobre"
                text: "v" + Qt.application.version
                font: Tema.corpoMedio
                color: Tema.sobreSuperficieVariante
            }
            Text {
                text: ""
                font: Tema.corpoPequeno
            }
        }
    }

    Repeater {
        objectName: "paragrafosSobre"
        model: [
            { texto: "Player para listas IPTV (M3U e Xtream Codes), arquivos do aparelho e tela compartilhada.", antes: 8 },
            { texto: "O Corvana é somente um reprodutor: não fornece, vende nem hospeda canais ou conteúdo. Use apenas listas que você tem direito de acessar.", antes: 12 },
            { texto: "Suas listas, favoritos e arquivos ficam salvos só neste aparelho.", antes: 12 },
            { texto: "corvana.app · Desenvolvido pelo Projeto Corvana", antes: 12 }
        ]
        delegate: Column {
            id: paragrafo
            required property var modelData
            required property int index
            width: parent ? parent.width : 0
            Item { width: 1; height: paragrafo.modelData.antes }
            Text {
                objectName: "paragrafoSobre" + paragrafo.index
                width: paragrafo.width
                text: paragrafo.modelData.texto
                wrapMode: Text.Wrap
                font: Tema.corpoMedio
                color: Tema.sobreSuperficieVariante
            }
        }
    }

    acoes: [
        BotaoTexto {
            objectName: "botaoLicencas"
            text: "View licenses"
            onClicked: root.verLicencas()
        },
        BotaoTexto {
            objectName: "botaoFechar"
            text: "Close"
            onClicked: root.close()
        }
    ]
}
