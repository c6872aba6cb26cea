// baixarTexto e baixarJson contra servidores reais em 127.0.0.1: status, redirecionamentos,
// decodificação, prazo único da troca inteira e HTTPS com certificado gerado no teste.
#include "core/rede.h"
#include "comum/espera.h"
#include "comum/servidor_http.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <QTest>

using namespace std::chrono_literals;
using teste::Requisicao;
using teste::Resposta;
using teste::ServidorHttp;

namespace {

// Expected text for addresses refused before any request is made; rows compare it verbatim with
// FalhaRede::mensagem().
const QString invalido = QStringLiteral("Endereço inválido. Use http:// ou https://");
// One message covers refused connections, dropped or cut bodies, refused redirects and timeouts,
// so rows cannot tell those causes apart by text alone.
const QString semAcesso = QStringLiteral("Não foi possível acessar o endereço. Verifique a conexão e o link.");

// Desfecho de uma chamada: o texto, a mensagem da FalhaRede ou, com o prefixo "outra:", qualquer
// outra exceção (o que o carregador mostra com a mensagem genérica).
struct Desfecho {
    // Empty when the call failed, and also on a successful empty body (the "204" and "vazio"
    // rows), so success is judged by falha being empty.
    QString texto;
    // Empty on success; otherwise the FalhaRede message, or "outra: " plus what() for any other
    // std::exception.
    QString falha;
};

// Blocks on the coroutine through teste::esperar and turns its outcome into two strings, so
// data-driven rows can compare failures and texts the same way; an exception that does not derive
// from std::exception still propagates.
Desfecho baixar(const QString &url)
{
    try {
        return {teste::esperar(baixarTexto(url)), {}};
    } catch (const FalhaRede &f) {
        return {{}, f.mensagem()};
    } catch (const std::exception &e) {
        return {{}, QStringLiteral("outra: ") + QString::fromUtf8(e.what())};
    }
}

} // namespace

// One ServidorHttp serves every slot. initTestCase registers the fixed routes, and later slots
// such as limiteDoCorpo and json add their own routes on the same server.
class TesteRede : public QObject {
    Q_OBJECT

    ServidorHttp m_srv;

    QString url(const char *caminho) const { return m_srv.url(QString::fromUtf8(caminho)); }

private Q_SLOTS:
    // Sets a 10 s deadline as the baseline; slots that shorten it restore this same value through
    // scope guards.
    void initTestCase()
    {
        rede::definirPrazo(10s);
        QVERIFY(m_srv.iniciar());
        m_srv.rota("/ok", Resposta::ok("corpo"));
        // The status comes from the path: mid(3) drops "/s/", so "/s/404" answers 404 with body
        // "x".
        m_srv.rota("/s/*", [](const Requisicao &r) {
            Resposta resp = Resposta::comStatus(r.caminho.mid(3).toInt(), "x");
            // Um 300 com destino continua não sendo seguido: é lido como um 200.
            if (resp.status == 300) resp.com("Location", "/ok");
            return resp;
        });
        // A redirect chain: /r/n points to /r/(n-1) and /r/0 answers "fim", so /r/5 needs five
        // hops and /r/6 needs six, which is how the rows find the hop limit.
        m_srv.rota("/r/*", [](const Requisicao &r) {
            const int n = r.caminho.mid(3).toInt();
            Resposta resp = n == 0 ? Resposta::ok("fim") : Resposta::redirecionar("/r/" + QByteArray::number(n - 1));
            // Redirect responses carry "movido" so a result of "fim" proves intermediate bodies
            // are dropped.
            if (n) resp.corpo = "movido";
            return resp;
        });
        // Redirects to itself, so only the hop limit can end the exchange.
        m_srv.rota("/laco", Resposta::redirecionar("/laco", 301));
        m_srv.rota("/sem-destino", Resposta::comStatus(302, "corpo do redirecionamento"));
        m_srv.rota("/para-404", Resposta::redirecionar("/s/404", 307));
        m_srv.rota("/para-ftp", Resposta::redirecionar("ftp://127.0.0.1/x"));
        m_srv.rota("/derruba", Resposta::derrubada());
        // A 1000-byte body of which only 10 bytes are sent before the cut; the short read must
        // count as a failure, not as a truncated success.
        Resposta cortada = Resposta::ok(QByteArray(1000, 'a'));
        cortada.cortarApos = 10;
        m_srv.rota("/corta", cortada);
        // The BOM rows check that one leading BOM is removed and a second one is kept.
        m_srv.rota("/bom", Resposta::ok("\xEF\xBB\xBF[1]"));
        m_srv.rota("/dois-bom", Resposta::ok("\xEF\xBB\xBF\xEF\xBB\xBFx"));
        // Bytes that are not valid UTF-8 under a Latin-1 header; the expected texts show the
        // charset is ignored and decoding is always UTF-8.
        m_srv.rota("/latin1", Resposta::ok("S\xE3o Jos\xE9", "text/plain; charset=iso-8859-1"));
        m_srv.rota("/utf8", Resposta::ok("S\xC3\xA3o", "text/plain; charset=iso-8859-1"));
        m_srv.rota("/vazio", Resposta::ok(""));
        // The body keeps arriving in small pieces past the 700 ms deadline of prazoDaTrocaInteira,
        // so a timer reset on each read would never fire.
        m_srv.rota("/goteja", Resposta::gotejar(QByteArray(60, 'g'), 1, 100ms));
        // Accepts the connection and never answers.
        m_srv.rota("/silencio", Resposta::silencio());
    }

    // On failure rows the expected text is empty; on success rows the expected failure is empty.
    void texto_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("falha");

        QTest::newRow("200") << url("/ok") << "corpo"
                             << "";
        // Leading and trailing tab, newline and U+00A0 around an uppercase scheme must all be
        // accepted and give the same result as "/ok".
        QTest::newRow("espaços e esquema maiúsculo") << " \t HTTP://" + url("/ok").mid(7) + " \n\u00A0"
                                                     << "corpo"
                                                     << "";
        QTest::newRow("5 redirecionamentos") << url("/r/5") << "fim"
                                             << "";
        // One hop more than /r/5: the hop limit is five followed redirects.
        QTest::newRow("6 redirecionamentos") << url("/r/6") << "" << semAcesso;
        QTest::newRow("laço") << url("/laco") << "" << semAcesso;
        // A 302 without a destination fails instead of returning its own body.
        QTest::newRow("redirecionamento sem destino") << url("/sem-destino") << "" << semAcesso;
        QTest::newRow("redirecionamento para ftp") << url("/para-ftp") << "" << semAcesso;
        QTest::newRow("status final após redirecionar") << url("/para-404") << ""
                                                        << "O servidor respondeu com erro 404.";
        // 300 and 399 are read as success with body "x"; only the redirect statuses handled by the
        // client are followed.
        QTest::newRow("300 não seguido") << url("/s/300") << "x"
                                         << "";
        QTest::newRow("204") << url("/s/204") << ""
                             << "";
        QTest::newRow("399") << url("/s/399") << "x"
                             << "";
        // 401 and 403 get the access-denied wording; every other 4xx and 5xx row gets the generic
        // wording with its code.
        QTest::newRow("401") << url("/s/401") << ""
                             << "Acesso negado pelo servidor da lista (401).";
        QTest::newRow("403") << url("/s/403") << ""
                             << "Acesso negado pelo servidor da lista (403).";
        QTest::newRow("400") << url("/s/400") << ""
                             << "O servidor respondeu com erro 400.";
        QTest::newRow("407") << url("/s/407") << ""
                             << "O servidor respondeu com erro 407.";
        QTest::newRow("418") << url("/s/418") << ""
                             << "O servidor respondeu com erro 418.";
        QTest::newRow("404") << url("/s/404") << ""
                             << "O servidor respondeu com erro 404.";
        QTest::newRow("500") << url("/s/500") << ""
                             << "O servidor respondeu com erro 500.";
        QTest::newRow("599") << url("/s/599") << ""
                             << "O servidor respondeu com erro 599.";
        QTest::newRow("conexão derrubada") << url("/derruba") << "" << semAcesso;
        QTest::newRow("corpo cortado") << url("/corta") << "" << semAcesso;
        // teste::portaFechada supplies a port with nothing listening, so the connection is
        // refused.
        QTest::newRow("porta fechada") << QStringLiteral("http://127.0.0.1:%1/").arg(teste::portaFechada()) << ""
                                       << semAcesso;
        QTest::newRow("esquema sem máquina") << "http://"
                                             << "" << semAcesso;
        QTest::newRow("BOM") << url("/bom") << "[1]"
                             << "";
        // Only the first BOM is removed; the second stays in the text as U+FEFF.
        QTest::newRow("só o primeiro BOM sai") << url("/dois-bom") << "\uFEFFx"
                                               << "";
        // Each Latin-1 byte is invalid UTF-8 and becomes U+FFFD, which shows the charset header is
        // not used.
        QTest::newRow("Latin-1") << url("/latin1") << "S\uFFFDo Jos\uFFFD"
                                 << "";
        QTest::newRow("UTF-8 apesar do charset") << url("/utf8") << "São"
                                                 << "";
        QTest::newRow("vazio") << url("/vazio") << ""
                               << "";
    }
    // The failure is compared first, so a failing row reports the unexpected message rather than
    // the empty text that comes with it.
    void texto()
    {
        QFETCH(QString, url);
        QFETCH(QString, texto);
        QFETCH(QString, falha);
        const Desfecho d = baixar(url);
        QCOMPARE(d.falha, falha);
        QCOMPARE(d.texto, texto);
    }

    void enderecoInvalidoNaoTocaARede_data()
    {
        QTest::addColumn<QString>("url");
        // Each row must be refused as invalido before any connection, checked through the server's
        // request log.
        QTest::newRow("ftp") << "ftp://" + url("/ok").mid(7);
        QTest::newRow("sem esquema") << url("/ok").mid(7);
        QTest::newRow("vazio") << "";
        // U+3000 is whitespace too; after trimming, the address is empty.
        QTest::newRow("só espaços") << " \u3000 ";
        QTest::newRow("não analisável") << "http://[::1";
        // A scheme that merely starts with "https" is still refused; the scheme must match
        // exactly.
        QTest::newRow("esquema parecido") << "https+x://" + url("/ok").mid(7);
    }
    // The request log is cleared first so requests from earlier slots do not count; zero requests
    // afterwards shows the address was refused before connecting.
    void enderecoInvalidoNaoTocaARede()
    {
        QFETCH(QString, url);
        m_srv.limparRequisicoes();
        QCOMPARE(baixar(url).falha, invalido);
        QCOMPARE(m_srv.requisicoes().size(), 0);
    }

    // /r/2 takes three requests, /r/2, /r/1 and /r/0, in that order; each must be a GET with no
    // body and exactly one user-agent header of the fixed value, so following a redirect never
    // adds or changes headers.
    void soOUserAgentDoPrograma()
    {
        m_srv.limparRequisicoes();
        QCOMPARE(baixar(url("/r/2")).texto, QString("fim"));
        const QList<Requisicao> reqs = m_srv.requisicoes();
        QByteArrayList alvos;
        for (const Requisicao &r : reqs) alvos << r.alvo;
        QCOMPARE(alvos, QByteArrayList({"/r/2", "/r/1", "/r/0"}));
        for (const Requisicao &r : reqs) {
            QCOMPARE(r.metodo, QByteArray("GET"));
            QCOMPARE(r.contar("user-agent"), 1);
            QCOMPARE(r.cabecalho("user-agent"), QByteArray("VLC/3.0.20 LibVLC/3.0.20"));
            QCOMPARE(r.corpo, QByteArray());
        }
    }

    // O prazo cobre a troca inteira: um 200 cujo corpo goteja além dele falha, e a conexão é
    // de fato abandonada (o servidor a vê fechar).
    void prazoDaTrocaInteira_data()
    {
        // The third row rebuilds the silent route with https, so the TLS handshake itself never
        // finishes and the deadline must cover it as well.
        QTest::addColumn<QString>("url");
        QTest::newRow("corpo gotejando") << url("/goteja");
        QTest::newRow("sem resposta") << url("/silencio");
        QTest::newRow("TLS sem resposta") << "https://" + url("/silencio").mid(7);
    }
    // QCOMPARE returns from the slot on failure, so the scope guard is what restores the 10 s
    // deadline; afterwards the server must see every connection closed within 5 s.
    void prazoDaTrocaInteira()
    {
        QFETCH(QString, url);
        rede::definirPrazo(700ms);
        const auto restaurar = qScopeGuard([] { rede::definirPrazo(10s); });
        QCOMPARE(baixar(url).falha, semAcesso);
        QTRY_COMPARE_WITH_TIMEOUT(m_srv.conexoesAbertas(), 0, 5000);
    }

    // Depois de uma falha, o prazo da troca não dispara mais. A corrotina que falhou já terminou;
    // o laço aninhado, ainda dentro do sinal que a retomou, não apaga o que ela deixou para
    // deleteLater, e um prazo que continuasse correndo escreveria na memória dela.
    void prazoParaDepoisDaFalha_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("404") << url("/s/404");
        QTest::newRow("redirecionamento recusado") << url("/para-ftp");
        QTest::newRow("conexão derrubada") << url("/derruba");
    }
    // The 150 ms deadline is shorter than the 600 ms nested loop, so a timer still armed after the
    // failure would fire inside the loop while the coroutine's objects await deleteLater.
    void prazoParaDepoisDaFalha()
    {
        QFETCH(QString, url);
        rede::definirPrazo(150ms);
        const auto restaurar = qScopeGuard([] { rede::definirPrazo(10s); });
        const auto tarefa = [](QString endereco) -> QCoro::Task<QString> {
            QString falha;
            try {
                co_await baixarTexto(endereco);
            } catch (const FalhaRede &f) {
                falha = f.mensagem();
            }
            QEventLoop laco;
            QTimer::singleShot(600ms, &laco, &QEventLoop::quit);
            laco.exec();
            co_return falha;
        };
        // A non-empty message shows that each row ended with FalhaRede and the loop then ran to
        // its end.
        QVERIFY(!teste::esperar(tarefa(url)).isEmpty());
    }

    // Um corpo maior que o limite de uma lista falha com a frase do limite, conferido enquanto chega:
    // sem tamanho declarado, ao passar dele; com um tamanho anunciado acima, já nos cabeçalhos (o
    // corpo que goteja nunca é esperado). No limite exato, passa.
    void limiteDoCorpo_data()
    {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<bool>("passa");
        QTest::newRow("sem tamanho, além do limite") << "/sem-tamanho" << false;
        QTest::newRow("tamanho anunciado além do limite") << "/anuncia" << false;
        QTest::newRow("com tamanho, além do limite") << "/com-tamanho" << false;
        QTest::newRow("além do limite depois de redirecionar") << "/para-grande" << false;
        QTest::newRow("exatamente no limite") << "/no-limite" << true;
    }
    // The limit is 64 × 1024 = 65536 bytes, the number that appears in the expected message; the
    // scope guard restores rede::limitePadrao even when a comparison fails early.
    void limiteDoCorpo()
    {
        QFETCH(QString, caminho);
        QFETCH(bool, passa);
        constexpr qint64 limite = 64 * 1024;
        rede::definirLimite(limite);
        const auto restaurar = qScopeGuard([] { rede::definirLimite(rede::limitePadrao); });
        // 4 × 65536 = 262144 bytes sent without a declared length, so the limit can only be
        // detected while the body arrives.
        Resposta semTamanho = Resposta::ok(QByteArray(4 * limite, 'a'));
        semTamanho.semTamanho = true;
        m_srv.rota("/sem-tamanho", semTamanho);
        // 10737418240 is 10 × 1024³, far above the limit and beyond 32 bits; the slow body of 100
        // bytes must never be waited for.
        m_srv.rota("/anuncia", Resposta::gotejar(QByteArray(100, 'a'), 1, 1s).com("Content-Length", "10737418240"));
        // 65537 bytes with a correct length: one byte too many.
        m_srv.rota("/com-tamanho", Resposta::ok(QByteArray(limite + 1, 'a')));
        // The limit also applies to the body reached after a redirect.
        m_srv.rota("/para-grande", Resposta::redirecionar("/sem-tamanho"));
        // Exactly 65536 bytes pass; since 'a' is one byte in UTF-8, the text length equals the
        // byte count compared below.
        m_srv.rota("/no-limite", Resposta::ok(QByteArray(limite, 'a')));

        const Desfecho d = baixar(url(caminho.toUtf8().constData()));
        if (passa) {
            QCOMPARE(d.falha, QString());
            QCOMPARE(d.texto.size(), limite);
        } else {
            QCOMPARE(d.falha, QString("A lista passa do limite de 65536 bytes."));
        }
        // After the limit is hit the connection must be dropped, not read to the end.
        QTRY_COMPARE_WITH_TIMEOUT(m_srv.conexoesAbertas(), 0, 5000);
    }

    // The default limit is described in megabytes, unlike the exact byte count used for a custom
    // limit.
    void mensagemDoLimitePadrao() { QCOMPARE(rede::mensagemDeLimite(), QString("A lista passa do limite de 256 MB.")); }

    // QJsonDocument holds only an array or an object, so each value is wrapped in a one-element
    // array before being serialized for comparison.
    void json_data()
    {
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QByteArray>("valor"); // forma compacta esperada dentro de [ ]
        QTest::addColumn<bool>("erroJson");
        // Surrounding spaces and CRLF are JSON whitespace and are accepted.
        QTest::newRow("objeto") << QByteArray(" {\"a\":[1,\"b\",null]}\r\n") << QByteArray("[{\"a\":[1,\"b\",null]}]")
                                << false;
        // Bare top-level scalars, including null, are accepted as values.
        QTest::newRow("número solto") << QByteArray("42") << QByteArray("[42]") << false;
        QTest::newRow("texto solto") << QByteArray("\"x\"") << QByteArray("[\"x\"]") << false;
        QTest::newRow("null solto") << QByteArray("null") << QByteArray("[null]") << false;
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF[1]") << QByteArray("[[1]]") << false;
        // Parse errors come out as exceptions other than FalhaRede; empty or whitespace-only
        // bodies count as errors.
        QTest::newRow("vazio") << QByteArray("") << QByteArray() << true;
        QTest::newRow("só espaço") << QByteArray(" \n") << QByteArray() << true;
        QTest::newRow("dois valores") << QByteArray("1, 2") << QByteArray() << true;
        // Text that would form an array once wrapped in brackets must still be refused.
        QTest::newRow("fecha e reabre") << QByteArray("1],[2") << QByteArray() << true;
        QTest::newRow("truncado") << QByteArray("{\"a\":") << QByteArray() << true;
        QTest::newRow("lixo depois") << QByteArray("[1] x") << QByteArray() << true;
        // A form feed is not JSON whitespace, so it makes the body invalid.
        QTest::newRow("espaço que não é do JSON") << QByteArray("\f[1]") << QByteArray() << true;
    }
    // A FalhaRede is never expected here; any other std::exception passes only on rows marked
    // erroJson, and its what() is shown otherwise.
    void json()
    {
        QFETCH(QByteArray, corpo);
        QFETCH(QByteArray, valor);
        QFETCH(bool, erroJson);
        m_srv.rota("/json", Resposta::json(corpo));
        try {
            const QJsonValue v = teste::esperar(baixarJson(url("/json")));
            QVERIFY(!erroJson);
            QCOMPARE(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact), valor);
        } catch (const FalhaRede &f) {
            QFAIL(qPrintable("FalhaRede inesperada: " + f.mensagem()));
        } catch (const std::exception &e) {
            QVERIFY2(erroJson, e.what());
        }
    }

    // baixarJson reports network failures with the same FalhaRede message as baixarTexto, not as a
    // parse error.
    void jsonPassaAFalhaDeRede()
    {
        try {
            teste::esperar(baixarJson(url("/s/403")));
            QFAIL("deveria falhar");
        } catch (const FalhaRede &f) {
            QCOMPARE(f.mensagem(), QString("Acesso negado pelo servidor da lista (403)."));
        }
    }

    // 2147483649 is 2³¹ + 1, 9007199254740993 is 2⁵³ + 1, which a double cannot hold, and
    // 9223372036854775807 is the largest qint64; each must come back exact through toInteger.
    void inteirosGrandesExatos()
    {
        m_srv.rota("/grandes", Resposta::json("[2147483649, 9007199254740993, 9223372036854775807]"));
        const QJsonArray a = teste::esperar(baixarJson(url("/grandes"))).toArray();
        QCOMPARE(a.at(0).toInteger(), Q_INT64_C(2147483649));
        QCOMPARE(a.at(1).toInteger(), Q_INT64_C(9007199254740993));
        QCOMPARE(a.at(2).toInteger(), Q_INT64_C(9223372036854775807));
    }

    // A verificação do certificado continua ligada: sem confiar na AC de teste, falha; depois de
    // confiar, passa, inclusive com espaços; e nunca se desce de https para http.
    void https()
    {
        // A second server over HTTPS, local to this slot; its certificate is not yet trusted, so
        // the first request must fail.
        ServidorHttp seguro({.https = true});
        QVERIFY(seguro.iniciar());
        seguro.rota("/ok", Resposta::ok("seguro"));
        // Redirects from https to the plain http server; this must fail even after the certificate
        // is trusted.
        seguro.rota("/desce", Resposta::redirecionar(url("/ok").toUtf8()));
        QCOMPARE(baixar(seguro.url(u"/ok")).falha, semAcesso);

        // Once the test certificate is trusted, the same address succeeds, here also with spaces
        // around it.
        teste::confiarNoCertificadoDeTeste();
        const Desfecho d = baixar("  " + seguro.url(u"/ok") + "  ");
        QCOMPARE(d.falha, QString());
        QCOMPARE(d.texto, QString("seguro"));
        QCOMPARE(baixar(seguro.url(u"/desce")).falha, semAcesso);
    }
};

// QTEST_GUILESS_MAIN runs the slots with no GUI application.
QTEST_GUILESS_MAIN(TesteRede)
#include "teste_rede.moc"
