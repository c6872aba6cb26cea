import QtQuick
import QtQuick.Controls

// Uma pilha de páginas como a do programa, com uma página de baixo qualquer; o teste empilha
// a PlayerTela por cima do jeito que `tocar` fará.
ApplicationWindow {
    id: root

    width: 960
    height: 540
    visible: true

    function abrir(url, propriedades) {
        return pilha.push(url, propriedades);
    }

    function voltarAoInicio() {
        pilha.pop(null, StackView.Immediate);
    }

    StackView {
        id: pilha

        objectName: "pilha"
        anchors.fill: parent
        initialItem: Rectangle {
            color: "#FBF8F5"
        }
    }
}
