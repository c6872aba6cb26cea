#include "core/m3u.h"

#include "core/memoria.h"

#include "core/texto.h"

#include <QHash>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>
#include <bit>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define CORVANA_M3U_SSE2 1
#else
#define CORVANA_M3U_SSE2 0
#endif

Q_LOGGING_CATEGORY(lcM3u, "corvana.core.m3u", QtWarningMsg)

// Listas de provedores chegam a centenas de milhares de linhas e são lidas na thread da interface:
// por isso a leitura trabalha com vistas sobre o texto de entrada e só cria QString para os campos
// do item, sem QRegularExpression nem cópia por linha.

namespace {

const QString semNome = QStringLiteral("Sem nome");
const QString semGrupo = QStringLiteral("Sem grupo");

constexpr bool ehCharChave(char16_t c) noexcept
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

// `minuscula` só tem letras minúsculas ASCII e '-'; a chave só tem caracteres de chave, e neles
// ligar o bit 0x20 leva A-Z a a-z sem fazer nenhum outro caractere coincidir com a agulha.
bool chaveIgual(QStringView chave, QLatin1StringView minuscula) noexcept
{
    if (chave.size() != minuscula.size()) return false;
    for (qsizetype i = 0; i < chave.size(); ++i)
        if ((chave[i].unicode() | 0x20) != minuscula[i].unicode()) return false;
    return true;
}

// Posição do próximo `c` em [p, fim), ou fim. É o laço mais quente da leitura (quebras de linha,
// aspas dos atributos): oito caracteres por vez com SSE2, que todo x86-64 tem, e sem as duas
// chamadas fora de linha que QStringView::indexOf faz por busca.
const char16_t *achar(const char16_t *p, const char16_t *fim, char16_t c) noexcept
{
#if CORVANA_M3U_SSE2
    const __m128i agulha = _mm_set1_epi16(short(c));
    for (; fim - p >= 8; p += 8) {
        const __m128i bloco = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned mascara = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(bloco, agulha)));
        if (mascara) return p + std::countr_zero(mascara) / 2;
    }
#endif
    for (; p < fim; ++p)
        if (*p == c) return p;
    return fim;
}

// Índice da primeira vírgula fora de aspas, ou -1. Aspas alternam o estado mesmo sem par: é o
// que permite vírgulas dentro de tvg-name="A, B" sem cortar o nome.
qsizetype virgulaFinal(QStringView linha) noexcept
{
    const char16_t *const ini = linha.utf16();
    const char16_t *const fim = ini + linha.size();
    const char16_t *p = ini;
    while (p < fim) {
        while (p < fim && *p != u'"' && *p != u',') ++p;
        if (p == fim) return -1;
        if (*p == u',') return p - ini;
        // Dentro de aspas só a que fecha importa.
        p = achar(p + 1, fim, u'"');
        if (p == fim) return -1;
        ++p;
    }
    return -1;
}

// Dá a `f(chave, valor)` cada casamento de ([a-zA-Z0-9_-]+)="([^"]*)" em `cabeca`, da esquerda para
// a direita e sem sobreposição, exatamente como a expressão regular o faria. Um casamento acontece
// em cada `="` precedido de caractere de chave cuja aspa de abertura tenha uma de fechamento depois;
// a chave começa no início da sequência de caracteres de chave, mas nunca antes do fim do casamento
// anterior. Se uma abertura não tem fechamento, nenhuma abertura posterior tem, e a busca acaba.
template <typename F>
void paraCadaAtributo(QStringView cabeca, F &&f)
{
    if (cabeca.size() < 4) return; // o menor casamento é a=""
    const char16_t *const ini = cabeca.utf16();
    const char16_t *const fim = ini + cabeca.size();
    const char16_t *inicio = ini; // onde a busca recomeça: logo depois do casamento anterior
    const char16_t *p = ini + 2;
    while (p < fim) {
        p = achar(p, fim, u'"');
        if (p == fim) return;
        if (p[-1] != u'=' || !ehCharChave(p[-2])) {
            ++p;
            continue;
        }
        const char16_t *chave = p - 2;
        while (chave > inicio && ehCharChave(chave[-1])) --chave;
        const char16_t *const fecha = achar(p + 1, fim, u'"');
        if (fecha == fim) return;
        f(QStringView(chave, p - 1), QStringView(p + 1, fecha));
        inicio = fecha + 1;
        p = inicio + 2;
    }
}

// `minuscula` é ASCII minúsculo. Ligar o bit 0x20 equivale a converter o texto para minúsculas
// antes de comparar: nenhum caractere fora do ASCII vira, em minúscula, uma letra das agulhas
// usadas aqui no lugar certo (o teste de tipos verifica isso em todo o Unicode).
bool comecaSemCaixa(const char16_t *p, const char16_t *fim, QLatin1StringView minuscula) noexcept
{
    if (fim - p < minuscula.size()) return false;
    for (qsizetype i = 0; i < minuscula.size(); ++i) {
        const char16_t a = minuscula[i].unicode();
        if (p[i] != a && !(a >= u'a' && a <= u'z' && (p[i] | 0x20) == a)) return false;
    }
    return true;
}

// "/movie/" em qualquer lugar ganha de "/series/", mesmo que este venha antes.
TipoItem tipoDoEndereco(QStringView endereco) noexcept
{
    bool serie = false;
    const char16_t *const fim = endereco.utf16() + endereco.size();
    for (const char16_t *p = endereco.utf16(); p < fim; ++p) {
        if (*p != u'/') continue;
        if (comecaSemCaixa(p + 1, fim, QLatin1StringView("movie/"))) return TipoItem::filme;
        serie = serie || comecaSemCaixa(p + 1, fim, QLatin1StringView("series/"));
    }
    return serie ? TipoItem::serie : TipoItem::aoVivo;
}

[[noreturn]] void falhaDeEscape(const char *oQue, qsizetype numeroLinha)
{
    // O endereço fica fora da mensagem: pode levar usuário e senha de um provedor.
    throw std::runtime_error(
        QStringLiteral("%1 no endereço da linha %2").arg(QString::fromUtf8(oQue)).arg(numeroLinha).toStdString());
}

int valorHex(char16_t c) noexcept
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Decodifica uma vez os escapes percentuais, lendo os bytes como UTF-8; o que não é escape fica
// como está ("+" não vira espaço).
QString decodificarSegmento(QStringView segmento, qsizetype numeroLinha)
{
    if (!segmento.contains(u'%')) return segmento.toString();
    QByteArray bytes;
    bytes.reserve(segmento.size() * 3);
    qsizetype i = 0;
    while (i < segmento.size()) {
        if (segmento[i] != u'%') {
            const qsizetype j = segmento.indexOf(u'%', i);
            const qsizetype ate = j < 0 ? segmento.size() : j;
            bytes += segmento.sliced(i, ate - i).toUtf8();
            i = ate;
            continue;
        }
        const int alto = i + 2 < segmento.size() ? valorHex(segmento[i + 1].unicode()) : -1;
        const int baixo = alto >= 0 ? valorHex(segmento[i + 2].unicode()) : -1;
        if (baixo < 0) falhaDeEscape("escape percentual inválido", numeroLinha);
        bytes += char(alto * 16 + baixo);
        i += 3;
    }
    // Sem estado, uma sequência cortada no fim conta como erro; a marca de ordem de bytes
    // escapada é um caractere do nome como outro qualquer.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString nome = utf8.decode(bytes);
    if (utf8.hasError()) falhaDeEscape("escape percentual que não forma UTF-8 válido", numeroLinha);
    return nome;
}

bool ehEsquema(QStringView s) noexcept
{
    if (s.isEmpty()) return false;
    const char16_t c0 = s[0].unicode();
    if (!((c0 >= u'a' && c0 <= u'z') || (c0 >= u'A' && c0 <= u'Z'))) return false;
    for (QChar q : s) {
        const char16_t c = q.unicode();
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
              c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

// Nome de exibição de um endereço sem #EXTINF: o último segmento não vazio do caminho, decodificado.
// O QUrl só decide se o endereço é uma referência de URI; o caminho sai do texto como foi escrito
// (RFC 3986, apêndice B), porque o modo tolerante do QUrl trocaria um "%" solto por "%25" e
// esconderia o escape inválido. A barra invertida nunca cabe numa URI; o modo tolerante a aceita e
// leria C:\Videos\aula.mp4 como esquema "C", então um caminho do Windows fica como está.
QString nomeDaUrl(QStringView endereco, qsizetype numeroLinha)
{
    const QString completo = endereco.toString();
    if (endereco.contains(u'\\') || !QUrl(completo, QUrl::TolerantMode).isValid()) return completo;

    QStringView resto = endereco;
    if (const qsizetype f = resto.indexOf(u'#'); f >= 0) resto.truncate(f);
    if (const qsizetype q = resto.indexOf(u'?'); q >= 0) resto.truncate(q);
    if (const qsizetype dp = resto.indexOf(u':'); dp > 0) {
        const qsizetype barra = resto.indexOf(u'/');
        if ((barra < 0 || dp < barra) && ehEsquema(resto.first(dp))) resto = resto.sliced(dp + 1);
    }
    if (resto.startsWith(u"//")) {
        const qsizetype barra = resto.indexOf(u'/', 2);
        resto = barra < 0 ? QStringView() : resto.sliced(barra);
    }
    while (resto.endsWith(u'/')) resto.chop(1);
    if (resto.isEmpty()) return completo;
    const QStringView segmento = resto.sliced(resto.lastIndexOf(u'/') + 1);
    return decodificarSegmento(segmento, numeroLinha);
}

// Uma linha feita só de caracteres de controle (NUL e afins, como num arquivo binário ou em
// /dev/zero) não é endereço de nada. O primeiro caractere quase sempre decide.
bool soControle(QStringView linha) noexcept
{
    for (const QChar c : linha) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && (u < 0x7F || u > 0x9F)) return false;
    }
    return true;
}

// Grupos se repetem em milhares de itens: cada texto distinto vira uma QString só, compartilhada.
class Grupos {
public:
    QString operator()(QStringView g)
    {
        if (g == ultimaVista) return ultimo;
        auto it = vistos.constFind(g);
        if (it == vistos.constEnd()) it = vistos.insert(g, g.toString());
        ultimaVista = g;
        ultimo = *it;
        return ultimo;
    }

private:
    QHash<QStringView, QString> vistos; // as chaves apontam para o texto da lista, vivo durante a leitura
    QStringView ultimaVista;
    QString ultimo;
};

// Quantas linhas viram item. Reservar a lista exata custa esta passada só de quebras de linha e
// poupa as realocações com cópia de todos os itens e a folga de capacidade que o crescimento deixa.
qsizetype contarEnderecos(QStringView conteudo) noexcept
{
    qsizetype total = 0;
    const char16_t *p = conteudo.utf16();
    const char16_t *const fim = p + conteudo.size();
    while (p < fim) {
        const char16_t *const fimLinha = achar(p, fim, u'\n');
        if (*p != u'#') {
            const QStringView linha = texto::aparado(QStringView(p, fimLinha));
            total += !linha.isEmpty() && linha[0] != u'#' && !soControle(linha);
        }
        p = fimLinha == fim ? fim : fimLinha + 1;
    }
    return total;
}

} // namespace

QList<Item> lerM3u(QStringView conteudo, const QString &listaId)
{
    QList<Item> itens;
    itens.reserve(contarEnderecos(conteudo));
    memoria::povoar(itens.data(), itens.capacity() * qsizetype(sizeof(Item)));
    // Os textos dos itens somam quase o tamanho da entrada.
    memoria::reservarHeap(conteudo.size() * qsizetype(sizeof(QChar)));
    Grupos grupos;

    enum class Nome { nenhum, texto, semNome };
    Nome tipoNome = Nome::nenhum;
    QStringView nome, grupo, logo;
    bool temExtra = false;
    QStringView extra;

    const char16_t *p = conteudo.utf16();
    const char16_t *const fim = p + conteudo.size();
    qsizetype numeroLinha = 0;
    while (p < fim) {
        const char16_t *const fimLinha = achar(p, fim, u'\n');
        const QStringView linha = texto::aparado(QStringView(p, fimLinha));
        p = fimLinha == fim ? fim : fimLinha + 1;
        ++numeroLinha;
        if (linha.isEmpty() || soControle(linha)) continue;

        if (linha[0] == u'#') {
            if (linha.startsWith(u"#EXTINF")) {
                const qsizetype v = virgulaFinal(linha);
                const QStringView cabeca = v < 0 ? linha : linha.first(v);
                bool temTvgNome = false;
                QStringView tvgNome;
                grupo = {};
                logo = {};
                paraCadaAtributo(cabeca, [&](QStringView chave, QStringView valor) {
                    if (chaveIgual(chave, QLatin1StringView("tvg-name"))) {
                        temTvgNome = true;
                        tvgNome = valor;
                    } else if (chaveIgual(chave, QLatin1StringView("group-title"))) {
                        grupo = valor;
                    } else if (chaveIgual(chave, QLatin1StringView("tvg-logo"))) {
                        logo = valor;
                    }
                });
                grupo = texto::aparado(grupo);
                nome = v < 0 ? QStringView() : texto::aparado(linha.sliced(v + 1));
                tipoNome = Nome::texto;
                if (nome.isEmpty()) {
                    if (temTvgNome)
                        nome = tvgNome;
                    else
                        tipoNome = Nome::semNome;
                }
            } else if (linha.startsWith(u"#EXTGRP:")) {
                temExtra = true;
                extra = texto::aparado(linha.sliced(8));
            }
            continue;
        }

        Item &item = itens.emplaceBack();
        switch (tipoNome) {
        case Nome::texto: item.nome = nome.toString(); break;
        case Nome::semNome: item.nome = semNome; break;
        case Nome::nenhum: item.nome = nomeDaUrl(linha, numeroLinha); break;
        }
        item.url = linha.toString();
        if (!grupo.isEmpty())
            item.grupo = grupos(grupo);
        else if (temExtra && !extra.isEmpty())
            item.grupo = grupos(extra);
        else
            item.grupo = semGrupo;
        item.logo = logo.toString();
        item.tipo = tipoDoEndereco(linha);
        item.listaId = listaId;

        tipoNome = Nome::nenhum;
        nome = grupo = logo = extra = {};
        temExtra = false;
    }
    qCDebug(lcM3u) << "itens lidos:" << itens.size() << "de" << numeroLinha << "linhas";
    return itens;
}
