// O laço de eventos sobre epoll do relay, instalado de verdade antes da aplicação: eventos
// postados, temporizadores, sockets, laços aninhados, remoção adiada e chamadas de outra thread.
#include "relay/despachante_epoll.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace std::chrono_literals;

class TstDespachante : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void instalado() { QVERIFY(qobject_cast<relay::DespachanteEpoll *>(QAbstractEventDispatcher::instance())); }

    void temporizadoresNaOrdem()
    {
        QStringList ordem;
        QTimer::singleShot(60ms, this, [&] { ordem << QStringLiteral("60"); });
        QTimer::singleShot(20ms, this, [&] { ordem << QStringLiteral("20"); });
        QTimer::singleShot(40ms, this, [&] { ordem << QStringLiteral("40"); });
        QTimer::singleShot(0ms, this, [&] { ordem << QStringLiteral("0"); });
        QTRY_COMPARE_WITH_TIMEOUT(ordem.size(), 4, 5000);
        QCOMPARE(ordem,
                 (QStringList{QStringLiteral("0"), QStringLiteral("20"), QStringLiteral("40"), QStringLiteral("60")}));
    }

    // Periódico dispara de novo; parado (de dentro do próprio disparo) não dispara mais; um
    // reiniciado conta do zero.
    void temporizadorPeriodico()
    {
        QTimer periodico;
        periodico.setInterval(10ms);
        int disparos = 0;
        connect(&periodico, &QTimer::timeout, this, [&] {
            if (++disparos == 5) periodico.stop();
        });
        periodico.start();
        QTRY_COMPARE_WITH_TIMEOUT(disparos, 5, 5000);
        QTest::qWait(100);
        QCOMPARE(disparos, 5);
        QVERIFY(!periodico.isActive());

        QTimer unico;
        unico.setSingleShot(true);
        unico.start(10min);
        QVERIFY(unico.remainingTime() > 0);
        unico.stop();
        QCOMPARE(unico.remainingTime(), -1);
    }

    // Um laço aninhado (como o de um diálogo) sai quando pedido e deixa o de fora seguir.
    void lacoAninhado()
    {
        QEventLoop laco;
        bool dentro = false;
        QTimer::singleShot(10ms, this, [&] {
            dentro = true;
            laco.exit(7);
        });
        QCOMPARE(laco.exec(), 7);
        QVERIFY(dentro);
    }

    void remocaoAdiada()
    {
        QPointer<QObject> objeto = new QObject;
        objeto->deleteLater();
        QTRY_VERIFY_WITH_TIMEOUT(objeto.isNull(), 5000);
    }

    // Uma chamada postada de outra thread acorda o laço parado no epoll_wait (sem isso, só o
    // temporizador de guarda o tiraria de lá).
    void despertarDeOutraThread()
    {
        QEventLoop laco;
        bool porPrazo = false;
        QTimer::singleShot(60s, &laco, [&] {
            porPrazo = true;
            laco.quit();
        });
        std::thread outra([&] {
            std::this_thread::sleep_for(50ms);
            QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
        });
        laco.exec();
        outra.join();
        QVERIFY(!porPrazo);
    }

    // Eco TCP no loopback: leitura, escrita com a vigia de escrita ligando e desligando, e fim
    // da conexão; muitos sockets abertos e fechados para reaproveitar descritores.
    void socketsNoLoopback()
    {
        QTcpServer servidor;
        QVERIFY(servidor.listen(QHostAddress::LocalHost, 0));
        connect(&servidor, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = servidor.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        for (int rodada = 0; rodada < 20; ++rodada) {
            QTcpSocket cliente;
            cliente.connectToHost(QHostAddress::LocalHost, servidor.serverPort());
            QTRY_COMPARE_WITH_TIMEOUT(cliente.state(), QAbstractSocket::ConnectedState, 5000);
            const QByteArray grande(256 * 1024, char('a' + rodada % 26));
            cliente.write(grande);
            QByteArray eco;
            QTRY_COMPARE_WITH_TIMEOUT((eco += cliente.readAll()).size(), grande.size(), 10000);
            QCOMPARE(eco, grande);
            cliente.disconnectFromHost();
            QTRY_COMPARE_WITH_TIMEOUT(cliente.state(), QAbstractSocket::UnconnectedState, 5000);
        }
    }
};

int main(int argc, char *argv[])
{
    auto *despachante = new relay::DespachanteEpoll;
    if (!despachante->valido()) return 1;
    QCoreApplication::setEventDispatcher(despachante);
    QCoreApplication app(argc, argv);
    TstDespachante teste;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_despachante.moc"
