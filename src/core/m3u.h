#pragma once
#include "core/modelos.h"

#include <QByteArrayView>
#include <QList>
#include <QStringView>

// Lê uma lista M3U/M3U8 (estendida ou simples) e dá seus itens na ordem do texto, com
// `listaId` = `listaId`. Um escape percentual inválido num nome derivado do endereço lança
// std::runtime_error com a descrição (o carregador a mostra como "Não foi possível ler a lista (…).").
// `utf8` é UTF-8 válido (o que rede::baixarUtf8 dá); a leitura trabalha direto nesses bytes.
// Não toca em estado nenhum: pode rodar em qualquer thread.
QList<Item> lerM3u(QByteArrayView utf8, const QString &listaId);
// O mesmo para um texto já em UTF-16 (uma lista importada), convertido antes para UTF-8.
QList<Item> lerM3u(QStringView texto, const QString &listaId);
