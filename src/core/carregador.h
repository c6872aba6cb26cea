#pragma once
// O caminho único de uma lista até os seus itens, com as mesmas mensagens de erro em todo lugar
// (o estado do programa e o corvana-cli passam por aqui).
#include "core/modelos.h"

#include <QCoroTask>
#include <QList>
#include <exception>
#include <optional>

struct ResultadoCarga {
    QList<Item> itens;           // nunca vazio quando não há erro
    std::optional<QString> erro; // a frase que a lista mostra ao usuário
};

// Obtém os itens pela origem da lista (endereço M3U, texto importado, conta Xtream). Nunca lança:
// toda falha vira a mensagem da lista.
QCoro::Task<ResultadoCarga> carregarItens(Lista lista);

// A mensagem genérica para uma falha que não é destinada ao usuário.
QString mensagemDeFalhaGenerica(const QString &descricao);
// A descrição em português de uma falha que não é FalhaRede, para a mensagem genérica: falta de
// memória vira "memória insuficiente", nunca o nome da exceção; as demais falhas do programa já
// descrevem a si mesmas em português (UTF-8) no what().
QString descricaoDaFalha(const std::exception &falha);

// Lê um arquivo inteiro como texto UTF-8 estrito (a importação de listas), em blocos, parando no
// limite de tamanho de uma lista (rede::limite()): um arquivo sem fim, como /dev/zero, falha ao
// passar dele, sem ser lido inteiro. Devolve os bytes, sem o BOM inicial. Nada quando o arquivo não
// pode ser lido, passa do limite ou não é UTF-8 válido; `motivo` diz por quê, em português.
std::optional<QByteArray> lerArquivoUtf8(const QString &caminho, QString *motivo = nullptr);
// Nome de uma lista importada: o nome do arquivo sem um ".m3u"/".m3u8" final (sem diferenciar maiúsculas).
QString nomeDeListaImportada(const QString &nomeDoArquivo);
