// Tempo de um carregarXtream completo (cinco pedidos, decodificação e itens) contra um servidor
// local em thread própria que responde 50 mil canais e 50 mil filmes com os campos que servidores
// reais mandam. Imprime a mediana de várias rodadas e, à parte, quanto custa cada etapa.
#include "comum/espera.h"
#include "core/rede.h"
#include "comum/servidor_http.h"
#include "core/xtream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <simdjson.h>
#include <time.h>

namespace {

// main returns 0 only when carregarXtream yields exactly totalCanais + totalFilmes items, so
// changing either total changes the expected count.
constexpr int totalCanais = 50000;
constexpr int totalFilmes = 50000;
// An odd count gives mediana a true middle sample: with 7 sorted samples it returns index 3.
constexpr int rodadas = 7;

// Builds a JSON array of n categories with ids base..base+n-1 written as strings. For example,
// categorias(200, 1000) gives "1000".."1199", the same range the films use in category_id. n = 0
// gives "[]".
QByteArray categorias(int n, int base)
{
    QByteArray s = "[";
    for (int i = 0; i < n; ++i) {
        if (i) s += ',';
        // The name holds a multi-byte UTF-8 character and a '|', so decoding works through
        // non-ASCII text.
        s += "{\"category_id\":\"" + QByteArray::number(base + i) + "\",\"category_name\":\"Categoria " +
             QByteArray::number(i) + " | Notícias\",\"parent_id\":0}";
    }
    return s + ']';
}

QByteArray canais()
{
    QByteArray s = "[";
    // This is only a capacity hint of about 360 bytes per channel, so the 50 000 appends rarely
    // reallocate.
    s.reserve(totalCanais * 360);
    for (int i = 0; i < totalCanais; ++i) {
        // stream_id is an unquoted number starting at 100000, while category_id is a quoted string
        // cycling 0..299, which matches categorias(300, 0).
        const QByteArray n = QByteArray::number(i), id = QByteArray::number(100000 + i);
        if (i) s += ',';
        s += "{\"num\":" + n + ",\"name\":\"Canal " + n + " FHD ⭐\",\"stream_type\":\"live\",\"stream_id\":" + id +
             ",\"stream_icon\":\"http://logos.invalid/canais/" + id + ".png\",\"epg_channel_id\":\"canal" + n +
             ".br\",\"added\":\"1690000000\",\"is_adult\":\"0\",\"category_id\":\"" + QByteArray::number(i % 300) +
             "\",\"category_ids\":[" + QByteArray::number(i % 300) +
             "],\"custom_sid\":\"\",\"tv_archive\":0,\"direct_source\":\"\",\"tv_archive_duration\":0}";
    }
    return s + ']';
}

QByteArray filmes()
{
    QByteArray s = "[";
    // Same scheme as canais with about 420 bytes reserved per film. Films use stream_id 900000+i
    // and category_id 1000..1199, matching categorias(200, 1000).
    s.reserve(totalFilmes * 420);
    for (int i = 0; i < totalFilmes; ++i) {
        const QByteArray n = QByteArray::number(i), id = QByteArray::number(900000 + i);
        if (i) s += ',';
        s +=
            "{\"num\":" + n + ",\"name\":\"Filme " + n + " (2021) [Dublado]\",\"title\":\"Filme " + n +
            "\",\"year\":\"2021\",\"stream_type\":\"movie\",\"stream_id\":" + id +
            ",\"stream_icon\":\"https://capas.invalid/t/p/w600_and_h900_bestv2/" + id +
            ".jpg\",\"rating\":\"7.1\",\"rating_5based\":3.55,\"added\":\"1690000000\",\"is_adult\":0,\"category_id\":\"" +
            QByteArray::number(1000 + i % 200) + "\",\"category_ids\":[" + QByteArray::number(1000 + i % 200) +
            "],\"container_extension\":\"mkv\",\"custom_sid\":null,\"direct_source\":\"\"}";
    }
    return s + ']';
}

// Tempo de CPU da thread principal, onde a carga roda: menos sensível a uma máquina ocupada
// que o relógio de parede (o download em si corre na thread HTTP do Qt e no servidor).
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Converts to milliseconds: 1 s and 500 000 ns give 1000.5 ms.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Referências para a escolha do leitor: ler a resposta e montar os itens com o QJsonDocument e
// com o simdjson (DOM, leitor novo a cada resposta, como numa carga real).
qsizetype itensQt(const QByteArray &corpo)
{
    const QJsonArray a = QJsonDocument::fromJson(corpo).array();
    QList<Item> itens;
    itens.reserve(a.size());
    for (const QJsonValue &v : a) {
        const QJsonObject o = v.toObject();
        Item i;
        i.nome = o.value(QLatin1StringView("name")).toString();
        // stream_id is numeric in the body, so it is read with toInteger. Each item then pays for
        // the same per-item string assembly as a real load.
        i.url = QStringLiteral("http://s/live/u/p/") +
                QString::number(o.value(QLatin1StringView("stream_id")).toInteger()) + QLatin1StringView(".ts");
        i.grupo = o.value(QLatin1StringView("category_id")).toString();
        i.logo = o.value(QLatin1StringView("stream_icon")).toString();
        itens.append(std::move(i));
    }
    // Only the count is returned. The list is built so that its cost is included in the timing.
    return itens.size();
}

qsizetype itensSimdjson(const QByteArray &corpo)
{
    simdjson::dom::parser leitor;
    simdjson::dom::array a;
    // get(a) returns a nonzero error code when the body fails to parse or is not an array. That
    // case yields 0 items instead of iterating.
    if (leitor.parse(corpo.constData(), size_t(corpo.size())).get(a)) return 0;
    QList<Item> itens;
    itens.reserve(qsizetype(a.size()));
    for (const simdjson::dom::element v : a) {
        // value_unsafe takes each value without checking its error code. Every element must
        // therefore be an object with name, category_id and stream_icon as strings and stream_id
        // as an integer.
        const simdjson::dom::object o = v.get_object().value_unsafe();
        Item i;
        const std::string_view nome = o["name"].get_string().value_unsafe();
        i.nome = QString::fromUtf8(nome.data(), qsizetype(nome.size()));
        i.url = QStringLiteral("http://s/live/u/p/") + QString::number(o["stream_id"].get_int64().value_unsafe()) +
                QLatin1StringView(".ts");
        const std::string_view grupo = o["category_id"].get_string().value_unsafe();
        i.grupo = QString::fromUtf8(grupo.data(), qsizetype(grupo.size()));
        const std::string_view logo = o["stream_icon"].get_string().value_unsafe();
        i.logo = QString::fromUtf8(logo.data(), qsizetype(logo.size()));
        itens.append(std::move(i));
    }
    return itens.size();
}

// Takes the list by value, so sorting never reorders the caller's samples. For an even count it
// picks the upper middle, for example index 2 of 4.
double mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Collects one wall-clock sample and one main-thread CPU sample, in milliseconds, for each call to
// medir.
struct Tempo {
    QList<double> parede, cpu;
    template <typename F>
    void medir(F &&f)
    {
        QElapsedTimer t;
        // CPU time is read before the timer starts and after f returns, so both measurements cover
        // the same call.
        const double c = cpuMs();
        t.start();
        f();
        parede << t.nsecsElapsed() / 1e6;
        cpu << cpuMs() - c;
    }
    QByteArray texto() const
    {
        // The 'f', 0 format rounds the medians to whole milliseconds.
        return QByteArray::number(mediana(parede), 'f', 0) + " ms (CPU da thread principal " +
               QByteArray::number(mediana(cpu), 'f', 0) + " ms)";
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The bodies are generated once, before any timing, so their construction cost never enters
    // the results.
    const QByteArray corpoCanais = canais(), corpoFilmes = filmes();
    const QByteArray catCanais = categorias(300, 0), catFilmes = categorias(200, 1000);

    // The server runs in its own thread, so the CPU measured on the main thread belongs only to
    // the client side.
    teste::ServidorHttp srv({.threadPropria = true});
    if (!srv.iniciar()) return 1;
    // Dispatches on the action parameter. Any other action, including a request with none, gets
    // the user_info/server_info reply.
    srv.rota("/player_api.php", [&](const teste::Requisicao &r) {
        const QString acao = r.parametro(QStringLiteral("action"));
        if (acao == u"get_live_categories") return teste::Resposta::json(catCanais);
        if (acao == u"get_live_streams") return teste::Resposta::json(corpoCanais);
        if (acao == u"get_vod_categories") return teste::Resposta::json(catFilmes);
        if (acao == u"get_vod_streams") return teste::Resposta::json(corpoFilmes);
        return teste::Resposta::json("{\"user_info\":{\"auth\":1,\"status\":\"Active\"},\"server_info\":{}}");
    });
    // Serves the channel body by itself so baixarTexto can be timed apart from decoding.
    srv.rota("/bruto", teste::Resposta::json(corpoCanais));

    Lista conta;
    conta.id = QStringLiteral("bench");
    conta.tipo = TipoLista::xtream;
    conta.servidor = srv.url(u"");
    conta.usuario = QStringLiteral("usuario");
    conta.senha = QStringLiteral("senha&123");

    std::printf("respostas: canais %.1f MB, filmes %.1f MB\n", corpoCanais.size() / 1e6, corpoFilmes.size() / 1e6);

    Tempo carga;
    qsizetype itens = 0;
    // Each round starts with an empty resultado. itens keeps the count from the last round, which
    // main checks at exit.
    for (int i = 0; i < rodadas; ++i) {
        QList<Item> resultado;
        carga.medir([&] { resultado = teste::esperar(carregarXtream(conta)); });
        itens = resultado.size();
    }
    std::printf("carregarXtream, %lld itens: mediana %s; parede mín. %.0f ms, máx. %.0f ms; %d rodadas\n",
                static_cast<long long>(itens), carga.texto().constData(),
                *std::min_element(carga.parede.begin(), carga.parede.end()),
                *std::max_element(carga.parede.begin(), carga.parede.end()), rodadas);

    // The three steps are interleaved inside each round rather than run in separate batches.
    Tempo texto, qt, simd;
    for (int i = 0; i < rodadas; ++i) {
        texto.medir([&] { teste::esperar(baixarTexto(srv.url(u"/bruto"))); });
        qt.medir([&] { itensQt(corpoCanais); });
        simd.medir([&] { itensSimdjson(corpoCanais); });
    }
    std::printf("resposta de canais: baixarTexto %s\n", texto.texto().constData());
    std::printf("  ler e montar itens com QJsonDocument %s\n", qt.texto().constData());
    std::printf("  ler e montar itens com simdjson %s\n", simd.texto().constData());
    // Exit code 2 marks a run whose timings came from an incomplete load.
    return itens == totalCanais + totalFilmes ? 0 : 2;
}
