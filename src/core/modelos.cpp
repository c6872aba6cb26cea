/*
 * Maps the list and item kinds to and from their JSON names, converts DataHora to and from
 * ISO-style text, and writes or reads Item and Lista as compact JSON. The name tables are indexed
 * by enum value. Items and lists are written member by member into a caller's buffer. The list's
 * date goes out through paraTexto and comes back through deTexto. The QJsonObject overloads
 * convert to json::ObjetoPlano first, so both paths share one reader.
 */
#include "core/modelos.h"

#include "core/json.h"

#include <QDateTime>
#include <QJsonValue>
#include <QTimeZone>
#include <array>
#include <chrono>

namespace {

// Order must follow the enum declarations: nomeDe indexes by the enum's integer value, and tipoDe
// casts the matching index back to the enum.
constexpr std::array<QLatin1StringView, 4> nomesTipoLista{QLatin1StringView("m3uUrl"), QLatin1StringView("m3uArquivo"),
                                                          QLatin1StringView("xtream"), QLatin1StringView("arquivos")};
constexpr std::array<QLatin1StringView, 4> nomesTipoItem{QLatin1StringView("aoVivo"), QLatin1StringView("filme"),
                                                         QLatin1StringView("serie"), QLatin1StringView("arquivo")};

template <typename E, std::size_t N>
E tipoDe(const json::Valor &v, const std::array<QLatin1StringView, N> &nomes)
{
    // Non-text values and unmatched names both yield E{}, the first value (m3uUrl or aoVivo).
    if (v.tipo != json::Valor::Tipo::texto) return E{};
    for (std::size_t i = 0; i < N; ++i)
        if (QLatin1StringView(v.utf8) == nomes[i]) return static_cast<E>(i);
    return E{};
}

constexpr qint64 usPorDia = 86'400'000'000LL;

// Lê `n` dígitos decimais a partir de `i`; -1 quando algum não é dígito.
int digitos(QStringView s, qsizetype i, int n)
{
    // The bounds check comes first, so text that is too short gives -1 instead of being read past
    // its end.
    if (i + n > s.size()) return -1;
    int v = 0;
    for (int k = 0; k < n; ++k) {
        const char16_t c = s[i + k].unicode();
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

QLatin1StringView nomeDe(TipoLista t) { return nomesTipoLista[static_cast<std::size_t>(t)]; }
QLatin1StringView nomeDe(TipoItem t) { return nomesTipoItem[static_cast<std::size_t>(t)]; }
TipoLista tipoListaDe(const json::Valor &nome) { return tipoDe<TipoLista>(nome, nomesTipoLista); }
TipoItem tipoItemDe(const json::Valor &nome) { return tipoDe<TipoItem>(nome, nomesTipoItem); }

DataHora DataHora::agora()
{
    using namespace std::chrono;
    // The clock is read once, so the local date, the time of day and the sub-millisecond remainder
    // all come from the same instant.
    const qint64 us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const qint64 ms = us / 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    // Example: local 21:07:45.120 with 391 leftover microseconds gives 76065120 ms × 1000 + 391 =
    // 76065120391.
    return DataHora{local.date(), qint64(local.time().msecsSinceStartOfDay()) * 1000 + us % 1000};
}

QString DataHora::paraTexto() const
{
    // Example: 76065120391 splits into 391 µs and 76065120 ms, which prints as 21:07:45.120 and
    // then 391.
    const qint64 us = microsDoDia % 1000;
    const qint64 msDoDia = microsDoDia / 1000;
    QString s = QString::asprintf("%04d-%02d-%02dT%02lld:%02lld:%02lld.%03lld", data.year(), data.month(), data.day(),
                                  msDoDia / 3'600'000, (msDoDia / 60'000) % 60, (msDoDia / 1000) % 60, msDoDia % 1000);
    // Extra digits are added only when nonzero, so millisecond-exact values keep three fraction
    // digits.
    if (us != 0) s += QString::asprintf("%03lld", us);
    return s;
}

std::optional<DataHora> DataHora::deTexto(QStringView s)
{
    const int ano = digitos(s, 0, 4), mes = digitos(s, 5, 2), dia = digitos(s, 8, 2);
    // The digit results are tested before s[4] and s[7]: a successful day read means the text has
    // at least 10 characters, so those reads stay in range.
    if (ano < 0 || mes < 0 || dia < 0 || s[4] != u'-' || s[7] != u'-') return std::nullopt;
    const QDate data(ano, mes, dia);
    if (!data.isValid()) return std::nullopt;
    // A date alone means midnight.
    if (s.size() == 10) return DataHora{data, 0};

    if (s[10] != u'T' && s[10] != u't' && s[10] != u' ') return std::nullopt;
    const int h = digitos(s, 11, 2), m = digitos(s, 14, 2);
    if (h < 0 || m < 0 || s.size() < 16 || s[13] != u':' || h > 23 || m > 59) return std::nullopt;
    qsizetype i = 16;
    int seg = 0;
    qint64 fracUs = 0;
    if (i < s.size() && s[i] == u':') {
        seg = digitos(s, i + 1, 2);
        if (seg < 0 || seg > 59) return std::nullopt;
        i += 3;
        if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
            ++i;
            int n = 0;
            // The first fraction digit is worth 100000 µs, so ".12" gives 120000. Digits after the
            // sixth are consumed but not added.
            qint64 escala = 100'000;
            // The ASCII check matters because isDigit also accepts digits from other scripts.
            while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
                if (n < 6) fracUs += (s[i].unicode() - u'0') * escala;
                escala /= 10;
                ++n;
                ++i;
            }
            // A separator with no digits after it rejects the text.
            if (n == 0) return std::nullopt;
        }
    }
    // Example: 21:07:45.12 gives (21×60+7)×60+45 = 76065 s, which is 76065000000 + 120000 µs.
    qint64 us = ((qint64(h) * 60 + m) * 60 + seg) * 1'000'000 + fracUs;
    // Text with no zone is kept as local wall time, unchanged.
    if (i == s.size()) return DataHora{data, us};

    // Com fuso: converte o instante para a hora local desta máquina.
    int deslocSeg = 0;
    // "Z" is accepted only as the final character.
    if ((s[i] == u'Z' || s[i] == u'z') && i + 1 == s.size()) {
        deslocSeg = 0;
    } else if (s[i] == u'+' || s[i] == u'-') {
        const int sinal = s[i] == u'+' ? 1 : -1;
        const int dh = digitos(s, i + 1, 2);
        if (dh < 0) return std::nullopt;
        qsizetype j = i + 3;
        int dm = 0;
        // The colon is optional, so "+0300" and "+03:00" both work; "+03" alone gives zero
        // minutes.
        if (j < s.size() && s[j] == u':') ++j;
        if (j < s.size()) {
            dm = digitos(s, j, 2);
            // The minutes must end the text.
            if (dm < 0 || j + 2 != s.size()) return std::nullopt;
        }
        deslocSeg = sinal * (dh * 3600 + dm * 60);
    } else {
        return std::nullopt;
    }
    // QTime holds whole milliseconds, so us % 1000 is added back afterwards to keep the
    // microseconds.
    const QDateTime utc(data, QTime::fromMSecsSinceStartOfDay(int(us / 1000)), Qt::UTC);
    // Subtracting the offset gives UTC: "10:00+03:00" becomes 07:00 UTC, which is then converted
    // to local time.
    const QDateTime local = utc.addSecs(-deslocSeg).toLocalTime();
    return DataHora{local.date(), qint64(local.time().msecsSinceStartOfDay()) * 1000 + us % 1000};
}

void Item::escreverJson(QByteArray &s) const
{
    s.append("{\"nome\":");
    json::escreverString(s, nome);
    s.append(",\"url\":");
    json::escreverString(s, url);
    s.append(",\"grupo\":");
    json::escreverString(s, grupo);
    s.append(",\"logo\":");
    json::escreverString(s, logo);
    // The kind name is appended without escaping; every table entry is a plain ASCII word.
    s.append(",\"tipo\":\"").append(nomeDe(tipo)).append("\",\"listaId\":");
    json::escreverString(s, listaId);
    s.append('}');
}

QByteArray Item::toJson() const
{
    QByteArray s;
    escreverJson(s);
    return s;
}

Item Item::fromJson(const json::ObjetoPlano &o)
{
    // A missing group becomes "Sem grupo".
    return Item{o.texto("nome"),
                o.texto("url"),
                o.texto("grupo", QStringLiteral("Sem grupo")),
                o.texto("logo"),
                tipoItemDe(o.valor("tipo")),
                o.texto("listaId")};
}

Item Item::fromJson(const QJsonObject &o) { return fromJson(json::ObjetoPlano::de(o)); }

void Lista::escreverJson(QByteArray &s, QStringView senhaGravada, const QByteArray *urlGravada,
                         const QByteArray *conteudoGravado) const
{
    s.append("{\"id\":");
    json::escreverString(s, id);
    s.append(",\"nome\":");
    json::escreverString(s, nome);
    s.append(",\"tipo\":\"").append(nomeDe(tipo)).append("\",\"url\":");
    // When non-null, the given UTF-8 bytes replace the record's url or content, but only in the
    // output.
    if (urlGravada)
        json::escreverString(s, QByteArrayView(*urlGravada));
    else
        json::escreverString(s, url);
    s.append(",\"servidor\":");
    json::escreverString(s, servidor);
    s.append(",\"usuario\":");
    json::escreverString(s, usuario);
    s.append(",\"senha\":");
    json::escreverString(s, senhaGravada);
    s.append(",\"conteudo\":");
    if (conteudoGravado)
        json::escreverString(s, QByteArrayView(*conteudoGravado));
    else
        json::escreverString(s, conteudo);
    s.append(",\"atualizadaEm\":");
    // A list with no date writes JSON null. On reading, deTexto turns any text it cannot parse
    // into no date.
    if (atualizadaEm)
        json::escreverString(s, atualizadaEm->paraTexto());
    else
        s.append("null");
    s.append('}');
}

QByteArray Lista::toJson() const
{
    QByteArray s;
    escreverJson(s);
    return s;
}

std::optional<Lista> Lista::fromJson(const json::ObjetoPlano &o)
{
    Lista l;
    l.id = o.texto("id");
    // An empty id makes the whole entry unreadable.
    if (l.id.isEmpty()) return std::nullopt;
    l.nome = o.texto("nome", QStringLiteral("Lista"));
    l.tipo = tipoListaDe(o.valor("tipo"));
    l.url = o.texto("url");
    l.servidor = o.texto("servidor");
    l.usuario = o.texto("usuario");
    l.senha = o.texto("senha");
    // The content is read as UTF-8 bytes to match its QByteArray field.
    l.conteudo = o.utf8("conteudo");
    l.atualizadaEm = DataHora::deTexto(o.texto("atualizadaEm"));
    return l;
}

std::optional<Lista> Lista::fromJson(const QJsonObject &o) { return fromJson(json::ObjetoPlano::de(o)); }
