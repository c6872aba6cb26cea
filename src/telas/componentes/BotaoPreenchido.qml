pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

Botao {
    id: root
    variante: "preenchido"
}
