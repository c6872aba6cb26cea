// Endereço do relay a partir do endereço-base e a configuração das conexões par a par.
#include "tela/configuracao_peer.h"
#include "core/rede.h"

#include <QSet>
#include <QTest>

// Checks `rede::urlWsDe`, the build's `urlWs()` and `configuracaoPeer()` without opening any
// connection.
class TstEnderecos : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void urlWsDe_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("esperado");
        // The https rows become wss and the http rows become ws. Host, port and IPv6 brackets are
        // kept, and the path always becomes exactly `/ws`, even after a trailing slash.
        QTest::newRow("https") << "https://relay.exemplo.com.br"
                               << "wss://relay.exemplo.com.br/ws";
        QTest::newRow("https com porta") << "https://relay.exemplo.com.br:8443"
                                         << "wss://relay.exemplo.com.br:8443/ws";
        QTest::newRow("http no loopback") << "http://127.0.0.1:8765"
                                          << "ws://127.0.0.1:8765/ws";
        QTest::newRow("barra final") << "https://relay.exemplo.com.br/"
                                     << "wss://relay.exemplo.com.br/ws";
        // Só o esquema muda, mesmo que o host contenha "https".
        QTest::newRow("https no host") << "https://https.exemplo.com.br"
                                       << "wss://https.exemplo.com.br/ws";
        QTest::newRow("http com https no host") << "http://https-relay.local:80"
                                                << "ws://https-relay.local:80/ws";
        QTest::newRow("IPv6") << "https://[2001:db8::1]:443"
                              << "wss://[2001:db8::1]:443/ws";
        // Another scheme, a missing host or empty input all give a URL whose text is empty.
        QTest::newRow("outro esquema") << "ftp://relay.exemplo.com.br"
                                       << "";
        QTest::newRow("sem host") << "https://"
                                  << "";
        QTest::newRow("vazio") << ""
                               << "";
    }

    void urlWsDe()
    {
        QFETCH(QString, base);
        QFETCH(QString, esperado);
        // Comparing the text lets an empty or invalid `QUrl` match the empty expected string.
        QCOMPARE(rede::urlWsDe(base).toString(), esperado);
    }

    // A compilação padrão aponta para o relay local; em qualquer compilação o endereço é ws(s)://…/ws.
    void urlWsDaCompilacao()
    {
        // Only the shape is checked, since the address depends on how the build was configured.
        const QUrl url = urlWs();
        QVERIFY(url.isValid());
        QVERIFY(url.scheme() == QLatin1String("wss") || url.scheme() == QLatin1String("ws"));
        QCOMPARE(url.path(), QStringLiteral("/ws"));
    }

    void configuracao()
    {
        const ConfiguracaoPeer config = configuracaoPeer();
        // Exactly two ICE servers are expected, both STUN.
        QCOMPARE(config.sdpSemantics, QStringLiteral("unified-plan"));
        QCOMPARE(config.iceServers.size(), 2);
        QSet<QString> hosts;
        for (const ServidorIce &servidor : config.iceServers) {
            QVERIFY2(servidor.urls.startsWith(QLatin1String("stun:")), qPrintable(servidor.urls));
            // `mid(5)` drops "stun:". For "stun:h:1", the host is "h" and the port is "1".
            const QString hostPorta = servidor.urls.mid(5);
            // Splits at the last colon, and that colon must not be the first character.
            const int doisPontos = hostPorta.lastIndexOf(QLatin1Char(':'));
            QVERIFY(doisPontos > 0);
            bool ok = false;
            // The port must parse as a number and be nonzero.
            QVERIFY(hostPorta.mid(doisPontos + 1).toUInt(&ok) > 0 && ok);
            hosts.insert(hostPorta.left(doisPontos));
        }
        // The two servers must be on different hosts.
        QCOMPARE(hosts.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstEnderecos)
#include "tst_enderecos.moc"
