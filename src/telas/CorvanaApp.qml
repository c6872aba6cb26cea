pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvana.Componentes
import Corvana.Estado

// A raiz do app: a janela "Corvana" com o tema que o `estado` manda (sempre claro ou escuro,
// nunca o do sistema) e a Casca como página inicial. Não guarda estado próprio. A partida do programa
// (app::mostrarRaiz) liga `adiarSecoes` na criação e marca `primeiroQuadroDesenhado` depois do
// primeiro quadro: só então nascem as seções além de Canais.
ApplicationWindow {
    id: root

    objectName: "corvanaApp"
    title: "Corvana"
    width: 1280
    height: 720
    visible: true
    color: Tema.fundoPagina
    font: Tema.corpoMedio

    property bool adiarSecoes: false
    property bool primeiroQuadroDesenhado: false

    // Os controles prontos do Qt (dicas, barras de rolagem, indicadores) seguem o mesmo esquema.
    Material.theme: Tema.escuro ? Material.Dark : Material.Light
    Material.accent: Tema.primaria
    Material.primary: Tema.primaria
    Material.background: Tema.fundoPagina
    Material.foreground: Tema.sobreSuperficie

    Binding {
        target: Tema
        property: "escuro"
        value: Estado.temaEscuro
    }

    StackView {
        id: pilha
        objectName: "pilha"
        anchors.fill: parent
        initialItem: Casca {
            pilha: pilha
            adiarSecoes: root.adiarSecoes
            liberarSecoes: root.primeiroQuadroDesenhado
        }
    }
}
