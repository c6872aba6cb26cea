pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvana.Componentes
import Corvana.Telas

// A seção Canais: escolhe a lista, alterna entre ao vivo e filmes, filtra por grupo, busca pelo
// nome e mostra as linhas que tocam. Filtros e decisões ficam no CanaisTelaModelo (C++); aqui só
// ligações e o teclado: Ctrl+F vai à busca, Esc nela a limpa, setas andam pelas linhas, Enter toca.
Item {
    id: root

    // Chamado pelo botão "Adicionar lista"; a casca passa a ida para a seção Listas.
    property var aoAdicionarLista: function() {}
    // O conteúdo rolou por baixo da barra do app.
    readonly property bool rolado: lista.visible && lista.contentY > lista.originY
    readonly property alias modelo: modelo

    CanaisTelaModelo {
        id: modelo

        objectName: "modeloCanais"
    }

    // O seletor de lista: campo suspenso "Lista", de 200 a 320 de largura, nomes com reticências.
    component SeletorLista: Item {
        id: seletor

        property var nomes: []
        property int indice: -1
        signal escolhida(int indice)

        implicitWidth: Math.max(200, Math.min(320, medida.advanceWidth + 16 + 40))
        implicitHeight: 56

        TextMetrics {
            id: medida
            font: Tema.corpoGrande
            text: caixa.displayText
        }

        ComboBox {
            id: caixa

            objectName: "caixaLista"
            anchors.fill: parent
            model: seletor.nomes
            currentIndex: seletor.indice
            onActivated: indice => seletor.escolhida(indice)
            font: Tema.corpoGrande
            Material.accent: Tema.destaque

            contentItem: Text {
                leftPadding: 16
                rightPadding: 8
                verticalAlignment: Text.AlignVCenter
                text: caixa.displayText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Tema.sobreSuperficie
                font: Tema.corpoGrande
            }
            background: Rectangle {
                implicitHeight: 56
                radius: Tema.raioCampo
                color: "transparent"
                border.width: caixa.activeFocus ? Tema.bordaCampoFocado : 1
                border.color: caixa.activeFocus ? Tema.campoBordaFoco
                                                : (caixa.hovered ? Tema.sobreSuperficie : Tema.contorno)
            }
        }

        // O rótulo "Lista" sobre a borda, cortando-a com a cor da página.
        Rectangle {
            x: 12
            y: -1
            width: rotulo.width + 8
            height: 2
            color: Tema.fundoPagina
        }
        Text {
            id: rotulo

            x: 16
            y: -height / 2
            text: "Lista"
            font: Tema.corpoPequeno
            color: Tema.sobreSuperficieVariante
        }
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: root.visible && !modelo.semListas
        onActivated: busca.campo.forceActiveFocus()
    }

    Vazio {
        objectName: "vazioSemListas"
        anchors.fill: parent
        visible: modelo.semListas
        icone: "playlist_add"
        titulo: "Adicione sua primeira lista"
        texto: "Cole o link M3U, importe um arquivo .m3u ou entre com sua conta Xtream Codes. Você pode ter várias listas e alternar entre elas."
        acao: BotaoPreenchido {
            objectName: "botaoAdicionarLista"
            icone: "add"
            text: "Adicionar lista"
            onClicked: root.aoAdicionarLista()
        }
    }

    Item {
        id: conteudo

        anchors.fill: parent
        visible: !modelo.semListas

        Flow {
            id: ferramentas

            objectName: "linhaFerramentas"
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 10

            SeletorLista {
                objectName: "seletorLista"
                nomes: modelo.nomesListas
                indice: modelo.indiceLista
                onEscolhida: indice => modelo.escolherLista(modelo.idsListas[indice])
            }

            BotaoSegmentado {
                objectName: "seletorTipo"
                visible: modelo.temFilmes
                segmentos: [
                    { rotulo: "Ao vivo", icone: "live_tv", valor: "aoVivo" },
                    { rotulo: "Filmes", icone: "movie", valor: "filme" }
                ]
                valor: modelo.tipo
                onEscolhido: valor => modelo.escolherTipo(valor)
            }

            BotaoIcone {
                objectName: "botaoAtualizar"
                variante: "contornado"
                icone: "refresh"
                dica: "Atualizar lista"
                enabled: !modelo.carregando
                onClicked: modelo.atualizar()
            }
        }

        CampoContornado {
            id: busca

            objectName: "campoBusca"
            anchors.top: ferramentas.bottom
            anchors.topMargin: 10
            x: 16
            width: parent.width - 32
            iconeInicial: "search"
            dica: "Buscar canal ou filme"
            onTextoChanged: modelo.busca = busca.texto
            onAceito: lista.tocarAtual()
        }

        // Na busca, Esc a limpa e a seta para baixo desce para as linhas.
        Shortcut {
            sequence: "Escape"
            enabled: busca.campo.activeFocus
            onActivated: busca.texto = ""
        }
        Shortcut {
            sequence: "Down"
            enabled: busca.campo.activeFocus
            onActivated: lista.entrar()
        }

        ListView {
            id: chips

            objectName: "chipsGrupos"
            anchors.top: busca.bottom
            anchors.topMargin: 4
            x: 16
            width: parent.width - 32
            height: modelo.mostrarGrupos ? 48 : 0
            visible: modelo.mostrarGrupos
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: modelo.mostrarGrupos ? modelo.grupos.length + 1 : 0
            delegate: ChipEscolha {
                required property int index

                objectName: index === 0 ? "chipTodos" : "chipGrupo" + (index - 1)
                text: index === 0 ? modelo.rotuloTodos : modelo.grupos[index - 1]
                selecionado: index === 0 ? !modelo.temGrupo : modelo.temGrupo && modelo.grupo === text
                focusPolicy: Qt.NoFocus
                onClicked: {
                    if (index === 0)
                        modelo.limparGrupo()
                    else
                        modelo.escolherGrupo(modelo.grupos[index - 1])
                }
            }
        }

        Divisor {
            id: divisor

            anchors.top: chips.visible ? chips.bottom : busca.bottom
            anchors.topMargin: 8
            width: parent.width
        }

        Item {
            id: corpo

            objectName: "corpoCanais"
            anchors.top: divisor.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true

            Column {
                objectName: "corpoCarregando"
                anchors.centerIn: parent
                visible: modelo.corpo === "carregando"
                spacing: 12

                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                    Material.accent: Tema.destaque
                }
                Text {
                    objectName: "textoCarregando"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Carregando a lista…"
                    color: Tema.sobreSuperficieVariante
                    font: Tema.corpoMedio
                }
            }

            Vazio {
                objectName: "vazioErro"
                anchors.fill: parent
                visible: modelo.corpo === "erro"
                icone: "wifi_off"
                titulo: "Não foi possível abrir a lista"
                texto: modelo.erro
                acao: BotaoPreenchido {
                    objectName: "botaoTentarDeNovo"
                    icone: "refresh"
                    text: "Tentar de novo"
                    onClicked: modelo.atualizar()
                }
            }

            ListView {
                id: lista

                function entrar() {
                    if (lista.count === 0)
                        return
                    if (lista.currentIndex < 0)
                        lista.currentIndex = 0
                    lista.forceActiveFocus()
                }
                function tocarAtual() {
                    const linha = lista.currentIndex >= 0 ? lista.currentIndex : (lista.count === 1 ? 0 : -1)
                    if (linha < 0)
                        return
                    lista.positionViewAtIndex(linha, ListView.Contain)
                    const tile = lista.itemAtIndex(linha)
                    if (tile)
                        tile.tocar()
                }

                objectName: "listaCanais"
                anchors.fill: parent
                visible: modelo.corpo === "itens"
                model: modelo.itens
                clip: true
                reuseItems: true
                cacheBuffer: 0
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: true
                currentIndex: -1
                highlightMoveDuration: 0
                ScrollBar.vertical: ScrollBar {}
                Keys.onReturnPressed: lista.tocarAtual()
                Keys.onEnterPressed: lista.tocarAtual()
                Keys.onUpPressed: event => {
                    if (lista.currentIndex <= 0)
                        busca.campo.forceActiveFocus()
                    else
                        event.accepted = false
                }
                Keys.onEscapePressed: busca.campo.forceActiveFocus()

                delegate: ItemTile {
                    required property int index

                    width: lista.width
                    height: 72
                    atual: lista.activeFocus && lista.currentIndex === index
                }
            }

            Vazio {
                objectName: "vazioNadaEncontrado"
                anchors.fill: parent
                visible: modelo.corpo === "vazio"
                icone: "search_off"
                titulo: "Nada encontrado"
                texto: "Tente outro nome ou grupo."
            }
        }
    }
}
