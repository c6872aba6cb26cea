// A espera com limite e a tarefa solta: resultado, exceção repassada (antes e depois da primeira
// suspensão), limite estourado sem efeito tardio, e a falha de uma tarefa solta registrada no log.
#include "core/espera.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> depois(std::chrono::milliseconds atraso, int valor, bool lancar)
{
    if (atraso > 0ms) {
        QTimer t;
        t.start(atraso);
        co_await t;
    }
    if (lancar) throw std::runtime_error("falhou de propósito");
    co_return valor;
}

} // namespace

class TstEspera : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void esperarDevolveOuRelanca_data()
    {
        QTest::addColumn<int>("atrasoMs");
        QTest::addColumn<bool>("lancar");
        QTest::newRow("valor sem suspender") << 0 << false;
        QTest::newRow("valor depois de suspender") << 20 << false;
        QTest::newRow("exceção sem suspender") << 0 << true;
        QTest::newRow("exceção depois de suspender") << 20 << true;
    }

    void esperarDevolveOuRelanca()
    {
        QFETCH(int, atrasoMs);
        QFETCH(bool, lancar);
        try {
            const int v = tarefa::esperar(depois(std::chrono::milliseconds(atrasoMs), 7, lancar), 10s);
            QVERIFY(!lancar);
            QCOMPARE(v, 7);
        } catch (const std::runtime_error &e) {
            QVERIFY2(lancar, e.what());
            QCOMPARE(QByteArray(e.what()), QByteArray("falhou de propósito"));
        }
    }

    void limiteEstouradoLancaENaoDeixaRastro()
    {
        try {
            tarefa::esperar(depois(300ms, 1, false), 20ms);
            QFAIL("o limite não foi respeitado");
        } catch (const tarefa::TempoEsgotado &) {}
        // A tarefa termina depois, com a espera já desfeita: nada quebra.
        QTest::qWait(400);
        QCOMPARE(tarefa::esperar(depois(0ms, 2, false)), 2);
    }

    void tarefaSoltaTemAFalhaRegistrada()
    {
        QTest::ignoreMessage(QtWarningMsg, "teste solto falhou: falhou de propósito");
        tarefa::semEsperar(depois(10ms, 0, true), QStringLiteral("teste solto"));
        bool terminou = false;
        QTimer::singleShot(50, this, [&] { terminou = true; });
        QTRY_VERIFY(terminou);
    }
};

QTEST_GUILESS_MAIN(TstEspera)
#include "tst_espera.moc"
