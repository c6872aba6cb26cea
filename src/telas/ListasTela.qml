pragma ComponentBehavior: Bound
import QtQuick

SecaoProvisoria {
    id: root

    rotulo: "Listas"
    icone: "playlist_add_check"
}
