// Os atalhos de memória não mudam resultados: a conversão de textos grandes é a do Qt, e o espaço
// reservado no heap é memória comum.
#include "core/memoria.h"

#include <QTest>

class TstMemoria : public QObject {
    Q_OBJECT
private slots:
    void deUtf8ComoOQt_data();
    void deUtf8ComoOQt();
    void reservaEhMemoriaComum();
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

void TstMemoria::reservaEhMemoriaComum()
{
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

QTEST_GUILESS_MAIN(TstMemoria)
#include "tst_memoria.moc"
