// As regras do relay sem rede, com sorteio e relógio controlados pelo teste.
#include "relay/salas.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

using namespace relay;
using namespace std::chrono_literals;

namespace {

// Fake clock that the test moves by hand. It starts 1000 hours after the clock's epoch, and every
// change to `agora` counts only when `Salas` next reads it.
struct RelogioFalso {
    relay::Relogio::time_point agora = relay::Relogio::time_point{} + 1000h;
    std::function<relay::Relogio::time_point()> funcao()
    {
        // The lambda captures `this`, not a copy of `agora`, so later `agora += …` steps are seen.
        // The `RelogioFalso` must therefore outlive the `Salas` that holds this function.
        return [this] { return agora; };
    }
};

// Invalid JSON, or JSON that is not an object, yields an empty `QJsonObject`, so a missing field
// then reads as an empty string.
QJsonObject objeto(const QByteArray &texto) { return QJsonDocument::fromJson(texto).object(); }

// Compact form, with no spaces or newlines, is what the relay is fed as incoming text in every
// test here.
QByteArray json(const QJsonObject &objeto) { return QJsonDocument(objeto).toJson(QJsonDocument::Compact); }

// Os textos que `cliente` recebe nos efeitos, decodificados.
QList<QJsonObject> para(const Efeitos &efeitos, Cliente cliente)
{
    QList<QJsonObject> saida;
    for (const Efeito &e : efeitos) {
        // An effect with empty text is not a message: it is the close order that `fecha` detects,
        // so it is skipped here. An error followed by a close therefore still counts as one
        // message.
        if (e.cliente == cliente && !e.texto.isEmpty()) saida.append(objeto(e.texto));
    }
    return saida;
}

// True when some effect for `cliente` has empty text, which the tests treat as the relay telling
// that connection to close.
bool fecha(const Efeitos &efeitos, Cliente cliente)
{
    return std::any_of(efeitos.cbegin(), efeitos.cend(),
                       [&](const Efeito &e) { return e.cliente == cliente && e.texto.isEmpty(); });
}

QString erroDe(const Efeitos &efeitos, Cliente cliente)
{
    // Returns `msg` only if the client got exactly one message and it has `t` = "erro". Zero
    // messages, extra messages or a non-error give an empty string, so comparing with a `textos::`
    // value fails in all those cases.
    const auto recebidas = para(efeitos, cliente);
    return recebidas.size() == 1 && recebidas[0].value(QLatin1String("t")).toString() == QLatin1String("erro")
               ? recebidas[0].value(QLatin1String("msg")).toString()
               : QString();
}

QString criar(Salas &salas, Cliente cliente)
{
    // The creator's first reply carries `codigo`. If that reply is an error it has no `codigo`, so
    // the result is empty, and tests use `isEmpty()` to mean "not created".
    const auto recebidas = para(salas.receberTexto(cliente, "{\"t\":\"criar\"}"), cliente);
    return recebidas.isEmpty() ? QString() : recebidas[0].value(QLatin1String("codigo")).toString();
}

Efeitos entrar(Salas &salas, Cliente cliente, const QString &codigo)
{
    // Builds `{"t":"entrar","codigo":…}` through `json`, so codes with any characters are escaped
    // properly.
    return salas.receberTexto(
        cliente, json({{QStringLiteral("t"), QStringLiteral("entrar")}, {QStringLiteral("codigo"), codigo}}));
}

// Entra e devolve o id que o transmissor recebeu.
QString entrarComId(Salas &salas, Cliente cliente, const QString &codigo, Cliente transmissor)
{
    // The id comes from the first message the transmitter receives as a result of this join, not
    // from anything sent to the joining client. The result is empty if the transmitter got
    // nothing.
    const auto recebidas = para(entrar(salas, cliente, codigo), transmissor);
    return recebidas.isEmpty() ? QString() : recebidas[0].value(QLatin1String("id")).toString();
}

} // namespace

// Drives `Salas` straight through `conectar`, `receberTexto`, `desconectar` and `limpar`, using
// small numbers as clients and address strings as their endpoints, and reads only the returned
// effects.
class TstSalas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Um sorteio que repete muito: cada código continua único, e o esgotamento vira "servidor cheio".
    void codigosComSorteioRepetitivo()
    {
        // Call counter for the draw below. It is captured by reference, so it keeps growing across
        // every creation.
        quint32 n = 0;
        Limites limites;
        limites.salasMax = 10;
        // For a limit of 1000000 the draw gives 0, 7, 14, 21, then 0 again, since n=4 gives 4 % 4
        // = 0. Any other limit draws 0. Only four distinct codes can ever come out, while
        // `salasMax` (10) is not the constraint.
        Salas salas(limites, [&n](quint32 limite) { return limite == 1000000 ? (n++ % 4) * 7 : 0u; });
        QSet<QString> codigos;
        for (Cliente c = 1; c <= 4; ++c) {
            salas.conectar(c, QStringLiteral("10.0.0.%1").arg(c));
            codigos.insert(criar(salas, c));
        }
        // Codes are six digits, zero-padded, so a draw of 7 becomes "000007". All four distinct
        // draws were used, none twice.
        QCOMPARE(codigos, (QSet<QString>{QStringLiteral("000000"), QStringLiteral("000007"), QStringLiteral("000014"),
                                         QStringLiteral("000021")}));
        salas.conectar(5, QStringLiteral("10.0.0.5"));
        // The fifth creation can only draw codes already taken. The expected answer is
        // `servidorCheio`, not a duplicate code, even though 4 < `salasMax`.
        QCOMPARE(erroDe(salas.receberTexto(5, "{\"t\":\"criar\"}"), 5), textos::servidorCheio);
        // The failed creation must not leave a room behind.
        QCOMPARE(salas.salasAbertas(), 4);
    }

    void limiteDeSalasNoTotal()
    {
        Limites limites;
        // Three clients compete for two rooms.
        limites.salasMax = 2;
        Salas salas(limites);
        for (Cliente c = 1; c <= 3; ++c) salas.conectar(c, QStringLiteral("10.0.0.%1").arg(c));
        QVERIFY(!criar(salas, 1).isEmpty());
        QVERIFY(!criar(salas, 2).isEmpty());
        QCOMPARE(erroDe(salas.receberTexto(3, "{\"t\":\"criar\"}"), 3), textos::servidorCheio);
        // Disconnecting room 1's creator must free its slot. Otherwise client 3 would get
        // `servidorCheio` again.
        salas.desconectar(1);
        QVERIFY(!criar(salas, 3).isEmpty());
    }

    // Milhares de entradas e saídas na mesma sala: nenhum identificador se repete.
    void idsNuncaRepetidos()
    {
        Salas salas;
        salas.conectar(1, QStringLiteral("10.0.0.1"));
        const QString codigo = criar(salas, 1);
        QSet<QString> ids;
        // Each join uses its own address, 10.1.(i/200).(i%200). For example, i=12345 gives
        // 10.1.61.145.
        constexpr int total = 20000;
        for (int i = 0; i < total; ++i) {
            // Starting at 100 keeps joiners apart from the creator, client 1.
            const Cliente c = 100 + i;
            salas.conectar(c, QStringLiteral("10.1.%1.%2").arg(i / 200).arg(i % 200));
            const QString id = entrarComId(salas, c, codigo, 1);
            QVERIFY(!id.isEmpty());
            ids.insert(id);
            // Leaving before the next join means at most one viewer exists at a time. An id must
            // stay unused even after its owner is gone.
            salas.desconectar(c);
        }
        // One distinct id per join: any reuse would make the set smaller than 20000.
        QCOMPARE(ids.size(), total);
    }

    // O conteúdo passa intacto; o relay tira `para` e campos extras e acrescenta `de`.
    void repasse()
    {
        Salas salas;
        salas.conectar(1, QStringLiteral("10.0.0.1"));
        salas.conectar(2, QStringLiteral("10.0.0.2"));
        const QString codigo = criar(salas, 1);
        const QString id = entrarComId(salas, 2, codigo, 1);

        // The SDP text carries CRLF, a non-ASCII word, a quote, a backslash and a non-Latin
        // symbol. All of them must come through unchanged.
        const QJsonObject sdp{{QStringLiteral("sdp"), QStringLiteral("v=0\r\ns=ação \"x\" \\ \u2603\r\n")},
                              {QStringLiteral("type"), QStringLiteral("offer")}};
        // The transmitter addresses viewer `id` and adds an unknown `extra` field.
        Efeitos efeitos = salas.receberTexto(1, json({{QStringLiteral("t"), QStringLiteral("oferta")},
                                                      {QStringLiteral("para"), id},
                                                      {QStringLiteral("sdp"), sdp},
                                                      {QStringLiteral("extra"), 1}}));
        QCOMPARE(efeitos.size(), 1);
        QCOMPARE(efeitos[0].cliente, Cliente(2));
        // The object compared holds only `t` and `sdp`: `para` and `extra` are dropped, and no
        // `de` is added on this direction.
        QCOMPARE(objeto(efeitos[0].texto),
                 (QJsonObject{{QStringLiteral("t"), QStringLiteral("oferta")}, {QStringLiteral("sdp"), sdp}}));
        // `QJsonObject` equality ignores text layout, so the raw prefix checks that `t` is the
        // first key in the forwarded text.
        QVERIFY(efeitos[0].texto.startsWith("{\"t\":\"oferta\","));

        const QJsonObject cand{
            {QStringLiteral("candidate"), QStringLiteral("candidate:1 1 udp 1 127.0.0.1 9 typ host")},
            {QStringLiteral("sdpMid"), QJsonValue::Null},
            {QStringLiteral("sdpMLineIndex"), 0}};
        // The viewer sends a `para` that matches no one. It is ignored, and the candidate still
        // goes to transmitter 1.
        efeitos = salas.receberTexto(2, json({{QStringLiteral("t"), QStringLiteral("ice")},
                                              {QStringLiteral("cand"), cand},
                                              {QStringLiteral("para"), QStringLiteral("qualquer")}}));
        QCOMPARE(efeitos.size(), 1);
        QCOMPARE(efeitos[0].cliente, Cliente(1));
        // The relay adds `de` with the viewer's id, so the transmitter knows who sent the
        // candidate.
        QCOMPARE(objeto(efeitos[0].texto), (QJsonObject{{QStringLiteral("t"), QStringLiteral("ice")},
                                                        {QStringLiteral("de"), id},
                                                        {QStringLiteral("cand"), cand}}));
        // `de` comes right after `t` in the forwarded text.
        QVERIFY(efeitos[0].texto.startsWith("{\"t\":\"ice\",\"de\":"));

        // Candidato nulo passa (o espectador o ignora); de outro tipo é recusado.
        efeitos = salas.receberTexto(1, json({{QStringLiteral("t"), QStringLiteral("ice")},
                                              {QStringLiteral("para"), id},
                                              {QStringLiteral("cand"), QJsonValue::Null}}));
        // Exactly one message reaches viewer 2 for a null `cand`.
        QCOMPARE(para(efeitos, 2).size(), 1);
        efeitos = salas.receberTexto(1, json({{QStringLiteral("t"), QStringLiteral("ice")},
                                              {QStringLiteral("para"), id},
                                              {QStringLiteral("cand"), QStringLiteral("texto")}}));
        // A string `cand` is answered to the sender with `mensagemInvalida`, and nothing is
        // forwarded.
        QCOMPARE(erroDe(efeitos, 1), textos::mensagemInvalida);
        efeitos = salas.receberTexto(1, json({{QStringLiteral("t"), QStringLiteral("oferta")},
                                              {QStringLiteral("para"), 3},
                                              {QStringLiteral("sdp"), sdp}}));
        // `para` must be a string. A number is rejected the same way.
        QCOMPARE(erroDe(efeitos, 1), textos::mensagemInvalida);
    }

    // Mensagens para quem já saiu, ou de quem assistia a uma sala encerrada, somem sem "erro";
    // e um transmissor não alcança espectadores de outra sala.
    void mensagensSemDestino()
    {
        Limites limites;
        Salas salas(limites);
        // Four clients: 1 and 3 create rooms, 2 joins room `codigo`, 4 joins room `outra`.
        for (Cliente c = 1; c <= 4; ++c) salas.conectar(c, QStringLiteral("10.0.0.%1").arg(c));
        const QString codigo = criar(salas, 1);
        const QString outra = criar(salas, 3);
        const QString id = entrarComId(salas, 2, codigo, 1);
        const QString idOutra = entrarComId(salas, 4, outra, 3);

        const QByteArray paraOutra =
            json({{QStringLiteral("t"), QStringLiteral("ice")}, {QStringLiteral("para"), idOutra}});
        // Transmitter 1 names a viewer of room `outra`. The result has no effects at all: no
        // delivery and no error back.
        QVERIFY(salas.receberTexto(1, paraOutra).isEmpty());

        // When viewer 2 leaves, its transmitter gets `saiu` with that viewer's id.
        QCOMPARE(para(salas.desconectar(2), 1),
                 (QList<QJsonObject>{
                     QJsonObject{{QStringLiteral("t"), QStringLiteral("saiu")}, {QStringLiteral("id"), id}}}));
        // The id of a viewer who left now reaches no one, and the sender gets no error either.
        QVERIFY(
            salas.receberTexto(1, json({{QStringLiteral("t"), QStringLiteral("ice")}, {QStringLiteral("para"), id}}))
                .isEmpty());

        // Disconnecting transmitter 3 ends room `outra`.
        const Efeitos fim = salas.desconectar(3);
        // Viewer 4 is told with a bare `encerrada` message.
        QCOMPARE(para(fim, 4), (QList<QJsonObject>{QJsonObject{{QStringLiteral("t"), QStringLiteral("encerrada")}}}));
        QVERIFY(!salas.participa(4));
        // Former viewer 4 no longer belongs to a room, so its signalling messages produce no
        // effects.
        QVERIFY(salas.receberTexto(4, "{\"t\":\"ice\",\"cand\":null}").isEmpty());
        QVERIFY(salas.receberTexto(4, "{\"t\":\"resposta\",\"sdp\":{}}").isEmpty());
        // The closed room's code no longer resolves.
        QCOMPARE(erroDe(entrar(salas, 4, outra), 4), textos::salaNaoEncontrada);
    }

    // Só fracassos gastam o balde de tentativas; ele se refaz com o tempo.
    void tentativas()
    {
        RelogioFalso relogio;
        Limites limites;
        // Three tokens per minute means one token every 20 s. Each address starts with a full
        // bucket of 3.
        limites.tentativasPorMinuto = 3;
        Salas salas(limites, {}, relogio.funcao());
        salas.conectar(1, QStringLiteral("10.0.0.1"));
        const QString codigo = criar(salas, 1);
        // A code certain to differ from the real one: 999999, or 999998 when the real code happens
        // to be 999999.
        const QString errado = codigo == QLatin1String("999999") ? QStringLiteral("999998") : QStringLiteral("999999");

        // Acertos repetidos não contam.
        for (Cliente c = 10; c < 20; ++c) {
            // Ten successful joins all come from 10.0.0.9. If successes spent tokens, the bucket
            // would be empty before the failures below.
            salas.conectar(c, QStringLiteral("10.0.0.9"));
            QVERIFY(!entrarComId(salas, c, codigo, 1).isEmpty());
            salas.desconectar(c);
        }

        salas.conectar(2, QStringLiteral("10.0.0.9"));
        // The three wrong codes use up all three tokens of 10.0.0.9.
        for (int i = 0; i < 3; ++i) QCOMPARE(erroDe(entrar(salas, 2, errado), 2), textos::salaNaoEncontrada);
        // The fourth attempt is refused even with the right code, so the token check comes before
        // the code lookup.
        QCOMPARE(erroDe(entrar(salas, 2, codigo), 2), textos::muitasTentativas);
        // Outro endereço não é afetado.
        salas.conectar(3, QStringLiteral("10.0.0.10"));
        QVERIFY(!entrarComId(salas, 3, codigo, 1).isEmpty());

        relogio.agora += 20s; // uma ficha (3 por minuto)
        // That single token is spent on another failure, and the next attempt is refused again.
        QCOMPARE(erroDe(entrar(salas, 2, errado), 2), textos::salaNaoEncontrada);
        QCOMPARE(erroDe(entrar(salas, 2, errado), 2), textos::muitasTentativas);
        // Another 20 s gives back one token, and a correct join succeeds.
        relogio.agora += 20s;
        QVERIFY(!entrarComId(salas, 2, codigo, 1).isEmpty());

        // A limpeza periódica esquece baldes que já se refizeram, nunca um ainda vazio.
        salas.conectar(4, QStringLiteral("10.0.0.11"));
        // Empties the bucket of 10.0.0.11.
        for (int i = 0; i < 3; ++i) QCOMPARE(erroDe(entrar(salas, 4, errado), 4), textos::salaNaoEncontrada);
        // One second is far less than the 20 s one token needs, so the bucket is still empty.
        relogio.agora += 1s;
        salas.limpar();
        // Had `limpar` dropped the empty bucket, a fresh one would answer `salaNaoEncontrada`
        // here.
        QCOMPARE(erroDe(entrar(salas, 4, errado), 4), textos::muitasTentativas);
    }

    // Entradas recusadas por falta de fichas: uma linha de registro por endereço e minuto, por
    // mais que cheguem.
    void registroDeTentativasLimitado()
    {
        // Static because a handler must be a capture-free lambda to convert to `QtMessageHandler`.
        static QStringList registradas;
        // Cleared because a static list keeps its contents from any earlier run.
        registradas.clear();
        const QtMessageHandler anterior =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
                if (m.contains(QLatin1String("tentativas de entrada limitadas"))) registradas.append(m);
            });
        // Puts the previous handler back on every exit, including the early return a failed
        // `QVERIFY` makes.
        const auto restaurar = qScopeGuard([anterior] { qInstallMessageHandler(anterior); });
        RelogioFalso relogio;
        Limites limites;
        limites.tentativasPorMinuto = 3;
        Salas salas(limites, {}, relogio.funcao());
        salas.conectar(1, QStringLiteral("10.0.0.1"));
        const QString codigo = criar(salas, 1);
        const QString errado = codigo == QLatin1String("999999") ? QStringLiteral("999998") : QStringLiteral("999999");
        salas.conectar(2, QStringLiteral("10.0.0.9"));
        salas.conectar(3, QStringLiteral("10.0.0.10"));
        // Erra até a primeira recusa (no máximo as 3 fichas e mais uma).
        auto esgotar = [&](Cliente cliente) {
            // With 3 tokens, attempts 1 to 3 fail as `salaNaoEncontrada` and the 4th is the first
            // refusal. A partly refilled bucket is refused sooner.
            for (int i = 0; i < 4; ++i) {
                if (erroDe(entrar(salas, cliente, errado), cliente) == textos::muitasTentativas) return true;
            }
            return false;
        };

        QVERIFY(esgotar(2));
        for (int i = 0; i < 100; ++i) QCOMPARE(erroDe(entrar(salas, 2, codigo), 2), textos::muitasTentativas);
        QVERIFY(esgotar(3));
        // One line for each address, in the order the addresses were first refused.
        QCOMPARE(registradas.size(), 2);
        QVERIFY(registradas[0].contains(QLatin1String("10.0.0.9")));
        QVERIFY(registradas[1].contains(QLatin1String("10.0.0.10")));

        // Dentro do minuto, o balde se refaz em parte e volta a esgotar sem nova linha.
        relogio.agora += 40s;
        QVERIFY(esgotar(2));
        QCOMPARE(registradas.size(), 2);
        // 40 + 21 = 61 s since the first line, so this refusal writes a new line.
        relogio.agora += 21s;
        QVERIFY(esgotar(2));
        QCOMPARE(registradas.size(), 3);
    }

    // Conexões recusadas por limite, numa enxurrada: a primeira recusa tem a sua linha; as outras
    // do mesmo minuto só contam e saem numa linha com o total, na limpeza periódica ou na próxima
    // recusa depois do minuto.
    void registroDeRecusasLimitado_data()
    {
        // One row fills the total connection limit and the other hits only the per-address limit.
        QTest::addColumn<bool>("total");
        QTest::newRow("limite total") << true;
        QTest::newRow("limite por endereço") << false;
    }

    void registroDeRecusasLimitado()
    {
        QFETCH(bool, total);
        static QStringList registradas;
        registradas.clear();
        const QtMessageHandler anterior =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
                // Only lines containing "recusada" are kept, so other log output does not affect
                // the counts.
                if (m.contains(QLatin1String("recusada"))) registradas.append(m);
            });
        const auto restaurar = qScopeGuard([anterior] { qInstallMessageHandler(anterior); });
        RelogioFalso relogio;
        Limites limites;
        // Total limit 2, per-address limit 1.
        limites.conexoesMax = 2;
        limites.conexoesPorEndereco = 1;
        Salas salas(limites, {}, relogio.funcao());
        QVERIFY(salas.conectar(1, QStringLiteral("10.0.0.1")).isEmpty());
        if (total) QVERIFY(salas.conectar(2, QStringLiteral("10.0.0.2")).isEmpty());
        // Cada recusa vem de um endereço novo quando o limite é o total, e do mesmo quando é o
        // por endereço.
        Cliente proximo = 10;
        auto recusar = [&](int vezes) {
            for (int i = 0; i < vezes; ++i, ++proximo) {
                const QString endereco = total ? QStringLiteral("10.1.%1.%2").arg(proximo / 256).arg(proximo % 256)
                                               : QStringLiteral("10.0.0.1");
                const Efeitos recusa = salas.conectar(proximo, endereco);
                // Each refusal must both close the connection and carry the error that matches the
                // limit hit.
                if (!fecha(recusa, proximo)) return false;
                if (erroDe(recusa, proximo) != (total ? textos::servidorCheio : textos::conexoesDemais)) return false;
            }
            return true;
        };

        // A thousand refusals in the same minute: only the first one gets its own line.
        QVERIFY(recusar(1000));
        QCOMPARE(registradas.size(), 1);
        QVERIFY2(registradas[0].contains(total ? QLatin1String("limite total de 2") : QLatin1String("10.0.0.1")),
                 qPrintable(registradas[0]));
        // 30 s is still inside the minute, so `limpar` writes nothing.
        relogio.agora += 30s;
        salas.limpar();
        QCOMPARE(registradas.size(), 1);
        // Passado o minuto, a limpeza escreve o total das que ficaram sem linha.
        relogio.agora += 31s;
        salas.limpar();
        QCOMPARE(registradas.size(), 2);
        QVERIFY2(registradas[1].contains(QLatin1String("mais 999 ")), qPrintable(registradas[1]));
        // With the count now reset, a second `limpar` writes nothing.
        salas.limpar();
        QCOMPARE(registradas.size(), 2);
        // Recusas dentro do minuto seguinte só contam; a primeira depois dele traz o total.
        QVERIFY(recusar(5));
        QCOMPARE(registradas.size(), 2);
        // The first refusal after the minute writes a line that also reports the 5 refusals
        // counted before it.
        relogio.agora += 61s;
        QVERIFY(recusar(1));
        QCOMPARE(registradas.size(), 3);
        QVERIFY2(registradas[2].contains(QLatin1String("e mais 5 ")), qPrintable(registradas[2]));
        // Refused connections were never counted: only the 2 (or 1) accepted ones remain.
        QCOMPARE(salas.conexoes(), total ? 2 : 1);
    }

    void mensagensPorConexao()
    {
        RelogioFalso relogio;
        Limites limites;
        // 10 messages per second, with a burst of up to 20.
        limites.mensagensPorSegundo = 10;
        limites.mensagensRajada = 20;
        Salas salas(limites, {}, relogio.funcao());
        salas.conectar(1, QStringLiteral("10.0.0.1"));
        // The clock is frozen, so there is no refill. Even unknown types, answered with
        // `tipoDesconhecido`, use up the 20-message burst.
        for (int i = 0; i < 20; ++i)
            QCOMPARE(erroDe(salas.receberTexto(1, "{\"t\":\"?\"}"), 1), textos::tipoDesconhecido);
        // The 21st message is refused and the connection is closed, whatever the message is.
        Efeitos efeitos = salas.receberTexto(1, "{\"t\":\"criar\"}");
        QVERIFY(fecha(efeitos, 1));
        QCOMPARE(para(efeitos, 1).constFirst().value(QLatin1String("msg")).toString(), textos::mensagensDemais);

        salas.conectar(2, QStringLiteral("10.0.0.2"));
        // Client 2 sends one message every 100 ms, exactly 10 per second, over 4 s. Sending at the
        // rate never empties the bucket.
        for (int i = 0; i < 40; ++i) {
            QVERIFY(!fecha(salas.receberTexto(2, "{\"t\":\"?\"}"), 2));
            relogio.agora += 100ms;
        }
    }

    void conexoesPorEndereco()
    {
        Limites limites;
        limites.conexoesPorEndereco = 2;
        limites.conexoesMax = 3;
        Salas salas(limites);
        QVERIFY(salas.conectar(1, QStringLiteral("10.0.0.1")).isEmpty());
        QVERIFY(salas.conectar(2, QStringLiteral("10.0.0.1")).isEmpty());
        Efeitos recusa = salas.conectar(3, QStringLiteral("10.0.0.1"));
        QCOMPARE(para(recusa, 3).constFirst().value(QLatin1String("msg")).toString(), textos::conexoesDemais);
        QVERIFY(fecha(recusa, 3));
        // Client 3 was not counted, so clients 1, 2 and 4 now reach the total of 3.
        QVERIFY(salas.conectar(4, QStringLiteral("10.0.0.2")).isEmpty());
        // A new address still fails here, because the total limit is full (`servidorCheio`).
        recusa = salas.conectar(5, QStringLiteral("10.0.0.3"));
        QCOMPARE(para(recusa, 5).constFirst().value(QLatin1String("msg")).toString(), textos::servidorCheio);
        salas.desconectar(1);
        QVERIFY(salas.conectar(6, QStringLiteral("10.0.0.1")).isEmpty());
        QCOMPARE(salas.conexoes(), 3);
    }

    void chaveDoEndereco_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("mesma");
        // Rows: distinct IPv4 addresses differ, an IPv4-mapped IPv6 address matches its plain IPv4
        // form, and IPv6 addresses match exactly when their first 64 bits match.
        QTest::newRow("IPv4 distintos") << "203.0.113.1"
                                        << "203.0.113.2" << false;
        QTest::newRow("IPv4 mapeado em IPv6") << "::ffff:203.0.113.1"
                                              << "203.0.113.1" << true;
        QTest::newRow("mesmo /64") << "2001:db8:1:2::1"
                                   << "2001:db8:1:2:ffff:ffff:ffff:ffff" << true;
        QTest::newRow("outro /64") << "2001:db8:1:2::1"
                                   << "2001:db8:1:3::1" << false;
    }

    void chaveDoEndereco()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, mesma);
        // Only whether the two keys are equal is checked, never the keys' values.
        QCOMPARE(relay::chaveDoEndereco(QHostAddress(a)) == relay::chaveDoEndereco(QHostAddress(b)), mesma);
    }
};

QTEST_GUILESS_MAIN(TstSalas)
#include "tst_salas.moc"
