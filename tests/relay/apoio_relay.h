#pragma once
// Apoio dos testes do relay e do canal: o processo corvana-relay de verdade numa porta livre do
// loopback, um cliente WebSocket que guarda o que recebe e um certificado TLS descartável.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

#ifndef CORVANA_RELAY_EXE
#error "CORVANA_RELAY_EXE deve apontar para o executável do relay"
#endif

class ProcessoRelay {
public:
    explicit ProcessoRelay(QStringList argumentos = {}) : m_argumentos(std::move(argumentos))
    {
        // Os registros do relay vão para a saída de erro do teste (um cano cheio travaria o
        // relay); os informativos de salas abertas e fechadas só fariam ruído.
        m_processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvana.relay.info=false"));
        m_processo.setProcessEnvironment(ambiente);
    }

    ~ProcessoRelay() { parar(); }

    // Limite rígido de descritores do processo do relay (para esgotá-los de propósito).
    void limitarDescritores(unsigned limite) { m_limiteDescritores = limite; }

    // Guarda os registros (saída de erro) em vez de repassá-los; só para testes que registram pouco.
    void guardarRegistros() { m_processo.setProcessChannelMode(QProcess::SeparateChannels); }
    QString registros()
    {
        m_registros += QString::fromUtf8(m_processo.readAllStandardError());
        return m_registros;
    }

    // Sobe com --porta 0 e lê a porta escolhida na primeira linha da saída padrão.
    bool iniciar()
    {
        // Se o teste cair, o relay vai junto em vez de ficar órfão segurando a saída do teste.
        m_processo.setChildProcessModifier([limite = m_limiteDescritores] {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (limite > 0) {
                rlimit r{limite, limite};
                setrlimit(RLIMIT_NOFILE, &r);
            }
        });
        m_processo.start(QStringLiteral(CORVANA_RELAY_EXE),
                         QStringList{QStringLiteral("--porta"), QStringLiteral("0")} + m_argumentos);
        if (!m_processo.waitForStarted(10000)) return false;
        QDeadlineTimer prazo(10000);
        QByteArray saida;
        static const QRegularExpression ouvindo(QStringLiteral("ouvindo em (\\S+)"));
        while (!prazo.hasExpired()) {
            if (!m_processo.canReadLine() && !m_processo.waitForReadyRead(int(prazo.remainingTime()))) break;
            saida += m_processo.readAll();
            const auto casamento = ouvindo.match(QString::fromUtf8(saida));
            if (casamento.hasMatch()) {
                m_url = QUrl(casamento.captured(1));
                return m_url.isValid();
            }
        }
        qWarning() << "relay não informou a porta:" << saida << m_processo.readAllStandardError();
        return false;
    }

    void parar()
    {
        if (m_processo.state() == QProcess::NotRunning) return;
        m_processo.terminate();
        if (!m_processo.waitForFinished(5000)) {
            m_processo.kill();
            m_processo.waitForFinished(5000);
        }
    }

    QUrl url(const QString &caminho = QStringLiteral("/ws")) const
    {
        QUrl url = m_url;
        url.setPath(caminho);
        return url;
    }

    QProcess &processo() { return m_processo; }

private:
    QStringList m_argumentos;
    QProcess m_processo;
    QUrl m_url;
    unsigned m_limiteDescritores = 0;
    QString m_registros;
};

// Cliente WebSocket cru: manda texto exato e guarda cada mensagem recebida, decodificada e crua.
class ClienteWs : public QObject {
public:
    ClienteWs()
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &texto) {
            crus.append(texto);
            recebidas.append(QJsonDocument::fromJson(texto.toUtf8()).object());
        });
        connect(&socket, &QWebSocket::disconnected, this, [this] { fechado = true; });
    }

    bool conectar(const QUrl &url, const QByteArray &encaminhadoPara = {})
    {
        QNetworkRequest pedido(url);
        if (!encaminhadoPara.isEmpty()) pedido.setRawHeader("X-Forwarded-For", encaminhadoPara);
        bool falhou = false;
        const auto ligacao = connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                                     [&falhou] { falhou = true; });
        socket.open(pedido);
        (void)QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState || falhou || fechado; },
                              10000);
        disconnect(ligacao);
        return socket.state() == QAbstractSocket::ConnectedState;
    }

    void enviar(const QJsonObject &mensagem)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(mensagem).toJson(QJsonDocument::Compact)));
    }
    void enviarTexto(const QString &texto) { socket.sendTextMessage(texto); }

    // A última mensagem recebida de um tipo (vazia se não houver).
    QJsonObject ultima(const QString &tipo) const
    {
        for (auto it = recebidas.crbegin(); it != recebidas.crend(); ++it) {
            if (it->value(QLatin1String("t")).toString() == tipo) return *it;
        }
        return {};
    }
    int quantas(const QString &tipo) const
    {
        int n = 0;
        for (const QJsonObject &m : recebidas) n += m.value(QLatin1String("t")).toString() == tipo;
        return n;
    }

    QWebSocket socket;
    QList<QJsonObject> recebidas;
    QStringList crus;
    bool fechado = false;
};

// Certificado autoassinado para 127.0.0.1, feito pelo openssl da máquina numa pasta temporária.
struct CertificadoTeste {
    QTemporaryDir pasta;
    QString certificado;
    QString chave;

    bool gerar()
    {
        if (!pasta.isValid()) return false;
        certificado = pasta.filePath(QStringLiteral("cert.pem"));
        chave = pasta.filePath(QStringLiteral("chave.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), chave, QStringLiteral("-out"), certificado,
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
               openssl.exitCode() == 0;
    }

    QSslConfiguration confiando() const
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(certificado);
        return tls;
    }
};
