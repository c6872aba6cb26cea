pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Aviso breve do Material 3 (snackbar): uma linha de texto sobre a superfície inversa, cantos de 4,
// no mínimo 48 de altura, centrado no pé da área em que é posto, 16 acima da borda. Aparece
// enquanto `texto` não está vazio; quanto tempo fica é decisão de quem dá o texto (o modelo de
// vista o limpa), não deste componente.
Rectangle {
    id: root

    property string texto: ""
    readonly property bool aberto: root.texto !== ""
    // O último texto fica à mostra durante a saída, para o aviso não encolher vazio.
    property string _mostrado: ""

    onTextoChanged: {
        if (root.texto !== "")
            root._mostrado = root.texto
    }

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: root.aberto ? 16 : 0
    width: Math.min(rotulo.implicitWidth + 32, 600, parent ? parent.width - 32 : 600)
    implicitHeight: Math.max(48, rotulo.implicitHeight + 28)
    radius: 4
    color: Tema.superficieInversa
    opacity: root.aberto ? 1 : 0
    visible: opacity > 0
    z: 10

    Accessible.role: Accessible.AlertMessage
    Accessible.name: root._mostrado

    Behavior on opacity { NumberAnimation { duration: root.aberto ? 150 : 75 } }
    Behavior on anchors.bottomMargin { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

    Text {
        id: rotulo

        objectName: root.objectName !== "" ? root.objectName + "Texto" : ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root._mostrado
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font: Tema.corpoMedio
        color: Tema.sobreSuperficieInversa
    }
}
