pragma ComponentBehavior: Bound
import QtQuick

SecaoProvisoria {
    id: root

    rotulo: "Tela"
    icone: "screen_share"
}
