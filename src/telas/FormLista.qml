pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import Corvana.Telas

// O diálogo de lista nova, por endereço M3U ou conta Xtream. Só coleta, confere e monta: as
// conferências e a montagem são do modelo em C++; quem abriu recebe `salvo` com ele e acrescenta
// a lista. Criado a cada abertura e destruído ao fechar, então nada sobra de uma vez para a outra.
Dialogo {
    id: root

    property bool xtream: false
    readonly property alias modelo: formulario

    signal salvo(FormListaModelo formulario)

    titulo: formulario.titulo
    larguraConteudo: 420

    FormListaModelo {
        id: formulario
        xtream: root.xtream
    }

    Column {
        width: parent.width
        topPadding: 8
        spacing: 12

        CampoContornado {
            objectName: "campoNome"
            width: parent.width
            rotulo: "Nome da lista (opcional)"
            corFundo: Tema.superficieRecipienteAlto
            onTextoChanged: formulario.nome = texto
        }
        CampoContornado {
            objectName: "campoEndereco"
            visible: !root.xtream
            width: parent.width
            rotulo: "Endereço M3U"
            dica: "http://… ou https://…"
            erro: formulario.erroEndereco
            corFundo: Tema.superficieRecipienteAlto
            campo.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextoChanged: formulario.endereco = texto
        }
        CampoContornado {
            objectName: "campoServidor"
            visible: root.xtream
            width: parent.width
            rotulo: "Servidor"
            dica: "http://servidor:porta"
            erro: formulario.erroServidor
            corFundo: Tema.superficieRecipienteAlto
            campo.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextoChanged: formulario.servidor = texto
        }
        CampoContornado {
            objectName: "campoUsuario"
            visible: root.xtream
            width: parent.width
            rotulo: "Usuário"
            erro: formulario.erroUsuario
            corFundo: Tema.superficieRecipienteAlto
            campo.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            onTextoChanged: formulario.usuario = texto
        }
        Column {
            visible: root.xtream
            width: parent.width
            spacing: 8

            // O olho fica por cima da ponta direita do campo (o texto para antes dele).
            Item {
                width: parent.width
                height: campoSenha.height

                CampoContornado {
                    id: campoSenha

                    objectName: "campoSenha"
                    width: parent.width
                    rotulo: "Senha"
                    erro: formulario.erroSenha
                    corFundo: Tema.superficieRecipienteAlto
                    oculto: formulario.senhaVisivel ? TextInput.Normal : TextInput.Password
                    campo.rightPadding: olho.width + 8
                    campo.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                    onTextoChanged: formulario.senha = texto
                }
                BotaoIcone {
                    id: olho

                    objectName: "botaoOlhoSenha"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    y: (56 - height) / 2
                    icone: formulario.iconeSenha
                    dica: formulario.dicaSenha
                    onClicked: formulario.alternarSenha()
                }
            }
            Text {
                objectName: "notaSenha"
                width: parent.width
                text: "Os dados da conta ficam salvos só neste aparelho."
                wrapMode: Text.Wrap
                font.family: Tema.corpoPequeno.family
                font.pixelSize: 12
                color: Tema.sobreSuperficieVariante
            }
        }
    }

    acoes: [
        BotaoTexto {
            objectName: "botaoCancelarForm"
            text: "Cancelar"
            onClicked: root.close()
        },
        BotaoPreenchido {
            objectName: "botaoSalvarForm"
            text: "Salvar e carregar"
            onClicked: {
                if (formulario.salvar()) {
                    root.salvo(formulario)
                    root.close()
                }
            }
        }
    ]
}
