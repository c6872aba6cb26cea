// A espera com limite e a tarefa solta: resultado, exceção repassada (antes e depois da primeira
// suspensão), limite estourado sem efeito tardio, e a falha de uma tarefa solta registrada no log.
// A espera de um sinal: chegou, limite, emissor destruído, e disparos repetidos depois de seguir.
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

class Emissor : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void aviso(int n);
};

// Espera um aviso e conta quantas vezes seguiu; `objeto` pode sumir durante a espera.
QCoro::Task<> esperarAviso(Emissor *objeto, std::chrono::milliseconds limite, int *seguiu, bool *chegou)
{
    *chegou = co_await tarefa::sinal(objeto, &Emissor::aviso, limite);
    ++*seguiu;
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

    void sinalChegaNoLimiteOuComOEmissorDestruido_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("chegou");
        QTest::newRow("o sinal chega") << u"emite"_qs << true;
        QTest::newRow("o limite passa") << u"nada"_qs << false;
        QTest::newRow("o emissor é destruído") << u"destroi"_qs << false;
        // Vários disparos já na fila quando a corrotina segue (e termina): só o primeiro conta, e os
        // outros não tocam a espera que já acabou.
        QTest::newRow("disparos repetidos") << u"repete"_qs << true;
    }

    void sinalChegaNoLimiteOuComOEmissorDestruido()
    {
        QFETCH(QString, caso);
        QFETCH(bool, chegou);
        auto *emissor = new Emissor;
        int seguiu = 0;
        bool resultado = !chegou;
        tarefa::semEsperar(esperarAviso(emissor, 200ms, &seguiu, &resultado), u"esperar o aviso"_qs);
        QCOMPARE(seguiu, 0);
        if (caso == u"emite") Q_EMIT emissor->aviso(1);
        if (caso == u"repete")
            for (int i = 0; i < 5; ++i) Q_EMIT emissor->aviso(i);
        if (caso == u"destroi") {
            delete emissor;
            emissor = nullptr;
        }
        QTRY_COMPARE(seguiu, 1);
        QCOMPARE(resultado, chegou);
        if (emissor) Q_EMIT emissor->aviso(9);
        QTest::qWait(400); // passa o limite: nada mais acontece
        QCOMPARE(seguiu, 1);
        delete emissor;
    }
};

QTEST_GUILESS_MAIN(TstEspera)
#include "tst_espera.moc"
