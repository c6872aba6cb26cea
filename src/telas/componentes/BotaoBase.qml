pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes
import QtQuick.Templates as T

// A base de todo botão dos componentes: recebe o foco pelo Tab, mostra o anel de foco do
// Material 3 em volta da forma visível (`formaFoco`, cantos `raioFoco`) quando o foco veio do
// teclado, Enter ativa como Espaço (o Qt só trata Espaço) e a ação "Press" de um leitor de tela
// também (o Qt 6.4 não liga essa ação ao clique sozinho).
T.Button {
    id: root

    // O item cuja forma o anel contorna; por padrão o fundo inteiro.
    property Item formaFoco: root.background
    property real raioFoco: 0
    property real afastamentoFoco: Tema.afastamentoFoco

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    function ativar() {
        if (!root.enabled)
            return false
        if (root.checkable)
            root.toggle()
        root.clicked()
        return true
    }

    Keys.onReturnPressed: evento => evento.accepted = root.ativar()
    Keys.onEnterPressed: evento => evento.accepted = root.ativar()
    Accessible.onPressAction: root.ativar()

    AnelFoco {
        parent: root.formaFoco
        mostrar: root.visualFocus
        raio: root.raioFoco
        afastamento: root.afastamentoFoco
    }
}
