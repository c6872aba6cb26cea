#include "core/texto.h"

namespace texto {

QStringView aparado(QStringView s) noexcept
{
    qsizetype ini = 0, fim = s.size();
    while (ini < fim && ehEspaco(s[ini].unicode())) ++ini;
    while (fim > ini && ehEspaco(s[fim - 1].unicode())) --fim;
    return s.sliced(ini, fim - ini);
}

QString aparar(QStringView s) { return aparado(s).toString(); }

QString minusculas(QStringView s) { return s.toString().toLower(); }

} // namespace texto
