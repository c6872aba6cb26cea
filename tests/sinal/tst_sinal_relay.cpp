// Dois canais (quem transmite e quem assiste) trocando pelo corvana-relay de verdade cada tipo
// de mensagem do protocolo, em texto claro e com TLS.
#include "relay/apoio_relay.h"
#include "sinal/apoio_sinal.h"
#include "relay/salas.h"
#include "tela/sinal.h"

#include <QSslConfiguration>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Every wait in this file gives up after 10 000 ms, so each protocol step has up to 10 seconds to
// show up.
constexpr int espera = 10000;

// Starts the asynchronous open and spins the event loop until the outcome object returned by rodar
// reports it finished. The result is true only if it finished within `espera` and did not fail, so
// a timeout and a failure both return false.
bool abrir(Sinal &sinal)
{
    auto desfecho = rodar(sinal.abrir());
    return QTest::qWaitFor([&] { return desfecho->terminou; }, espera) && !desfecho->falhou;
}

// Same shape as abrir for closing. A close that ends after `espera` counts as a failure even if it
// would succeed later.
bool fechar(Sinal &sinal)
{
    auto desfecho = rodar(sinal.fechar());
    return QTest::qWaitFor([&] { return desfecho->terminou; }, espera) && !desfecho->falhou;
}

// Builds the exact message expected from the relay so QCOMPARE checks the whole object. Any field
// the relay adds or fails to strip, such as a leftover "para", makes the comparison fail. A
// repeated key keeps the last value, because insert overwrites.
QJsonObject mensagem(std::initializer_list<std::pair<QString, QJsonValue>> campos)
{
    QJsonObject m;
    for (const auto &[k, v] : campos) m.insert(k, v);
    return m;
}

} // namespace

class TstSinalRelay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Clears the global relay address after each test, so a URL pointing at a relay process that
    // has already ended does not carry into the next test.
    void cleanup() { Sinal::definirEndereco({}); }

    // One real relay and three channels walk through every message type in order. Each step relies
    // on the one before it: the room code comes from "sala" and the viewer id from "espectador".
    void todasAsMensagens()
    {
        ProcessoRelay relay;
        QVERIFY(relay.iniciar());
        Sinal::definirEndereco(relay.url());

        // Each channel logs into its own Registro, so `quantas` and `ultima` count only the
        // messages that channel received.
        Registro doTransmissor, doEspectador, doOutro;
        Sinal transmissor(registrador(&doTransmissor));
        Sinal espectador(registrador(&doEspectador));
        Sinal outro(registrador(&doOutro));
        // Only the transmitter and the viewer count closes here. The end of the test expects zero,
        // because every close in this test is requested through fechar.
        int quedas = 0;
        transmissor.aoFechar = [&quedas] { ++quedas; };
        espectador.aoFechar = [&quedas] { ++quedas; };
        QVERIFY(abrir(transmissor));
        QVERIFY(abrir(espectador));
        QVERIFY(abrir(outro));

        // criar → sala
        transmissor.enviar({{QStringLiteral("t"), QStringLiteral("criar")}});
        QTRY_COMPARE_WITH_TIMEOUT(doTransmissor.quantas(QStringLiteral("sala")), 1, espera);
        const QString codigo = doTransmissor.ultima(QStringLiteral("sala")).value(QLatin1String("codigo")).toString();
        // The room code is expected as a 6-character string.
        QCOMPARE(codigo.size(), 6);

        // entrar com código errado → erro
        const QString errado = codigo == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
        outro.enviar({{QStringLiteral("t"), QStringLiteral("entrar")}, {QStringLiteral("codigo"), errado}});
        QTRY_COMPARE_WITH_TIMEOUT(doOutro.quantas(QStringLiteral("erro")), 1, espera);
        QCOMPARE(doOutro.ultima(QStringLiteral("erro")).value(QLatin1String("msg")).toString(),
                 relay::textos::salaNaoEncontrada);

        // entrar → entrou + espectador
        espectador.enviar({{QStringLiteral("t"), QStringLiteral("entrar")}, {QStringLiteral("codigo"), codigo}});
        // A successful join is seen on both sides: the viewer gets "entrou" and the transmitter
        // gets "espectador".
        QTRY_COMPARE_WITH_TIMEOUT(doEspectador.quantas(QStringLiteral("entrou")), 1, espera);
        QTRY_COMPARE_WITH_TIMEOUT(doTransmissor.quantas(QStringLiteral("espectador")), 1, espera);
        // This id is what the transmitter puts in "para" and what the relay puts in "de" for this
        // viewer's messages.
        const QString id = doTransmissor.ultima(QStringLiteral("espectador")).value(QLatin1String("id")).toString();
        QVERIFY(!id.isEmpty());

        // The SDP objects are tiny fixed payloads. Comparing them whole shows the relay passes
        // "sdp" through untouched.
        const QJsonObject oferta{{QStringLiteral("sdp"), QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n")},
                                 {QStringLiteral("type"), QStringLiteral("offer")}};
        const QJsonObject resposta{{QStringLiteral("sdp"), QStringLiteral("v=0\r\no=- 3 4 IN IP4 127.0.0.1\r\n")},
                                   {QStringLiteral("type"), QStringLiteral("answer")}};
        const QJsonObject candT{
            {QStringLiteral("candidate"), QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 5000 typ host")},
            {QStringLiteral("sdpMid"), QStringLiteral("0")},
            {QStringLiteral("sdpMLineIndex"), 0}};
        // JSON null in sdpMid and sdpMLineIndex checks that nulls survive the trip through the
        // relay, not only strings and numbers.
        const QJsonObject candE{
            {QStringLiteral("candidate"), QStringLiteral("candidate:2 1 UDP 1 127.0.0.1 6000 typ host")},
            {QStringLiteral("sdpMid"), QJsonValue::Null},
            {QStringLiteral("sdpMLineIndex"), QJsonValue::Null}};

        // oferta (para) → oferta
        transmissor.enviar({{QStringLiteral("t"), QStringLiteral("oferta")},
                            {QStringLiteral("para"), id},
                            {QStringLiteral("sdp"), oferta}});
        QTRY_COMPARE_WITH_TIMEOUT(doEspectador.quantas(QStringLiteral("oferta")), 1, espera);
        // The viewer sees only "t" and "sdp", so the relay must remove "para" before forwarding.
        QCOMPARE(doEspectador.ultima(QStringLiteral("oferta")),
                 mensagem({{QStringLiteral("t"), QStringLiteral("oferta")}, {QStringLiteral("sdp"), oferta}}));

        // resposta → resposta (de)
        espectador.enviar({{QStringLiteral("t"), QStringLiteral("resposta")}, {QStringLiteral("sdp"), resposta}});
        QTRY_COMPARE_WITH_TIMEOUT(doTransmissor.quantas(QStringLiteral("resposta")), 1, espera);
        // The viewer sends no "para"; the relay adds "de" with the viewer's id so the transmitter
        // knows who answered.
        QCOMPARE(doTransmissor.ultima(QStringLiteral("resposta")),
                 mensagem({{QStringLiteral("t"), QStringLiteral("resposta")},
                           {QStringLiteral("de"), id},
                           {QStringLiteral("sdp"), resposta}}));

        // ice (para) → ice, e ice → ice (de)
        transmissor.enviar({{QStringLiteral("t"), QStringLiteral("ice")},
                            {QStringLiteral("para"), id},
                            {QStringLiteral("cand"), candT}});
        // Both candidates are sent before either side is checked, so the two directions are in
        // flight at the same time.
        espectador.enviar({{QStringLiteral("t"), QStringLiteral("ice")}, {QStringLiteral("cand"), candE}});
        QTRY_COMPARE_WITH_TIMEOUT(doEspectador.quantas(QStringLiteral("ice")), 1, espera);
        QTRY_COMPARE_WITH_TIMEOUT(doTransmissor.quantas(QStringLiteral("ice")), 1, espera);
        QCOMPARE(doEspectador.ultima(QStringLiteral("ice")),
                 mensagem({{QStringLiteral("t"), QStringLiteral("ice")}, {QStringLiteral("cand"), candT}}));
        QCOMPARE(doTransmissor.ultima(QStringLiteral("ice")), mensagem({{QStringLiteral("t"), QStringLiteral("ice")},
                                                                        {QStringLiteral("de"), id},
                                                                        {QStringLiteral("cand"), candE}}));

        // O espectador sai fechando o canal → saiu
        QVERIFY(fechar(espectador));
        // Closing the viewer's channel is enough for the transmitter to get "saiu" carrying that
        // viewer's id.
        QTRY_COMPARE_WITH_TIMEOUT(doTransmissor.quantas(QStringLiteral("saiu")), 1, espera);
        QCOMPARE(doTransmissor.ultima(QStringLiteral("saiu")),
                 mensagem({{QStringLiteral("t"), QStringLiteral("saiu")}, {QStringLiteral("id"), id}}));

        // O outro (que errou o código antes) entra; o transmissor fecha → encerrada
        outro.enviar({{QStringLiteral("t"), QStringLiteral("entrar")}, {QStringLiteral("codigo"), codigo}});
        // A channel whose earlier "entrar" failed can still join the same room afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(doOutro.quantas(QStringLiteral("entrou")), 1, espera);
        QTRY_COMPARE_WITH_TIMEOUT(doTransmissor.quantas(QStringLiteral("espectador")), 2, espera);
        // The second viewer must get an id different from the one used by the viewer who left.
        QVERIFY(doTransmissor.ultima(QStringLiteral("espectador")).value(QLatin1String("id")).toString() != id);
        QVERIFY(fechar(transmissor));
        // When the transmitter's channel closes, every remaining viewer gets "encerrada".
        QTRY_COMPARE_WITH_TIMEOUT(doOutro.quantas(QStringLiteral("encerrada")), 1, espera);
        // Requested closes never trigger aoFechar; only the drop in relayCai should.
        QCOMPARE(quedas, 0);
        QVERIFY(fechar(outro));
    }

    // O relay cai com a sala aberta: os dois lados recebem `aoFechar`.
    void relayCai()
    {
        ProcessoRelay relay;
        QVERIFY(relay.iniciar());
        Sinal::definirEndereco(relay.url());
        Registro registro;
        Sinal sinal(registrador(&registro));
        int quedas = 0;
        sinal.aoFechar = [&quedas] { ++quedas; };
        QVERIFY(abrir(sinal));
        sinal.enviar({{QStringLiteral("t"), QStringLiteral("criar")}});
        QTRY_COMPARE_WITH_TIMEOUT(registro.quantas(QStringLiteral("sala")), 1, espera);
        // Kills the relay with no graceful close, so the channel sees the connection drop instead
        // of a close handshake.
        relay.processo().kill();
        // Exactly one aoFechar is expected for the single open channel.
        QTRY_COMPARE_WITH_TIMEOUT(quedas, 1, espera);
    }

    // O caminho de uma compilação para produção: wss:// com certificado verificado.
    void sobreTls()
    {
        CertificadoTeste certificado;
        QVERIFY(certificado.gerar());
        // Passing a certificate and key makes the relay serve TLS, which the next check confirms
        // through the wss scheme.
        ProcessoRelay relay(
            {QStringLiteral("--certificado"), certificado.certificado, QStringLiteral("--chave"), certificado.chave});
        QVERIFY(relay.iniciar());
        QCOMPARE(relay.url().scheme(), QStringLiteral("wss"));
        Sinal::definirEndereco(relay.url());

        Registro registro;
        // The default SSL configuration does not trust the generated certificate, so this open
        // must end in failure.
        Sinal semConfianca(registrador(&registro));
        auto recusa = rodar(semConfianca.abrir());
        // Waits directly instead of calling abrir, because abrir returns false for a timeout as
        // well. Here the open has to finish and then fail.
        QTRY_VERIFY_WITH_TIMEOUT(recusa->terminou, espera);
        QVERIFY(recusa->falhou);

        // The trusting configuration is installed only while the two channels open. The previous
        // one is restored before QVERIFY, so a failure here does not leave the process-wide
        // default changed.
        const QSslConfiguration anterior = QSslConfiguration::defaultConfiguration();
        QSslConfiguration::setDefaultConfiguration(certificado.confiando());
        Registro doTransmissor, doEspectador;
        Sinal transmissor(registrador(&doTransmissor));
        Sinal espectador(registrador(&doEspectador));
        // `&&` short-circuits, so the viewer is not opened if the transmitter fails to open.
        const bool abriu = abrir(transmissor) && abrir(espectador);
        QSslConfiguration::setDefaultConfiguration(anterior);
        QVERIFY(abriu);

        transmissor.enviar({{QStringLiteral("t"), QStringLiteral("criar")}});
        QTRY_COMPARE_WITH_TIMEOUT(doTransmissor.quantas(QStringLiteral("sala")), 1, espera);
        // The code is forwarded as the JSON value from "sala", with no conversion to a string.
        espectador.enviar(
            {{QStringLiteral("t"), QStringLiteral("entrar")},
             {QStringLiteral("codigo"), doTransmissor.ultima(QStringLiteral("sala")).value(QLatin1String("codigo"))}});
        QTRY_COMPARE_WITH_TIMEOUT(doEspectador.quantas(QStringLiteral("entrou")), 1, espera);
        QTRY_COMPARE_WITH_TIMEOUT(doTransmissor.quantas(QStringLiteral("espectador")), 1, espera);
    }
};

// No GUI is needed; only the event loop and the network are used.
QTEST_GUILESS_MAIN(TstSinalRelay)
#include "tst_sinal_relay.moc"
