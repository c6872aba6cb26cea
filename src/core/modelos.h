#pragma once
// Os dois registros que levam o conteúdo do usuário pelo programa inteiro, seus tipos e a
// forma JSON em que o estado os guarda. Registros simples, copiáveis, sem herança.
#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace json {
class ObjetoPlano;
struct Valor;
} // namespace json

enum class TipoLista { m3uUrl, m3uArquivo, xtream, arquivos };
enum class TipoItem { aoVivo, filme, serie, arquivo };

QLatin1StringView nomeDe(TipoLista t);
QLatin1StringView nomeDe(TipoItem t);
// O valor cujo nome é exatamente `nome` (maiúsculas contam); o primeiro valor quando nenhum é.
TipoLista tipoListaDe(const json::Valor &nome);
TipoItem tipoItemDe(const json::Valor &nome);

// Data e hora locais, sem fuso, com precisão de microssegundos (QDateTime só guarda milissegundos).
struct DataHora {
    QDate data;
    qint64 microsDoDia = 0;

    static DataHora agora();
    // 2025-03-14T21:07:45.120, ou 2025-03-14T21:07:45.120391 quando há microssegundos.
    QString paraTexto() const;
    // Aceita AAAA-MM-DD, com "T" ou espaço e hora HH:MM[:SS[.fração]], e opcionalmente "Z" ou
    // ±HH[:MM] (convertidos para a hora local). Qualquer outra coisa dá nada.
    static std::optional<DataHora> deTexto(QStringView texto);
    bool operator==(const DataHora &) const = default;
};

struct Item {
    QString nome;
    QString url;
    QString grupo;
    QString logo;
    TipoItem tipo = TipoItem::aoVivo;
    QString listaId;

    // Identidade do item entre listas: listaId + "|" + url, sem escape.
    QString chave() const { return listaId + u'|' + url; }

    // Objeto JSON compacto com os membros na ordem fixa: nome, url, grupo, logo, tipo, listaId.
    QByteArray toJson() const;
    void escreverJson(QByteArray &saida) const;
    static Item fromJson(const json::ObjetoPlano &objeto);
    static Item fromJson(const QJsonObject &objeto);
};

struct Lista {
    QString id;
    QString nome;
    TipoLista tipo = TipoLista::m3uUrl;
    QString url;
    QString servidor;
    QString usuario;
    QString senha;
    QByteArray conteudo; // a M3U importada, em UTF-8 e sem BOM
    std::optional<DataHora> atualizadaEm;

    // Membros na ordem fixa; "senha" sai como está no registro (o estado passa "" ao gravar).
    QByteArray toJson() const;
    void escreverJson(QByteArray &saida) const { escreverJson(saida, senha); }
    // O mesmo objeto com outro valor em "senha" (o estado grava "" ali), sem copiar o registro.
    void escreverJson(QByteArray &saida, QStringView senhaGravada) const
    {
        escreverJson(saida, senhaGravada, nullptr, nullptr);
    }
    // E com outro texto (UTF-8) em "url" e em "conteudo" quando dado: o estado grava ali a forma
    // selada dos que levam credenciais.
    void escreverJson(QByteArray &saida, QStringView senhaGravada, const QByteArray *urlGravada,
                      const QByteArray *conteudoGravado) const;
    // Nada quando o objeto não tem um "id" de texto não vazio: quem lê pula a entrada.
    static std::optional<Lista> fromJson(const json::ObjetoPlano &objeto);
    static std::optional<Lista> fromJson(const QJsonObject &objeto);
};
