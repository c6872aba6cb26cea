// Fuzzing das regras do relay: sequências de conexões, mensagens (válidas e lixo), quedas e
// passagem do tempo, com clientes que tentam de tudo. Confere que nenhum efeito vai para quem não
// está conectado, que a contagem de conexões bate e que, quando todos saem, nada sobra.
#include "relay/salas.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstdio>
#include <cstdlib>

using namespace relay;

namespace {

// Writes the reason to standard error and aborts, so the input that broke a rule stops the run as
// a crash instead of returning normally.
[[noreturn]] void falhar(const char *o_que)
{
    std::fprintf(stderr, "%s\n", o_que);
    std::abort();
}

// State of one fuzz input: a cursor over its bytes, the fake clock, the random seed, the set of
// clients the harness believes are connected, and the room codes and spectator ids taken from
// effects so later messages can name real rooms and spectators.
struct Rodada {
    const uint8_t *dados;
    size_t tamanho;
    size_t pos = 0;
    Relogio::time_point agora{};
    quint32 semente = 12345;
    QSet<Cliente> ligados;
    QList<QString> codigos, ids;

    bool fim() const { return pos >= tamanho; }
    // Past the end it returns 0 instead of reading out of bounds, so any choice made after the
    // input runs out falls on its first case.
    uint8_t byte() { return pos < tamanho ? dados[pos++] : 0; }

    // Executa os efeitos como o servidor: entrega os textos e, num pedido de fechar, desconecta.
    void aplicar(Salas &salas, const Efeitos &efeitos)
    {
        for (const Efeito &e : efeitos) {
            if (!ligados.contains(e.cliente)) falhar("efeito para cliente desconectado");
            // Empty text is a close request. The client leaves `ligados` before `desconectar`
            // runs, so any effect that disconnection still sends to that same client fails the
            // check above; the recursive call handles effects cascading to others.
            if (e.texto.isEmpty()) {
                ligados.remove(e.cliente);
                aplicar(salas, salas.desconectar(e.cliente));
                continue;
            }
            // Text that is not a JSON object gives an empty object, whose "t" is not a string, so
            // garbage output fails here.
            const QJsonObject o = QJsonDocument::fromJson(e.texto).object();
            if (!o.value(QLatin1StringView("t")).isString()) falhar("efeito sem tipo");
            if (o.value(QLatin1StringView("t")) == QLatin1StringView("sala"))
                codigos.append(o.value(QLatin1StringView("codigo")).toString());
            if (o.value(QLatin1StringView("t")) == QLatin1StringView("espectador"))
                ids.append(o.value(QLatin1StringView("id")).toString());
        }
    }

    QByteArray mensagem()
    {
        // One byte picks both the kind (k % 9) and which stored code and id to use; with k = 10
        // and three codes, this is an "entrar" into codigos[1].
        const uint8_t k = byte();
        const QString codigo = codigos.isEmpty() ? QStringLiteral("123456") : codigos[k % codigos.size()];
        const QString id = ids.isEmpty() ? QStringLiteral("x") : ids[k % ids.size()];
        switch (k % 9) {
        case 0: return R"({"t":"criar"})";
        case 1: return QStringLiteral(R"({"t":"entrar","codigo":"%1"})").arg(codigo).toUtf8();
        case 2:
            return QStringLiteral(R"({"t":"oferta","para":"%1","sdp":{"type":"offer","sdp":"v=0"}})").arg(id).toUtf8();
        case 3: return R"({"t":"resposta","sdp":{"type":"answer","sdp":"v=0"}})";
        case 4:
            return QStringLiteral(R"({"t":"ice","para":"%1","cand":{"candidate":"c","sdpMid":"0","sdpMLineIndex":0}})")
                .arg(id)
                .toUtf8();
        case 5: return R"({"t":"ice","cand":{"candidate":"c","sdpMid":"0","sdpMLineIndex":0}})";
        case 6: return R"({"t":"entrar","codigo":5})";
        case 7: return R"({"t":"ice","cand":{"candidate":1}})";
        // Raw garbage: its length comes from the next byte and it stops at the end of the input; a
        // length of 0 sends an empty message.
        default: {
            QByteArray lixo;
            for (int n = byte(); n > 0 && !fim(); --n) lixo.append(char(byte()));
            return lixo;
        }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    // The clock starts at the epoch and moves only through operation 5.
    Rodada r{dados, tamanho};
    // Limites pequenos, para que a sequência chegue a eles.
    Limites limites;
    limites.conexoesMax = 6;
    limites.conexoesPorEndereco = 4;
    limites.salasMax = 4;
    limites.espectadoresPorSala = 3;
    limites.tentativasPorMinuto = 3;
    limites.mensagensRajada = 20;
    Salas salas(
        limites,
        [&r](quint32 n) {
            // Linear congruential generator that starts at 12345 for every input and drops the low
            // 8 bits, so a failing input replays the same random choices.
            r.semente = r.semente * 1103515245u + 12345u;
            return (r.semente >> 8) % n;
        },
        [&r] { return r.agora; });

    while (!r.fim()) {
        const uint8_t op = r.byte();
        // Ids 1 to 8, more than `conexoesMax` (6), so refusals for too many connections are
        // reached.
        const Cliente c = 1 + r.byte() % 8;
        const bool ligado = r.ligados.contains(c);
        switch (op % 7) {
        case 0:
            if (!ligado) {
                // Inserted before `conectar` because its effects may already go to c, including a
                // refusal that closes it again.
                r.ligados.insert(c);
                // Only three addresses, so four connections from one of them reach
                // `conexoesPorEndereco`.
                r.aplicar(salas, salas.conectar(c, QStringLiteral("10.0.0.%1").arg(r.byte() % 3)));
            }
            break;
        case 1:
        case 2:
            if (ligado) r.aplicar(salas, salas.receberTexto(c, r.mensagem()));
            break;
        case 3:
            if (ligado) r.aplicar(salas, salas.receberBinario(c));
            break;
        case 4:
            // `remove` is true only if c was connected, so `desconectar` is never called for an
            // unknown client.
            if (r.ligados.remove(c)) r.aplicar(salas, salas.desconectar(c));
            break;
        // Up to 255 × 250 ms = 63.75 s per step, enough to cross the per-minute attempt limit in a
        // few steps.
        case 5: r.agora += std::chrono::milliseconds(r.byte() * 250); break;
        default: salas.limpar(); break;
        }
        // Checked after every step, not only at the end.
        if (salas.conexoes() != r.ligados.size()) falhar("contagem de conexões diferente");
        if (salas.salasAbertas() > limites.salasMax) falhar("salas acima do limite");
    }
    // Iterates over a copy because both the loop body and close effects remove entries from
    // `ligados`.
    for (const Cliente c : QSet<Cliente>(r.ligados)) {
        r.ligados.remove(c);
        r.aplicar(salas, salas.desconectar(c));
    }
    if (salas.conexoes() != 0 || salas.salasAbertas() != 0) falhar("sobrou conexão ou sala depois de todos saírem");
    return 0;
}
