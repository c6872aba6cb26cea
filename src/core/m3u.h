#pragma once
#include "core/modelos.h"

#include <QList>
#include <QStringView>

// Lê uma lista M3U/M3U8 (estendida ou simples) e dá seus itens na ordem do texto, com
// `listaId` = `listaId`. Um escape percentual inválido num nome derivado do endereço lança
// std::runtime_error com a descrição (o carregador a mostra como "Não foi possível ler a lista (…).").
QList<Item> lerM3u(QStringView texto, const QString &listaId);
