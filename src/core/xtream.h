#pragma once
#include "core/modelos.h"

#include <QCoroTask>
#include <QList>

// Forma normalizada do endereço de um servidor Xtream (a que a Lista guarda em `servidor`).
QString normalizarServidor(QString servidor);

// Lê a conta pela player API: confere o acesso e dá os canais ao vivo e os filmes como itens.
// Falhas chegam como FalhaRede (mensagem para o usuário) ou outra exceção (descrição técnica).
QCoro::Task<QList<Item>> carregarXtream(Lista lista);
