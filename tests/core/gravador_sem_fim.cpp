// Grava as preferências em laço até ser morto. Cada gravação leva o número da rodada em todas as
// chaves e um valor grande, para que uma troca não atômica deixasse o arquivo torto ou misturado.
#include "core/preferencias.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    Preferencias p = Preferencias::abrir(QString::fromLocal8Bit(argv[1]));
    for (qint64 rodada = 0;; ++rodada) {
        const QByteArray n = QByteArray::number(rodada);
        p.definir(QLatin1StringView("rodada"), n);
        p.definir(QLatin1StringView("grande"), QByteArray(2'000'000 + rodada % 1000, 'x') + n);
        p.definir(QLatin1StringView("fim"), n);
        if (!p.gravar()) return 1;
    }
}
