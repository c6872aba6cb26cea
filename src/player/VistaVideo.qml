pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Player

// A vista de vídeo com a legenda, o indicador de carga e os controles por cima. Os controles são
// filhos da vista: na tela cheia vão com ela para a raiz da janela, como uma peça só.
PlayerView {
    id: root

    ControlesPlayer {
        view: root
    }
}
