pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvana.Componentes
import Corvana.Estado

// A moldura em volta de tudo: barra do app com a marca, a troca de tema e o Sobre; as cinco seções
// numa pilha indexada, todas mantidas vivas; trilho lateral a partir de 840 de largura, barra de
// navegação embaixo abaixo disso. Canais nasce com a casca; as outras quatro também, a não ser com
// `adiarSecoes` (a partida do programa, para que o primeiro quadro não espere por elas): aí nascem
// aos poucos, sem travar a interface, quando `liberarSecoes` vira verdadeiro; a lista ativa de Canais
// também só é pedida aí. Nenhuma é desfeita.
Item {
    id: root

    objectName: "casca"

    required property StackView pilha
    // Seção visível; toda partida começa em Canais.
    property int indice: 0
    // Dados na criação; `liberarSecoes` só passa de falso a verdadeiro.
    property bool adiarSecoes: false
    property bool liberarSecoes: false
    readonly property bool largo: root.width >= Tema.larguraTrilho
    readonly property var secoes: [
        { rotulo: "Canais", icone: "live_tv", ativo: "live_tv" },
        { rotulo: "Favoritos", icone: "star_outline", ativo: "star" },
        { rotulo: "Listas", icone: "playlist_add", ativo: "playlist_add_check" },
        { rotulo: "Arquivos", icone: "folder_open", ativo: "folder" },
        { rotulo: "Tela", icone: "screen_share", ativo: "screen_share" }
    ]

    // A tela da seção, ou null enquanto ela ainda não nasceu.
    function secao(indice: int): Item {
        const filho = secoesPilha.children[indice]
        return filho instanceof Loader ? filho.item : filho ?? null
    }

    function irPara(indice: int) {
        if (indice >= 0 && indice < root.secoes.length)
            root.indice = indice
    }

    function sobre() {
        dialogoSobre.open()
    }

    // Empilha uma página inteira sobre a casca (licenças, player).
    function empilhar(pagina, propriedades) {
        return root.pilha.push(pagina, propriedades ?? {})
    }

    BarraApp {
        id: barra
        objectName: "barraApp"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        rolado: root.secao(root.indice)?.rolado ?? false

        ImagemArredondada {
            objectName: "marcaBarra"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            raio: 8
            fonte: "qrc:/assets/marca/icone-192.png"
        }
        Item { width: 10; height: 1 }
        Text {
            objectName: "tituloBarra"
            anchors.verticalCenter: parent.verticalCenter
            text: "Corvana"
            color: Tema.barraAppFrente
            font.family: Tema.tituloGrande.family
            font.pixelSize: Tema.tituloGrande.pixelSize
            font.weight: Font.ExtraBold
            font.letterSpacing: -0.3
        }

        acoes: [
            BotaoIcone {
                objectName: "botaoTema"
                icone: Tema.escuro ? "light_mode" : "dark_mode"
                iconeContornado: true
                dica: Tema.escuro ? "Usar tema claro" : "Usar tema escuro"
                corIcone: Tema.barraAppFrente
                onClicked: Estado.alternarTema()
            },
            BotaoIcone {
                objectName: "botaoSobre"
                icone: "info"
                iconeContornado: true
                dica: "Sobre"
                corIcone: Tema.barraAppFrente
                onClicked: root.sobre()
            },
            Item { width: 4; height: 1 }
        ]
    }

    // Enquanto o chaveiro do sistema não responde (travado, esperando a senha), o programa segue
    // aberto e diz o que ainda falta; a faixa some quando o que estava guardado chega.
    Rectangle {
        id: avisoCofre
        objectName: "avisoCofre"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: barra.bottom
        visible: Estado.avisoCofre !== ""
        height: visible ? textoAvisoCofre.implicitHeight + 2 * Tema.espacoPequeno : 0
        color: Tema.recipienteTerciario

        Icone {
            id: iconeAvisoCofre
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            nome: "lock"
            tamanho: 20
            color: Tema.sobreRecipienteTerciario
        }
        Text {
            id: textoAvisoCofre
            objectName: "textoAvisoCofre"
            anchors.left: iconeAvisoCofre.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: Estado.avisoCofre
            wrapMode: Text.Wrap
            color: Tema.sobreRecipienteTerciario
            font: Tema.corpoMedio
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    Item {
        id: corpo
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: avisoCofre.bottom
        anchors.bottom: root.largo ? parent.bottom : barraNavegacao.top

        TrilhoNavegacao {
            id: trilho
            objectName: "trilhoNavegacao"
            visible: root.largo
            width: 80
            height: parent.height
            destinos: root.secoes
            indice: root.indice
            onEscolhido: indice => root.irPara(indice)
        }

        Divisor {
            visible: root.largo
            vertical: true
            x: trilho.width
            height: parent.height
        }

        // A mesma pilha nos dois leiautes: as seções não são recriadas ao cruzar os 840.
        StackLayout {
            id: secoesPilha
            objectName: "secoes"
            x: root.largo ? trilho.width + 1 : 0
            width: parent.width - x
            height: parent.height
            currentIndex: root.indice

            CanaisTela {
                objectName: "secaoCanais"
                aoAdicionarLista: () => root.irPara(2)
                // Na partida, a lista ativa só é pedida depois do primeiro quadro.
                modelo.adiarCarga: root.adiarSecoes && !root.liberarSecoes
            }
            // A pilha só dimensiona a seção mostrada; as outras ficam do tamanho dela mesmo ocultas,
            // senão o leiaute delas é refeito (e pula) na primeira vez que aparecem.
            // Pelo endereço e não por um Component da casca: o 6.4 recusa criar num Loader um
            // componente ligado a ela (ComponentBehavior: Bound), "outside its creation context".
            Loader {
                id: carregadorFavoritos
                width: secoesPilha.width
                height: secoesPilha.height
                asynchronous: root.adiarSecoes
                active: !root.adiarSecoes || root.liberarSecoes
                source: "FavoritosTela.qml"
                onLoaded: carregadorFavoritos.item.objectName = "secaoFavoritos"
            }
            Loader {
                id: carregadorListas
                width: secoesPilha.width
                height: secoesPilha.height
                asynchronous: root.adiarSecoes
                active: !root.adiarSecoes || root.liberarSecoes
                source: "ListasTela.qml"
                onLoaded: carregadorListas.item.objectName = "secaoListas"
            }
            Loader {
                id: carregadorArquivos
                width: secoesPilha.width
                height: secoesPilha.height
                asynchronous: root.adiarSecoes
                active: !root.adiarSecoes || root.liberarSecoes
                source: "ArquivosTela.qml"
                onLoaded: carregadorArquivos.item.objectName = "secaoArquivos"
            }
            Loader {
                id: carregadorTela
                width: secoesPilha.width
                height: secoesPilha.height
                asynchronous: root.adiarSecoes
                active: !root.adiarSecoes || root.liberarSecoes
                source: "TelaCompartilhada.qml"
                onLoaded: carregadorTela.item.objectName = "secaoTela"
            }
        }
    }

    BarraNavegacao {
        id: barraNavegacao
        objectName: "barraNavegacao"
        visible: !root.largo
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        destinos: root.secoes
        indice: root.indice
        onEscolhido: indice => root.irPara(indice)
    }

    SobreDialogo {
        id: dialogoSobre
        objectName: "dialogoSobre"
        onVerLicencas: {
            dialogoSobre.close()
            root.empilhar(paginaLicencas)
        }
    }

    Component {
        id: paginaLicencas
        LicencasPagina {}
    }
}
