/*
 * Builds one card per `Lista` of the process state for the Listas screen and rebuilds the cards on
 * every `mudou`. User actions (choose, refresh, remove, add from the form, import a file) are
 * forwarded as state tasks that are started and not awaited. File imports, whether from the picker
 * or dropped, read the file's bytes and add them as an `m3uArquivo` list. The model therefore
 * keeps no list data of its own beyond the cards, and it emits `vazioMudou` only when the card
 * list changes between empty and non-empty.
 */
#include "telas/listas_tela.h"

#include "telas/arquivo_local_nativo.h"
#include "telas/form_lista.h"

#include "core/carregador.h"
#include "core/espera.h"
#include "core/estado.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QQuickItem>

Q_LOGGING_CATEGORY(lcListasTela, "corvana.telas.listas_tela")

namespace {

// Every action of this screen starts its task through this helper under one shared label.
void semEsperar(QCoro::Task<> t) { tarefa::semEsperar(std::move(t), QStringLiteral("operação da seção Listas")); }

QString textoDoTipo(const Lista &l)
{
    switch (l.tipo) {
    case TipoLista::m3uUrl: return QStringLiteral("M3U por endereço");
    case TipoLista::m3uArquivo: return QStringLiteral("M3U importada de arquivo");
    // Xtream cards show the account's user name after the type.
    case TipoLista::xtream: return QStringLiteral("Xtream Codes · ") + l.usuario;
    case TipoLista::arquivos: return QStringLiteral("Arquivos do aparelho");
    }
    // Reached only for values outside the listed enum cases.
    return {};
}

bool ehM3u(const QString &nome)
{
    // The match ignores case, so ".M3U8" also counts.
    return nome.endsWith(u".m3u", Qt::CaseInsensitive) || nome.endsWith(u".m3u8", Qt::CaseInsensitive);
}

} // namespace

ListasTelaModelo::ListasTelaModelo(QObject *pai) : QAbstractListModel(pai)
{
    // The connection comes before the first `reler`, and that call fills the cards right at
    // construction.
    connect(&estado(), &Estado::mudou, this, &ListasTelaModelo::reler);
    reler();
}

void ListasTelaModelo::reler()
{
    const Estado &e = estado();
    QList<Cartao> novos;
    novos.reserve(e.listas().size());
    // The fields are, in order: id, name, subtitle, Xtream flag, and whether this list is the
    // active one.
    for (const Lista &l : e.listas())
        novos.append({l.id, l.nome, subtitulo(l, e), l.tipo == TipoLista::xtream, e.listaAtivaId() == l.id});
    // As mesmas listas na mesma ordem (o caso de cada aviso de carga): os cartões ficam e só o que
    // mudou é avisado, sem recriar as linhas embaixo do ponteiro.
    const bool mesmas =
        novos.size() == m_cartoes.size() && std::equal(novos.cbegin(), novos.cend(), m_cartoes.cbegin(),
                                                       [](const Cartao &a, const Cartao &b) { return a.id == b.id; });
    // For example, when one list starts loading, only its subtitle changes, so a single
    // `dataChanged` is sent for that row.
    if (mesmas) {
        for (qsizetype i = 0; i < novos.size(); ++i) {
            const Cartao &a = m_cartoes.at(i);
            const Cartao &b = novos.at(i);
            if (a.nome == b.nome && a.subtitulo == b.subtitulo && a.xtream == b.xtream && a.ativa == b.ativa) continue;
            m_cartoes[i] = b;
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
        // No `vazio` check is needed here: the same count means the same emptiness.
        return;
    }
    // Any change to the set or order of ids resets the whole model.
    beginResetModel();
    m_cartoes = std::move(novos);
    endResetModel();
    const bool vazio = m_cartoes.isEmpty();
    // The signal fires only on a change between empty and non-empty.
    if (vazio != m_vazio) {
        m_vazio = vazio;
        Q_EMIT vazioMudou();
    }
}

int ListasTelaModelo::rowCount(const QModelIndex &pai) const { return pai.isValid() ? 0 : int(m_cartoes.size()); }

QVariant ListasTelaModelo::data(const QModelIndex &indice, int papel) const
{
    if (!indice.isValid() || indice.row() >= m_cartoes.size()) return {};
    const Cartao &c = m_cartoes.at(indice.row());
    switch (papel) {
    case PapelId: return c.id;
    case PapelNome: return c.nome;
    case PapelSubtitulo: return c.subtitulo;
    // The icon is not stored; it is derived from the Xtream flag when read.
    case PapelIcone: return c.xtream ? QStringLiteral("dns") : QStringLiteral("playlist_play");
    case PapelAtiva: return c.ativa;
    default: return {};
    }
}

QHash<int, QByteArray> ListasTelaModelo::roleNames() const
{
    return {{PapelId, "idLista"},
            {PapelNome, "nome"},
            {PapelSubtitulo, "subtitulo"},
            {PapelIcone, "icone"},
            {PapelAtiva, "ativa"}};
}

QString ListasTelaModelo::subtitulo(const Lista &lista, const Estado &e)
{
    // The pieces are joined with " · ", for example "M3U por endereço · 120 itens · carregando…".
    // The count appears only when the state has items for the list.
    QStringList partes{textoDoTipo(lista)};
    if (const QList<Item> *itens = e.itensDe(lista.id))
        partes.append(QString::number(itens->size()) + QStringLiteral(" itens"));
    if (e.carregando(lista.id)) partes.append(QStringLiteral("carregando…"));
    if (const std::optional<QString> erro = e.erroDe(lista.id)) partes.append(QStringLiteral("erro: ") + *erro);
    return partes.join(QStringLiteral(" · "));
}

QString ListasTelaModelo::textoRemocao(const QString &nome)
{
    return u'"' + nome + QStringLiteral("\" sai do app. Os favoritos dela continuam salvos.");
}

void ListasTelaModelo::escolher(const QString &id) { semEsperar(estado().escolherLista(id)); }

void ListasTelaModelo::atualizar(const QString &id) { semEsperar(estado().carregar(id, true)); }

void ListasTelaModelo::remover(const QString &id) { semEsperar(estado().removerLista(id)); }

void ListasTelaModelo::adicionarDoFormulario(FormListaModelo *formulario)
{
    // A null form, or one whose last `salvar` did not succeed, adds nothing.
    if (!formulario || !formulario->resultado()) return;
    semEsperar(estado().adicionarLista(*formulario->resultado()));
}

bool ListasTelaModelo::importarCaminho(const QString &nome, const QString &caminho)
{
    QString motivo;
    std::optional<QByteArray> conteudo = lerArquivoUtf8(caminho, &motivo);
    // The return value lets the caller know the file was not imported, but no message reaches the
    // user.
    if (!conteudo) {
        // Sem mensagem ao usuário; o motivo fica no registro (o caminho é do próprio usuário).
        qCInfo(lcListasTela) << "arquivo não importado:" << motivo;
        return false;
    }
    Lista l;
    l.id = Estado::novoId();
    l.nome = nomeDeListaImportada(nome);
    l.tipo = TipoLista::m3uArquivo;
    // The list keeps the file's bytes, not its path.
    l.conteudo = std::move(*conteudo);
    semEsperar(estado().adicionarLista(std::move(l)));
    return true;
}

QCoro::Task<> ListasTelaModelo::importar(QPointer<QQuickItem> contexto)
{
    // Only the first chosen file is used.
    const QList<arquivos::Escolhido> escolhidos =
        co_await arquivos::escolher({QStringLiteral("Escolha a lista .m3u"), false}, contexto);
    // Cancelling adds nothing, but the caller still emits `importacaoTerminou`.
    if (escolhidos.isEmpty()) co_return;
    importarCaminho(escolhidos.constFirst().nome, escolhidos.constFirst().caminho);
}

void ListasTelaModelo::importarArquivo(QQuickItem *contexto)
{
    // `self` is a QPointer because the model may be destroyed while the dialog is open. Any
    // exception is caught and logged, and the finished signal is emitted after success, cancel or
    // failure, but only if the model still exists.
    [](QPointer<ListasTelaModelo> self, QPointer<QQuickItem> contexto) -> QCoro::Task<> {
        try {
            co_await importar(contexto);
        } catch (const std::exception &e) {
            qCWarning(lcListasTela) << "diálogo de arquivos falhou:" << e.what();
        } catch (...) {
            qCWarning(lcListasTela) << "diálogo de arquivos falhou";
        }
        if (self) Q_EMIT self->importacaoTerminou();
    }(this, contexto);
}

bool ListasTelaModelo::aceitaSoltos(const QList<QUrl> &locais)
{
    // A drop is accepted if at least one URL is a local .m3u or .m3u8 file.
    return std::any_of(locais.begin(), locais.end(),
                       [](const QUrl &u) { return u.isLocalFile() && ehM3u(u.fileName()); });
}

void ListasTelaModelo::importarSoltos(const QList<QUrl> &locais)
{
    for (const QUrl &local : locais) {
        if (!local.isLocalFile()) continue;
        const QFileInfo info(local.toLocalFile());
        // `isFile` skips directories and missing paths that have an M3U name. Each file becomes
        // its own list, and failures are only logged.
        if (ehM3u(info.fileName()) && info.isFile()) importarCaminho(info.fileName(), info.filePath());
    }
}
