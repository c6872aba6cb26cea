pragma ComponentBehavior: Bound
import QtQuick

SecaoProvisoria {
    id: root

    rotulo: "Favoritos"
    icone: "star"
}
