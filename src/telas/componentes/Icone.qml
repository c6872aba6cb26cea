pragma ComponentBehavior: Bound
import QtQuick
import Corvana.Componentes

// Um glifo do Material Icons pelo nome (ligadura), cheio ou, com `contornado`, da variante de
// contorno. A capitalização fica desligada sempre: em maiúsculas a ligadura não casa e aparece o
// nome escrito em vez do ícone.
Text {
    id: root

    property string nome
    property real tamanho: 24
    property bool contornado: false

    text: root.nome
    textFormat: Text.PlainText
    color: Tema.sobreSuperficie
    font.family: root.contornado ? Tema.familiaIconesContornados : Tema.familiaIcones
    font.pixelSize: root.tamanho
    font.capitalization: Font.MixedCase
    font.letterSpacing: 0
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: root.tamanho
    height: root.tamanho
}
