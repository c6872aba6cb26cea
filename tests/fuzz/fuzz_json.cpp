// Fuzzing dos leitores de texto de fora: o JSON do arquivo de preferências e a lista M3U.
// O primeiro byte escolhe o leitor; o resto é a entrada. Além de não quebrar, o leitor JSON é
// comparado com o QJsonDocument: o que o Qt recusa, o nosso também recusa (salvo as diferenças
// anotadas em conferirRecusa), e os textos que ambos leem são iguais.
#include "core/json.h"
#include "core/m3u.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// O nosso leitor devolve UTF-8, que não guarda surrogates soltos: ele os troca por U+FFFD.
QString comSurrogatosTrocados(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            r += c;
            r += s[++i];
        } else {
            r += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return r;
}

[[noreturn]] void falhar(const char *o_que, const QString &detalhe = {})
{
    std::fprintf(stderr, "%s %s\n", o_que, qPrintable(detalhe));
    std::abort();
}

void conferirRecusa(bool aceitou, QByteArrayView texto, QJsonDocument *doc)
{
    QJsonParseError erro{};
    *doc = QJsonDocument::fromJson(texto.toByteArray(), &erro);
    // Diferenças de propósito: UTF-8 inválido (lido com U+FFFD) e números que não cabem num double,
    // que a gramática do JSON admite e o Qt recusa (o nosso não guarda números: só os pula).
    if (aceitou && erro.error != QJsonParseError::NoError && erro.error != QJsonParseError::IllegalUTF8String &&
        erro.error != QJsonParseError::IllegalNumber)
        falhar("aceitou o que o Qt recusa:", erro.errorString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    if (tamanho == 0) return 0;
    // A entrada aponta direto para o buffer do libFuzzer, do tamanho exato: o ASan pega qualquer
    // leitura além do fim (o leitor lê de 16 em 16 bytes).
    const QByteArrayView texto(dados + 1, qsizetype(tamanho - 1));
    switch (dados[0] % 3) {
    case 0: {
        const auto membros = json::lerObjetoDeTopo(texto);
        QJsonDocument doc;
        conferirRecusa(membros.has_value(), texto, &doc);
        if (!membros || !doc.isObject()) break;
        const QJsonObject objeto = doc.object();
        for (const json::MembroDeTopo &m : *membros) {
            const QJsonValue doQt = objeto.value(m.nome);
            if (!m.ehTexto || !doQt.isString()) continue;
            // O Qt decodifica cada string com fromUtf8, que joga fora um BOM cru no começo; o nosso o
            // guarda. Só esse começo é pulado.
            if (m.valor.startsWith("\xEF\xBB\xBF")) continue;
            int repeticoes = 0; // com membros repetidos os dois ficam com o último, mas aqui vêm todos
            for (const json::MembroDeTopo &outro : *membros) repeticoes += outro.nome == m.nome;
            if (repeticoes == 1 && comSurrogatosTrocados(doQt.toString()).toUtf8() != m.valor)
                falhar("texto diferente do Qt no membro", m.nome);
        }
        break;
    }
    case 1: {
        QJsonDocument doc;
        conferirRecusa(json::lerArrayDeObjetos(texto).has_value(), texto, &doc);
        break;
    }
    default: try { (void)lerM3u(QString::fromUtf8(texto), QStringLiteral("lista"));
        } catch (const std::exception &) {
            // Endereço com escape percentual inválido: a falha vira o erro da lista.
        }
        break;
    }
    return 0;
}
