#pragma once
// O que o programa faz no Windows antes da interface existir: o console e o COM. Sem Qt.
// Só a thread principal chama estas funções, antes de criar a aplicação.

namespace host::windows {

enum class Console {
    anexada,   // o console de quem iniciou o programa (um terminal)
    depuracao, // um console novo, aberto só porque há um depurador ligado ao processo
    nenhuma,   // iniciado da área de trabalho: nada é aberto e a saída se perde
};

// Liga a saída ao console do processo pai; sem ele, abre um console próprio só quando há um
// depurador (OpenDebugConsole). Nos dois casos a saída e os erros padrão do C e do C++ passam a ir
// para o console, a menos que já estivessem redirecionados (um arquivo, um pipe).
Console PrepararConsole();

// Abre um console para o processo e põe nele a saída e os erros padrão. Falso se o Windows não
// deu o console.
bool OpenDebugConsole();

// O apartamento COM de thread única da thread principal, iniciado antes de qualquer outra coisa
// (o Qt, a libmpv e o GStreamer usam COM) e encerrado quando o objeto sai de cena.
class ApartamentoCom {
public:
    ApartamentoCom();
    ~ApartamentoCom();
    ApartamentoCom(const ApartamentoCom &) = delete;
    ApartamentoCom &operator=(const ApartamentoCom &) = delete;

    // Verdadeiro quando esta thread está no apartamento de thread única (mesmo que outro código o
    // tenha iniciado antes).
    bool iniciado() const { return m_iniciado; }

private:
    bool m_iniciado = false;
};

} // namespace host::windows
