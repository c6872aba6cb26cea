pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Corvana.Componentes
import Corvana.Tela
import Corvana.Telas

// A seção "Tela": compartilhar a própria tela com um código de 6 dígitos e assistir à de outra
// pessoa. As duas sessões, o campo do código e os textos de cada estado ficam no
// TelaCompartilhadaModelo (C++); aqui só leiaute e ligações. Em qualquer situação da recepção
// além de "parado", a vista de quem assiste ocupa a seção inteira (F11 ou clique duplo: tela
// cheia; Esc volta).
Item {
    id: root

    // O conteúdo rolou por baixo da barra do app.
    readonly property bool rolado: rolagem.visible && rolagem.contentY > 0
    readonly property alias modelo: modelo

    // O vermelho suave fixo dos textos de erro.
    readonly property color vermelhoErro: Qt.rgba(224 / 255, 104 / 255, 90 / 255, 1)

    TelaCompartilhadaModelo {
        id: modelo

        objectName: "modeloTelaCompartilhada"
        janela: root.Window.window
        // Visível só quando a seção é a atual da casca (a pilha esconde as outras).
        visivel: root.visible
    }

    // Começar a compartilhar: o seletor abre; a fonte escolhida inicia a transmissão.
    function transmitir() {
        seletor.open()
    }

    Flickable {
        id: rolagem

        objectName: "vistaInicial"
        anchors.fill: parent
        visible: !modelo.assistindo
        contentWidth: width
        contentHeight: coluna.implicitHeight + 2 * Tema.espacoExtra
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: coluna

            x: Math.max(Tema.espacoExtra, (rolagem.width - width) / 2)
            y: Tema.espacoExtra
            width: Math.min(rolagem.width - 2 * Tema.espacoExtra, 720)
            spacing: Tema.espacoGrande

            Text {
                objectName: "tituloTela"
                width: parent.width
                text: "Tela compartilhada"
                wrapMode: Text.Wrap
                color: Tema.sobreSuperficie
                font.family: Tema.mancheteGrande.family
                font.pixelSize: Tema.mancheteGrande.pixelSize
                font.weight: Font.ExtraBold
            }

            Text {
                width: parent.width
                text: "Mostre sua tela para outra pessoa com um código de 6 dígitos, sem cadastro. A imagem vai direto entre os aparelhos."
                wrapMode: Text.Wrap
                color: Tema.sobreSuperficieVariante
                font: Tema.corpoGrande
            }

            Cartao {
                objectName: "cartaoCompartilhar"
                width: parent.width
                padding: 20

                Column {
                    width: parent.width
                    spacing: Tema.espacoMedio

                    Row {
                        spacing: Tema.espacoMedio
                        Icone {
                            anchors.verticalCenter: parent.verticalCenter
                            nome: "screen_share"
                            color: Tema.destaque
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Compartilhar minha tela"
                            color: Tema.sobreSuperficie
                            font.family: Tema.tituloGrande.family
                            font.pixelSize: Tema.tituloGrande.pixelSize
                            font.weight: Font.Bold
                        }
                    }

                    // Sem código, o botão fica sempre ativo, também durante um início em andamento.
                    BotaoPreenchido {
                        objectName: "botaoComecar"
                        visible: !modelo.temCodigo
                        text: "Começar a compartilhar"
                        icone: "screen_share"
                        onClicked: root.transmitir()
                    }

                    Column {
                        objectName: "blocoCodigo"
                        visible: modelo.temCodigo
                        width: parent.width
                        spacing: Tema.espacoMedio

                        Text {
                            width: parent.width
                            text: "Passe este código para quem vai assistir:"
                            wrapMode: Text.Wrap
                            color: Tema.sobreSuperficie
                            font: Tema.corpoGrande
                        }

                        Row {
                            spacing: Tema.espacoPequeno

                            TextEdit {
                                objectName: "textoCodigo"
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelo.codigo
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                color: Tema.destaque
                                selectionColor: Qt.rgba(Tema.destaque.r, Tema.destaque.g, Tema.destaque.b, 0.3)
                                selectedTextColor: Tema.sobreSuperficie
                                font.family: Tema.familia
                                font.pixelSize: 36
                                font.weight: Font.Black
                                font.letterSpacing: 6
                            }

                            BotaoIcone {
                                objectName: "botaoCopiar"
                                anchors.verticalCenter: parent.verticalCenter
                                icone: "content_copy"
                                dica: "Copiar código"
                                onClicked: modelo.copiarCodigo()
                            }
                        }

                        Text {
                            objectName: "textoEspectadores"
                            text: modelo.textoEspectadores
                            color: Tema.sobreSuperficie
                            font: Tema.corpoGrande
                        }

                        BotaoContornado {
                            objectName: "botaoParar"
                            text: "Parar de compartilhar"
                            icone: "stop"
                            onClicked: modelo.parar()
                        }
                    }

                    Text {
                        objectName: "erroTransmissao"
                        visible: text !== ""
                        width: parent.width
                        text: modelo.erroTransmissao
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.vermelhoErro
                        font: Tema.corpoMedio
                    }
                }
            }

            Cartao {
                objectName: "cartaoAssistir"
                width: parent.width
                padding: 20

                Column {
                    width: parent.width
                    spacing: Tema.espacoMedio

                    Row {
                        spacing: Tema.espacoMedio
                        Icone {
                            anchors.verticalCenter: parent.verticalCenter
                            nome: "tv"
                            color: Tema.destaque
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Assistir uma tela"
                            color: Tema.sobreSuperficie
                            font.family: Tema.tituloGrande.family
                            font.pixelSize: Tema.tituloGrande.pixelSize
                            font.weight: Font.Bold
                        }
                    }

                    // O botão fica ao lado do campo, ou embaixo dele quando não cabe.
                    Flow {
                        width: parent.width
                        spacing: Tema.espacoMedio

                        CampoContornado {
                            id: campoCodigo

                            objectName: "campoCodigo"
                            width: 200
                            rotulo: "Código"
                            dica: "000000"
                            corFundo: Tema.cartaoFundo
                            campo.inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoPredictiveText
                            onAceito: modelo.entrar()

                            // Cada edição do usuário passa pelo filtro do modelo; o que ele recusar
                            // volta ao campo com o cursor no lugar.
                            Connections {
                                target: campoCodigo.campo
                                function onTextEdited() {
                                    const cursor = modelo.editarCodigo(campoCodigo.campo.text, campoCodigo.campo.cursorPosition)
                                    if (campoCodigo.campo.text !== modelo.campoCodigo) {
                                        campoCodigo.campo.text = modelo.campoCodigo
                                        campoCodigo.campo.cursorPosition = cursor
                                    }
                                }
                            }
                        }

                        // Na altura do campo, com o botão centrado nela.
                        Item {
                            width: botaoEntrar.implicitWidth
                            height: 56

                            BotaoPreenchido {
                                id: botaoEntrar

                                objectName: "botaoEntrar"
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Entrar"
                                icone: "login"
                                onClicked: modelo.entrar()
                            }
                        }
                    }

                    Text {
                        objectName: "erroRecepcao"
                        visible: text !== ""
                        width: parent.width
                        text: modelo.erroRecepcao
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: root.vermelhoErro
                        font: Tema.corpoMedio
                    }
                }
            }

            Text {
                width: parent.width
                text: "Dica: em redes muito restritas (algumas redes corporativas ou 4G com bloqueio) a conexão direta pode não abrir."
                wrapMode: Text.Wrap
                color: Tema.sobreSuperficieVariante
                font.family: Tema.familia
                font.pixelSize: 12
            }
        }
    }

    // A vista de quem assiste: fundo preto, a imagem remota inteira e centrada, a situação no meio
    // e "Sair" no canto. Em tela cheia, a mesma vista passa para a raiz da janela, por cima de tudo.
    Rectangle {
        id: vistaAssistir

        objectName: "vistaAssistir"
        parent: modelo.telaCheia ? root.Window.contentItem : root
        anchors.fill: parent
        z: modelo.telaCheia ? 1000000 : 0
        visible: modelo.assistindo
        color: "black"
        focus: true

        // Ao aparecer e ao trocar de pai (entrando ou saindo da tela cheia), o teclado fica aqui.
        onVisibleChanged: {
            if (visible)
                vistaAssistir.forceActiveFocus()
        }
        onParentChanged: {
            if (visible)
                vistaAssistir.forceActiveFocus()
        }

        Keys.onPressed: evento => {
            if (evento.key === Qt.Key_F11) {
                modelo.alternarTelaCheia()
                evento.accepted = true
            } else if (evento.key === Qt.Key_Escape && modelo.telaCheia) {
                modelo.sairTelaCheia()
                evento.accepted = true
            }
        }

        VideoRemoto {
            objectName: "videoRemoto"
            anchors.fill: parent
            renderizador: modelo.recepcao.renderizador
        }

        MouseArea {
            anchors.fill: parent
            onPressed: vistaAssistir.forceActiveFocus()
            onDoubleClicked: modelo.alternarTelaCheia()
        }

        Text {
            objectName: "textoSituacao"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            visible: text !== ""
            text: modelo.textoSituacao
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: "white"
            font.family: Tema.familia
            font.pixelSize: 18
        }

        BotaoPreenchido {
            objectName: "botaoSair"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 12
            anchors.rightMargin: 12
            text: "Sair"
            icone: "close"
            focusPolicy: Qt.NoFocus
            onClicked: modelo.sair()
        }
    }

    Aviso {
        objectName: "avisoTela"
        texto: modelo.aviso
    }

    EscolherFonte {
        id: seletor

        objectName: "escolherFonte"
        onEscolhido: fonte => modelo.iniciar(fonte)
    }
}
