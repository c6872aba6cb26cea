pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Barra do app: 64 de altura, título à esquerda (com 12 de espaço antes) e ações à direita.
// Sem elevação; com conteúdo rolado por baixo dela (`rolado`), elevação 1, que no Material 3 é
// um tom de 5 % da cor primária sobre o fundo.
Rectangle {
    id: root

    default property alias titulo: areaTitulo.data
    property alias acoes: areaAcoes.data
    property bool rolado: false

    implicitHeight: 64
    color: root.rolado ? Qt.tint(Tema.barraAppFundo, Qt.rgba(Tema.primaria.r, Tema.primaria.g, Tema.primaria.b, 0.05))
                       : Tema.barraAppFundo

    Row {
        id: areaTitulo
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }

    Row {
        id: areaAcoes
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}
