#include "core/m3u.h"

#include "core/memoria.h"
#include "core/texto.h"

#include <QHash>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>
#include <cstring>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcM3u, "corvana.core.m3u", QtWarningMsg)

// Listas de provedores chegam a centenas de milhares de linhas e dezenas de MB: a leitura trabalha
// com vistas sobre os bytes UTF-8 de entrada (sem uma cópia UTF-16 do texto inteiro, que dobraria a
// memória) e só cria QString para os campos do item, sem QRegularExpression nem cópia por linha.
// Toda quebra que a leitura procura (quebra de linha, aspas, vírgula, "=", espaço) é ASCII, e em
// UTF-8 um byte ASCII nunca faz parte de um caractere de vários bytes: cortar ali é sempre seguro.

namespace {

const QString semNome = QStringLiteral("Sem nome");
const QString semGrupo = QStringLiteral("Sem grupo");

constexpr bool ehCharChave(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// `minuscula` só tem letras minúsculas ASCII e '-'; a chave só tem caracteres de chave, e neles
// ligar o bit 0x20 leva A-Z a a-z sem fazer nenhum outro caractere coincidir com a agulha.
bool chaveIgual(QByteArrayView chave, QLatin1StringView minuscula) noexcept
{
    if (chave.size() != minuscula.size()) return false;
    for (qsizetype i = 0; i < chave.size(); ++i)
        if ((chave[i] | 0x20) != minuscula[i].toLatin1()) return false;
    return true;
}

// Posição do próximo `c` em [p, fim), ou fim. É o laço mais quente da leitura (quebras de linha,
// aspas dos atributos): o memchr da biblioteca C é vetorizado.
const char *achar(const char *p, const char *fim, char c) noexcept
{
    const void *achado = std::memchr(p, c, size_t(fim - p));
    return achado ? static_cast<const char *>(achado) : fim;
}

// Índice da primeira vírgula fora de aspas, ou -1. Aspas alternam o estado mesmo sem par: é o
// que permite vírgulas dentro de tvg-name="A, B" sem cortar o nome.
qsizetype virgulaFinal(QByteArrayView linha) noexcept
{
    const char *const ini = linha.data();
    const char *const fim = ini + linha.size();
    const char *p = ini;
    while (p < fim) {
        while (p < fim && *p != '"' && *p != ',') ++p;
        if (p == fim) return -1;
        if (*p == ',') return p - ini;
        // Dentro de aspas só a que fecha importa.
        p = achar(p + 1, fim, '"');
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
void paraCadaAtributo(QByteArrayView cabeca, F &&f)
{
    if (cabeca.size() < 4) return; // o menor casamento é a=""
    const char *const ini = cabeca.data();
    const char *const fim = ini + cabeca.size();
    const char *inicio = ini; // onde a busca recomeça: logo depois do casamento anterior
    const char *p = ini + 2;
    while (p < fim) {
        p = achar(p, fim, '"');
        if (p == fim) return;
        if (p[-1] != '=' || !ehCharChave(p[-2])) {
            ++p;
            continue;
        }
        const char *chave = p - 2;
        while (chave > inicio && ehCharChave(chave[-1])) --chave;
        const char *const fecha = achar(p + 1, fim, '"');
        if (fecha == fim) return;
        f(QByteArrayView(chave, p - 1), QByteArrayView(p + 1, fecha));
        inicio = fecha + 1;
        p = inicio + 2;
    }
}

// `minuscula` é ASCII minúsculo. Ligar o bit 0x20 equivale a converter o texto para minúsculas
// antes de comparar: nenhum caractere fora do ASCII vira, em minúscula, uma letra das agulhas
// usadas aqui no lugar certo (o teste de tipos verifica isso em todo o Unicode), e os bytes de um
// caractere de vários bytes são todos >= 0x80.
bool comecaSemCaixa(const char *p, const char *fim, QLatin1StringView minuscula) noexcept
{
    if (fim - p < minuscula.size()) return false;
    for (qsizetype i = 0; i < minuscula.size(); ++i) {
        const char a = minuscula[i].toLatin1();
        if (p[i] != a && !(a >= 'a' && a <= 'z' && (p[i] | 0x20) == a)) return false;
    }
    return true;
}

// "/movie/" em qualquer lugar ganha de "/series/", mesmo que este venha antes.
TipoItem tipoDoEndereco(QByteArrayView endereco) noexcept
{
    bool serie = false;
    const char *const fim = endereco.data() + endereco.size();
    for (const char *p = endereco.data(); p < fim; ++p) {
        if (*p != '/') continue;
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
QString nomeDaUrl(const QString &completo, qsizetype numeroLinha)
{
    const QStringView endereco = completo;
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

// Uma linha feita só de caracteres de controle (C0, DEL e C1, como num arquivo binário ou em
// /dev/zero) não é endereço de nada. O primeiro caractere quase sempre decide. Em UTF-8 os de C1
// (U+0080 a U+009F) são C2 80 a C2 9F.
bool soControle(QByteArrayView linha) noexcept
{
    const auto *p = reinterpret_cast<const unsigned char *>(linha.data());
    const auto *const fim = p + linha.size();
    while (p < fim) {
        if (*p < 0x20 || *p == 0x7F) {
            ++p;
        } else if (*p == 0xC2 && fim - p >= 2 && p[1] >= 0x80 && p[1] <= 0x9F) {
            p += 2;
        } else {
            return false;
        }
    }
    return true;
}

// Grupos se repetem em milhares de itens: cada texto distinto vira uma QString só, compartilhada.
class Grupos {
public:
    QString operator()(QByteArrayView g)
    {
        if (g == ultimaVista) return ultimo;
        auto it = vistos.constFind(g);
        if (it == vistos.constEnd()) it = vistos.insert(g, QString::fromUtf8(g));
        ultimaVista = g;
        ultimo = *it;
        return ultimo;
    }

private:
    QHash<QByteArrayView, QString> vistos; // as chaves apontam para o texto da lista, vivo durante a leitura
    QByteArrayView ultimaVista;
    QString ultimo;
};

// Quantas linhas viram item. Reservar a lista exata custa esta passada só de quebras de linha e
// poupa as realocações com cópia de todos os itens e a folga de capacidade que o crescimento deixa.
qsizetype contarEnderecos(QByteArrayView conteudo) noexcept
{
    qsizetype total = 0;
    const char *p = conteudo.data();
    const char *const fim = p + conteudo.size();
    while (p < fim) {
        const char *const fimLinha = achar(p, fim, '\n');
        if (*p != '#') {
            const QByteArrayView linha = texto::aparadoUtf8(QByteArrayView(p, fimLinha));
            total += !linha.isEmpty() && linha[0] != '#' && !soControle(linha);
        }
        p = fimLinha == fim ? fim : fimLinha + 1;
    }
    return total;
}

} // namespace

QList<Item> lerM3u(QByteArrayView conteudo, const QString &listaId)
{
    QList<Item> itens;
    itens.reserve(contarEnderecos(conteudo));
    memoria::povoar(itens.data(), itens.capacity() * qsizetype(sizeof(Item)));
    // Os textos dos itens somam quase o tamanho da entrada, em UTF-16.
    memoria::reservarHeap(conteudo.size() * qsizetype(sizeof(QChar)));
    Grupos grupos;

    enum class Nome { nenhum, texto, semNome };
    Nome tipoNome = Nome::nenhum;
    QByteArrayView nome, grupo, logo;
    bool temExtra = false;
    QByteArrayView extra;

    const char *p = conteudo.data();
    const char *const fim = p + conteudo.size();
    qsizetype numeroLinha = 0;
    while (p < fim) {
        const char *const fimLinha = achar(p, fim, '\n');
        const QByteArrayView linha = texto::aparadoUtf8(QByteArrayView(p, fimLinha));
        p = fimLinha == fim ? fim : fimLinha + 1;
        ++numeroLinha;
        if (linha.isEmpty() || soControle(linha)) continue;

        if (linha[0] == '#') {
            if (linha.startsWith("#EXTINF")) {
                const qsizetype v = virgulaFinal(linha);
                const QByteArrayView cabeca = v < 0 ? linha : linha.first(v);
                bool temTvgNome = false;
                QByteArrayView tvgNome;
                grupo = {};
                logo = {};
                paraCadaAtributo(cabeca, [&](QByteArrayView chave, QByteArrayView valor) {
                    if (chaveIgual(chave, QLatin1StringView("tvg-name"))) {
                        temTvgNome = true;
                        tvgNome = valor;
                    } else if (chaveIgual(chave, QLatin1StringView("group-title"))) {
                        grupo = valor;
                    } else if (chaveIgual(chave, QLatin1StringView("tvg-logo"))) {
                        logo = valor;
                    }
                });
                grupo = texto::aparadoUtf8(grupo);
                nome = v < 0 ? QByteArrayView() : texto::aparadoUtf8(linha.sliced(v + 1));
                tipoNome = Nome::texto;
                if (nome.isEmpty()) {
                    if (temTvgNome)
                        nome = tvgNome;
                    else
                        tipoNome = Nome::semNome;
                }
            } else if (linha.startsWith("#EXTGRP:")) {
                temExtra = true;
                extra = texto::aparadoUtf8(linha.sliced(8));
            }
            continue;
        }

        Item &item = itens.emplaceBack();
        item.url = QString::fromUtf8(linha);
        switch (tipoNome) {
        case Nome::texto: item.nome = QString::fromUtf8(nome); break;
        case Nome::semNome: item.nome = semNome; break;
        case Nome::nenhum: item.nome = nomeDaUrl(item.url, numeroLinha); break;
        }
        if (!grupo.isEmpty())
            item.grupo = grupos(grupo);
        else if (temExtra && !extra.isEmpty())
            item.grupo = grupos(extra);
        else
            item.grupo = semGrupo;
        if (!logo.isEmpty()) item.logo = QString::fromUtf8(logo);
        item.tipo = tipoDoEndereco(linha);
        item.listaId = listaId;

        tipoNome = Nome::nenhum;
        nome = grupo = logo = extra = {};
        temExtra = false;
    }
    qCDebug(lcM3u) << "itens lidos:" << itens.size() << "de" << numeroLinha << "linhas";
    return itens;
}

QList<Item> lerM3u(QStringView conteudo, const QString &listaId) { return lerM3u(conteudo.toUtf8(), listaId); }
