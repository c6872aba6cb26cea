#include "telas/filtro_canais.h"

#include "core/texto.h"

#include <QHash>
#include <string>

namespace {

// Acrescenta o nome em minúsculas ao buffer. Nomes só ASCII (a maioria) não passam por uma
// QString temporária; os outros usam a mesma regra da chave de busca.
void acrescentarMinusculas(QString &destino, QStringView nome)
{
    bool ascii = true;
    for (QChar c : nome)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) {
        destino += texto::minusculas(nome);
        return;
    }
    const qsizetype ini = destino.size();
    destino.resize(ini + nome.size());
    QChar *p = destino.data() + ini;
    for (QChar c : nome) {
        const char16_t u = c.unicode();
        *p++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    }
}

} // namespace

class FiltroCanais::Indice {
public:
    struct DadosRecorte {
        QStringList nomes;
        std::vector<qint32> ids; // id global de cada grupo em `nomes`
        qsizetype total = 0;
    };

    explicit Indice(QList<Item> lista);

    bool noRecorte(Recorte r, qsizetype i) const
    {
        return r == Recorte::todos || (ehFilme[size_t(i)] != 0) == (r == Recorte::filmes);
    }
    bool nomeContem(qsizetype i, QStringView chave) const
    {
        const qint32 ini = inicios[size_t(i)];
        const qint32 fim = inicios[size_t(i) + 1] - 1; // sem o separador
        return QStringView(nomes).sliced(ini, fim - ini).contains(chave);
    }
    // Quantas vezes o caractere aparece nos nomes (acima de U+00FF conta como raro).
    qint32 frequencia(QChar c) const { return c.unicode() < frequencias.size() ? frequencias[c.unicode()] : 0; }

    QList<Item> itens;
    QString nomes;                // nomes em minúsculas, um após o outro, separados por U+0000
    std::vector<qint32> inicios;  // início de cada nome em `nomes`; o último é o tamanho
    std::vector<qint32> grupoIds; // grupo de cada item (id global)
    QStringList gruposGlobais;    // nome de cada id global
    std::vector<std::uint8_t> ehFilme;
    std::array<qint32, 256> frequencias{};
    std::array<DadosRecorte, 3> recortes;
    bool temFilmes = false;
};

FiltroCanais::Indice::Indice(QList<Item> lista) : itens(std::move(lista))
{
    const qsizetype n = itens.size();
    qsizetype caracteres = 0;
    for (const Item &item : std::as_const(itens)) caracteres += item.nome.size() + 1;
    nomes.reserve(caracteres + 16);
    inicios.reserve(size_t(n) + 1);
    grupoIds.reserve(size_t(n));
    ehFilme.reserve(size_t(n));

    // Os grupos de uma lista lida são textos compartilhados (um por grupo distinto): o endereço dos
    // dados acha o id sem calcular o hash do texto a cada item.
    QHash<QString, qint32> idPorGrupo;
    QHash<const QChar *, qint32> idPorDados;
    for (const Item &item : std::as_const(itens)) {
        inicios.push_back(qint32(nomes.size()));
        acrescentarMinusculas(nomes, item.nome);
        nomes += QChar(u'\0');
        const QChar *dados = item.grupo.isNull() ? nullptr : item.grupo.constData();
        auto porDados = dados ? idPorDados.constFind(dados) : idPorDados.cend();
        qint32 g;
        if (porDados != idPorDados.cend()) {
            g = *porDados;
        } else {
            auto it = idPorGrupo.constFind(item.grupo);
            if (it == idPorGrupo.cend()) {
                it = idPorGrupo.insert(item.grupo, qint32(gruposGlobais.size()));
                gruposGlobais.append(item.grupo);
            }
            g = *it;
            // Só o texto guardado aqui (que fica vivo com o índice) pode servir de chave pelo endereço.
            if (dados && gruposGlobais.at(g).constData() == dados) idPorDados.insert(dados, g);
        }
        grupoIds.push_back(g);
        const bool filme = item.tipo == TipoItem::filme;
        ehFilme.push_back(filme ? 1 : 0);
        temFilmes |= filme;
    }
    inicios.push_back(qint32(nomes.size()));
    for (QChar c : std::as_const(nomes))
        if (c.unicode() < frequencias.size()) ++frequencias[c.unicode()];

    // Grupos e contagem de cada recorte, na ordem da primeira ocorrência.
    std::vector<std::uint8_t> visto(size_t(gruposGlobais.size()));
    for (Recorte r : {Recorte::todos, Recorte::naoFilmes, Recorte::filmes}) {
        DadosRecorte &d = recortes[size_t(r)];
        std::fill(visto.begin(), visto.end(), 0);
        for (qsizetype i = 0; i < n; ++i) {
            if (!noRecorte(r, i)) continue;
            ++d.total;
            const qint32 g = grupoIds[size_t(i)];
            if (visto[size_t(g)]) continue;
            visto[size_t(g)] = 1;
            d.ids.push_back(g);
            d.nomes.append(gruposGlobais.at(g));
        }
    }
}

namespace {
const std::shared_ptr<const FiltroCanais::Indice> &indiceVazio()
{
    static const auto vazio = std::make_shared<const FiltroCanais::Indice>(QList<Item>{});
    return vazio;
}
} // namespace

FiltroCanais::FiltroCanais() : m_indice(indiceVazio()) {}

std::shared_ptr<const FiltroCanais::Indice> FiltroCanais::montar(QList<Item> itens)
{
    return std::make_shared<const Indice>(std::move(itens));
}

void FiltroCanais::instalar(std::shared_ptr<const Indice> indice)
{
    m_indice = indice ? std::move(indice) : indiceVazio();
    m_ultima = {};
}

void FiltroCanais::limpar() { instalar(nullptr); }

bool FiltroCanais::indexa(const Indice &indice, const QList<Item> &itens)
{
    return &indice != indiceVazio().get() && itens.constData() == indice.itens.constData() &&
           itens.size() == indice.itens.size();
}

void FiltroCanais::indexar(const QList<Item> &itens)
{
    if (!indexou(itens)) instalar(montar(itens));
}

const QList<Item> &FiltroCanais::itens() const { return m_indice->itens; }
bool FiltroCanais::temFilmes() const { return m_indice->temFilmes; }
const QStringList &FiltroCanais::grupos(Recorte r) const { return m_indice->recortes[size_t(r)].nomes; }
qsizetype FiltroCanais::total(Recorte r) const { return m_indice->recortes[size_t(r)].total; }

FiltroCanais::Recorte FiltroCanais::recortePara(TipoItem tipo) const
{
    if (!m_indice->temFilmes) return Recorte::todos;
    return tipo == TipoItem::filme ? Recorte::filmes : Recorte::naoFilmes;
}

QString FiltroCanais::chaveDe(QStringView busca) { return texto::minusculas(texto::aparado(busca)); }

qint32 FiltroCanais::idDoGrupo(Recorte r, const QString &grupo) const
{
    const Indice::DadosRecorte &d = m_indice->recortes[size_t(r)];
    const qsizetype pos = d.nomes.indexOf(grupo);
    return pos < 0 ? -1 : d.ids[size_t(pos)];
}

void FiltroCanais::filtrar(Recorte recorte, const QString *grupo, const QString &chave, std::vector<qint32> &saida)
{
    const Indice &x = *m_indice;
    saida.clear();
    const qsizetype n = x.itens.size();
    // Capacidade para a lista inteira desde a primeira vez: apagar uma letra (mais linhas que antes)
    // não realoca, nem aqui nem no vetor que o modelo devolve em troca.
    saida.reserve(size_t(n));
    qint32 g = -1;
    if (grupo) {
        g = idDoGrupo(recorte, *grupo);
        // Um grupo que o recorte não tem não casa com nada.
        if (g < 0) {
            m_ultima = {};
            return;
        }
    }
    const auto passa = [&](qsizetype i) { return x.noRecorte(recorte, i) && (g < 0 || x.grupoIds[size_t(i)] == g); };

    if (chave.isEmpty()) {
        for (qsizetype i = 0; i < n; ++i)
            if (passa(i)) saida.push_back(qint32(i));
    } else if (m_ultima.valida && m_ultima.recorte == recorte && m_ultima.grupo == g && !m_ultima.chave.isEmpty() &&
               chave.startsWith(m_ultima.chave)) {
        // Mais uma tecla: só o que já casava pode casar de novo.
        for (qint32 i : m_ultima.resultado)
            if (x.nomeContem(i, chave)) saida.push_back(i);
    } else {
        // Uma busca só no buffer de nomes: o caractere mais raro da chave é procurado com a busca
        // vetorizada do Qt e cada candidato é conferido por inteiro; cada ocorrência aponta o item
        // que a contém, e a busca pula para o nome seguinte.
        const QStringView nomes(x.nomes);
        const qsizetype tam = chave.size();
        qsizetype j = 0;
        for (qsizetype k = 1; k < tam; ++k)
            if (x.frequencia(chave[k]) < x.frequencia(chave[j])) j = k;
        const QChar rara = chave[j];
        const char16_t *const base = nomes.utf16();
        const char16_t *const alvo = QStringView(chave).utf16();
        qsizetype pos = 0;
        qsizetype i = 0;
        while (i < n) {
            const qsizetype candidato = nomes.indexOf(rara, pos + j);
            if (candidato < 0) break;
            const qsizetype achado = candidato - j;
            if (achado + tam > nomes.size() ||
                std::char_traits<char16_t>::compare(base + achado, alvo, size_t(tam)) != 0) {
                pos = achado + 1;
                continue;
            }
            while (x.inicios[size_t(i) + 1] <= achado) ++i;
            const qsizetype fimNome = x.inicios[size_t(i) + 1] - 1;
            if (achado + tam > fimNome) {
                // Atravessou o separador (só se a chave o contiver): segue procurando.
                pos = achado + 1;
                continue;
            }
            if (passa(i)) saida.push_back(qint32(i));
            pos = x.inicios[size_t(i) + 1];
            ++i;
        }
    }

    m_ultima.valida = true;
    m_ultima.recorte = recorte;
    m_ultima.grupo = g;
    m_ultima.chave = chave;
    m_ultima.resultado.reserve(size_t(n));
    m_ultima.resultado.assign(saida.begin(), saida.end());
}
