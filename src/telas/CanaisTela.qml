pragma ComponentBehavior: Bound
import QtQuick

SecaoProvisoria {
    id: root

    // Chamado pelo botão "Adicionar lista"; a casca passa a ida para a seção Listas.
    property var aoAdicionarLista: function() {}

    rotulo: "Canais"
    icone: "live_tv"
}
