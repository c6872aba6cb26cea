// O corvana-cli pelo seu processo de verdade: códigos de saída, linhas JSON e as mensagens do programa.
#include "comum/servidor_http.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// codigo stays -1 when the process does not start, times out or crashes, so a test expecting 0, 1
// or 2 fails.
struct Saida {
    int codigo = -1;
    QByteArray out, err;
};

// Two entries: one with logo and group, and one whose URL holds /movie/ and ends in .mp4, which
// the CLI reports with tipo filme.
const QByteArray m3u =
    "#EXTM3U\n#EXTINF:-1 tvg-logo=\"http://l/1.png\" group-title=\"Notícias\",Canal Um\nhttp://x/1.ts\n"
    "#EXTINF:-1 group-title=\"Filmes\",Filme\nhttp://x/movie/u/p/2.mp4\n";

} // namespace

class TstCli : public QObject {
    Q_OBJECT
    teste::ServidorHttp m_srv;
    QTemporaryDir m_dir;

    // O servidor responde enquanto o laço de eventos gira: espera o processo sem bloqueá-lo.
    Saida rodar(const QStringList &args, const QByteArray &entrada = {}, const QString &senha = {},
                qint64 limiteDeMemoria = 0)
    {
        QProcess p;
#ifdef Q_OS_UNIX
        // The modifier runs in the child before the program starts, so only the CLI gets the
        // address-space limit and the test process keeps its own.
        if (limiteDeMemoria > 0) {
            p.setChildProcessModifier([limiteDeMemoria] {
                const rlimit r{rlim_t(limiteDeMemoria), rlim_t(limiteDeMemoria)};
                ::setrlimit(RLIMIT_AS, &r);
            });
        }
#endif
        // The inherited CORVANA_SENHA is always removed; it is set again only when senha is
        // non-null, so the default QString{} means no variable at all.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("CORVANA_SENHA");
        if (!senha.isNull()) env.insert("CORVANA_SENHA", senha);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CORVANA_CLI), args);
        // Returns a Saida with codigo -1 if the program cannot start.
        if (!p.waitForStarted(5000)) return {};
        // Closing stdin after writing lets the CLI see end of input when it reads the password.
        p.write(entrada);
        p.closeWriteChannel();
        // qWait spins the event loop, so m_srv in this same process can answer the CLI's requests;
        // waitForFinished would block it.
        QDeadlineTimer prazo(60000);
        while (p.state() != QProcess::NotRunning && !prazo.hasExpired()) QTest::qWait(10);
        // Past 60 s the process is killed and the run counts as failed with codigo -1.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
            return {};
        }
        // A crash reports -1 rather than whatever exit code QProcess holds.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_srv.iniciar());
        m_srv.rota("/lista.m3u", teste::Resposta::ok(m3u));
        // Any other password gets auth 0; the right one gets auth 1 without action, one category
        // and one stream for the two known actions, and 404 otherwise.
        m_srv.rota("/player_api.php", [](const teste::Requisicao &r) {
            const QString acao = r.parametro("action");
            if (r.parametro("password") != "p&ss #1") return teste::Resposta::json(R"({"user_info":{"auth":0}})");
            if (acao.isEmpty()) return teste::Resposta::json(R"({"user_info":{"auth":1}})");
            if (acao == "get_live_categories")
                return teste::Resposta::json(R"([{"category_id":"7","category_name":"Esportes"}])");
            if (acao == "get_live_streams")
                return teste::Resposta::json(R"([{"name":"Canal","stream_id":12,"category_id":7}])");
            return teste::Resposta::comStatus(404);
        });
    }

    // Every row is a misuse the CLI must reject with exit code 2.
    void usoErrado_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nada") << QStringList{};
        QTest::newRow("modo desconhecido") << QStringList{"rss", "x"};
        QTest::newRow("m3u sem alvo") << QStringList{"m3u"};
        QTest::newRow("xtream sem usuário") << QStringList{"xtream", "srv"};
        QTest::newRow("opção desconhecida") << QStringList{"m3u", "a.m3u", "--senha", "x"};
        QTest::newRow("dois formatos") << QStringList{"m3u", "a.m3u", "--json", "--resumo"};
        QTest::newRow("lista-id sem valor") << QStringList{"m3u", "a.m3u", "--lista-id"};
    }

    void usoErrado()
    {
        QFETCH(QStringList, args);
        const Saida s = rodar(args);
        // Misuse prints the usage text on stderr only and nothing on stdout.
        QCOMPARE(s.codigo, 2);
        QVERIFY(s.err.contains("Uso:"));
        QVERIFY(s.out.isEmpty());
    }

    void m3uPorArquivoEPorEndereco()
    {
        const QString arq = m_dir.filePath("minha.m3u");
        QFile f(arq);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m3u);
        f.close();
        // The same file, read from disk and fetched over HTTP, must give identical JSON lines in
        // identical key order.
        for (const QString &alvo : {arq, m_srv.url(u"/lista.m3u")}) {
            const Saida s = rodar({"m3u", alvo, "--lista-id", "L9"});
            QCOMPARE(s.codigo, 0);
            const QList<QByteArray> linhas = s.out.trimmed().split('\n');
            QCOMPARE(linhas.size(), 2);
            const QByteArray primeira =
                R"({"nome":"Canal Um","url":"http://x/1.ts","grupo":"Notícias","logo":"http://l/1.png","tipo":"aoVivo","listaId":"L9"})";
            QCOMPARE(linhas[0], primeira);
            QCOMPARE(QJsonDocument::fromJson(linhas[1]).object().value("tipo").toString(), QString("filme"));
        }
        const QByteArray idPadrao = R"("listaId":"cli")";
        // Without --lista-id the items carry listaId "cli".
        QVERIFY(rodar({"m3u", arq}).out.contains(idPadrao));
    }

    void resumo()
    {
        const Saida s = rodar({"m3u", m_srv.url(u"/lista.m3u"), "--resumo"});
        QCOMPARE(s.codigo, 0);
        // The summary is tab-separated name and count lines: the total, per tipo and per group.
        QVERIFY2(s.out.contains("itens\t2\n"), s.out.constData());
        QVERIFY(s.out.contains("aoVivo\t1\n") && s.out.contains("filme\t1\n"));
        QVERIFY(s.out.contains("Notícias\t1\n"));
    }

    // Each row must exit with code 1 and print exactly the given line on stderr.
    void falhasComAMensagemDoPrograma_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("mensagem");
        QTest::newRow("404") << QStringList{"m3u", m_srv.url(u"/nada.m3u")}
                             << QByteArray("O servidor respondeu com erro 404.\n");
        QTest::newRow("esquema") << QStringList{"m3u", "ftp://x/l.m3u"}
                                 << QByteArray("Endereço inválido. Use http:// ou https://\n");
        const QString semItens = m_dir.filePath("sem-itens.m3u");
        QFile f(semItens);
        f.open(QIODevice::WriteOnly);
        f.write("#EXTM3U\n# só comentários\n\n");
        f.close();
        QTest::newRow("arquivo sem itens")
            << QStringList{"m3u", semItens} << QByteArray("A lista foi lida, mas não tem nenhum item reproduzível.\n");
        // Um arquivo sem fim é lido só até o limite de uma lista, e a mensagem é toda em português.
        QTest::newRow("arquivo sem fim")
            << QStringList{"m3u", "/dev/zero"}
            << QByteArray("Não foi possível ler o arquivo /dev/zero (passa do limite de 256 MB de uma lista).\n");
        QTest::newRow("pasta") << QStringList{"m3u", m_dir.path()}
                               << ("Não foi possível ler o arquivo " + m_dir.path().toUtf8() +
                                   " (é uma pasta, não um arquivo).\n");
    }

    void falhasComAMensagemDoPrograma()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, mensagem);
        const Saida s = rodar(args);
        QCOMPARE(s.codigo, 1);
        QCOMPARE(s.err, mensagem);
        QVERIFY(s.out.isEmpty());
    }

    void arquivoAusente()
    {
        // The reason is fixed but the rest of the path varies, so only the start and the end of
        // the message are checked.
        const Saida s = rodar({"m3u", m_dir.filePath("nao-existe.m3u")});
        QCOMPARE(s.codigo, 1);
        QVERIFY(s.err.startsWith("Não foi possível ler o arquivo"));
        QVERIFY2(s.err.endsWith("(o arquivo não existe).\n"), s.err.constData());
    }

    // Uma alocação que falha de verdade (espaço de endereços limitado a 200 MB, lista de 30 MB)
    // termina com a mensagem em português, nunca com uma queda nem com "std::bad_alloc".
    void faltaDeMemoriaViraMensagem()
    {
#ifndef Q_OS_UNIX
        QSKIP("limite de memória só no Unix");
#else
        const QString arq = m_dir.filePath("grande.m3u");
        QFile f(arq);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray bloco;
        // 1000 entries spread over 50 groups are written repeatedly until the file reaches 30 MB.
        for (int i = 0; i < 1000; ++i)
            bloco += "#EXTINF:-1 group-title=\"G" + QByteArray::number(i % 50) + "\",Canal " + QByteArray::number(i) +
                     "\nhttp://h/" + QByteArray::number(i) + ".ts\n";
        while (f.size() < 30 * 1024 * 1024) f.write(bloco);
        f.close();
        // The fourth argument caps the CLI's address space at 200 MB; the file is removed right
        // after to free the disk space.
        const Saida s = rodar({"m3u", arq, "--resumo"}, {}, {}, qint64(200) * 1024 * 1024);
        QFile::remove(arq);
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.err.endsWith("(memória insuficiente).\n"), s.err.constData());
        QVERIFY(!s.err.contains("bad_alloc"));
#endif
    }

    void xtreamComSenhaDoAmbienteOuDaEntrada()
    {
        // The server is given without a scheme and with a trailing slash, and the user with spaces
        // around it.
        const QString srv = QStringLiteral("127.0.0.1:%1/").arg(m_srv.porta());
        Saida s = rodar({"xtream", srv, " fulano "}, {}, "p&ss #1");
        QCOMPARE(s.codigo, 0);
        const QByteArray grupo = R"("grupo":"Esportes")";
        QVERIFY2(s.out.contains(grupo), s.out.constData());
        // The user appears trimmed and the password percent-encoded in the stream URL (& as %26,
        // space as %20, # as %23).
        QVERIFY(s.out.contains("/live/fulano/p%26ss%20%231/12."));

        // The same account with the password read from stdin instead of the environment.
        s = rodar({"xtream", srv, "fulano"}, "p&ss #1\n");
        QCOMPARE(s.codigo, 0);

        // A wrong password exits with 1, and the message must not repeat the password typed.
        s = rodar({"xtream", srv, "fulano"}, "errada\n");
        QCOMPARE(s.codigo, 1);
        QCOMPARE(s.err, QByteArray("Usuário ou senha da conta Xtream não conferem.\n"));
        QVERIFY(!s.err.contains("errada"));
    }
};

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
