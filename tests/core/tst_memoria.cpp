// Os atalhos de memória não mudam resultados: a conversão de textos grandes é a do Qt, e o espaço
// reservado no heap é memória comum.
#include "core/memoria.h"

#include <QFile>
#include <QFuture>
#include <QTest>
#ifdef __GLIBC__
#include <unistd.h>
#endif

class TstMemoria : public QObject {
    Q_OBJECT
private slots:
    void deUtf8ComoOQt_data();
    void deUtf8ComoOQt();
    void semAjusteAReservaNaoMexeNoHeap();
    void reservaEhMemoriaComum();
    void devolverLivreSoltaOHeapLivre();
};

void TstMemoria::deUtf8ComoOQt_data()
{
    QTest::addColumn<QByteArray>("utf8");
    const QByteArray grande(600 * 1024, 'a');
    QTest::newRow("pequeno") << QByteArray("Canal \xC3\xA9");
    QTest::newRow("grande ASCII") << grande;
    QTest::newRow("grande com BOM") << QByteArray("\xEF\xBB\xBF") + grande;
    QTest::newRow("grande com multibyte") << grande + "\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80" + grande;
    QTest::newRow("grande com bytes inválidos") << grande + "\xFF\xC3(\xE2\x82" + grande + "\xC3";
}

void TstMemoria::deUtf8ComoOQt()
{
    QFETCH(QByteArray, utf8);
    QCOMPARE(memoria::deUtf8(utf8), QString::fromUtf8(utf8));
}

// O ajuste do processo é uma decisão da partida: ler uma lista grande antes dele não o faz.
void TstMemoria::semAjusteAReservaNaoMexeNoHeap()
{
#if defined(__GLIBC__) && defined(Q_OS_LINUX)
    const void *topo = sbrk(0);
    memoria::reservarHeap(32 * 1024 * 1024);
    QCOMPARE(sbrk(0), topo);
    QVERIFY(memoria::ajustarProcesso());
    QVERIFY(memoria::ajustarProcesso());
    memoria::reservarHeap(32 * 1024 * 1024);
    QVERIFY(static_cast<const char *>(sbrk(0)) > static_cast<const char *>(topo));
#else
    QSKIP("o ajuste só existe com a glibc");
#endif
}

void TstMemoria::reservaEhMemoriaComum()
{
    memoria::ajustarProcesso();
    memoria::reservarHeap(32 * 1024 * 1024);
    QList<QByteArray> blocos;
    for (int i = 0; i < 20000; ++i) blocos.append(QByteArray(100 + i % 300, char('a' + i % 26)));
    memoria::reservarHeap(8 * 1024 * 1024); // já coberta pela anterior
    for (int i = 0; i < blocos.size(); ++i) QCOMPARE(blocos[i], QByteArray(100 + i % 300, char('a' + i % 26)));
    blocos.clear();
    memoria::reservarHeap(0);
    memoria::reservarHeap(200 * 1024 * 1024); // acima do teto: reserva só até ele
    blocos.append(QByteArray(1000, 'x'));
    QCOMPARE(blocos.first(), QByteArray(1000, 'x'));
}

// Com o ajuste do processo, o que uma carga liberou fica retido; devolverLivre() o solta, sem
// tocar no que continua em uso.
void TstMemoria::devolverLivreSoltaOHeapLivre()
{
#if defined(__GLIBC__) && defined(Q_OS_LINUX)
    auto anonimaKb = [] {
        QFile f(u"/proc/self/status"_qs);
        if (!f.open(QIODevice::ReadOnly)) return -1L;
        for (const QByteArray &linha : f.readAll().split('\n'))
            if (linha.startsWith("RssAnon:")) return linha.mid(8).trimmed().split(' ').value(0).toLong();
        return -1L;
    };
    QVERIFY(memoria::ajustarProcesso());
    QList<QByteArray> blocos;
    for (int i = 0; i < 12000; ++i) blocos.append(QByteArray(4000, char('a' + i % 26)));
    const QByteArray fica(1000, 'z'); // depois dos blocos: o livre fica no meio, não no topo
    blocos.clear();
    const long antes = anonimaKb();
    QFuture<void> devolucao = memoria::devolverLivre();
    QTRY_VERIFY_WITH_TIMEOUT(devolucao.isFinished(), 30000);
    const long depois = anonimaKb();
    QVERIFY2(depois <= antes - 20 * 1024, qPrintable(u"%1 kB -> %2 kB"_qs.arg(antes).arg(depois)));
    QCOMPARE(fica, QByteArray(1000, 'z'));
#else
    QVERIFY(memoria::devolverLivre().isFinished());
#endif
}

QTEST_GUILESS_MAIN(TstMemoria)
#include "tst_memoria.moc"
