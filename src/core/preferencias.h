#pragma once
// O arquivo de preferências do usuário: um único objeto JSON compacto em UTF-8, cujos membros com
// o prefixo fixo são as chaves do programa (valores de texto) e cujos demais membros são
// preservados como estão. Lido uma vez; gravado inteiro, atomicamente, a cada `gravar()`.
// `abrir` pode rodar em qualquer thread (Estado::abrir o chama fora da interface); depois, só a
// thread da interface o usa.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class Preferencias {
public:
    static constexpr QLatin1StringView prefixo{"corvana."};
    static constexpr QLatin1StringView nomeArquivo{"preferencias.json"};

    // Pasta de dados do usuário: AppData\Roaming\<empresa>\<produto> no Windows e
    // $XDG_DATA_HOME/<empresa>/<produto> no Linux, com os nomes tornados seguros para pasta.
    static QString pastaPadrao(const QString &empresa, const QString &produto, const QString &nomeDoPrograma);
    // Troca os caracteres proibidos em nomes de pasta por "_", tira espaços e depois pontos do
    // fim e corta em 255 caracteres.
    static QString nomeSeguro(const QString &nome);

    // Lê o arquivo. Arquivo ausente ou vazio: nenhuma chave. Arquivo que não é um objeto JSON:
    // nenhuma chave, e ele é antes renomeado para o lado (sufixo ".ilegivel-<data>") para que a
    // próxima gravação não o destrua; `arquivoPostoDeLado` diz para onde foi.
    static Preferencias abrir(const QString &caminho);

    const QString &caminho() const { return m_caminho; }
    const QString &arquivoPostoDeLado() const { return m_postoDeLado; }

    // Valor UTF-8 da chave (sem o prefixo); nada quando falta ou não é texto.
    std::optional<QByteArray> ler(QLatin1StringView chave) const;
    void definir(QLatin1StringView chave, QByteArray valorUtf8);

    // Grava o arquivo inteiro: arquivo temporário na mesma pasta, descarga para o disco e troca
    // por renomeação. Um processo morto no meio deixa o arquivo antigo ou o novo, nunca um torto.
    // Cria as pastas que faltarem. Devolve false (e registra no log) quando não consegue.
    bool gravar();

private:
    struct Membro {
        QString nome;         // nome completo no arquivo
        bool ehTexto = false; // valor de texto (decodificado, UTF-8) ou JSON bruto de outro tipo
        bool ehNosso = false; // texto com o prefixo do programa
        QByteArray valor;
        QByteArray gravado; // `"nome":valor` pronto para o arquivo; refeito só quando o valor muda
        // Texto grande (a lista importada) já escapado em `gravado`: o valor sai da memória e é
        // decodificado de lá se alguém o ler de novo.
        bool soNoGravado = false;
    };
    // Textos a partir deste tamanho ficam só na forma gravada depois da primeira gravação.
    static constexpr qsizetype grandeParaGuardarUmaVez = 1024 * 1024;
    static QByteArray valorDe(const Membro &m);
    static QByteArray serializar(const Membro &m);
    QString m_caminho;
    QString m_postoDeLado;
    QList<Membro> m_membros; // na ordem do arquivo; chaves novas vão para o fim
    QHash<QString, qsizetype> m_indice;
};
