#include "telas/favoritos_tela.h"

#include "core/estado.h"

FavoritosTelaModelo::FavoritosTelaModelo(QObject *pai) : QObject(pai)
{
    if (!estadoDefinido()) return;
    // O estado é do processo e vive até o fim: a conexão cai sozinha quando o modelo morre.
    connect(&estado(), &Estado::mudou, this, &FavoritosTelaModelo::reconstruir);
    reconstruir();
}

void FavoritosTelaModelo::reconstruir()
{
    m_favoritos.definirTodos(estado().favoritos());
    m_recentes.definirTodos(estado().recentes(), recentesMostrados);
    Q_EMIT mudou();
}
