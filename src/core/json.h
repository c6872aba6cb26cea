#pragma once
// JSON do armazém: escrita compacta com a ordem de membros que o programa fixa (QJsonObject ordena
// as chaves) e leitura rápida das formas que o armazém guarda. O arquivo de preferências chega a
// dezenas de MB (listas importadas inteiras, escapadas duas vezes); o QJsonDocument leva quase um
// segundo nele, este leitor algumas dezenas de ms. Caracteres fora do ASCII saem como estão, em UTF-8.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <functional>
#include <optional>

namespace json {

// Acrescenta a `saida` a string JSON (com aspas) cujo conteúdo é o texto UTF-8 `utf8`.
void escreverString(QByteArray &saida, QByteArrayView utf8);
void escreverString(QByteArray &saida, QStringView texto);

// Um valor de membro de um objeto plano: texto (guardado em UTF-8, como veio), null, ou qualquer
// outra coisa (número, booleano, array, objeto), que os leitores de registros tratam como ausente.
struct Valor {
    enum class Tipo { ausente, texto, nulo, outro };
    Tipo tipo = Tipo::ausente;
    QByteArray utf8;
};

// Objeto de um nível, como os registros são guardados. Com membros repetidos vale o último.
class ObjetoPlano {
public:
    void inserir(QByteArray nome, Valor valor) { m_campos.append({std::move(nome), std::move(valor)}); }
    const Valor &valor(QByteArrayView nome) const;
    // Texto do membro; `padrao` quando falta, é null ou de outro tipo.
    QString texto(QByteArrayView nome, const QString &padrao = {}) const;
    // O mesmo em UTF-8, sem conversão (uma M3U importada de dezenas de MB fica como veio).
    QByteArray utf8(QByteArrayView nome) const;

    static ObjetoPlano de(const QJsonObject &objeto);

private:
    struct Campo {
        QByteArray nome;
        Valor valor;
    };
    QVarLengthArray<Campo, 10> m_campos;
};

// Os objetos de um array JSON, na ordem; elementos que não são objetos são pulados. Nada quando o
// texto não é JSON válido ou não é um array.
std::optional<QList<ObjetoPlano>> lerArrayDeObjetos(QByteArrayView texto);

// Membro do objeto de topo do arquivo de preferências: o valor de texto já decodificado (UTF-8),
// ou, para valores de outro tipo, o JSON bruto exatamente como estava.
struct MembroDeTopo {
    QString nome;
    bool ehTexto = false;
    QByteArray valor;
};
// Nada quando o texto não é JSON válido ou não é um objeto.
std::optional<QList<MembroDeTopo>> lerObjetoDeTopo(QByteArrayView texto);

} // namespace json
