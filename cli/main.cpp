// corvana-cli — confere uma lista M3U ou uma conta Xtream sem abrir o programa, pelo mesmo caminho
// de carga e com as mesmas mensagens que a lista mostraria no aplicativo.
#include "compartilhar.h"
#include "core/carregador.h"
#include "core/espera.h"
#include "core/memoria.h"
#include "core/modelos.h"
#include "core/texto.h"
#include "core/xtream.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#else
#include <io.h>
// Maps the POSIX names used below onto their Windows equivalents, so isatty works on both
// platforms.
#define isatty _isatty
#define STDIN_FILENO 0
#define STDERR_FILENO 2
#endif

namespace {

// Printed to stdout for --help and to stderr on exit code 2, each time followed by
// compartilhar::uso for --help.
constexpr char uso[] = "Uso:\n"
                       "  corvana-cli m3u <arquivo|url> [--lista-id ID] [--json|--resumo]\n"
                       "  corvana-cli xtream <servidor> <usuario> [--lista-id ID] [--json|--resumo]\n"
                       "\n"
                       "Carrega a lista como o Corvana carregaria e imprime os itens.\n"
                       "  --json     um item por linha, no formato JSON guardado pelo programa (padrão)\n"
                       "  --resumo   contagem de itens por tipo e por grupo\n"
                       "  --lista-id o id de lista posto nos itens (padrão: cli)\n"
                       "A senha da conta Xtream vem da variável de ambiente CORVANA_SENHA ou da entrada padrão;\n"
                       "nunca da linha de comando.\n"
                       "Saída: 0 quando a lista carregou, 1 quando falhou (a mensagem vai para a saída de erro),\n"
                       "2 quando o uso está errado.\n";

struct Pedido {
    Lista lista;
    bool resumo = false;
};

void escreverErro(const QString &s)
{
    const QByteArray b = s.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fputc('\n', stderr);
}

QString lerSenha()
{
    // The environment variable wins whenever it is set, even when empty. Otherwise one line is
    // read from standard input.
    if (qEnvironmentVariableIsSet("CORVANA_SENHA")) return qEnvironmentVariable("CORVANA_SENHA");
    const bool terminal = isatty(STDIN_FILENO);
#ifdef Q_OS_UNIX
    termios antigo{};
    // Echo is turned off only when stdin is a Unix terminal and restored right after the line is
    // read. Piped input gets no prompt.
    if (terminal) {
        std::fputs("Senha: ", stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &antigo);
        termios semEco = antigo;
        semEco.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &semEco);
    }
#endif
    std::string linha;
    std::getline(std::cin, linha);
#ifdef Q_OS_UNIX
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &antigo);
        std::fputc('\n', stderr);
    }
#endif
    // Strips a trailing '\r', so a password piped with a CRLF line ending is read without it.
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    return QString::fromStdString(linha);
}

// Devolve o pedido, ou nada quando o uso está errado. `falha` recebe uma falha de leitura do arquivo.
std::optional<Pedido> interpretar(const QStringList &args, std::optional<QString> *falha)
{
    // A read failure returns a valid Pedido with falha set. main can then tell a usage error (exit
    // 2) from an unreadable file (exit 1).
    if (args.isEmpty()) return std::nullopt;
    const QString modo = args[0];
    QStringList posicionais;
    QString listaId = QStringLiteral("cli");
    bool resumo = false, formatoDado = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1StringView("--lista-id")) {
            // --lista-id needs a non-empty value after it.
            if (++i >= args.size() || args[i].isEmpty()) return std::nullopt;
            listaId = args[i];
        } else if (a == QLatin1StringView("--json") || a == QLatin1StringView("--resumo")) {
            // Only one format flag may appear. A second one is a usage error even when it repeats
            // the same flag.
            if (formatoDado) return std::nullopt;
            formatoDado = true;
            resumo = a == QLatin1StringView("--resumo");
        } else if (a.startsWith(QLatin1StringView("--"))) {
            return std::nullopt;
        } else {
            posicionais << a;
        }
    }

    Pedido p;
    p.resumo = resumo;
    p.lista.id = listaId;
    if (modo == QLatin1StringView("m3u") && posicionais.size() == 1) {
        const QString alvo = posicionais[0];
        // Any target containing "://" is treated as a URL. Anything else is read as a file here,
        // and its content is carried in the list.
        if (alvo.contains(QLatin1StringView("://"))) {
            p.lista.tipo = TipoLista::m3uUrl;
            p.lista.url = alvo;
            p.lista.nome = alvo;
        } else {
            QString motivo;
            const std::optional<QByteArray> conteudo = lerArquivoUtf8(alvo, &motivo);
            if (!conteudo) {
                *falha = QStringLiteral("Não foi possível ler o arquivo %1 (%2).").arg(alvo, motivo);
                return p;
            }
            p.lista.tipo = TipoLista::m3uArquivo;
            p.lista.conteudo = *conteudo;
            p.lista.nome = nomeDeListaImportada(QFileInfo(alvo).fileName());
        }
        return p;
    }
    if (modo == QLatin1StringView("xtream") && posicionais.size() == 2) {
        p.lista.tipo = TipoLista::xtream;
        p.lista.servidor = normalizarServidor(posicionais[0]);
        p.lista.usuario = texto::aparar(posicionais[1]);
        p.lista.nome = p.lista.usuario;
        // The password is asked for only after the arguments are known to be valid, so a usage
        // error never prompts.
        p.lista.senha = lerSenha();
        return p;
    }
    return std::nullopt;
}

void imprimirJson(const QList<Item> &itens)
{
    QByteArray saida;
    saida.reserve(1 << 20);
    for (const Item &i : itens) {
        i.escreverJson(saida);
        saida.append('\n');
        // Writes in chunks of roughly 1 MiB: once the buffer passes 1 048 576 bytes it is written
        // and cleared, and the remainder is written after the loop.
        if (saida.size() > (1 << 20)) {
            std::fwrite(saida.constData(), 1, size_t(saida.size()), stdout);
            saida.clear();
        }
    }
    std::fwrite(saida.constData(), 1, size_t(saida.size()), stdout);
}

void imprimirResumo(const QList<Item> &itens)
{
    // QMap keeps the keys sorted, so both tables print in key order. Items with an empty group are
    // counted together under the empty key.
    QMap<QString, int> porTipo, porGrupo;
    for (const Item &i : itens) {
        ++porTipo[QString(nomeDe(i.tipo))];
        ++porGrupo[i.grupo];
    }
    QByteArray s = "itens\t" + QByteArray::number(itens.size()) + "\n\ntipo\titens\n";
    for (auto it = porTipo.cbegin(); it != porTipo.cend(); ++it)
        s += it.key().toUtf8() + '\t' + QByteArray::number(it.value()) + '\n';
    s += "\ngrupo\titens\n";
    for (auto it = porGrupo.cbegin(); it != porGrupo.cend(); ++it)
        s += it.key().toUtf8() + '\t' + QByteArray::number(it.value()) + '\n';
    std::fwrite(s.constData(), 1, size_t(s.size()), stdout);
}

QCoro::Task<int> executar(Pedido pedido)
{
    // Progresso só quando a saída de erro é um terminal: scripts recebem apenas o resultado.
    QTimer progresso;
    QElapsedTimer relogio;
    // Local files show no progress: their content is already in memory.
    if (isatty(STDERR_FILENO) && pedido.lista.tipo != TipoLista::m3uArquivo) {
        relogio.start();
        QObject::connect(&progresso, &QTimer::timeout, [&relogio] {
            // '\r' rewrites the same line each second. After loading, "\r\033[K" erases it, so the
            // result starts on a clean line.
            std::fprintf(stderr, "\rcarregando… %llds", static_cast<long long>(relogio.elapsed() / 1000));
            std::fflush(stderr);
        });
        progresso.start(1000);
    }
    const ResultadoCarga r = co_await carregarItens(pedido.lista);
    if (progresso.isActive()) {
        progresso.stop();
        std::fputs("\r\033[K", stderr);
    }
    if (r.erro) {
        escreverErro(*r.erro);
        co_return 1;
    }
    if (pedido.resumo)
        imprimirResumo(r.itens);
    else
        imprimirJson(r.itens);
    std::fflush(stdout);
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Uma vez, antes de qualquer lista: os limiares de memória do processo (core/memoria.h).
    memoria::ajustarProcesso();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvana-cli"));
    // Drops the program name. --help or -h anywhere in the arguments wins over every other option.
    QStringList args = app.arguments().mid(1);
    if (args.contains(QLatin1StringView("--help")) || args.contains(QLatin1StringView("-h"))) {
        std::fputs(uso, stdout);
        std::fputs(compartilhar::uso, stdout);
        return 0;
    }
    if (!args.isEmpty() && compartilhar::eDeCompartilhamento(args[0])) {
        const int codigo = compartilhar::executar(args);
        // Exit code 2 from the sharing commands prints both usage texts, just like --help.
        if (codigo == 2) {
            std::fputs(uso, stderr);
            std::fputs(compartilhar::uso, stderr);
        }
        return codigo;
    }
    std::optional<QString> falha;
    const std::optional<Pedido> pedido = interpretar(args, &falha);
    if (!pedido) {
        std::fputs(uso, stderr);
        return 2;
    }
    if (falha) {
        escreverErro(*falha);
        return 1;
    }
    // A carga tem seus próprios prazos (cada pedido de rede, 45 s); este só impede uma espera sem fim.
    try {
        // Exceptions that escape executar are reported as a load failure with exit code 1 rather
        // than ending the process.
        return tarefa::esperar(executar(*pedido), std::chrono::minutes(10));
    } catch (const std::exception &e) {
        escreverErro(QStringLiteral("Não foi possível carregar a lista (%1).").arg(descricaoDaFalha(e)));
        return 1;
    }
}
