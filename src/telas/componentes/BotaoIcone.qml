pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Botão de ícone Material 3: alvo de 48 × 48 com círculo de 40, dica ao passar o mouse ou com o
// foco do teclado. Variantes: "padrao", "contornado" (borda de 1 px) e "preenchido".
// Só tem ícone: a dica é também o nome que os leitores de tela anunciam (papel de botão).
BotaoBase {
    id: root

    property string icone
    property string dica: ""
    property string variante: "padrao"
    property color corIcone: root.variante === "preenchido" ? Tema.sobrePrimaria : Tema.sobreSuperficieVariante
    property real tamanhoIcone: 24
    property bool iconeContornado: false

    implicitWidth: Tema.tamanhoMinimoBotao
    implicitHeight: Tema.tamanhoMinimoBotao
    padding: 0
    formaFoco: circulo
    raioFoco: circulo.radius

    Accessible.role: Accessible.Button
    Accessible.name: root.dica

    Dica {
        objectName: root.objectName !== "" ? root.objectName + "Dica" : ""
        text: root.dica
        visible: root.dica !== "" && (root.hovered || root.visualFocus)
    }

    contentItem: Icone {
        nome: root.icone
        contornado: root.iconeContornado
        tamanho: root.tamanhoIcone
        color: root.enabled ? root.corIcone
                            : Qt.rgba(Tema.sobreSuperficie.r, Tema.sobreSuperficie.g, Tema.sobreSuperficie.b, 0.38)
    }

    background: Item {
        implicitWidth: Tema.tamanhoMinimoBotao
        implicitHeight: Tema.tamanhoMinimoBotao
        Rectangle {
            id: circulo
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: root.variante === "preenchido" ? Tema.primaria : "transparent"
            border.width: root.variante === "contornado" ? 1 : 0
            border.color: Tema.contorno
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: root.corIcone
                opacity: root.pressed ? 0.12 : (root.hovered || root.visualFocus ? 0.08 : 0)
            }
        }
    }
}
