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

void FiltroCanais::limpar() { *this = FiltroCanais(); }

void FiltroCanais::indexar(const QList<Item> &itens)
{
    if (itens.constData() == m_itens.constData() && itens.size() == m_itens.size() && !m_inicios.empty()) return;
    const quint64 geracao = m_geracao + 1;
    limpar();
    m_geracao = geracao;
    m_itens = itens;
    const qsizetype n = itens.size();

    qsizetype caracteres = 0;
    for (const Item &item : itens) caracteres += item.nome.size() + 1;
    m_nomes.reserve(caracteres + 16);
    m_inicios.reserve(size_t(n) + 1);
    m_grupoIds.reserve(size_t(n));
    m_ehFilme.reserve(size_t(n));

    QHash<QString, qint32> idPorGrupo;
    for (const Item &item : itens) {
        m_inicios.push_back(qint32(m_nomes.size()));
        acrescentarMinusculas(m_nomes, item.nome);
        m_nomes += QChar(u'\0');
        auto it = idPorGrupo.constFind(item.grupo);
        if (it == idPorGrupo.cend()) {
            it = idPorGrupo.insert(item.grupo, qint32(m_gruposGlobais.size()));
            m_gruposGlobais.append(item.grupo);
        }
        m_grupoIds.push_back(*it);
        const bool filme = item.tipo == TipoItem::filme;
        m_ehFilme.push_back(filme ? 1 : 0);
        m_temFilmes |= filme;
    }
    m_inicios.push_back(qint32(m_nomes.size()));
    m_frequencias.fill(0);
    for (QChar c : std::as_const(m_nomes))
        if (c.unicode() < m_frequencias.size()) ++m_frequencias[c.unicode()];

    // Grupos e contagem de cada recorte, na ordem da primeira ocorrência.
    std::vector<std::uint8_t> visto(size_t(m_gruposGlobais.size()));
    for (Recorte r : {Recorte::todos, Recorte::naoFilmes, Recorte::filmes}) {
        DadosRecorte &d = m_recortes[size_t(r)];
        std::fill(visto.begin(), visto.end(), 0);
        for (qsizetype i = 0; i < n; ++i) {
            if (!noRecorte(r, i)) continue;
            ++d.total;
            const qint32 g = m_grupoIds[size_t(i)];
            if (visto[size_t(g)]) continue;
            visto[size_t(g)] = 1;
            d.ids.push_back(g);
            d.nomes.append(m_gruposGlobais.at(g));
        }
    }
}

FiltroCanais::Recorte FiltroCanais::recortePara(TipoItem tipo) const
{
    if (!m_temFilmes) return Recorte::todos;
    return tipo == TipoItem::filme ? Recorte::filmes : Recorte::naoFilmes;
}

QString FiltroCanais::chaveDe(QStringView busca) { return texto::minusculas(texto::aparado(busca)); }

qint32 FiltroCanais::idDoGrupo(Recorte r, const QString &grupo) const
{
    const DadosRecorte &d = m_recortes[size_t(r)];
    const qsizetype pos = d.nomes.indexOf(grupo);
    return pos < 0 ? -1 : d.ids[size_t(pos)];
}

bool FiltroCanais::nomeContem(qsizetype i, QStringView chave) const
{
    const qint32 ini = m_inicios[size_t(i)];
    const qint32 fim = m_inicios[size_t(i) + 1] - 1; // sem o separador
    return QStringView(m_nomes).sliced(ini, fim - ini).contains(chave);
}

void FiltroCanais::filtrar(Recorte recorte, const QString *grupo, const QString &chave, std::vector<qint32> &saida)
{
    saida.clear();
    const qsizetype n = m_itens.size();
    qint32 g = -1;
    if (grupo) {
        g = idDoGrupo(recorte, *grupo);
        // Um grupo que o recorte não tem não casa com nada.
        if (g < 0) {
            m_ultima = {};
            return;
        }
    }
    const auto passa = [&](qsizetype i) { return noRecorte(recorte, i) && (g < 0 || m_grupoIds[size_t(i)] == g); };

    if (chave.isEmpty()) {
        for (qsizetype i = 0; i < n; ++i)
            if (passa(i)) saida.push_back(qint32(i));
    } else if (m_ultima.geracao == m_geracao && m_ultima.recorte == recorte && m_ultima.grupo == g &&
               !m_ultima.chave.isEmpty() && chave.startsWith(m_ultima.chave)) {
        // Mais uma tecla: só o que já casava pode casar de novo.
        for (qint32 i : m_ultima.resultado)
            if (nomeContem(i, chave)) saida.push_back(i);
    } else {
        // Uma busca só no buffer de nomes: o caractere mais raro da chave é procurado com a busca
        // vetorizada do Qt e cada candidato é conferido por inteiro; cada ocorrência aponta o item
        // que a contém, e a busca pula para o nome seguinte.
        const QStringView nomes(m_nomes);
        const qsizetype tam = chave.size();
        qsizetype j = 0;
        for (qsizetype k = 1; k < tam; ++k)
            if (frequencia(chave[k]) < frequencia(chave[j])) j = k;
        const QChar rara = chave[j];
        const char16_t *const base = QStringView(m_nomes).utf16();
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
            while (m_inicios[size_t(i) + 1] <= achado) ++i;
            const qsizetype fimNome = m_inicios[size_t(i) + 1] - 1;
            if (achado + tam > fimNome) {
                // Atravessou o separador (só se a chave o contiver): segue procurando.
                pos = achado + 1;
                continue;
            }
            if (passa(i)) saida.push_back(qint32(i));
            pos = m_inicios[size_t(i) + 1];
            ++i;
        }
    }

    m_ultima.geracao = m_geracao;
    m_ultima.recorte = recorte;
    m_ultima.grupo = g;
    m_ultima.chave = chave;
    m_ultima.resultado.assign(saida.begin(), saida.end());
}
