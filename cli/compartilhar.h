#pragma once
// Os comandos de compartilhamento de tela do corvana-cli: `transmitir` e `assistir`, sobre as
// mesmas sessões da página de compartilhamento.
#include <QStringList>

namespace compartilhar {

// true se `comando` é um dos comandos deste arquivo.
bool eDeCompartilhamento(const QString &comando);

// Roda o comando (args[0] é o nome) no laço de eventos do aplicativo já criado. Devolve o código
// de saída: 0 fim normal, 1 falha da sessão (mensagem na saída de erro), 2 uso errado.
int executar(const QStringList &args);

extern const char uso[];

} // namespace compartilhar
