#include "xtream.h"

#include "rede.h"
#include "texto.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcXtream, "corvana.xtream", QtWarningMsg)

namespace {

// Conjunto que o encodeURIComponent do ECMAScript deixa como está.
bool naoReservado(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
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

// Forma de texto de um valor JSON. Ids chegam como texto num servidor e como número noutro; os
// dois lados (stream e categoria) passam por aqui, então "12" e 12 acham a mesma categoria.
// Inteiros saem em decimal exato até 2^63 (o leitor os guarda como inteiros); um double inteiro
// sai sem casas, os demais na forma mais curta que volta ao mesmo double.
QString formaTexto(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        if (const qint64 i = v.toInteger(0); i != 0) return QString::number(i);
        const double d = v.toDouble();
        if (d == 0) return QStringLiteral("0");
        if (std::trunc(d) == d && std::fabs(d) < 1e21) return QString::number(d, 'f', 0);
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

// Forma de texto, ou `padrao` quando a chave falta ou é null.
QString textoOu(const QJsonObject &o, QLatin1StringView chave, const QString &padrao)
{
    const QJsonValue v = o.value(chave);
    return v.isNull() || v.isUndefined() ? padrao : formaTexto(v);
}

QHash<QString, QString> mapaCategorias(const QJsonValue &resposta)
{
    QHash<QString, QString> mapa;
    if (!resposta.isArray()) return mapa;
    const QJsonArray vetor = resposta.toArray();
    const QString semGrupo = QStringLiteral("Sem grupo");
    for (const QJsonValue &e : vetor) {
        if (!e.isObject()) continue;
        const QJsonObject o = e.toObject();
        mapa.insert(formaTexto(o.value(QLatin1StringView("category_id"))),
                    textoOu(o, QLatin1StringView("category_name"), semGrupo));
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

void acrescentarItens(QList<Item> &itens, const QJsonValue &resposta, const QHash<QString, QString> &categorias,
                      const Conta &c, Parte parte)
{
    if (!resposta.isArray()) return;
    const QJsonArray vetor = resposta.toArray();
    const bool aoVivo = parte == Parte::aoVivo;
    const QString nomePadrao = aoVivo ? QStringLiteral("Canal") : QStringLiteral("Filme");
    const QString grupoPadrao = aoVivo ? QStringLiteral("Sem grupo") : QStringLiteral("Filmes");
    const QString prefixo = c.servidor + (aoVivo ? QLatin1StringView("/live/") : QLatin1StringView("/movie/")) + c.usuario + u'/' + c.senha + u'/';
    const QString mp4 = QStringLiteral("mp4");
    itens.reserve(itens.size() + vetor.size());
    for (const QJsonValue &e : vetor) {
        if (!e.isObject()) continue;
        const QJsonObject o = e.toObject();
        Item item;
        item.nome = textoOu(o, QLatin1StringView("name"), nomePadrao);
        const QString id = formaTexto(o.value(QLatin1StringView("stream_id")));
        item.url = aoVivo ? prefixo + id + QLatin1StringView(".ts")
                          : prefixo + id + u'.' + textoOu(o, QLatin1StringView("container_extension"), mp4);
        item.grupo = categorias.value(formaTexto(o.value(QLatin1StringView("category_id"))), grupoPadrao);
        item.logo = textoOu(o, QLatin1StringView("stream_icon"), QString());
        item.tipo = aoVivo ? TipoItem::aoVivo : TipoItem::filme;
        item.listaId = c.listaId;
        itens.append(std::move(item));
    }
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
    const QString base = conta.servidor + QLatin1StringView("/player_api.php?username=") + conta.usuario + QLatin1StringView("&password=") + conta.senha;

    const QJsonValue acesso = co_await baixarJson(base);
    if (acesso.isObject()) {
        const QJsonValue info = acesso.toObject().value(QLatin1StringView("user_info"));
        if (info.isObject() && formaTexto(info.toObject().value(QLatin1StringView("auth"))) == u"0")
            throw FalhaRede(QStringLiteral("Usuário ou senha da conta Xtream não conferem."));
    }

    const auto categoriasAoVivo = mapaCategorias(co_await baixarJson(base + QLatin1StringView("&action=get_live_categories")));
    QList<Item> itens;
    acrescentarItens(itens, co_await baixarJson(base + QLatin1StringView("&action=get_live_streams")), categoriasAoVivo, conta,
                     Parte::aoVivo);

    // Filmes são um extra: um servidor sem VOD, ou com VOD quebrado, ainda dá os canais.
    try {
        const auto categoriasFilmes = mapaCategorias(co_await baixarJson(base + QLatin1StringView("&action=get_vod_categories")));
        acrescentarItens(itens, co_await baixarJson(base + QLatin1StringView("&action=get_vod_streams")), categoriasFilmes, conta,
                         Parte::filmes);
    } catch (const FalhaRede &f) {
        qCInfo(lcXtream) << "filmes ignorados:" << f.mensagem();
    } catch (const std::exception &e) {
        qCInfo(lcXtream) << "filmes ignorados:" << e.what();
    } catch (...) {
        qCInfo(lcXtream) << "filmes ignorados: falha desconhecida";
    }
    co_return itens;
}
