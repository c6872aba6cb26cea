#include "core/carregador.h"

#include "core/m3u.h"
#include "core/memoria.h"
#include "core/rede.h"
#include "core/xtream.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <QStringDecoder>
#include <algorithm>
#include <new>

namespace {

// A leitura de uma lista grande (100 mil itens: centenas de ms) roda numa thread do QThreadPool,
// para a interface seguir respondendo; quem espera volta à thread da interface com os itens, na
// mesma ordem de efeitos de antes. O texto (UTF-8 baixado ou QString importada) vai para a thread
// por valor e só ela o lê, converte e solta; uma exceção do leitor volta pela QFuture e é relançada
// aqui.
template <typename Texto>
QCoro::Task<QList<Item>> lerM3uForaDaInterface(Texto texto, QString listaId)
{
    auto promessa = std::make_shared<QPromise<QList<Item>>>();
    QFuture<QList<Item>> futuro = promessa->future();
    promessa->start();
    QThreadPool::globalInstance()->start([promessa, texto = std::move(texto), listaId = std::move(listaId)]() mutable {
        try {
            QList<Item> itens = lerM3u(texto, listaId);
            // O texto (dezenas de MB) é solto aqui, não na thread da interface, e o heap que a
            // leitura deixou livre volta ao sistema (o limiar de devolução é alto de propósito).
            texto = {};
            memoria::devolverLivre();
            promessa->addResult(std::move(itens));
        } catch (...) {
            promessa->setException(std::current_exception());
        }
        promessa->finish();
    });
    co_return co_await qCoro(futuro).waitForFinished();
}

QCoro::Task<QList<Item>> obterItens(Lista lista)
{
    switch (lista.tipo) {
    case TipoLista::m3uUrl: {
        // Os bytes baixados vão direto ao leitor: sem uma cópia UTF-16 do texto inteiro.
        QByteArray utf8 = co_await rede::baixarUtf8(lista.url);
        co_return co_await lerM3uForaDaInterface(std::move(utf8), lista.id);
    }
    case TipoLista::m3uArquivo: co_return co_await lerM3uForaDaInterface(lista.conteudo, lista.id);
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
        r.erro = mensagemDeFalhaGenerica(descricaoDaFalha(e));
    } catch (...) {
        r.erro = mensagemDeFalhaGenerica(QStringLiteral("erro desconhecido"));
    }
    if (r.erro) r.itens.clear();
    co_return r;
}

QString descricaoDaFalha(const std::exception &falha)
{
    if (dynamic_cast<const std::bad_alloc *>(&falha)) return QStringLiteral("memória insuficiente");
    return QString::fromUtf8(falha.what());
}

std::optional<QByteArray> lerArquivoUtf8(const QString &caminho, QString *motivo)
{
    const auto falhar = [motivo](QString m) -> std::optional<QByteArray> {
        if (motivo) *motivo = std::move(m);
        return std::nullopt;
    };
    // Os textos do sistema (errorString) vêm em inglês: o motivo sai do que se sabe do arquivo.
    const QFileInfo info(caminho);
    if (!info.exists()) return falhar(QStringLiteral("o arquivo não existe"));
    if (info.isDir()) return falhar(QStringLiteral("é uma pasta, não um arquivo"));
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) {
        return falhar(f.error() == QFileDevice::PermissionsError || !info.isReadable()
                          ? QStringLiteral("sem permissão para ler o arquivo")
                          : QStringLiteral("o arquivo não pôde ser aberto"));
    }
    const qint64 limite = rede::limite();
    const QString passou = QStringLiteral("passa do limite de %1 de uma lista").arg(rede::textoDoLimite());
    try {
        // Um arquivo comum diz o tamanho; um especial (/dev/zero, um pipe) diz 0 e é lido até o
        // limite mais um byte, nunca além.
        if (f.size() > limite) return falhar(passou);
        QByteArray bytes;
        if (f.size() > 0) bytes.reserve(f.size() + 1);
        constexpr qint64 bloco = 1 << 20;
        for (;;) {
            const qint64 pedido = std::min(bloco, limite + 1 - bytes.size());
            const qsizetype antes = bytes.size();
            bytes.resize(antes + pedido);
            const qint64 lidos = f.read(bytes.data() + antes, pedido);
            if (lidos < 0) return falhar(QStringLiteral("erro de leitura no disco"));
            bytes.resize(antes + lidos);
            if (bytes.size() > limite) return falhar(passou);
            if (lidos == 0) break;
        }
        if (!bytes.isValidUtf8()) return falhar(QStringLiteral("o conteúdo não é UTF-8 válido"));
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        // A leitura reservou o tamanho anunciado mais um byte: a sobra de um arquivo grande volta.
        if (bytes.capacity() - bytes.size() > 4096) bytes.squeeze();
        return bytes;
    } catch (const std::bad_alloc &) {
        return falhar(QStringLiteral("memória insuficiente"));
    }
}

QString nomeDeListaImportada(const QString &nome)
{
    if (nome.endsWith(QLatin1StringView(".m3u"), Qt::CaseInsensitive)) return nome.chopped(4);
    if (nome.endsWith(QLatin1StringView(".m3u8"), Qt::CaseInsensitive)) return nome.chopped(5);
    return nome;
}
