#include "core/carregador.h"

#include "core/m3u.h"
#include "core/rede.h"
#include "core/xtream.h"

#include <QFile>
#include <QStringDecoder>

namespace {

QCoro::Task<QList<Item>> obterItens(Lista lista)
{
    switch (lista.tipo) {
    case TipoLista::m3uUrl: {
        const QString texto = co_await baixarTexto(lista.url);
        co_return lerM3u(texto, lista.id);
    }
    case TipoLista::m3uArquivo: co_return lerM3u(lista.conteudo, lista.id);
    case TipoLista::xtream: co_return co_await carregarXtream(lista);
    case TipoLista::arquivos: break;
    }
    co_return QList<Item>{};
}

} // namespace

QString mensagemDeFalhaGenerica(const QString &descricao)
{
    return QStringLiteral("Não foi possível ler a lista (%1).").arg(descricao);
}

QCoro::Task<ResultadoCarga> carregarItens(Lista lista)
{
    ResultadoCarga r;
    try {
        r.itens = co_await obterItens(std::move(lista));
        if (r.itens.isEmpty()) r.erro = QStringLiteral("A lista foi lida, mas não tem nenhum item reproduzível.");
    } catch (const FalhaRede &f) {
        r.erro = f.mensagem();
    } catch (const std::exception &e) {
        r.erro = mensagemDeFalhaGenerica(QString::fromUtf8(e.what()));
    } catch (...) {
        r.erro = mensagemDeFalhaGenerica(QStringLiteral("erro desconhecido"));
    }
    if (r.erro) r.itens.clear();
    co_return r;
}

std::optional<QString> lerArquivoUtf8(const QString &caminho, QString *motivo)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        if (motivo) *motivo = f.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (motivo) *motivo = f.errorString();
        return std::nullopt;
    }
    QStringDecoder decodificador(QStringConverter::Utf8);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError()) {
        if (motivo) *motivo = QStringLiteral("o conteúdo não é UTF-8 válido");
        return std::nullopt;
    }
    return texto;
}

QString nomeDeListaImportada(const QString &nome)
{
    if (nome.endsWith(QLatin1StringView(".m3u"), Qt::CaseInsensitive)) return nome.chopped(4);
    if (nome.endsWith(QLatin1StringView(".m3u8"), Qt::CaseInsensitive)) return nome.chopped(5);
    return nome;
}
