// O servidor de teste é a base dos testes de rede, do carregador e do player: aqui se confere o
// que os outros testes não exercitam (faixas de arquivo, HEAD, HTTPS, thread própria).
#include "comum/servidor_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace teste;

namespace {

struct Resultado {
    int status = 0;
    QByteArray corpo;
    QByteArray faixa;
    QNetworkReply::NetworkError erro = QNetworkReply::NoError;
};

Resultado buscar(const QString &url, QByteArray metodo = "GET", QByteArray range = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    if (!range.isEmpty()) req.setRawHeader("Range", range);
    QNetworkReply *r = metodo == "HEAD" ? nam.head(req) : nam.sendCustomRequest(req, metodo);
    QSignalSpy fim(r, &QNetworkReply::finished);
    if (!r->isFinished()) fim.wait(10000);
    Resultado res;
    res.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    res.corpo = r->readAll();
    res.faixa = r->rawHeader("Content-Range");
    res.erro = r->error();
    return res;
}

} // namespace

class TesteServidorHttp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void faixasDeArquivo_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("inteiro") << QByteArray() << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("a-b") << QByteArray("bytes=2-4") << 206 << QByteArray("234") << QByteArray("bytes 2-4/10");
        QTest::newRow("a-") << QByteArray("bytes=7-") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
        QTest::newRow("-n") << QByteArray("bytes=-2") << 206 << QByteArray("89") << QByteArray("bytes 8-9/10");
        QTest::newRow("fim além") << QByteArray("bytes=8-99") << 206 << QByteArray("89") << QByteArray("bytes 8-9/10");
        QTest::newRow("fora") << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
    }
    void faixasDeArquivo()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(QByteArray, contentRange);
        QTemporaryDir pasta;
        QFile f(pasta.filePath("v.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
        f.close();
        ServidorHttp srv;
        QVERIFY(srv.iniciar());
        srv.rota("/midia/*", Resposta::doArquivo(f.fileName(), "video/mp4"));
        const Resultado r = buscar(srv.url(u"/midia/v.bin"), "GET", range);
        QCOMPARE(r.status, status);
        QCOMPARE(r.corpo, corpo);
        QCOMPARE(r.faixa, contentRange);
        QCOMPARE(srv.requisicoes().size(), 1);
        QCOMPARE(srv.requisicoes().at(0).cabecalho("RANGE"), range);
    }

    void headSemCorpoEConsultaGravada()
    {
        ServidorHttp srv;
        QVERIFY(srv.iniciar());
        srv.rota("/a", Resposta::ok("abc"));
        QCOMPARE(buscar(srv.url(u"/a?x=1%202&y=%26"), "HEAD").corpo, QByteArray());
        const Requisicao req = srv.requisicoes().value(0);
        QCOMPARE(req.metodo, QByteArray("HEAD"));
        QCOMPARE(req.caminho, QByteArray("/a"));
        QCOMPARE(req.parametro("x"), QString("1 2"));
        QCOMPARE(req.parametro("y"), QString("&"));
        QCOMPARE(buscar(srv.url(u"/nada")).status, 404);
    }

    void httpsComCertificadoGerado()
    {
        confiarNoCertificadoDeTeste();
        ServidorHttp srv({.https = true});
        QVERIFY(srv.iniciar());
        srv.rota("*", Resposta::ok("seguro"));
        const Resultado r = buscar(srv.url(u"/x"));
        QCOMPARE(r.erro, QNetworkReply::NoError);
        QCOMPARE(r.corpo, QByteArray("seguro"));
    }

    void threadPropriaRespondeComLacoBloqueado()
    {
        ServidorHttp srv({.threadPropria = true});
        QVERIFY(srv.iniciar());
        srv.rota("/t", Resposta::ok("ok"));
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, srv.porta());
        QVERIFY(s.waitForConnected(5000));
        // Dois pedidos na mesma conexão; o segundo pede para fechar, e o servidor fecha.
        s.write("GET /t HTTP/1.1\r\nHost: x\r\n\r\nGET /t HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray tudo;
        while (s.waitForReadyRead(5000)) tudo += s.readAll();
        QVERIFY2(
            tudo.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 2\r\n\r\n"
                            "okHTTP/1.1 200 OK\r\n"),
            tudo.constData());
        QVERIFY(tudo.endsWith("Connection: close\r\n\r\nok"));
        QCOMPARE(s.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(srv.requisicoes().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TesteServidorHttp)
#include "teste_servidor_http.moc"
