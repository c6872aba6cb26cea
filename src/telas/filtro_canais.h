#pragma once
// As regras de filtro da tela de canais, sem interface: o recorte por tipo, os grupos na ordem da
// primeira ocorrência, a chave de busca e a passagem que escolhe as linhas visíveis.
//
// Desempenho: o índice é montado uma vez por carga (nome em minúsculas de cada item num só buffer,
// grupo de cada item como número, grupos e contagem de cada recorte). `filtrar` é uma passagem
// linear sem alocar nada por item; quando a busca nova estende a anterior (mais uma tecla), só
// as linhas que já casavam são olhadas de novo.
//
// Threads: `montar` não toca em nada além da lista que recebe (cópia implícita, só lida) e pode
// rodar fora da thread da interface; o índice pronto é imutável. O FiltroCanais em si é de uma
// thread só.
#include "core/modelos.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class FiltroCanais {
public:
    // Quais itens um tipo mostra: todos (a lista não tem filmes), os que não são filmes ("Ao vivo":
    // canais, séries, arquivos) ou só os filmes.
    enum class Recorte { todos, naoFilmes, filmes };

    FiltroCanais();

    class Indice;
    // O índice de `itens`, pronto para `instalar`. Em qualquer thread.
    static std::shared_ptr<const Indice> montar(QList<Item> itens);

    // Refaz o índice se `itens` não for a mesma lista (mesmos dados) já indexada.
    void indexar(const QList<Item> &itens);
    // Passa a usar um índice montado à parte (de `montar`).
    void instalar(std::shared_ptr<const Indice> indice);
    // `itens` é a mesma lista (mesmos dados) já indexada.
    bool indexou(const QList<Item> &itens) const { return indexa(*m_indice, itens); }
    // O índice é o de `itens` (mesmos dados).
    static bool indexa(const Indice &indice, const QList<Item> &itens);
    void limpar();

    const QList<Item> &itens() const;
    bool temFilmes() const;
    Recorte recortePara(TipoItem tipo) const;
    // Grupos distintos dos itens do recorte, na ordem em que aparecem pela primeira vez.
    const QStringList &grupos(Recorte r) const;
    qsizetype total(Recorte r) const;
    bool temGrupo(Recorte r, const QString &grupo) const { return idDoGrupo(r, grupo) >= 0; }

    // A chave de busca: o texto aparado (espaço Unicode e U+FEFF) em minúsculas independentes de idioma.
    static QString chaveDe(QStringView busca);

    // Índices (na ordem da lista) dos itens do recorte, do grupo (nulo: qualquer um; comparação
    // exata) cujo nome em minúsculas contém `chave`. `saida` é esvaziado e reaproveitado.
    void filtrar(Recorte recorte, const QString *grupo, const QString &chave, std::vector<qint32> &saida);

private:
    qint32 idDoGrupo(Recorte r, const QString &grupo) const;

    std::shared_ptr<const Indice> m_indice; // nunca nulo

    // A última busca, para a tecla seguinte partir do que já casava.
    // Vale só para o índice instalado: `instalar` e `limpar` a esquecem.
    struct Ultima {
        bool valida = false;
        Recorte recorte = Recorte::todos;
        qint32 grupo = -1;
        QString chave;
        std::vector<qint32> resultado;
    } m_ultima;
};
