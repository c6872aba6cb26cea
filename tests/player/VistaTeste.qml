import QtQuick
import Corvana.Player

// A vista de vídeo do programa numa moldura com margem e um irmão por cima, para conferir que a tela cheia
// devolve a vista ao mesmo lugar e na mesma ordem.
Rectangle {
    id: root

    property string endereco

    width: 640
    height: 360
    color: "#202020"

    Item {
        objectName: "moldura"
        anchors.fill: parent
        anchors.margins: 20

        VistaVideo {
            objectName: "video"
            anchors.fill: parent
            endereco: root.endereco
        }

        Rectangle {
            objectName: "irmao"
            width: 10
            height: 10
            color: "red"
        }
    }
}
