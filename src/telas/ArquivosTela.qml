pragma ComponentBehavior: Bound
import QtQuick

SecaoProvisoria {
    id: root

    rotulo: "Arquivos"
    icone: "folder"
}
