// Regras puras do player: quais mensagens do motor viram erro, formatos de tempo, teclas, mudo.
#include "player/regras.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace player;

// Checks the pure rules in player/regras.h directly, without windows or an engine, which is why
// the main below creates no application object.
class TstRegrasPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textoDeErro_data()
    {
        QTest::addColumn<QString>("prefixo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");

        // The accepted prefixes (file, stream, vd, ad, cplayer) keep their text with surrounding
        // whitespace and the trailing newline removed.
        QTest::newRow("file") << "file"
                              << "Cannot open file '/x.mp4': No such file or directory\n"
                              << "Cannot open file '/x.mp4': No such file or directory";
        QTest::newRow("stream, aparado") << "stream"
                                         << "  Failed to open http://h/x.ts.\n"
                                         << "Failed to open http://h/x.ts.";
        QTest::newRow("vd") << "vd"
                            << "Could not open codec.\n"
                            << "Could not open codec.";
        QTest::newRow("ad") << "ad"
                            << "Could not open codec.\n"
                            << "Could not open codec.";
        QTest::newRow("cplayer") << "cplayer"
                                 << "Failed to recognize file format.\n"
                                 << "Failed to recognize file format.";
        // For the exact prefix ffmpeg, only text that starts with "tcp:" is accepted.
        QTest::newRow("ffmpeg tcp") << "ffmpeg"
                                    << "tcp: Connection to tcp://127.0.0.1:1 failed: Connection refused\n"
                                    << "tcp: Connection to tcp://127.0.0.1:1 failed: Connection refused";
        QTest::newRow("ffmpeg tls fica de fora") << "ffmpeg"
                                                 << "tls: An unexpected TLS packet was received.\n"
                                                 << "";
        QTest::newRow("ffmpeg http fica de fora") << "ffmpeg"
                                                  << "http: HTTP error 404 Not Found\n"
                                                  << "";
        // "tcp:" precisa estar no começo do texto como veio, não depois de espaços.
        QTest::newRow("ffmpeg tcp no meio") << "ffmpeg"
                                            << "  tcp: x\n"
                                            << "";
        // Prefixes must match exactly: a longer name, a different case, a shared start or an empty
        // prefix all give an empty result.
        QTest::newRow("ffmpeg/demuxer não é ffmpeg") << "ffmpeg/demuxer"
                                                     << "tcp: x\n"
                                                     << "";
        QTest::newRow("prefixo com maiúscula") << "Stream"
                                               << "Failed\n"
                                               << "";
        QTest::newRow("outro módulo") << "ytdl_hook"
                                      << "youtube-dl failed\n"
                                      << "";
        QTest::newRow("prefixo que só começa igual") << "streamx"
                                                     << "Failed\n"
                                                     << "";
        QTest::newRow("vazio") << ""
                               << "Failed\n"
                               << "";
        // Credenciais nos endereços nunca chegam à faixa de erro.
        QTest::newRow("caminho xtream") << "stream"
                                        << "Failed to open http://srv:80/live/fulano/s3nh4/12.ts.\n"
                                        << "Failed to open http://srv:80/live/***/***/12.ts.";
        // After /movie/ the same masking applies, including a percent-encoded segment.
        QTest::newRow("filme xtream") << "stream"
                                      << "Failed to open http://srv/movie/u/p%26x/9.mkv."
                                      << "Failed to open http://srv/movie/***/***/9.mkv.";
        // Everything before @ in the authority becomes a single ***.
        QTest::newRow("usuário no endereço") << "stream"
                                             << "Failed to open https://ana:segredo@h/x.m3u8."
                                             << "Failed to open https://***@h/x.m3u8.";
        // The values of the username and Password query parameters are masked, and other
        // parameters such as type are kept.
        QTest::newRow("parâmetros") << "ffmpeg"
                                    << "tcp: http://h/get.php?username=ana&Password=s&type=m3u failed"
                                    << "tcp: http://h/get.php?username=***&Password=***&type=m3u failed";
    }

    void textoDeErro()
    {
        QFETCH(QString, prefixo);
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(player::textoDeErro(prefixo, texto), esperado);
    }

    void formatarTempo_data()
    {
        QTest::addColumn<double>("posicao");
        QTest::addColumn<double>("duracao");
        QTest::addColumn<QString>("esperado");

        // Fractions are truncated: 65.4 s gives 01:05. Durations up to 3600 s use mm:ss, so
        // exactly one hour reads 60:00.
        QTest::newRow("mm:ss") << 65.4 << 600.0 << "01:05 / 10:00";
        QTest::newRow("exatamente uma hora ainda é mm:ss") << 3599.0 << 3600.0 << "59:59 / 60:00";
        // Past an hour both halves switch to hh:mm:ss: 3661 s is 01:01:01.
        QTest::newRow("hh:mm:ss passando de uma hora") << 3661.0 << 3601.0 << "01:01:01 / 01:00:01";
        // Up to 86400 s the format stays hh:mm:ss, so a full day reads 24:00:00.
        QTest::newRow("exatamente um dia ainda é hh:mm:ss") << 0.0 << 86400.0 << "00:00:00 / 24:00:00";
        // Past a day a three-digit day field is added in front: 90061 = 86400 + 3661 gives
        // 001:01:01:01.
        QTest::newRow("dias com três dígitos") << 90061.0 << 86401.0 << "001:01:01:01 / 001:00:00:01";
        // A duration of 0, used for live streams, still formats as 00:00.
        QTest::newRow("sem duração (ao vivo)") << 125.0 << 0.0 << "02:05 / 00:00";
        QTest::newRow("negativo e NaN viram zero")
            << -3.0 << std::numeric_limits<double>::quiet_NaN() << "00:00 / 00:00";
    }

    void formatarTempo()
    {
        QFETCH(double, posicao);
        QFETCH(double, duracao);
        QFETCH(QString, esperado);
        QCOMPARE(textoPosicao(posicao, duracao), esperado);
    }

    void teclas_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<int>("acao");

        // Play and pause map to separate actions, while the toggle key and Space share
        // alternarPausa. This is why the pause key leaves already-paused playback paused.
        QTest::newRow("play") << int(Qt::Key_MediaPlay) << int(Acao::tocar);
        QTest::newRow("pause") << int(Qt::Key_MediaPause) << int(Acao::pausar);
        QTest::newRow("play/pause") << int(Qt::Key_MediaTogglePlayPause) << int(Acao::alternarPausa);
        QTest::newRow("espaço") << int(Qt::Key_Space) << int(Acao::alternarPausa);
        QTest::newRow("próxima") << int(Qt::Key_MediaNext) << int(Acao::proximo);
        QTest::newRow("anterior") << int(Qt::Key_MediaPrevious) << int(Acao::anterior);
        QTest::newRow("J") << int(Qt::Key_J) << int(Acao::voltar10);
        QTest::newRow("I") << int(Qt::Key_I) << int(Acao::avancar10);
        QTest::newRow("esquerda") << int(Qt::Key_Left) << int(Acao::voltar2);
        QTest::newRow("direita") << int(Qt::Key_Right) << int(Acao::avancar2);
        QTest::newRow("cima") << int(Qt::Key_Up) << int(Acao::volumeMais);
        QTest::newRow("baixo") << int(Qt::Key_Down) << int(Acao::volumeMenos);
        QTest::newRow("F") << int(Qt::Key_F) << int(Acao::alternarTelaCheia);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Acao::sairTelaCheia);
        // Keys without a mapping return nenhuma.
        QTest::newRow("K não faz nada") << int(Qt::Key_K) << int(Acao::nenhuma);
    }

    void teclas()
    {
        QFETCH(int, tecla);
        QFETCH(int, acao);
        QCOMPARE(int(acaoDaTecla(tecla)), acao);
    }

    void mudo()
    {
        Mudo m;
        // Sem mudo: lembra e zera; com mudo: devolve o lembrado.
        QCOMPARE(m.clicar(35), 0.0);
        QVERIFY(m.ativo);
        // Muted: returns the remembered 35, whatever volume it is given.
        QCOMPARE(m.clicar(0), 35.0);
        QVERIFY(!m.ativo);
        // Volume já em zero sem mudo: vai a 100.
        QCOMPARE(m.clicar(0), 100.0);
        QVERIFY(!m.ativo);
        // Subir o volume por outro caminho desfaz o mudo: o próximo clique volta a zerar.
        QCOMPARE(m.clicar(60), 0.0);
        // Any volume change reported through volumeMudou clears ativo, so the next click mutes
        // again and remembers the current 5.
        m.volumeMudou(5);
        QVERIFY(!m.ativo);
        QCOMPARE(m.clicar(5), 0.0);
        QCOMPARE(m.lembrado, 5.0);
    }

    void limiteDoVolume()
    {
        // Volume is clamped to [0, 100], and NaN becomes 0.
        QCOMPARE(limitarVolume(105), 100.0);
        QCOMPARE(limitarVolume(-5), 0.0);
        QCOMPARE(limitarVolume(std::numeric_limits<double>::quiet_NaN()), 0.0);
    }
};

// QTEST_APPLESS_MAIN runs these pure checks without an application object.
QTEST_APPLESS_MAIN(TstRegrasPlayer)
#include "tst_regras_player.moc"
