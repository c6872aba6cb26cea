/*
 * Lets the user pick files from disk without blocking the interface and turns the chosen URLs into
 * name and path records. `escolher` and `escolherMidia` both go through `perguntar`, which uses
 * the function installed by `definirSeletor` when there is one and otherwise `dialogoDoSistema`.
 * That function builds a QML FileDialog from inline source, sets it up before completing creation,
 * opens it and suspends until `EsperaDialogo` reports an answer. The only shared state is the
 * function-local static `Seletor`, used from the interface thread.
 */
#include "telas/arquivo_local_nativo.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcArquivos, "corvana.telas.arquivo_local_nativo")

namespace arquivos {

namespace {

// Created on first use; while the stored std::function is empty, `perguntar` falls back to the
// system dialog.
Seletor &seletorDefinido()
{
    static Seletor s;
    return s;
}

// Espera o fim de um FileDialog do QML: aceito, rejeitado ou destruído antes de responder.
class EsperaDialogo : public QObject {
    Q_OBJECT
public:
    explicit EsperaDialogo(QObject *dialogo)
    {
        // Os sinais são do tipo privado do Qt Quick Dialogs: ligação pelo nome.
        connect(dialogo, SIGNAL(accepted()), this, SLOT(aceito()));
        connect(dialogo, SIGNAL(rejected()), this, SLOT(rejeitado()));
        // If the dialog is destroyed before answering, this counts as a rejection, so the waiting
        // coroutine resumes with false instead of waiting forever.
        connect(dialogo, &QObject::destroyed, this, &EsperaDialogo::rejeitado);
    }

Q_SIGNALS:
    void fim(bool aceito);

private Q_SLOTS:
    void aceito() { Q_EMIT fim(true); }
    void rejeitado() { Q_EMIT fim(false); }
};

// FileDialog.OpenFile e FileDialog.OpenFiles.
constexpr int umArquivo = 0;
constexpr int variosArquivos = 1;

QCoro::Task<QList<QUrl>> dialogoDoSistema(Pedido pedido, QPointer<QQuickItem> contexto)
{
    // A vanished context or one without an engine or window becomes an exception that reaches the
    // caller of `escolher` or `escolherMidia`.
    QQmlEngine *motor = contexto ? qmlEngine(contexto) : nullptr;
    if (!motor || !contexto->window()) throw std::runtime_error("o diálogo de arquivos não tem janela");
    QQmlComponent componente(motor);
    componente.setData("import QtQuick.Dialogs\nFileDialog {}\n", QUrl());
    // O diálogo é filho do item que pediu: some com a tela, e o Qt acha a janela por ele.
    QPointer<QObject> dialogo = componente.beginCreate(qmlContext(contexto));
    if (!dialogo) throw std::runtime_error(componente.errorString().toStdString());
    // C++ ownership keeps the QML garbage collector from deleting the dialog while the coroutine
    // still refers to it; it is deleted explicitly below.
    QQmlEngine::setObjectOwnership(dialogo, QQmlEngine::CppOwnership);
    dialogo->setParent(contexto);
    dialogo->setProperty("title", pedido.titulo);
    dialogo->setProperty("fileMode", pedido.varios ? variosArquivos : umArquivo);
    dialogo->setProperty("nameFilters", QStringList{filtroTodos()});
    dialogo->setProperty("parentWindow", QVariant::fromValue(static_cast<QWindow *>(contexto->window())));
    componente.completeCreate();

    // Lives in the coroutine frame, so the connections stay in place across the suspension below.
    EsperaDialogo espera(dialogo);
    QMetaObject::invokeMethod(dialogo, "open");
    const bool aceito = co_await qCoro(&espera, &EsperaDialogo::fim);
    QList<QUrl> escolhidos;
    // The QPointer is null if the dialog died during the wait, for example together with the
    // context item; the result is then an empty list.
    if (dialogo) {
        if (aceito) escolhidos = dialogo->property("selectedFiles").value<QList<QUrl>>();
        dialogo->deleteLater();
    }
    co_return escolhidos;
}

QCoro::Task<QList<QUrl>> perguntar(Pedido pedido, QPointer<QQuickItem> contexto)
{
    // A non-empty test selector takes precedence over the system dialog.
    if (const Seletor &seletor = seletorDefinido()) return seletor(std::move(pedido), std::move(contexto));
    return dialogoDoSistema(std::move(pedido), std::move(contexto));
}

} // namespace

void definirSeletor(Seletor seletor) { seletorDefinido() = std::move(seletor); }

QString filtroTodos()
{
#ifdef Q_OS_WIN
    return QStringLiteral("All Files (*.*)");
#else
    // Fora do Windows, "*.*" deixaria de fora os arquivos sem ponto no nome.
    return QStringLiteral("All Files (*)");
#endif
}

Midia midiaDe(const QUrl &local)
{
    if (local.isLocalFile()) {
        const QString caminho = QDir::toNativeSeparators(local.toLocalFile());
        return {QFileInfo(local.toLocalFile()).fileName(), caminho};
    }
    return {local.fileName(), local.toString()};
}

QCoro::Task<QList<Escolhido>> escolher(Pedido pedido, QPointer<QQuickItem> contexto)
{
    const QList<QUrl> locais = co_await perguntar(std::move(pedido), contexto);
    QList<Escolhido> escolhidos;
    for (const QUrl &local : locais) {
        // Only the scheme is logged, not the full URL.
        if (!local.isLocalFile()) {
            qCInfo(lcArquivos) << "local escolhido que não é arquivo do sistema, ignorado:" << local.scheme();
            continue;
        }
        const Midia m = midiaDe(local);
        escolhidos.append({m.nome, m.url});
    }
    co_return escolhidos;
}

QCoro::Task<QList<Midia>> escolherMidia(QPointer<QQuickItem> contexto)
{
    const Pedido pedido{QStringLiteral("Escolha vídeos ou áudios"), true};
    const QList<QUrl> locais = co_await perguntar(pedido, contexto);
    QList<Midia> midias;
    midias.reserve(locais.size());
    // Unlike `escolher`, non-file URLs are kept here, recorded by their URI text.
    for (const QUrl &local : locais) midias.append(midiaDe(local));
    co_return midias;
}

} // namespace arquivos

#include "arquivo_local_nativo.moc"
