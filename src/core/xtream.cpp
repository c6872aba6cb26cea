#include "core/xtream.h"

#include "core/json.h"
#include "core/rede.h"
#include "core/texto.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>
#include <charconv>
#include <new>
#include <cmath>
#include <optional>
#include <simdjson.h>
#include <stdexcept>
#include <string>
#include <utility>

Q_LOGGING_CATEGORY(lcXtream, "corvana.core.xtream", QtWarningMsg)

namespace {

// Conjunto que o encodeURIComponent do ECMAScript deixa como está.
bool naoReservado(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
}

QString componenteUri(QStringView s)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = s.toUtf8();
    QString saida;
    saida.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (naoReservado(c)) {
            saida.append(QLatin1Char(ch));
        } else {
            saida.append(u'%');
            saida.append(QLatin1Char(hex[c >> 4]));
            saida.append(QLatin1Char(hex[c & 0xF]));
        }
    }
    return saida;
}

QString utf16Valido(QString s)
{
    if (s.isValidUtf16()) return s;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            s[i] = QChar::ReplacementCharacter;
        }
    }
    return s;
}

// Reescreve um valor lido pelo Qt como JSON que o simdjson aceita: inteiros em decimal, os demais
// números na forma mais curta, e textos em UTF-8 válido (um substituto solitário, que o Qt guarda
// como está, vira U+FFFD).
void reescrever(QByteArray &saida, const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: saida += v.toBool() ? "true" : "false"; return;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        if (i != 0 || d == 0) {
            saida += QByteArray::number(i);
            return;
        }
        // Um double grande e inteiro sai só com dígitos ("18446744073709552000"), que o simdjson
        // leria como inteiro fora do alcance: o ".0" o mantém double.
        const QByteArray n = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        saida += n;
        if (!n.contains('.') && !n.contains('e')) saida += ".0";
        return;
    }
    case QJsonValue::String: json::escreverString(saida, utf16Valido(v.toString())); return;
    case QJsonValue::Array: {
        saida += '[';
        bool primeiro = true;
        for (const QJsonValue &e : v.toArray()) {
            if (!std::exchange(primeiro, false)) saida += ',';
            reescrever(saida, e);
        }
        saida += ']';
        return;
    }
    case QJsonValue::Object: {
        saida += '{';
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it != o.begin()) saida += ',';
            json::escreverString(saida, utf16Valido(it.key()));
            saida += ':';
            reescrever(saida, it.value());
        }
        saida += '}';
        return;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    saida += "null";
}

// As respostas de canais e filmes de contas grandes passam de 15 MB; o simdjson as lê bem mais
// rápido que o QJsonDocument (medido em bench/xtream). Um só leitor serve os cinco pedidos de uma
// carga: a memória que ele reserva para a resposta de canais é reaproveitada na de filmes, e é
// devolvida no fim da carga. O simdjson é mais estrito que o leitor do Qt (inteiros acima de 2^64,
// substitutos solitários em escapes \u): o que ele recusa passa pelo leitor do Qt
// (rede::lerJson), que dá o erro de formato ou um valor que, reescrito, o simdjson lê.
class LeitorJson {
public:
    // O elemento vale até a próxima leitura (o DOM copia os textos; não aponta para `utf8`).
    simdjson::dom::element ler(QByteArray &utf8)
    {
        const auto tamanho = size_t(utf8.size());
        if (m_leitor.capacity() < tamanho) {
            // A única falha de allocate é falta de memória.
            if (m_leitor.allocate(tamanho + tamanho / 4)) throw std::bad_alloc();
        }
        // O simdjson lê em blocos que passam do fim do texto. Com essa folga no próprio QByteArray
        // ele não copia a resposta; num bloco grande o realloc só estende o mapeamento.
        utf8.reserve(utf8.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        simdjson::dom::element raiz;
        if (!m_leitor.parse(utf8.constData(), tamanho, false).get(raiz)) return raiz;
        QByteArray reescrito;
        reescrever(reescrito, rede::lerJson(utf8));
        if (m_leitor.parse(reescrito.constData(), size_t(reescrito.size())).get(raiz))
            throw std::runtime_error("JSON inválido: formato que o leitor não aceita");
        return raiz;
    }

private:
    simdjson::dom::parser m_leitor;
};

void acrescentarUtf8(QString &destino, std::string_view s)
{
    const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        destino.append(QLatin1StringView(s.data(), qsizetype(s.size())));
    else
        destino.append(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

// Forma de texto de um valor JSON, em UTF-8. Ids chegam como texto num servidor e como número
// noutro; os dois lados (stream e categoria) passam por aqui, então "12" e 12 acham a mesma
// categoria. Inteiros saem em decimal exato; um número com fração ou expoente que vale um inteiro
// sai sem casas (como o leitor do Qt o entregaria), os demais na forma mais curta que volta ao
// mesmo double. `buffer` guarda o texto quando ele não está pronto no documento.
std::string_view formaTexto(simdjson::dom::element v, std::string &buffer)
{
    using simdjson::dom::element_type;
    const auto numero = [&buffer](auto n) {
        buffer.resize(24);
        const auto fim = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n).ptr;
        return std::string_view(buffer.data(), size_t(fim - buffer.data()));
    };
    switch (v.type()) {
    case element_type::STRING: return v.get_string().value_unsafe();
    case element_type::INT64: return numero(v.get_int64().value_unsafe());
    case element_type::UINT64: return numero(v.get_uint64().value_unsafe());
    case element_type::DOUBLE: {
        const double d = v.get_double().value_unsafe();
        if (d == 0) return "0";
        if (std::trunc(d) == d && std::fabs(d) < 1e21)
            buffer = QByteArray::number(d, 'f', 0).toStdString();
        else
            buffer = QByteArray::number(d, 'g', QLocale::FloatingPointShortest).toStdString();
        return buffer;
    }
    case element_type::BOOL: return v.get_bool().value_unsafe() ? "true" : "false";
    case element_type::NULL_VALUE: return "null";
    case element_type::ARRAY:
    case element_type::OBJECT: buffer = simdjson::minify(v); return buffer;
    }
    return "null";
}

// Valor de um membro: vazio quando falta; o último quando a chave se repete (como num mapa).
using Membro = std::optional<simdjson::dom::element>;

bool ausente(const Membro &m) { return !m || m->is_null(); }

// Forma de texto de um id: a de null quando o membro falta.
std::string_view textoDoId(const Membro &m, std::string &buffer) { return m ? formaTexto(*m, buffer) : "null"; }

// Forma de texto, ou `padrao` quando o membro falta ou é null.
QString textoOu(const Membro &m, const QString &padrao)
{
    if (ausente(m)) return padrao;
    std::string buffer;
    const std::string_view s = formaTexto(*m, buffer);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Categorias pela forma de texto do id, em UTF-8, para achar o grupo de cada stream sem criar
// uma QString por item.
using Categorias = QHash<QByteArray, QString>;

Categorias mapaCategorias(LeitorJson &leitor, QByteArray resposta)
{
    Categorias mapa;
    simdjson::dom::array vetor;
    if (leitor.ler(resposta).get(vetor)) return mapa;
    const QString semGrupo = QStringLiteral("Sem grupo");
    std::string buffer;
    for (const simdjson::dom::element e : vetor) {
        simdjson::dom::object o;
        if (e.get(o)) continue;
        Membro id, nome;
        for (const auto campo : o) {
            if (campo.key == "category_id")
                id = campo.value;
            else if (campo.key == "category_name")
                nome = campo.value;
        }
        const std::string_view chave = textoDoId(id, buffer);
        mapa.insert(QByteArray(chave.data(), qsizetype(chave.size())), textoOu(nome, semGrupo));
    }
    return mapa;
}

struct Conta {
    QString servidor; // S
    QString usuario;  // U, já codificado
    QString senha;    // P, já codificada
    QString listaId;
};

enum class Parte { aoVivo, filmes };

void acrescentarItens(QList<Item> &itens, LeitorJson &leitor, QByteArray resposta, const Categorias &categorias,
                      const Conta &c, Parte parte)
{
    simdjson::dom::array vetor;
    if (leitor.ler(resposta).get(vetor)) return;
    const bool aoVivo = parte == Parte::aoVivo;
    const QString nomePadrao = aoVivo ? QStringLiteral("Canal") : QStringLiteral("Filme");
    const QString grupoPadrao = aoVivo ? QStringLiteral("Sem grupo") : QStringLiteral("Filmes");
    const QString prefixo = c.servidor + (aoVivo ? QLatin1StringView("/live/") : QLatin1StringView("/movie/")) +
                            c.usuario + u'/' + c.senha + u'/';
    const QString mp4 = QStringLiteral("mp4");
    std::string bufId, bufCategoria;
    itens.reserve(itens.size() + qsizetype(vetor.size()));
    for (const simdjson::dom::element e : vetor) {
        simdjson::dom::object o;
        if (e.get(o)) continue;
        Membro nome, id, categoria, icone, extensao;
        for (const auto campo : o) {
            const std::string_view k = campo.key;
            if (k == "name")
                nome = campo.value;
            else if (k == "stream_id")
                id = campo.value;
            else if (k == "category_id")
                categoria = campo.value;
            else if (k == "stream_icon")
                icone = campo.value;
            else if (k == "container_extension")
                extensao = campo.value;
        }
        // Sem id não há endereço que toque (seria ".../null.ts").
        if (ausente(id)) continue;
        Item item;
        item.nome = textoOu(nome, nomePadrao);
        const std::string_view textoId = textoDoId(id, bufId);
        item.url.reserve(prefixo.size() + qsizetype(textoId.size()) + 6);
        item.url.append(prefixo);
        acrescentarUtf8(item.url, textoId);
        if (aoVivo) {
            item.url.append(QLatin1StringView(".ts"));
        } else {
            item.url.append(u'.');
            item.url.append(textoOu(extensao, mp4));
        }
        const std::string_view cat = textoDoId(categoria, bufCategoria);
        item.grupo = categorias.value(QByteArray::fromRawData(cat.data(), qsizetype(cat.size())), grupoPadrao);
        item.logo = textoOu(icone, QString());
        item.tipo = aoVivo ? TipoItem::aoVivo : TipoItem::filme;
        item.listaId = c.listaId;
        itens.append(std::move(item));
    }
}

// A conta é recusada quando user_info é um objeto cujo "auth" tem a forma de texto "0".
bool contaRecusada(LeitorJson &leitor, QByteArray resposta)
{
    simdjson::dom::object raiz, info;
    if (leitor.ler(resposta).get(raiz)) return false;
    Membro membro;
    for (const auto campo : raiz)
        if (campo.key == "user_info") membro = campo.value;
    if (!membro || membro->get(info)) return false;
    Membro auth;
    for (const auto campo : info)
        if (campo.key == "auth") auth = campo.value;
    std::string buffer;
    return textoDoId(auth, buffer) == "0";
}

} // namespace

QString normalizarServidor(QString servidor)
{
    QString s = texto::aparar(servidor);
    if (s.isEmpty()) return s;
    if (!s.startsWith(u"http://") && !s.startsWith(u"https://")) s.prepend(u"http://");
    while (s.endsWith(u'/')) s.chop(1);
    return s;
}

QCoro::Task<QList<Item>> carregarXtream(Lista lista)
{
    const Conta conta{normalizarServidor(lista.servidor), componenteUri(texto::aparado(lista.usuario)),
                      componenteUri(texto::aparado(lista.senha)), lista.id};
    const QString base = conta.servidor + QLatin1StringView("/player_api.php?username=") + conta.usuario +
                         QLatin1StringView("&password=") + conta.senha;

    LeitorJson leitor;
    if (contaRecusada(leitor, co_await rede::baixarUtf8(base)))
        throw FalhaRede(QStringLiteral("Usuário ou senha da conta Xtream não conferem."));

    const auto categoriasAoVivo =
        mapaCategorias(leitor, co_await rede::baixarUtf8(base + QLatin1StringView("&action=get_live_categories")));
    QList<Item> itens;
    acrescentarItens(itens, leitor, co_await rede::baixarUtf8(base + QLatin1StringView("&action=get_live_streams")),
                     categoriasAoVivo, conta, Parte::aoVivo);

    // Filmes são um extra: um servidor sem VOD, ou com VOD quebrado, ainda dá os canais.
    try {
        const auto categoriasFilmes =
            mapaCategorias(leitor, co_await rede::baixarUtf8(base + QLatin1StringView("&action=get_vod_categories")));
        acrescentarItens(itens, leitor, co_await rede::baixarUtf8(base + QLatin1StringView("&action=get_vod_streams")),
                         categoriasFilmes, conta, Parte::filmes);
    } catch (const FalhaRede &f) {
        qCInfo(lcXtream) << "filmes ignorados:" << f.mensagem();
    } catch (const std::exception &e) {
        qCInfo(lcXtream) << "filmes ignorados:" << e.what();
    } catch (...) {
        qCInfo(lcXtream) << "filmes ignorados: falha desconhecida";
    }
    co_return itens;
}
