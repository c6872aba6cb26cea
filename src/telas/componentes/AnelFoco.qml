pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Indicador de foco do Material 3: anel de 3 px na cor secundária, afastado 2 px da forma que
// contorna. Vai dentro dessa forma (o `parent` é a forma) e só aparece com `mostrar`, que os
// controles ligam ao foco vindo do teclado (`visualFocus`), nunca a um clique.
Rectangle {
    id: root

    property bool mostrar: false
    // Raio dos cantos da forma contornada; o anel acompanha a curva.
    property real raio: 0
    // Distância entre a forma e o anel. Negativa põe o anel para dentro (linhas de lista, que
    // encostam nas bordas de uma área recortada).
    property real afastamento: Tema.afastamentoFoco

    objectName: "anelFoco"
    anchors.fill: parent
    anchors.margins: -(root.afastamento + Tema.espessuraFoco)
    radius: root.raio > 0 ? Math.max(0, root.raio + root.afastamento + Tema.espessuraFoco) : 0
    color: "transparent"
    border.width: Tema.espessuraFoco
    border.color: Tema.secundaria
    visible: root.mostrar
}
