pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import Corvana.Telas
import Corvana.Player

// A figura de um item, 48 × 48.
//   item: itemPlayer (obrigatório) — usa `logo` e `tipo`
//   lado: real, 48 — o lado do quadrado
// Sem logo: o quadro do tipo (destaque a 14 % com o ícone do tipo). Com logo: um quadrado branco
// de cantos 10 com a imagem por dentro (margem 3, proporção mantida), vazio enquanto carrega; se
// o logo falhar, o quadro do tipo ocupa o lugar da imagem dentro do quadrado branco (um endereço
// que já falhou nesta execução nem vai ao Image: a linha nasce assim, sem pedido nem aviso). O
// quadrado tem o contorno fino do tema (como um cartão contornado): no tema claro, branco sobre a
// superfície quase branca, sem ele o quadrado vazio ou um logo de fundo branco não se distinguem.
Item {
    id: root

    required property itemPlayer item
    property real lado: 48

    readonly property bool temLogo: root.item.logo !== ""
    // Avaliado quando a linha nasce ou troca de item: a falha de agora fica com o status do Image.
    readonly property bool falhaConhecida: root.temLogo && Comum.logoFalhou(root.item.logo)
    // "vazio" (sem logo), "carregando", "pronto" ou "falhou".
    readonly property string situacao: !root.temLogo ? "vazio"
                                     : root.falhaConhecida ? "falhou"
                                     : imagem.status === Image.Ready ? "pronto"
                                     : imagem.status === Image.Error ? "falhou" : "carregando"

    implicitWidth: root.lado
    implicitHeight: root.lado

    Rectangle {
        objectName: "quadroBranco"
        anchors.fill: parent
        visible: root.temLogo
        radius: 10
        color: "white"
        border.width: 1
        border.color: Tema.contornoVariante
        antialiasing: true

        // A margem de 3 deixa a imagem inteira dentro dos cantos de raio 10 (o canto da imagem fica
        // a 9,9 do centro do arco): o recorte retangular basta.
        Image {
            id: imagem

            objectName: "imagemLogo"
            anchors.fill: parent
            anchors.margins: 3
            source: root.temLogo && !root.falhaConhecida ? Comum.fonteDoLogo(root.item.logo) : ""
            sourceSize: Qt.size(root.lado - 6, root.lado - 6)
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: false
            clip: true
            visible: imagem.status === Image.Ready
        }
    }

    Rectangle {
        objectName: "quadroTipo"
        anchors.fill: parent
        visible: root.situacao === "vazio" || root.situacao === "falhou"
        radius: 10
        antialiasing: true
        color: Qt.rgba(Tema.destaque.r, Tema.destaque.g, Tema.destaque.b, 0.14)

        Icone {
            objectName: "iconeTipo"
            anchors.centerIn: parent
            nome: Comum.iconeDoTipo(root.item.tipo)
            font.family: Tema.familiaIconesContornados
            tamanho: 24
            color: Tema.destaque
        }
    }
}
