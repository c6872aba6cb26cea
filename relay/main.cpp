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

#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace relay;

namespace {

struct OpcaoNumerica {
    QCommandLineOption opcao;
    qint64 minimo;
    qint64 maximo;
};

// Um servidor público guarda milhares de conexões; o limite brando padrão (1024) não basta.
qint64 elevarLimiteDeArquivos()
{
#ifdef Q_OS_UNIX
    rlimit limite{};
    if (getrlimit(RLIMIT_NOFILE, &limite) != 0) return -1;
    if (limite.rlim_cur < limite.rlim_max) {
        limite.rlim_cur = limite.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limite);
        getrlimit(RLIMIT_NOFILE, &limite);
    }
    return limite.rlim_cur == RLIM_INFINITY ? -1 : qint64(limite.rlim_cur);
#else
    return -1;
#endif
}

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
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_LINUX
    // CORVANA_RELAY_LACO_QT=1 volta ao laço do Qt (para comparar no benchmark).
    if (qEnvironmentVariableIsEmpty("CORVANA_RELAY_LACO_QT")) {
        auto *despachante = new DespachanteEpoll;
        if (despachante->valido())
            QCoreApplication::setEventDispatcher(despachante);
        else
            delete despachante;
    }
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvana-relay"));
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral(
            "%{time yyyy-MM-ddThh:mm:ss} %{if-warning}aviso %{endif}%{if-critical}erro %{endif}%{message}"));

    const Limites padrao;
    const OpcoesServidor padraoServidor;

    QCommandLineParser linha;
    linha.setApplicationDescription(QStringLiteral(
        "Relay de sinalização do Corvana: salas de código de 6 dígitos em WebSocket no caminho /ws.\n"
        "Sem --certificado/--chave, fala WebSocket sem TLS (para o loopback ou atrás de um proxy TLS)."));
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
    const QCommandLineOption proxy(QStringLiteral("atras-de-proxy"),
                                   QStringLiteral("Conexões vindas do loopback trazem o cliente real no último item de "
                                                  "X-Forwarded-For (use só atrás de um proxy reverso nesta máquina)."));

    auto numerica = [](const char *nome, const QString &descricao, qint64 padraoValor, qint64 minimo, qint64 maximo) {
        return OpcaoNumerica{QCommandLineOption(QString::fromLatin1(nome),
                                                descricao + QStringLiteral(" (padrão %1)").arg(padraoValor),
                                                QStringLiteral("n"), QString::number(padraoValor)),
                             minimo, maximo};
    };
    const OpcaoNumerica porta = numerica("porta", QStringLiteral("Porta TCP; 0 escolhe uma livre e a informa na saída"),
                                         padraoServidor.porta, 0, 65535);
    const OpcaoNumerica conexoesMax =
        numerica("conexoes-max", QStringLiteral("Conexões simultâneas no total"), padrao.conexoesMax, 1, 1000000);
    const OpcaoNumerica conexoesPorEndereco = numerica(
        "conexoes-por-endereco", QStringLiteral("Conexões simultâneas por endereço de cliente (IPv6: por /64)"),
        padrao.conexoesPorEndereco, 1, 1000000);
    const OpcaoNumerica salasMax =
        numerica("salas-max", QStringLiteral("Salas abertas no total; no máximo 100000, 10% dos códigos possíveis"),
                 padrao.salasMax, 1, 100000);
    const OpcaoNumerica salasPorConexao = numerica(
        "salas-por-conexao", QStringLiteral("Salas que uma mesma conexão pode abrir"), padrao.salasPorConexao, 1, 1000);
    const OpcaoNumerica espectadores =
        numerica("espectadores-por-sala", QStringLiteral("Espectadores simultâneos por sala"),
                 padrao.espectadoresPorSala, 1, 10000);
    const OpcaoNumerica tentativas =
        numerica("tentativas-por-minuto",
                 QStringLiteral("Entradas com código inexistente por endereço de cliente e minuto; esgotadas, toda "
                                "entrada desse endereço é recusada até o balde se refazer"),
                 padrao.tentativasPorMinuto, 1, 100000);
    const OpcaoNumerica mensagens = numerica(
        "mensagens-por-segundo", QStringLiteral("Mensagens por conexão e segundo, em média; acima disso a conexão cai"),
        padrao.mensagensPorSegundo, 1, 10000000);
    const OpcaoNumerica rajada =
        numerica("mensagens-rajada", QStringLiteral("Rajada de mensagens tolerada por conexão"), padrao.mensagensRajada,
                 1, 10000000);
    const OpcaoNumerica tamanho = numerica("tamanho-maximo", QStringLiteral("Maior mensagem aceita, em bytes"),
                                           qint64(padraoServidor.tamanhoMaximo), 256, 16 * 1024 * 1024);
    const OpcaoNumerica ociosidade =
        numerica("ociosidade",
                 QStringLiteral("Segundos entre pings; quem não responde até o seguinte cai, e conexões sem sala caem "
                                "na segunda varredura"),
                 std::chrono::duration_cast<std::chrono::seconds>(padraoServidor.ociosidade).count(), 1, 3600);
    const OpcaoNumerica filaSaida =
        numerica("fila-saida", QStringLiteral("Bytes pendentes para um cliente acima dos quais ele é desconectado"),
                 padraoServidor.filaSaidaMaxima, 4096, 1024 * 1024 * 1024);

    linha.addOption(ajuda);
    linha.addOption(endereco);
    linha.addOption(porta.opcao);
    linha.addOption(certificado);
    linha.addOption(chave);
    linha.addOption(proxy);
    const OpcaoNumerica *numericas[] = {&porta,           &conexoesMax,  &conexoesPorEndereco, &salasMax,
                                        &salasPorConexao, &espectadores, &tentativas,          &mensagens,
                                        &rajada,          &tamanho,      &ociosidade,          &filaSaida};
    for (const OpcaoNumerica *n : numericas) {
        if (n != &porta) linha.addOption(n->opcao);
    }

    auto falhar = [](const QString &texto) {
        std::fprintf(stderr, "corvana-relay: %s\n", qUtf8Printable(texto));
        return 2;
    };
    if (!linha.parse(QCoreApplication::arguments()))
        return falhar(linha.errorText() + QStringLiteral(" (veja --ajuda)"));
    if (linha.isSet(ajuda)) {
        QString texto = linha.helpText();
        texto.replace(QStringLiteral("Usage:"), QStringLiteral("Uso:"));
        texto.replace(QStringLiteral("[options]"), QStringLiteral("[opções]"));
        texto.replace(QStringLiteral("Options:"), QStringLiteral("Opções:"));
        std::fputs(qUtf8Printable(texto), stdout);
        return 0;
    }
    if (!linha.positionalArguments().isEmpty())
        return falhar(QStringLiteral("argumento inesperado: %1").arg(linha.positionalArguments().constFirst()));

    auto ler = [&](const OpcaoNumerica &n, qint64 &valor) {
        bool ok = false;
        valor = linha.value(n.opcao).toLongLong(&ok);
        if (!ok || valor < n.minimo || valor > n.maximo) {
            falhar(QStringLiteral("--%1 deve ser um inteiro entre %2 e %3")
                       .arg(n.opcao.names().constFirst())
                       .arg(n.minimo)
                       .arg(n.maximo));
            return false;
        }
        return true;
    };
    qint64 v[std::size(numericas)];
    for (size_t i = 0; i < std::size(numericas); ++i) {
        if (!ler(*numericas[i], v[i])) return 2;
    }

    OpcoesServidor opcoes;
    opcoes.porta = quint16(v[0]);
    opcoes.limites.conexoesMax = int(v[1]);
    opcoes.limites.conexoesPorEndereco = int(v[2]);
    opcoes.limites.salasMax = int(v[3]);
    opcoes.limites.salasPorConexao = int(v[4]);
    opcoes.limites.espectadoresPorSala = int(v[5]);
    opcoes.limites.tentativasPorMinuto = int(v[6]);
    opcoes.limites.mensagensPorSegundo = int(v[7]);
    opcoes.limites.mensagensRajada = int(v[8]);
    opcoes.tamanhoMaximo = quint64(v[9]);
    opcoes.ociosidade = std::chrono::seconds(v[10]);
    opcoes.filaSaidaMaxima = v[11];
    opcoes.atrasDeProxy = linha.isSet(proxy);

    if (!opcoes.endereco.setAddress(linha.value(endereco)))
        return falhar(QStringLiteral("--endereco não é um endereço IP: %1").arg(linha.value(endereco)));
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
    opcoes.socketsMax = opcoes.limites.conexoesMax + 256;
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

    Servidor servidor(opcoes);
    if (!servidor.ouvir())
        return falhar(QStringLiteral("não foi possível escutar em %1:%2 (%3)")
                          .arg(opcoes.endereco.toString())
                          .arg(opcoes.porta)
                          .arg(servidor.erro()));
    // Primeira linha da saída padrão: quem sobe o relay com --porta 0 lê a porta daqui.
    std::fprintf(stdout, "corvana-relay: ouvindo em %s\n", qUtf8Printable(servidor.url().toString()));
    std::fflush(stdout);
    qCInfo(lcRelay,
           "limites: %d conexões (%d por endereço), %d salas (%d por conexão), %d espectadores por sala, "
           "%d tentativas de entrada por minuto, %d mensagens/s (rajada %d), mensagens até %llu bytes",
           opcoes.limites.conexoesMax, opcoes.limites.conexoesPorEndereco, opcoes.limites.salasMax,
           opcoes.limites.salasPorConexao, opcoes.limites.espectadoresPorSala, opcoes.limites.tentativasPorMinuto,
           opcoes.limites.mensagensPorSegundo, opcoes.limites.mensagensRajada,
           static_cast<unsigned long long>(opcoes.tamanhoMaximo));
    return app.exec();
}
