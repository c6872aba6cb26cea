pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Uma seção que ainda não tem tela: só o ícone e o rótulo dela, no meio da página.
Item {
    id: root

    property string rotulo
    property string icone
    // As telas de verdade dizem aqui quando o conteúdo rolou por baixo da barra do app.
    property bool rolado: false

    Column {
        anchors.centerIn: parent
        spacing: 12

        Icone {
            anchors.horizontalCenter: parent.horizontalCenter
            nome: root.icone
            tamanho: 56
            color: Tema.destaque
        }
        Text {
            objectName: root.objectName !== "" ? root.objectName + "Titulo" : ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.rotulo
            font: Tema.tituloGrande
            color: Tema.sobreSuperficie
        }
    }
}
