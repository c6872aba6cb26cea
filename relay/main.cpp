// corvana-relay: o servidor de sinalização do compartilhamento de tela. Guarda salas de código de
// 6 dígitos e repassa ofertas, respostas e candidatos ICE entre quem transmite e quem assiste.
// Nunca carrega mídia.
#include "relay/servidor.h"

#ifdef Q_OS_LINUX
#include "relay/despachante_epoll.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace relay;

namespace {

// Uma opção numérica da linha de comando e o campo que ela controla. Cada uma lê e grava o seu
// próprio campo: nenhuma depende da posição numa lista.
struct OpcaoNumerica {
    const char *nome;
    const char *descricao;
    // Inclusive bounds. A parsed value outside them stops startup with exit code 2 before any
    // field is written.
    qint64 minimo;
    qint64 maximo;
    // ler supplies the default shown in the help, read from a default-constructed OpcoesServidor.
    // gravar stores a value already checked against minimo and maximo, narrowing it to the field's
    // own type.
    qint64 (*ler)(const OpcoesServidor &);
    void (*gravar)(OpcoesServidor &, qint64);
};

// Parameterized by a pointer to an int member of Limites, so each limit option gets a reader and a
// writer without a hand-written lambda. gravarLimite narrows to int, and the maximums in the table
// stay within int.
template <int Limites::*campo>
constexpr auto lerLimite = [](const OpcoesServidor &o) -> qint64 { return o.limites.*campo; };
template <int Limites::*campo>
constexpr auto gravarLimite = [](OpcoesServidor &o, qint64 v) { o.limites.*campo = int(v); };

// Truncates toward zero, so 1500 ms gives 1. Used both for the defaults printed in the help and
// for the startup log line.
qint64 segundos(std::chrono::milliseconds duracao)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duracao).count();
}

// Na ordem da ajuda.
const OpcaoNumerica opcoesNumericas[] = {
    {"porta", "Porta TCP; 0 escolhe uma livre e a informa na saída", 0, 65535,
     [](const OpcoesServidor &o) -> qint64 { return o.porta; },
     [](OpcoesServidor &o, qint64 v) { o.porta = quint16(v); }},
    {"conexoes-max", "Conexões simultâneas no total", 1, 1000000, lerLimite<&Limites::conexoesMax>,
     gravarLimite<&Limites::conexoesMax>},
    {"conexoes-por-endereco",
     "Conexões simultâneas por endereço de cliente (IPv6: por /64), contando as que ainda estão no aperto de mão", 1,
     1000000, lerLimite<&Limites::conexoesPorEndereco>, gravarLimite<&Limites::conexoesPorEndereco>},
    {"salas-max", "Salas abertas no total; no máximo 100000, 10% dos códigos possíveis", 1, 100000,
     lerLimite<&Limites::salasMax>, gravarLimite<&Limites::salasMax>},
    {"salas-por-conexao", "Salas que uma mesma conexão pode abrir", 1, 1000, lerLimite<&Limites::salasPorConexao>,
     gravarLimite<&Limites::salasPorConexao>},
    {"espectadores-por-sala", "Espectadores simultâneos por sala", 1, 10000, lerLimite<&Limites::espectadoresPorSala>,
     gravarLimite<&Limites::espectadoresPorSala>},
    {"tentativas-por-minuto",
     "Entradas com código inexistente por endereço de cliente e minuto; esgotadas, toda entrada desse endereço é "
     "recusada até o balde se refazer",
     1, 100000, lerLimite<&Limites::tentativasPorMinuto>, gravarLimite<&Limites::tentativasPorMinuto>},
    {"mensagens-por-segundo", "Mensagens por conexão e segundo, em média; acima disso a conexão cai", 1, 10000000,
     lerLimite<&Limites::mensagensPorSegundo>, gravarLimite<&Limites::mensagensPorSegundo>},
    {"mensagens-rajada", "Rajada de mensagens tolerada por conexão", 1, 10000000, lerLimite<&Limites::mensagensRajada>,
     gravarLimite<&Limites::mensagensRajada>},
    {"tamanho-maximo", "Maior mensagem aceita, em bytes", 256, 16 * 1024 * 1024,
     [](const OpcoesServidor &o) -> qint64 { return qint64(o.tamanhoMaximo); },
     [](OpcoesServidor &o, qint64 v) { o.tamanhoMaximo = quint64(v); }},
    {"ociosidade",
     "Segundos entre pings; quem não responde até o seguinte cai, e conexões sem sala caem na segunda varredura", 1,
     3600, [](const OpcoesServidor &o) { return segundos(o.ociosidade); },
     [](OpcoesServidor &o, qint64 v) { o.ociosidade = std::chrono::seconds(v); }},
    {"fila-saida", "Bytes pendentes para um cliente acima dos quais ele é desconectado", 4096, 1024 * 1024 * 1024,
     [](const OpcoesServidor &o) -> qint64 { return o.filaSaidaMaxima; },
     [](OpcoesServidor &o, qint64 v) { o.filaSaidaMaxima = v; }},
    {"prazo-aperto-de-mao",
     "Segundos para concluir o aperto de mão (TLS e WebSocket), contados da conexão TCP; quem não conclui cai, "
     "mesmo mandando dados",
     1, 3600, [](const OpcoesServidor &o) { return segundos(o.prazoApertoDeMao); },
     [](OpcoesServidor &o, qint64 v) { o.prazoApertoDeMao = std::chrono::seconds(v); }},
    {"apertos-de-mao-max",
     "Conexões ainda no aperto de mão, no total; acima disso a mais antiga do endereço com mais delas dá lugar à "
     "nova",
     1, 1000000, [](const OpcoesServidor &o) -> qint64 { return o.apertosDeMaoMax; },
     [](OpcoesServidor &o, qint64 v) { o.apertosDeMaoMax = int(v); }},
};

// Um servidor público guarda milhares de conexões; o limite brando padrão (1024) não basta.
qint64 elevarLimiteDeArquivos()
{
#ifdef Q_OS_UNIX
    // Returns the soft limit on open descriptors after raising it to the hard limit. It returns -1
    // when the limit cannot be read or is unlimited, and the caller treats -1 as no cap.
    rlimit limite{};
    if (getrlimit(RLIMIT_NOFILE, &limite) != 0) return -1;
    if (limite.rlim_cur < limite.rlim_max) {
        limite.rlim_cur = limite.rlim_max;
        // A failing setrlimit is not reported. The getrlimit that follows reads back whatever
        // limit actually holds.
        setrlimit(RLIMIT_NOFILE, &limite);
        getrlimit(RLIMIT_NOFILE, &limite);
    }
    return limite.rlim_cur == RLIM_INFINITY ? -1 : qint64(limite.rlim_cur);
#else
    return -1;
#endif
}

// Returns nullopt and fills erro on the first failure. The key file is tried as RSA, then EC, then
// DSA, and the first algorithm that parses it as an unencrypted private key is kept.
std::optional<QSslConfiguration> carregarTls(const QString &certificado, const QString &chave, QString &erro)
{
    const QList<QSslCertificate> cadeia = QSslCertificate::fromPath(certificado, QSsl::Pem);
    if (cadeia.isEmpty()) {
        erro = QStringLiteral("não foi possível ler o certificado (PEM) em %1").arg(certificado);
        return std::nullopt;
    }
    QFile arquivo(chave);
    if (!arquivo.open(QIODevice::ReadOnly)) {
        erro = QStringLiteral("não foi possível abrir a chave em %1").arg(chave);
        return std::nullopt;
    }
    const QByteArray pem = arquivo.readAll();
    QSslKey chavePrivada;
    for (QSsl::KeyAlgorithm algoritmo : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        chavePrivada = QSslKey(pem, algoritmo, QSsl::Pem, QSsl::PrivateKey);
        if (!chavePrivada.isNull()) break;
    }
    if (chavePrivada.isNull()) {
        erro = QStringLiteral("a chave em %1 não é uma chave privada PEM sem senha").arg(chave);
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(cadeia);
    tls.setPrivateKey(chavePrivada);
    // Clients are never asked for a certificate, so TLS here only identifies the server and
    // encrypts the channel.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Anything older than TLS 1.2 is refused during the handshake.
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

} // namespace

// Exit codes are 0 for help or a normal end of the loop, and 2 for any command-line or startup
// error reported by falhar.
int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    // CORVANA_RELAY_LACO_QT=1 volta ao laço do Qt (para comparar no benchmark).
    if (qEnvironmentVariableIsEmpty("CORVANA_RELAY_LACO_QT")) {
        // The dispatcher has to exist before QCoreApplication is built. If epoll or eventfd could
        // not be created, it is deleted and Qt's default dispatcher is used instead.
        auto *despachante = new DespachanteEpoll;
        if (despachante->valido())
            QCoreApplication::setEventDispatcher(despachante);
        else
            delete despachante;
    }
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvana-relay"));
    // A pattern set by the environment wins. Only when QT_MESSAGE_PATTERN is empty are timestamp
    // and severity prefixes installed.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral(
            "%{time yyyy-MM-ddThh:mm:ss} %{if-warning}aviso %{endif}%{if-critical}erro %{endif}%{message}"));

    QCommandLineParser linha;
    linha.setApplicationDescription(QStringLiteral(
        "Relay de sinalização do Corvana: salas de código de 6 dígitos em WebSocket no caminho /ws.\n"
        "Sem --certificado/--chave, fala WebSocket sem TLS (para o loopback ou atrás de um proxy TLS)."));
    // Three spellings of the same flag, so -h, --help and --ajuda all print the help.
    const QCommandLineOption ajuda({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("ajuda")},
                                   QStringLiteral("Mostra esta ajuda."));
    const QCommandLineOption endereco(
        QStringLiteral("endereco"),
        QStringLiteral("Endereço IP em que escutar (padrão 127.0.0.1; 0.0.0.0 ou :: para todos)."),
        QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption certificado(
        QStringLiteral("certificado"), QStringLiteral("Cadeia de certificados TLS (PEM). Liga wss://; exige --chave."),
        QStringLiteral("arq"));
    const QCommandLineOption chave(QStringLiteral("chave"), QStringLiteral("Chave privada TLS (PEM, sem senha)."),
                                   QStringLiteral("arq"));
    // A flag without a value: only its presence is checked, into opcoes.atrasDeProxy.
    const QCommandLineOption proxy(QStringLiteral("atras-de-proxy"),
                                   QStringLiteral("Conexões vindas do loopback trazem o cliente real no último item de "
                                                  "X-Forwarded-For (use só atrás de um proxy reverso nesta máquina)."));

    // Its fields provide each numeric option's default value. A numeric option left off the
    // command line therefore still parses to that default in the loop below.
    const OpcoesServidor padrao;
    linha.addOption(ajuda);
    linha.addOption(endereco);
    for (const OpcaoNumerica &n : opcoesNumericas) {
        const QString valorPadrao = QString::number(n.ler(padrao));
        linha.addOption(
            QCommandLineOption(QString::fromLatin1(n.nome),
                               QString::fromUtf8(n.descricao) + QStringLiteral(" (padrão %1)").arg(valorPadrao),
                               QStringLiteral("n"), valorPadrao));
        // A ajuda mostra a porta junto do endereço, antes das opções de TLS e de proxy.
        if (qstrcmp(n.nome, "porta") == 0) {
            linha.addOption(certificado);
            linha.addOption(chave);
            linha.addOption(proxy);
        }
    }

    // Prints one line on stderr prefixed with the program name and yields 2, which main returns
    // directly.
    auto falhar = [](const QString &texto) {
        std::fprintf(stderr, "corvana-relay: %s\n", qUtf8Printable(texto));
        return 2;
    };
    if (!linha.parse(QCoreApplication::arguments()))
        return falhar(linha.errorText() + QStringLiteral(" (veja --ajuda)"));
    if (linha.isSet(ajuda)) {
        // Qt generates English headers. Only these three fixed strings are swapped, and the option
        // descriptions are already in Portuguese.
        QString texto = linha.helpText();
        texto.replace(QStringLiteral("Usage:"), QStringLiteral("Uso:"));
        texto.replace(QStringLiteral("[options]"), QStringLiteral("[opções]"));
        texto.replace(QStringLiteral("Options:"), QStringLiteral("Opções:"));
        std::fputs(qUtf8Printable(texto), stdout);
        return 0;
    }
    if (!linha.positionalArguments().isEmpty())
        return falhar(QStringLiteral("argumento inesperado: %1").arg(linha.positionalArguments().constFirst()));

    OpcoesServidor opcoes;
    // Each value is parsed as a 64-bit integer and checked against the table before gravar narrows
    // it. For example, --porta 70000 stops here with "entre 0 e 65535", and a non-number fails the
    // same way because ok stays false.
    for (const OpcaoNumerica &n : opcoesNumericas) {
        bool ok = false;
        const qint64 valor = linha.value(QString::fromLatin1(n.nome)).toLongLong(&ok);
        if (!ok || valor < n.minimo || valor > n.maximo)
            return falhar(QStringLiteral("--%1 deve ser um inteiro entre %2 e %3")
                              .arg(QLatin1String(n.nome))
                              .arg(n.minimo)
                              .arg(n.maximo));
        n.gravar(opcoes, valor);
    }
    opcoes.atrasDeProxy = linha.isSet(proxy);

    // setAddress takes only a literal IPv4 or IPv6 address, so a host name is rejected here.
    if (!opcoes.endereco.setAddress(linha.value(endereco)))
        return falhar(QStringLiteral("--endereco não é um endereço IP: %1").arg(linha.value(endereco)));
    // True when exactly one of the two was given.
    if (linha.isSet(certificado) != linha.isSet(chave))
        return falhar(QStringLiteral("--certificado e --chave vão juntos"));
    if (linha.isSet(certificado)) {
        QString erro;
        opcoes.tls = carregarTls(linha.value(certificado), linha.value(chave), erro);
        if (!opcoes.tls) return falhar(erro);
    } else if (!opcoes.endereco.isLoopback() && !opcoes.atrasDeProxy) {
        qWarning(
            "sem TLS num endereço fora do loopback: o programa só fala wss:// com o relay; use --certificado/--chave "
            "ou um proxy reverso com TLS");
    }

    // Cada socket gasta um descritor; sobra uma reserva para as conexões pendentes no servidor
    // TCP e para o próprio processo. Acima do teto, as conexões novas esperam na fila do kernel.
    const qint64 arquivos = elevarLimiteDeArquivos();
    // Room for every established connection plus every connection still in its handshake, summed
    // in 64 bits and capped at INT_MAX. For example, 1000000 + 1000000 gives 2000000.
    opcoes.socketsMax = int(std::min<qint64>(qint64(opcoes.limites.conexoesMax) + opcoes.apertosDeMaoMax, INT_MAX));
    // Keeps 96 descriptors in reserve. With a limit of 1024 the cap becomes 928 sockets, and a
    // limit of 96 or less leaves no sockets, so startup fails.
    if (arquivos > 0 && arquivos - 96 < opcoes.socketsMax) {
        opcoes.socketsMax = int(arquivos - 96);
        if (opcoes.socketsMax < 1)
            return falhar(QStringLiteral("limite de arquivos abertos baixo demais (%1)").arg(arquivos));
        qWarning("o limite de arquivos abertos (%lld) só comporta %d sockets; acima disso as conexões esperam na fila",
                 arquivos, opcoes.socketsMax);
    }

#ifdef Q_OS_UNIX
    // Um par que some no meio de uma escrita não pode derrubar o servidor.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    // Built only after every option is validated and SIGPIPE is ignored, so the server never
    // starts with a half-parsed configuration.
    Servidor servidor(opcoes);
    if (!servidor.ouvir())
        return falhar(QStringLiteral("não foi possível escutar em %1:%2 (%3)")
                          .arg(opcoes.endereco.toString())
                          .arg(opcoes.porta)
                          .arg(servidor.erro()));
    // Primeira linha da saída padrão: quem sobe o relay com --porta 0 lê a porta daqui.
    std::fprintf(stdout, "corvana-relay: ouvindo em %s\n", qUtf8Printable(servidor.url().toString()));
    // When stdout is a pipe it is fully buffered. Without this flush, a parent waiting for the
    // port line could block until the process exits.
    std::fflush(stdout);
    qCInfo(lcRelay,
           "limites: %d conexões (%d por endereço), %d salas (%d por conexão), %d espectadores por sala, "
           "%d tentativas de entrada por minuto, %d mensagens/s (rajada %d), mensagens até %llu bytes, "
           "aperto de mão em até %lld s (%d ao mesmo tempo)",
           opcoes.limites.conexoesMax, opcoes.limites.conexoesPorEndereco, opcoes.limites.salasMax,
           opcoes.limites.salasPorConexao, opcoes.limites.espectadoresPorSala, opcoes.limites.tentativasPorMinuto,
           opcoes.limites.mensagensPorSegundo, opcoes.limites.mensagensRajada,
           static_cast<unsigned long long>(opcoes.tamanhoMaximo), segundos(opcoes.prazoApertoDeMao),
           opcoes.apertosDeMaoMax);
    // Runs the event loop, through the epoll dispatcher when it was installed. Its return value
    // becomes the process exit code.
    return app.exec();
}
