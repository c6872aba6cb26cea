#pragma once
// Os módulos QML do programa, ligados estaticamente. A lista fica num lugar só, em
// src/app/CMakeLists.txt (`corvana_modulos_qml`): o programa, os testes, os benchmarks e a
// ferramenta de capturas importam exatamente os mesmos módulos, ligando esse alvo e preparando
// o motor com `prepararMotor`.
class QQmlEngine;

namespace app {

// Registra os módulos QML do programa e o caminho de importação deles no motor. (Os registros
// estáticos estão na mesma unidade de tradução desta função: chamá-la garante que entrem no
// executável.)
void prepararMotor(QQmlEngine &motor);

} // namespace app
