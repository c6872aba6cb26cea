/*
 * Holds all room and connection state without doing any I/O: conectar, receberTexto,
 * receberBinario and desconectar each return an Efeitos list of messages to send, where an Efeito
 * with an empty payload means close that client. Connections are keyed by client, rooms by a
 * six-digit code, and viewers by a 16-digit hex id. Counters per address and token buckets per
 * address limit connections and join attempts. Randomness and time come from the injected sortear
 * and relogio, so a caller can fix both. Input from a client that conectar never accepted is
 * ignored.
 */
#include "relay/salas.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace relay {

// Info level is enabled by default, so room openings and closings are logged without extra
// configuration.
Q_LOGGING_CATEGORY(lcRelay, "corvana.relay", QtInfoMsg)

namespace {

// Codes are drawn from 0 to 999999 and printed zero-padded to six digits.
constexpr quint32 espacoDeCodigos = 1000000;
// Com no máximo 10% do espaço ocupado (o limite de salas é validado na linha de comando), 64
// colisões seguidas têm probabilidade 10^-64: esgotar as tentativas significa servidor cheio.
constexpr int tentativasDeSorteio = 64;
// Once the attempt-bucket map holds more than this many addresses, entrar calls limpar before
// looking up its own bucket.
constexpr qsizetype baldesAntesDeLimpar = 200000;
// No máximo uma linha por intervalo para cada tipo de conexão recusada.
constexpr auto intervaloDeRecusas = std::chrono::minutes(1);

using Campo = std::pair<QLatin1StringView, QJsonValue>;

// Escreve um objeto JSON com os membros na ordem dada: `t` primeiro, como o programa espera ler
// e escrever. QJsonObject ordenaria as chaves.
QByteArray escrever(std::initializer_list<Campo> campos)
{
    // The keys are copied without JSON escaping. Every key passed in this file is a plain literal.
    QByteArray saida;
    saida.reserve(64);
    saida.append('{');
    bool primeiro = true;
    for (const auto &[chave, valor] : campos) {
        // An undefined value drops its member. For example, a candidate message without "cand" is
        // forwarded without that key rather than with a null.
        if (valor.isUndefined()) continue;
        if (!primeiro) saida.append(',');
        primeiro = false;
        saida.append('"').append(chave.data(), chave.size()).append("\":");
        // O valor passa por um vetor porque QJsonDocument não escreve um valor solto.
        const QByteArray vetor = QJsonDocument(QJsonArray{valor}).toJson(QJsonDocument::Compact);
        // Strips the brackets of the one-element array. For example, "oi" is serialized as ["oi"],
        // and the bytes "oi" with their quotes remain.
        saida.append(vetor.constData() + 1, vetor.size() - 2);
    }
    saida.append('}');
    return saida;
}

// Produces {"t":"erro","msg":...}. It does not close the connection by itself; callers add fechar
// when the client must go.
void enviarErro(Efeitos &efeitos, Cliente cliente, const QString &msg)
{
    efeitos.append(
        Efeito{cliente, escrever({{QLatin1StringView("t"), QStringLiteral("erro")}, {QLatin1StringView("msg"), msg}})});
}

// An empty payload is the close signal the caller acts on.
void fechar(Efeitos &efeitos, Cliente cliente) { efeitos.append(Efeito{cliente, {}}); }

// Finalizador do splitmix64: uma bijeção de 64 bits, então contadores distintos nunca dão o
// mesmo identificador, e o resultado não revela a ordem de chegada.
quint64 misturar(quint64 x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// `cand` pode faltar (o espectador o ignora) ou ser nulo; fora isso, tem de ser um objeto.
bool candidatoAceitavel(const QJsonValue &cand) { return cand.isUndefined() || cand.isNull() || cand.isObject(); }

} // namespace

// IPv4 addresses, including IPv4-mapped IPv6 ones, come back in dotted form. For other IPv6
// addresses the low 64 bits are zeroed and "/64" is appended, so 2001:db8::1 and 2001:db8::2 share
// the key "2001:db8::/64" and one allocation counts as one address.
QString chaveDoEndereco(const QHostAddress &endereco)
{
    bool ehV4 = false;
    const quint32 v4 = endereco.toIPv4Address(&ehV4);
    if (ehV4) return QHostAddress(v4).toString();
    if (endereco.protocol() == QAbstractSocket::IPv6Protocol) {
        Q_IPV6ADDR bytes = endereco.toIPv6Address();
        std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
        return QHostAddress(bytes).toString() + QStringLiteral("/64");
    }
    return endereco.toString();
}

// A missing generator falls back to the system random source, and a missing clock falls back to
// Relogio::now. The id key is built from two bounded 32-bit draws placed in the high and low
// halves.
Salas::Salas(Limites limites, std::function<quint32(quint32)> sortear, std::function<Relogio::time_point()> relogio)
    : m_limites(limites), m_sortear(std::move(sortear)), m_relogio(std::move(relogio))
{
    if (!m_sortear) m_sortear = [](quint32 n) { return QRandomGenerator::system()->bounded(n); };
    if (!m_relogio) m_relogio = [] { return Relogio::now(); };
    m_chaveIds = (quint64(m_sortear(0xFFFFFFFFu)) << 32) | m_sortear(0xFFFFFFFFu);
}

// A client already known is ignored with no effects. The total limit is checked before the
// per-address one, and each refusal sends an error and then closes. An accepted connection starts
// with a full message bucket holding mensagensRajada tokens.
Efeitos Salas::conectar(Cliente cliente, const QString &chaveEndereco)
{
    Efeitos efeitos;
    if (m_conexoes.contains(cliente)) return efeitos;
    if (m_conexoes.size() >= m_limites.conexoesMax) {
        registrarRecusa(m_recusasTotal, true, chaveEndereco);
        enviarErro(efeitos, cliente, textos::servidorCheio);
        fechar(efeitos, cliente);
        return efeitos;
    }
    int &doEndereco = m_conexoesPorEndereco[chaveEndereco];
    if (doEndereco >= m_limites.conexoesPorEndereco) {
        if (doEndereco == 0) m_conexoesPorEndereco.remove(chaveEndereco);
        registrarRecusa(m_recusasPorEndereco, false, chaveEndereco);
        enviarErro(efeitos, cliente, textos::conexoesDemais);
        fechar(efeitos, cliente);
        return efeitos;
    }
    ++doEndereco;
    Conexao conexao;
    conexao.endereco = chaveEndereco;
    conexao.mensagens = Balde{double(m_limites.mensagensRajada), m_relogio(), {}};
    m_conexoes.insert(cliente, std::move(conexao));
    return efeitos;
}

// Logs at most one line per minute for each kind of refusal. Refusals inside that minute are only
// counted, and the count is reported on the next line. Total-limit refusals are warnings;
// per-address ones are info.
void Salas::registrarRecusa(RecusasRegistradas &recusas, bool total, const QString &endereco)
{
    const auto agora = m_relogio();
    if (recusas.ultimaLinha && agora - *recusas.ultimaLinha < intervaloDeRecusas) {
        ++recusas.omitidas;
        return;
    }
    const qint64 antes = std::exchange(recusas.omitidas, 0);
    recusas.ultimaLinha = agora;
    const QString desde = antes > 0 ? QStringLiteral(" (e mais %1 desde a linha anterior)").arg(antes) : QString();
    if (total)
        qCWarning(lcRelay).noquote()
            << QStringLiteral("conexão recusada: limite total de %1 conexões%2").arg(m_limites.conexoesMax).arg(desde);
    else
        qCInfo(lcRelay).noquote()
            << QStringLiteral("conexão recusada: limite de conexões para %1%2").arg(endereco, desde);
}

// Reports counts that were kept back once their minute has passed, even when no new refusal
// arrives to carry them. limpar is its only caller here.
void Salas::registrarOmitidas(RecusasRegistradas &recusas, bool total)
{
    const auto agora = m_relogio();
    if (recusas.omitidas == 0 || (recusas.ultimaLinha && agora - *recusas.ultimaLinha < intervaloDeRecusas)) return;
    const qint64 omitidas = std::exchange(recusas.omitidas, 0);
    recusas.ultimaLinha = agora;
    if (total)
        qCWarning(lcRelay).noquote()
            << QStringLiteral("mais %1 conexões recusadas pelo limite total de %2 conexões desde a linha anterior")
                   .arg(omitidas)
                   .arg(m_limites.conexoesMax);
    else
        qCInfo(lcRelay).noquote() << QStringLiteral(
                                         "mais %1 conexões recusadas pelo limite por endereço desde a linha anterior")
                                         .arg(omitidas);
}

bool Salas::consumir(Balde &balde, double taxaPorSegundo, double capacidade)
{
    const auto agora = m_relogio();
    const double passado = std::chrono::duration<double>(agora - balde.atualizado).count();
    balde.fichas = std::min(capacidade, balde.fichas + std::max(0.0, passado) * taxaPorSegundo);
    balde.atualizado = agora;
    if (balde.fichas < 1.0) return false;
    balde.fichas -= 1.0;
    return true;
}

// Binary frames still count against the message rate. Within the rate they always get
// mensagemInvalida but keep the connection open.
Efeitos Salas::receberBinario(Cliente cliente)
{
    Efeitos efeitos;
    auto it = m_conexoes.find(cliente);
    if (it == m_conexoes.end()) return efeitos;
    if (!consumir(it->mensagens, m_limites.mensagensPorSegundo, m_limites.mensagensRajada)) {
        enviarErro(efeitos, cliente, textos::mensagensDemais);
        fechar(efeitos, cliente);
        return efeitos;
    }
    enviarErro(efeitos, cliente, textos::mensagemInvalida);
    return efeitos;
}

Efeitos Salas::receberTexto(Cliente cliente, QByteArrayView texto)
{
    Efeitos efeitos;
    auto it = m_conexoes.find(cliente);
    if (it == m_conexoes.end()) return efeitos;
    Conexao &conexao = *it;
    // The rate check comes before parsing, so malformed JSON also spends a token. Exceeding the
    // rate closes the connection, while a parse error below only answers with an error.
    if (!consumir(conexao.mensagens, m_limites.mensagensPorSegundo, m_limites.mensagensRajada)) {
        qCInfo(lcRelay) << "conexão encerrada por excesso de mensagens";
        enviarErro(efeitos, cliente, textos::mensagensDemais);
        fechar(efeitos, cliente);
        return efeitos;
    }

    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toByteArray(), &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject()) {
        enviarErro(efeitos, cliente, textos::mensagemInvalida);
        return efeitos;
    }
    const QJsonObject mensagem = doc.object();
    const QJsonValue t = mensagem.value(QLatin1StringView("t"));
    if (!t.isString()) {
        enviarErro(efeitos, cliente, textos::mensagemInvalida);
        return efeitos;
    }
    const QString tipo = t.toString();

    if (tipo == QLatin1StringView("criar")) {
        criar(cliente, conexao, efeitos);
    } else if (tipo == QLatin1StringView("entrar")) {
        entrar(cliente, conexao, mensagem, efeitos);
    } else if (tipo == QLatin1StringView("oferta") || tipo == QLatin1StringView("resposta") ||
               tipo == QLatin1StringView("ice")) {
        // Forwarding depends on the role. Only a transmitter may send an offer, and a connection
        // with no room gets naoPermitida.
        switch (conexao.papel) {
        case Papel::Transmissor: doTransmissor(cliente, conexao, tipo, mensagem, efeitos); break;
        case Papel::Espectador:
            if (tipo == QLatin1StringView("oferta"))
                enviarErro(efeitos, cliente, textos::naoPermitida);
            else
                doEspectador(cliente, conexao, tipo, mensagem, efeitos);
            break;
        // Candidatos atrasados de quem assistia a uma sala que acabou de terminar são normais;
        // um "erro" agora tiraria o espectador do estado "encerrada".
        case Papel::SalaEncerrada: break;
        case Papel::Nenhum: enviarErro(efeitos, cliente, textos::naoPermitida); break;
        }
    } else {
        enviarErro(efeitos, cliente, textos::tipoDesconhecido);
    }
    return efeitos;
}

// A viewer cannot open a room. A transmitter may open more rooms up to salasPorConexao, and a
// connection with no role or whose room has ended may start one.
void Salas::criar(Cliente cliente, Conexao &conexao, Efeitos &efeitos)
{
    if (conexao.papel == Papel::Espectador) {
        enviarErro(efeitos, cliente, textos::jaEmSala);
        return;
    }
    if (conexao.papel == Papel::Transmissor && conexao.salas.size() >= m_limites.salasPorConexao) {
        enviarErro(efeitos, cliente, textos::limiteSalas);
        return;
    }
    // novoCodigo is tried only while under salasMax. An empty code means either the limit was
    // reached or every draw collided.
    const QString codigo = m_salas.size() < m_limites.salasMax ? novoCodigo() : QString();
    if (codigo.isEmpty()) {
        qCWarning(lcRelay) << "sala recusada: servidor cheio," << m_salas.size() << "abertas";
        enviarErro(efeitos, cliente, textos::servidorCheio);
        return;
    }
    Sala sala;
    sala.transmissor = cliente;
    // Sequence number used only in log lines, so the code itself never reaches the log.
    sala.numero = ++m_salasCriadas;
    sala.aberta = m_relogio();
    m_salas.insert(codigo, std::move(sala));
    conexao.papel = Papel::Transmissor;
    conexao.salas.append(codigo);
    qCInfo(lcRelay).nospace() << "sala #" << m_salasCriadas << " aberta (" << m_salas.size() << " abertas)";
    efeitos.append(Efeito{
        cliente, escrever({{QLatin1StringView("t"), QStringLiteral("sala")}, {QLatin1StringView("codigo"), codigo}})});
}

// A connection already transmitting or watching is refused. One whose room ended may join another
// room.
void Salas::entrar(Cliente cliente, Conexao &conexao, const QJsonObject &mensagem, Efeitos &efeitos)
{
    if (conexao.papel == Papel::Transmissor || conexao.papel == Papel::Espectador) {
        enviarErro(efeitos, cliente, textos::jaEmSala);
        return;
    }
    // limpar runs before find, so the iterator taken below is not invalidated by the sweep.
    if (m_tentativas.size() > baldesAntesDeLimpar) limpar();
    const double capacidade = m_limites.tentativasPorMinuto;
    auto balde = m_tentativas.find(conexao.endereco);
    if (balde == m_tentativas.end()) balde = m_tentativas.insert(conexao.endereco, Balde{capacidade, m_relogio(), {}});
    // Só os fracassos gastam fichas, mas sem ficha nenhuma tentativa é examinada: do contrário
    // quem adivinha continuaria a receber "achou" e "não achou".
    Balde provisorio = *balde;
    if (!consumir(provisorio, capacidade / 60.0, capacidade)) {
        // At most one log line per address per minute while it stays limited.
        // provisorio.registrado is written back with the bucket.
        if (!provisorio.registrado || provisorio.atualizado - *provisorio.registrado >= std::chrono::minutes(1)) {
            provisorio.registrado = provisorio.atualizado;
            qCInfo(lcRelay) << "tentativas de entrada limitadas para" << conexao.endereco;
        }
        *balde = provisorio;
        enviarErro(efeitos, cliente, textos::muitasTentativas);
        return;
    }

    const QJsonValue codigoValor = mensagem.value(QLatin1StringView("codigo"));
    // A code that is not a string costs a token just like an unknown code, but gets
    // mensagemInvalida instead of salaNaoEncontrada.
    auto sala = codigoValor.isString() ? m_salas.find(codigoValor.toString()) : m_salas.end();
    if (sala == m_salas.end()) {
        *balde = provisorio;
        enviarErro(efeitos, cliente, codigoValor.isString() ? textos::salaNaoEncontrada : textos::mensagemInvalida);
        return;
    }
    // The refund comes before the room-full check, so finding a full room costs no attempt.
    provisorio.fichas += 1.0;
    *balde = provisorio;
    if (sala->espectadores.size() >= m_limites.espectadoresPorSala) {
        enviarErro(efeitos, cliente, textos::salaCheia);
        return;
    }

    // The id goes into both the room's map and the global map. desconectar and encerrarSala remove
    // it from both.
    const QString id = novoId();
    sala->espectadores.insert(id, cliente);
    m_espectadores.insert(id, cliente);
    conexao.papel = Papel::Espectador;
    conexao.sala = sala.key();
    conexao.id = id;
    efeitos.append(Efeito{cliente, escrever({{QLatin1StringView("t"), QStringLiteral("entrou")}})});
    efeitos.append(Efeito{sala->transmissor, escrever({{QLatin1StringView("t"), QStringLiteral("espectador")},
                                                       {QLatin1StringView("id"), id}})});
}

// A transmitter may send only an offer, which needs an sdp object, or a candidate. "para" must
// name a viewer that is still connected and is in one of this transmitter's rooms. Otherwise the
// message is dropped silently, so an id from another room reaches nobody. The forwarded message
// carries no sender field.
void Salas::doTransmissor(Cliente cliente, Conexao &conexao, const QString &tipo, const QJsonObject &mensagem,
                          Efeitos &efeitos)
{
    if (tipo == QLatin1StringView("resposta")) {
        enviarErro(efeitos, cliente, textos::naoPermitida);
        return;
    }
    const QJsonValue para = mensagem.value(QLatin1StringView("para"));
    const bool oferta = tipo == QLatin1StringView("oferta");
    const QJsonValue conteudo = mensagem.value(oferta ? QLatin1StringView("sdp") : QLatin1StringView("cand"));
    if (!para.isString() || (oferta ? !conteudo.isObject() : !candidatoAceitavel(conteudo))) {
        enviarErro(efeitos, cliente, textos::mensagemInvalida);
        return;
    }
    // Um espectador que acabou de sair ainda pode ser o destino de candidatos em trânsito: a
    // mensagem some sem aviso, como sumiria na conexão dele.
    const auto destino = m_espectadores.constFind(para.toString());
    if (destino == m_espectadores.cend()) return;
    const auto espectador = m_conexoes.constFind(*destino);
    if (espectador == m_conexoes.cend() || !conexao.salas.contains(espectador->sala)) return;
    efeitos.append(
        Efeito{*destino, escrever({{QLatin1StringView("t"), tipo},
                                   {oferta ? QLatin1StringView("sdp") : QLatin1StringView("cand"), conteudo}})});
}

// Forwards an answer, which needs an sdp object, or a candidate to the room's transmitter, tagged
// with this viewer's id in "de". If the room is gone, the message is dropped before it is
// validated.
void Salas::doEspectador(Cliente cliente, Conexao &conexao, const QString &tipo, const QJsonObject &mensagem,
                         Efeitos &efeitos)
{
    const bool resposta = tipo == QLatin1StringView("resposta");
    const QJsonValue conteudo = mensagem.value(resposta ? QLatin1StringView("sdp") : QLatin1StringView("cand"));
    const auto sala = m_salas.constFind(conexao.sala);
    if (sala == m_salas.cend()) return;
    if (resposta ? !conteudo.isObject() : !candidatoAceitavel(conteudo)) {
        enviarErro(efeitos, cliente, textos::mensagemInvalida);
        return;
    }
    efeitos.append(Efeito{sala->transmissor,
                          escrever({{QLatin1StringView("t"), tipo},
                                    {QLatin1StringView("de"), conexao.id},
                                    {resposta ? QLatin1StringView("sdp") : QLatin1StringView("cand"), conteudo}})});
}

// The connection is moved out and erased before its rooms are closed. As transmitter, every room
// it opened is closed and its viewers are told. As viewer, the transmitter receives "saiu". The
// address counter is decremented, and its entry is removed at zero.
Efeitos Salas::desconectar(Cliente cliente)
{
    Efeitos efeitos;
    auto it = m_conexoes.find(cliente);
    if (it == m_conexoes.end()) return efeitos;
    const Conexao conexao = std::move(*it);
    m_conexoes.erase(it);

    if (conexao.papel == Papel::Transmissor) {
        for (const QString &codigo : conexao.salas) encerrarSala(codigo, efeitos);
    } else if (conexao.papel == Papel::Espectador) {
        m_espectadores.remove(conexao.id);
        auto sala = m_salas.find(conexao.sala);
        if (sala != m_salas.end()) {
            sala->espectadores.remove(conexao.id);
            efeitos.append(Efeito{sala->transmissor, escrever({{QLatin1StringView("t"), QStringLiteral("saiu")},
                                                               {QLatin1StringView("id"), conexao.id}})});
        }
    }

    auto doEndereco = m_conexoesPorEndereco.find(conexao.endereco);
    if (doEndereco != m_conexoesPorEndereco.end() && --*doEndereco <= 0) m_conexoesPorEndereco.erase(doEndereco);
    return efeitos;
}

void Salas::encerrarSala(const QString &codigo, Efeitos &efeitos)
{
    auto sala = m_salas.find(codigo);
    if (sala == m_salas.end()) return;
    // Serialized once and shared by every viewer's Efeito.
    const QByteArray encerrada = escrever({{QLatin1StringView("t"), QStringLiteral("encerrada")}});
    for (auto e = sala->espectadores.cbegin(); e != sala->espectadores.cend(); ++e) {
        m_espectadores.remove(e.key());
        auto espectador = m_conexoes.find(e.value());
        if (espectador != m_conexoes.end()) {
            // Leaves the viewer connected in the SalaEncerrada state. Its late candidates are then
            // dropped silently, and it may join or open another room.
            espectador->papel = Papel::SalaEncerrada;
            espectador->sala.clear();
            espectador->id.clear();
        }
        efeitos.append(Efeito{e.value(), encerrada});
    }
    const auto duracao = std::chrono::duration_cast<std::chrono::seconds>(m_relogio() - sala->aberta);
    // The log line subtracts one because the room is erased only after it.
    qCInfo(lcRelay).nospace() << "sala #" << sala->numero << " encerrada após " << duracao.count() << " s, "
                              << sala->espectadores.size() << " espectador(es) no fim (" << m_salas.size() - 1
                              << " abertas)";
    m_salas.erase(sala);
}

// True only for a transmitter or a viewer. A connection with no role or whose room has ended
// counts as not participating.
bool Salas::participa(Cliente cliente) const
{
    const auto it = m_conexoes.constFind(cliente);
    return it != m_conexoes.cend() && (it->papel == Papel::Transmissor || it->papel == Papel::Espectador);
}

// Reports any refusal counts kept back, then drops attempt buckets that would already be full by
// now and so match a fresh one. Example: capacity 10, so 1/6 token per second; 4 tokens and 40 s
// idle give 10.67, and the bucket is removed.
void Salas::limpar()
{
    registrarOmitidas(m_recusasTotal, true);
    registrarOmitidas(m_recusasPorEndereco, false);
    const auto agora = m_relogio();
    const double capacidade = m_limites.tentativasPorMinuto;
    const double taxa = capacidade / 60.0;
    for (auto it = m_tentativas.begin(); it != m_tentativas.end();) {
        const double passado = std::chrono::duration<double>(agora - it->atualizado).count();
        if (it->fichas + passado * taxa >= capacidade)
            it = m_tentativas.erase(it);
        else
            ++it;
    }
}

QString Salas::novoCodigo()
{
    for (int i = 0; i < tentativasDeSorteio; ++i) {
        // Zero-padded, so a draw of 4217 becomes "004217".
        QString codigo = QString::number(m_sortear(espacoDeCodigos)).rightJustified(6, QLatin1Char('0'));
        if (!m_salas.contains(codigo)) return codigo;
    }
    // Every draw collided with an open room, and the caller treats this as a full server.
    return {};
}

QString Salas::novoId()
{
    // Adding the counter to the random key and mixing it gives a distinct id for each counter
    // value, since both steps are bijections on 64 bits. The id is printed in hex and padded to 16
    // characters.
    return QString::number(misturar(m_chaveIds + m_proximoId++), 16).rightJustified(16, QLatin1Char('0'));
}

} // namespace relay
