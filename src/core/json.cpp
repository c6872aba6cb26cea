/*
 * Writes JSON strings with escapes and strictly parses two shapes of JSON text into flat results.
 * `escreverString` copies runs of plain bytes in one append and escapes only quotes, backslashes
 * and control bytes. The private `Leitor` is a cursor (`p` up to `fim`) over borrowed bytes. Its
 * `string` decodes escapes straight into the destination buffer, and its `pular` checks any value
 * with bounded depth. `lerArrayDeObjetos` and `lerObjetoDeTopo` drive that cursor: they keep
 * decoded strings, mark null or other values, and return nullopt on any syntax error or trailing
 * text. `ObjetoPlano` gives lookup by field name over the parsed fields.
 */
#include "core/json.h"

#include "core/memoria.h"

#include <QJsonArray>
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
// When the target guarantees SSE2, string scanning works on sixteen bytes at a time. Otherwise
// only the byte-by-byte loops below are compiled.
#define CORVANA_JSON_SSE2 1
#else
#define CORVANA_JSON_SSE2 0
#endif

namespace json {

// Bytes from 0x80 up pass through untouched, so UTF-8 text is written as it is. Only bytes below
// 0x20, '"' and '\\' break the current run and get escaped.
void escreverString(QByteArray &saida, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    // The reserve allows for about one escape per sixteen bytes plus the two quotes. Strings with
    // more escapes simply grow the array.
    saida.reserve(saida.size() + utf8.size() + utf8.size() / 16 + 2);
    saida.append('"');
    const char *p = utf8.data();
    const char *fim = p + utf8.size();
    const char *trecho = p;
    for (; p != fim; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the run of plain bytes before the escape; the next run starts just after the
        // special byte.
        saida.append(trecho, p - trecho);
        trecho = p + 1;
        switch (c) {
        case '"': saida.append("\\\"", 2); break;
        case '\\': saida.append("\\\\", 2); break;
        case '\n': saida.append("\\n", 2); break;
        case '\r': saida.append("\\r", 2); break;
        case '\t': saida.append("\\t", 2); break;
        case '\b': saida.append("\\b", 2); break;
        case '\f': saida.append("\\f", 2); break;
        default: {
            const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            saida.append(esc, 6);
        }
        }
    }
    saida.append(trecho, p - trecho);
    saida.append('"');
}

// The text is converted to UTF-8 first, then the bytes are escaped by the overload above.
void escreverString(QByteArray &saida, QStringView texto) { escreverString(saida, texto.toUtf8()); }

// Scans the fields from the last one back, so a repeated name resolves to its last occurrence. A
// missing name returns a reference to one static default Valor, never a null.
const Valor &ObjetoPlano::valor(QByteArrayView nome) const
{
    static const Valor ausente;
    for (qsizetype i = m_campos.size() - 1; i >= 0; --i)
        if (QByteArrayView(m_campos[i].nome) == nome) return m_campos[i].valor;
    return ausente;
}

QString ObjetoPlano::texto(QByteArrayView nome, const QString &padrao) const
{
    const Valor &v = valor(nome);
    // Only string values convert. Numbers, booleans, null and absent fields all give `padrao`.
    return v.tipo == Valor::Tipo::texto ? memoria::deUtf8(v.utf8) : padrao;
}

QByteArray ObjetoPlano::utf8(QByteArrayView nome) const
{
    const Valor &v = valor(nome);
    // Non-strings give an empty array, so here an empty string and an absent field look the same.
    return v.tipo == Valor::Tipo::texto ? v.utf8 : QByteArray();
}

// Qt's object keys are unique, so no names repeat here. Every non-string value except null
// collapses into `outro`.
ObjetoPlano ObjetoPlano::de(const QJsonObject &objeto)
{
    ObjetoPlano o;
    for (auto it = objeto.begin(); it != objeto.end(); ++it) {
        Valor v;
        if (it.value().isString()) {
            v.tipo = Valor::Tipo::texto;
            v.utf8 = it.value().toString().toUtf8();
        } else {
            v.tipo = it.value().isNull() ? Valor::Tipo::nulo : Valor::Tipo::outro;
        }
        o.inserir(it.key().toUtf8(), std::move(v));
    }
    return o;
}

namespace {

// Leitor estrito (RFC 8259) e sem recursão ilimitada: uma entrada hostil não derruba o programa.
class Leitor {
public:
    // The reader does not own the bytes, so the viewed text must outlive it.
    explicit Leitor(QByteArrayView t) : p(t.data()), fim(t.data() + t.size()) {}

    const char *p;
    const char *fim;
    // `pular` fails once nesting goes past this depth, so deeply nested input returns false
    // instead of exhausting the stack.
    static constexpr int profundidadeMaxima = 256;

    // Only the four JSON whitespace bytes are skipped. `consumir`, `olhar` and `noFim` call this
    // first, so callers never need to.
    void espacos()
    {
        while (p != fim && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    }
    bool consumir(char c)
    {
        espacos();
        if (p == fim || *p != c) return false;
        ++p;
        return true;
    }
    // `olhar` does not consume anything. Callers use it to choose a branch before `string`, which
    // then consumes the quote itself.
    bool olhar(char c)
    {
        espacos();
        return p != fim && *p == c;
    }
    bool noFim()
    {
        espacos();
        return p == fim;
    }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Needs exactly four hex digits. On failure `p` stays put. For example, "00e9" gives 0xE9 and
    // moves four bytes.
    bool hex4(unsigned &v)
    {
        if (fim - p < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(p[i]);
            if (h < 0) return false;
            v = (v << 4) | unsigned(h);
        }
        p += 4;
        return true;
    }

    // Escreve o ponto de código em UTF-8 e devolve o fim do que escreveu.
    static char *utf8(char *w, unsigned cp)
    {
        // Standard UTF-8 lengths. For example, 0xE9 takes two bytes: 0xC0|3 = 0xC3, then 0x80|0x29
        // = 0xA9.
        if (cp < 0x80) {
            *w++ = char(cp);
        } else if (cp < 0x800) {
            *w++ = char(0xC0 | (cp >> 6));
            *w++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *w++ = char(0xE0 | (cp >> 12));
            *w++ = char(0x80 | ((cp >> 6) & 0x3F));
            *w++ = char(0x80 | (cp & 0x3F));
        } else {
            *w++ = char(0xF0 | (cp >> 18));
            *w++ = char(0x80 | ((cp >> 12) & 0x3F));
            *w++ = char(0x80 | ((cp >> 6) & 0x3F));
            *w++ = char(0x80 | (cp & 0x3F));
        }
        return w;
    }

#if CORVANA_JSON_SSE2
    // Os bytes de `v` que param a cópia de uma string: '"', '\\' e, com `controles`, os de controle.
    template <bool controles>
    static int especiais(__m128i v)
    {
        __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        if constexpr (controles) {
            const __m128i limite = _mm_set1_epi8(0x1F);
            // SSE2 has no unsigned byte compare, so min(v, 0x1F) == v marks exactly the bytes from
            // 0 to 0x1F.
            m = _mm_or_si128(m, _mm_cmpeq_epi8(_mm_min_epu8(v, limite), v));
        }
        // Bit i of the result is set when byte i matched.
        return _mm_movemask_epi8(m);
    }
#endif

    // Primeiro '"' ou '\\' a partir de `q` (ou, com `controles`, também um caractere de controle cru).
    // As listas importadas fazem strings de dezenas de MB: dezesseis bytes por vez com SSE2.
    template <bool controles>
    static const char *especial(const char *q, const char *fim)
    {
#if CORVANA_JSON_SSE2
        // The lowest set bit is the first special byte. A tail shorter than sixteen bytes falls
        // through to the byte loop.
        for (; fim - q >= 16; q += 16) {
            if (const int bits = especiais<controles>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q))))
                return q + std::countr_zero(unsigned(bits));
        }
#endif
        while (q != fim && *q != '"' && *q != '\\' && (!controles || static_cast<unsigned char>(*q) >= 0x20)) ++q;
        return q;
    }

    // Lê uma string (o cursor está nas aspas de abertura) e acrescenta seu conteúdo, em UTF-8, a
    // `s`; sem `s`, só valida. Os trechos sem escape são copiados de uma vez, direto no destino.
    bool string(QByteArray *s)
    {
        // `consumir` skips leading whitespace before the opening quote.
        if (!consumir('"')) return false;
        char *w = nullptr;
        char *limite = nullptr;
        // Espaço para mais `n` bytes. Uma string que passa de 64 KB vai de uma vez para um destino do
        // tamanho do que resta do texto (o decodificado nunca é maior que o bruto): uma lista
        // importada de 20 MB não é copiada a cada vez que dobra. A sobra é devolvida no fim.
        const auto garantir = [&](qsizetype n) {
            if (limite - w >= n) return;
            const qsizetype usado = w - s->constData();
            if (usado + n > 64 * 1024) {
                QByteArray maior(usado + (fim - p) + n, Qt::Uninitialized);
                memoria::paginasGrandes(maior.data(), maior.size());
                std::memcpy(maior.data(), s->constData(), size_t(usado));
                s->swap(maior);
            } else {
                // Below 64 KB the buffer at least doubles, so repeated small growth stays
                // amortized.
                s->resize(std::max(usado + n, 2 * s->size()));
            }
            // `w` and `limite` are recomputed because resize or swap may move the buffer.
            w = s->data() + usado;
            limite = s->data() + s->size();
        };
        if (s) {
            const qsizetype usado = s->size();
            // The first room is capped at 64 bytes and at what is left of the text, so short
            // strings allocate little.
            s->resize(usado + std::min<qsizetype>(fim - p, 64));
            w = s->data() + usado;
            limite = s->data() + s->size();
        }
        // Leva `p` até o próximo byte especial (ou o fim), copiando o trecho para o destino. No caminho
        // comum vão 16 bytes de uma vez para o destino, que só avança até o byte especial: o que
        // passou dele é sobrescrito depois. Sai com espaço para o que um escape gera (4 bytes).
        const auto copiarAteEspecial = [&] {
#if CORVANA_JSON_SSE2
            // The sixteen bytes are stored before the special byte's position is known.
            // `garantir(16 + 4)` makes room for that store and for a following escape.
            for (; fim - p >= 16; p += 16, w += 16) {
                garantir(16 + 4);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(w), v);
                if (const int bits = especiais<true>(v)) {
                    const int i = std::countr_zero(unsigned(bits));
                    p += i;
                    w += i;
                    return;
                }
            }
#endif
            const char *q = especial<true>(p, fim);
            garantir(q - p + 4);
            std::memcpy(w, p, size_t(q - p));
            w += q - p;
            p = q;
        };
        // Cuts `s` back to the bytes written. If more than 1 MB of capacity is left over (the
        // oversized buffer from `garantir`), it is given back. On failure, callers throw away the
        // partial text.
        const auto terminar = [&](bool ok) {
            if (s) {
                s->truncate(w - s->constData());
                if (s->capacity() - s->size() > 1024 * 1024) s->squeeze();
            }
            return ok;
        };
        // Without a destination, bytes are only skipped, but escapes are still checked below.
        for (;;) {
            if (s)
                copiarAteEspecial();
            else
                p = especial<true>(p, fim);
            if (p == fim) return terminar(false);
            const char c = *p++;
            if (c == '"') return terminar(true);
            if (c != '\\') return terminar(false); // caractere de controle cru
            if (p == fim) return terminar(false);
            const char e = *p++;
            char simples = 0;
            switch (e) {
            case '"': simples = '"'; break;
            case '\\': simples = '\\'; break;
            case '/': simples = '/'; break;
            case 'b': simples = '\b'; break;
            case 'f': simples = '\f'; break;
            case 'n': simples = '\n'; break;
            case 'r': simples = '\r'; break;
            case 't': simples = '\t'; break;
            case 'u': {
                unsigned cp;
                if (!hex4(cp)) return terminar(false);
                if (cp >= 0xD800 && cp <= 0xDBFF && fim - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    const char *volta = p;
                    p += 2;
                    unsigned baixo;
                    if (hex4(baixo) && baixo >= 0xDC00 && baixo <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (baixo - 0xDC00);
                    } else {
                        // If the second escape is not a low surrogate, the cursor goes back so
                        // that escape is decoded on its own in the next pass.
                        p = volta;
                    }
                }
                // Unpaired surrogates become U+FFFD, so no surrogate code point is ever encoded.
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD; // substituto solto
                if (s) w = utf8(w, cp);
                continue;
            }
            default: return terminar(false);
            }
            if (s) *w++ = simples;
        }
    }

    // Follows RFC 8259 number syntax: "01" stops after the 0, and "1." or "1e" fail for lack of
    // digits. Any bytes that follow the number are left for the caller's next expected separator.
    bool numero()
    {
        espacos();
        const char *ini = p;
        if (p != fim && *p == '-') ++p;
        if (p == fim) return false;
        if (*p == '0') {
            ++p;
        } else if (*p >= '1' && *p <= '9') {
            while (p != fim && *p >= '0' && *p <= '9') ++p;
        } else {
            return false;
        }
        if (p != fim && *p == '.') {
            ++p;
            const char *d = p;
            while (p != fim && *p >= '0' && *p <= '9') ++p;
            if (p == d) return false;
        }
        if (p != fim && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p != fim && (*p == '+' || *p == '-')) ++p;
            const char *d = p;
            while (p != fim && *p >= '0' && *p <= '9') ++p;
            if (p == d) return false;
        }
        return p != ini;
    }

    // Compares bytes only. In "truex" the extra letter is rejected by the caller, which expects
    // ',' or a closing bracket next.
    bool literal(const char *palavra)
    {
        const size_t n = std::strlen(palavra);
        if (size_t(fim - p) < n || std::memcmp(p, palavra, n) != 0) return false;
        p += n;
        return true;
    }

    // Valida e pula qualquer valor.
    bool pular(int profundidade = 0)
    {
        if (profundidade > profundidadeMaxima) return false;
        espacos();
        if (p == fim) return false;
        switch (*p) {
        case '"': return string(nullptr);
        case '{': {
            ++p;
            if (consumir('}')) return true;
            do {
                // Keys must be strings. Each nested object or array costs one level of depth.
                if (!olhar('"') || !string(nullptr) || !consumir(':') || !pular(profundidade + 1)) return false;
            } while (consumir(','));
            return consumir('}');
        }
        case '[': {
            ++p;
            if (consumir(']')) return true;
            do {
                if (!pular(profundidade + 1)) return false;
            } while (consumir(','));
            return consumir(']');
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return numero();
        }
    }
};

} // namespace

// Accepts only a top-level array; "[]" gives an empty list. Elements that are not objects are
// checked and skipped. Any error anywhere, or non-whitespace after the array, gives nullopt.
std::optional<QList<ObjetoPlano>> lerArrayDeObjetos(QByteArrayView texto)
{
    Leitor l(texto);
    QList<ObjetoPlano> objetos;
    if (!l.consumir('[')) return std::nullopt;
    if (!l.consumir(']')) {
        // `nome` is reused for every field so that its buffer is allocated once.
        QByteArray nome;
        do {
            if (!l.olhar('{')) {
                if (!l.pular()) return std::nullopt;
                continue;
            }
            // `olhar` already skipped whitespace, so `p` is exactly on the brace.
            ++l.p;
            ObjetoPlano o;
            if (!l.consumir('}')) {
                do {
                    nome.clear();
                    if (!l.olhar('"') || !l.string(&nome) || !l.consumir(':')) return std::nullopt;
                    Valor v;
                    if (l.olhar('"')) {
                        if (!l.string(&v.utf8)) return std::nullopt;
                        v.tipo = Valor::Tipo::texto;
                    } else if (l.olhar('n') && l.literal("null")) {
                        v.tipo = Valor::Tipo::nulo;
                    } else {
                        // Starts at depth 1 because the value already sits inside an object.
                        if (!l.pular(1)) return std::nullopt;
                        v.tipo = Valor::Tipo::outro;
                    }
                    o.inserir(nome, std::move(v));
                } while (l.consumir(','));
                if (!l.consumir('}')) return std::nullopt;
            }
            objetos.append(std::move(o));
        } while (l.consumir(','));
        if (!l.consumir(']')) return std::nullopt;
    }
    if (!l.noFim()) return std::nullopt;
    return objetos;
}

// Accepts only a top-level object. String values are decoded and flagged with `ehTexto`. Any other
// value is kept as its raw JSON bytes, so {"a": [1, 2]} gives valor "[1, 2]". Repeated names are
// all kept, in order.
std::optional<QList<MembroDeTopo>> lerObjetoDeTopo(QByteArrayView texto)
{
    Leitor l(texto);
    // Um BOM UTF-8 no começo é tolerado.
    if (l.fim - l.p >= 3 && std::memcmp(l.p, "\xEF\xBB\xBF", 3) == 0) l.p += 3;
    QList<MembroDeTopo> membros;
    if (!l.consumir('{')) return std::nullopt;
    if (!l.consumir('}')) {
        QByteArray nome;
        do {
            nome.clear();
            if (!l.olhar('"') || !l.string(&nome) || !l.consumir(':')) return std::nullopt;
            MembroDeTopo m;
            m.nome = QString::fromUtf8(nome);
            if (l.olhar('"')) {
                m.ehTexto = true;
                if (!l.string(&m.valor)) return std::nullopt;
            } else {
                // `olhar` has already skipped whitespace, so the raw slice starts at the value's
                // first byte and ends right after the value.
                const char *ini = l.p;
                if (!l.pular(1)) return std::nullopt;
                m.valor = QByteArray(ini, l.p - ini);
            }
            membros.append(std::move(m));
        } while (l.consumir(','));
        if (!l.consumir('}')) return std::nullopt;
    }
    // Anything but whitespace after the closing brace rejects the whole text.
    if (!l.noFim()) return std::nullopt;
    return membros;
}

} // namespace json
