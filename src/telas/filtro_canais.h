#pragma once
// As regras de filtro da tela de canais, sem interface: o recorte por tipo, os grupos na ordem da
// primeira ocorrência, a chave de busca e a passagem que escolhe as linhas visíveis.
//
// Desempenho: `indexar` roda uma vez por carga (nome em minúsculas de cada item num só buffer,
// grupo de cada item como número, grupos e contagem de cada recorte). `filtrar` é uma passagem
// linear sem alocar nada por item; quando a busca nova estende a anterior (mais uma tecla), só
// as linhas que já casavam são olhadas de novo.
#include "core/modelos.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class FiltroCanais {
public:
    // Quais itens um tipo mostra: todos (a lista não tem filmes), os que não são filmes ("Ao vivo":
    // canais, séries, arquivos) ou só os filmes.
    enum class Recorte { todos, naoFilmes, filmes };

    // Refaz o índice se `itens` não for a mesma lista (mesmos dados) já indexada.
    void indexar(const QList<Item> &itens);
    void limpar();

    const QList<Item> &itens() const { return m_itens; }
    bool temFilmes() const { return m_temFilmes; }
    Recorte recortePara(TipoItem tipo) const;
    // Grupos distintos dos itens do recorte, na ordem em que aparecem pela primeira vez.
    const QStringList &grupos(Recorte r) const { return m_recortes[size_t(r)].nomes; }
    qsizetype total(Recorte r) const { return m_recortes[size_t(r)].total; }
    bool temGrupo(Recorte r, const QString &grupo) const { return idDoGrupo(r, grupo) >= 0; }

    // A chave de busca: o texto aparado (espaço Unicode e U+FEFF) em minúsculas independentes de idioma.
    static QString chaveDe(QStringView busca);

    // Índices (na ordem da lista) dos itens do recorte, do grupo (nulo: qualquer um; comparação
    // exata) cujo nome em minúsculas contém `chave`. `saida` é esvaziado e reaproveitado.
    void filtrar(Recorte recorte, const QString *grupo, const QString &chave, std::vector<qint32> &saida);

private:
    struct DadosRecorte {
        QStringList nomes;
        std::vector<qint32> ids; // id global de cada grupo em `nomes`
        qsizetype total = 0;
    };

    qint32 idDoGrupo(Recorte r, const QString &grupo) const;
    bool noRecorte(Recorte r, qsizetype i) const
    {
        return r == Recorte::todos || (m_ehFilme[size_t(i)] != 0) == (r == Recorte::filmes);
    }
    bool nomeContem(qsizetype i, QStringView chave) const;
    // Quantas vezes o caractere aparece nos nomes (acima de U+00FF conta como raro).
    qint32 frequencia(QChar c) const { return c.unicode() < m_frequencias.size() ? m_frequencias[c.unicode()] : 0; }

    QList<Item> m_itens;
    QString m_nomes;                // nomes em minúsculas, um após o outro, separados por U+0000
    std::vector<qint32> m_inicios;  // início de cada nome em m_nomes; o último é o tamanho
    std::vector<qint32> m_grupoIds; // grupo de cada item (id global)
    QStringList m_gruposGlobais;    // nome de cada id global
    std::vector<std::uint8_t> m_ehFilme;
    std::array<qint32, 256> m_frequencias{};
    std::array<DadosRecorte, 3> m_recortes;
    bool m_temFilmes = false;

    // A última busca, para a tecla seguinte partir do que já casava.
    struct Ultima {
        quint64 geracao = 0;
        Recorte recorte = Recorte::todos;
        qint32 grupo = -1;
        QString chave;
        std::vector<qint32> resultado;
    } m_ultima;
    quint64 m_geracao = 0;
};
