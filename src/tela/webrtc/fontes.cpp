#include "tela/webrtc/fontes.h"

#include "tela/webrtc/origem.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

QCoro::Task<QList<FonteCaptura>> listarFontes()
{
    // Perguntar ao servidor gráfico pode demorar com muitas janelas: fora da thread da interface.
    QFuture<QList<FonteCaptura>> lista = QtConcurrent::run([] { return origem::listar(); });
    co_return co_await lista;
}

FontesCaptura::FontesCaptura(QObject *pai) : QObject(pai) {}

void FontesCaptura::atualizar() { ler(); }

QCoro::Task<void> FontesCaptura::ler()
{
    QPointer<FontesCaptura> eu(this);
    const int geracao = ++m_geracao;
    m_carregando = true;
    Q_EMIT mudou();
    const QList<FonteCaptura> lista = co_await listarFontes();
    // Uma releitura pedida no meio desta vale mais que ela.
    if (!eu || geracao != m_geracao) co_return;
    QVariantList fontes;
    for (const FonteCaptura &f : lista) {
        fontes.append(QVariantMap{
            {QStringLiteral("id"), f.id},
            {QStringLiteral("tipo"), f.tipo == TipoFonte::tela ? QStringLiteral("tela") : QStringLiteral("janela")},
            {QStringLiteral("nome"), f.nome},
        });
    }
    m_fontes = fontes;
    m_carregando = false;
    Q_EMIT mudou();
}
