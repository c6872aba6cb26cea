/*
 * Backs the Files section with a `ModeloItens` that is refilled from the state's file list on
 * every `Estado::mudou`. Files from the dialog or from a drop become `Item`s and are handed to
 * `estado().adicionarArquivos`. Row removal hands the matching item to `removerArquivo`.
 * Operations nobody awaits go through `semEsperar`, labelled for this section.
 */
#include "telas/arquivos_tela.h"

#include "core/espera.h"
#include "core/estado.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QQuickItem>

Q_LOGGING_CATEGORY(lcArquivosTela, "corvana.telas.arquivos_tela")

namespace {

void semEsperar(QCoro::Task<> t) { tarefa::semEsperar(std::move(t), QStringLiteral("operação da seção Arquivos")); }

// Checks the disk at call time, so folders, missing paths and non-file URLs are all rejected.
bool ehArquivo(const QUrl &local) { return local.isLocalFile() && QFileInfo(local.toLocalFile()).isFile(); }

} // namespace

ArquivosTelaModelo::ArquivosTelaModelo(QObject *pai) : QObject(pai)
{
    connect(&estado(), &Estado::mudou, this, &ArquivosTelaModelo::reconstruir);
    // The first fill, so the list is not empty until the state's next change.
    reconstruir();
}

void ArquivosTelaModelo::reconstruir()
{
    m_arquivos.definirTodos(estado().arquivos());
    Q_EMIT mudou();
}

Item ArquivosTelaModelo::itemDe(const arquivos::Midia &midia)
{
    Item i;
    i.nome = midia.nome;
    i.url = midia.url;
    i.grupo = QStringLiteral("Arquivo do aparelho");
    i.tipo = TipoItem::arquivo;
    i.listaId = QStringLiteral("arquivos");
    return i;
}

QCoro::Task<> ArquivosTelaModelo::adicionarPeloDialogo(QPointer<QQuickItem> contexto)
{
    const QList<arquivos::Midia> midias = co_await arquivos::escolherMidia(contexto);
    // A cancelled dialog returns an empty list, and the state is left untouched.
    if (midias.isEmpty()) co_return;
    QList<Item> itens;
    itens.reserve(midias.size());
    for (const arquivos::Midia &m : midias) itens.append(itemDe(m));
    co_await estado().adicionarArquivos(std::move(itens));
}

void ArquivosTelaModelo::adicionar(QQuickItem *contexto)
{
    // The model is captured through a QPointer so `adicaoTerminou` is not emitted on a destroyed
    // model. Failures are caught here because nothing awaits this task.
    [](QPointer<ArquivosTelaModelo> self, QPointer<QQuickItem> contexto) -> QCoro::Task<> {
        try {
            co_await adicionarPeloDialogo(contexto);
        } catch (const std::exception &e) {
            qCWarning(lcArquivosTela) << "diálogo de arquivos falhou:" << e.what();
        } catch (...) {
            qCWarning(lcArquivosTela) << "diálogo de arquivos falhou";
        }
        if (self) Q_EMIT self->adicaoTerminou();
    }(this, contexto);
}

bool ArquivosTelaModelo::aceitaSoltos(const QList<QUrl> &locais)
{
    // True when at least one URL is a file. A drop mixing a folder and a file is accepted, and
    // `adicionarSoltos` then adds only the file.
    return std::any_of(locais.begin(), locais.end(), ehArquivo);
}

void ArquivosTelaModelo::adicionarSoltos(const QList<QUrl> &locais)
{
    QList<Item> itens;
    for (const QUrl &local : locais)
        if (ehArquivo(local)) itens.append(itemDe(arquivos::midiaDe(local)));
    if (!itens.isEmpty()) semEsperar(estado().adicionarArquivos(std::move(itens)));
}

void ArquivosTelaModelo::remover(int linha)
{
    // Rows outside 0..quantidade-1 are ignored.
    if (linha < 0 || linha >= m_arquivos.quantidade()) return;
    semEsperar(estado().removerArquivo(m_arquivos.itemEm(linha)));
}
