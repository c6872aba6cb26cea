/*
 * A loopback HTTP/1.1 test server that can also use TLS. Motor owns the listening QTcpServer or
 * QSslServer and creates one Conexao for each accepted socket. A Conexao buffers bytes until the
 * header ends and then reads the body by Content-Length. It records the request, emits
 * requisicaoRecebida, asks the matching Manipulador for a Resposta, and writes the headers and
 * body in chunks or drips. Afterwards it either resets for the next pipelined request or closes.
 * Routes, recorded requests and the open-connection count live in one DadosServidor. ServidorHttp,
 * Motor and every Conexao share it through shared_ptr, and its single mutex guards it.
 */
#include "comum/servidor_http.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <stdexcept>

namespace teste {

namespace {

// Pedaço máximo posto no socket de uma vez: arquivos grandes não vão inteiros para a memória.
constexpr qsizetype pedaco = 256 * 1024;

// Codes not listed fall back to "Status", so a handler returning 418 without a motivo produces
// "HTTP/1.1 418 Status".
QByteArray motivoPadrao(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Returns the first case-insensitive match only, and an empty array both when the header is absent
// and when its value is empty.
QByteArray valorDe(const Cabecalhos &c, QByteArrayView nome)
{
    for (const auto &[n, v] : c)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Needed alongside valorDe because a header given with an empty value must still suppress the
// automatic Content-Length or Connection header.
bool temCabecalho(const Cabecalhos &c, QByteArrayView nome)
{
    for (const auto &[n, v] : c)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

QByteArray Requisicao::cabecalho(QByteArrayView nome) const
{
    for (const auto &[n, v] : cabecalhos)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// Counts case-insensitively, so "Host" and "host" sent once each give 2.
int Requisicao::contar(QByteArrayView nome) const
{
    int total = 0;
    for (const auto &[n, v] : cabecalhos)
        if (n.compare(nome, Qt::CaseInsensitive) == 0) ++total;
    return total;
}

// Rebuilds the QUrlQuery on every call. Latin-1 keeps each raw byte as one character before
// FullyDecoded resolves the %XX escapes.
QString Requisicao::parametro(const QString &nome) const
{
    const QUrlQuery q(QString::fromLatin1(consulta));
    return q.queryItemValue(nome, QUrl::FullyDecoded);
}

// The status stays at its default of 200, and the Content-Type is appended as an ordinary header
// the handler can add to with com().
Resposta Resposta::ok(QByteArray corpo, QByteArray tipo)
{
    Resposta r;
    r.corpo = std::move(corpo);
    r.cabecalhos.append({"Content-Type", std::move(tipo)});
    return r;
}

Resposta Resposta::json(QByteArray corpo) { return ok(std::move(corpo), "application/json"); }

// No Content-Type is set, so comStatus(404) sends only the status line, Content-Length: 0 and
// possibly Connection.
Resposta Resposta::comStatus(int status, QByteArray corpo)
{
    Resposta r;
    r.status = status;
    r.corpo = std::move(corpo);
    return r;
}

Resposta Resposta::redirecionar(QByteArray destino, int status)
{
    Resposta r;
    r.status = status;
    r.cabecalhos.append({"Location", std::move(destino)});
    return r;
}

// The body is sent through gotejar in slices of this many bytes, but responder still declares the
// full body length in Content-Length.
Resposta Resposta::gotejar(QByteArray corpo, qsizetype bytes, std::chrono::milliseconds intervalo)
{
    Resposta r = ok(std::move(corpo));
    r.gotaBytes = bytes;
    r.gotaIntervalo = intervalo;
    return r;
}

Resposta Resposta::derrubada()
{
    Resposta r;
    r.derrubar = true;
    return r;
}

Resposta Resposta::silencio()
{
    Resposta r;
    r.silenciar = true;
    return r;
}

Resposta Resposta::doArquivo(QString caminho, QByteArray tipo)
{
    Resposta r;
    r.arquivo = std::move(caminho);
    r.cabecalhos.append({"Content-Type", std::move(tipo)});
    return r;
}

// ---------------------------------------------------------------------------------------------

struct DadosServidor {
    // Mutable so the const achar can lock it. It guards rotas, requisicoes and abertas, which the
    // test thread and the server thread may both touch.
    mutable QMutex trava;
    QMap<QString, Manipulador> rotas;
    QList<Requisicao> requisicoes;
    // Incremented in the Conexao constructor and decremented exactly once, either in encerrar or
    // in the destructor when encerrar never ran.
    int abertas = 0;

    Manipulador achar(const QByteArray &caminhoBruto) const
    {
        const QString caminho = QString::fromUtf8(caminhoBruto);
        QMutexLocker l(&trava);
        if (auto it = rotas.constFind(caminho); it != rotas.cend()) return it.value();
        Manipulador melhor;
        qsizetype tamanho = -1;
        for (auto it = rotas.cbegin(); it != rotas.cend(); ++it) {
            if (!it.key().endsWith(u'*')) continue;
            const QStringView prefixo = QStringView(it.key()).chopped(1);
            if (caminho.startsWith(prefixo) && prefixo.size() > tamanho) {
                melhor = it.value();
                tamanho = prefixo.size();
            }
        }
        return melhor;
    }
};

// Uma conexão aceita: lê um pedido, responde conforme a Resposta e fecha.
class Conexao : public QObject {
public:
    // Reparents the socket so it dies with this object, and counts the connection as open before
    // any signal can close it.
    Conexao(QTcpSocket *socket, std::shared_ptr<DadosServidor> dados, ServidorHttp *servidor, QObject *pai)
        : QObject(pai), m_socket(socket), m_dados(std::move(dados)), m_servidor(servidor)
    {
        m_socket->setParent(this);
        {
            QMutexLocker l(&m_dados->trava);
            ++m_dados->abertas;
        }
        connect(m_socket, &QTcpSocket::readyRead, this, &Conexao::ler);
        connect(m_socket, &QTcpSocket::disconnected, this, &Conexao::encerrar);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() == QAbstractSocket::UnconnectedState) encerrar();
        });
        connect(m_socket, &QTcpSocket::bytesWritten, this, &Conexao::continuar);
        connect(&m_gota, &QTimer::timeout, this, &Conexao::gotejar);
        // Bytes that arrived before readyRead was connected will not raise that signal again, so a
        // read is queued to handle them.
        if (m_socket->bytesAvailable() > 0) QMetaObject::invokeMethod(this, &Conexao::ler, Qt::QueuedConnection);
    }

    // Cutting the socket's signals keeps the socket, which is destroyed later as a child, from
    // calling encerrar on this half-destroyed object.
    ~Conexao() override
    {
        m_socket->disconnect(this);
        if (!m_encerrada) {
            QMutexLocker l(&m_dados->trava);
            --m_dados->abertas;
        }
    }

private:
    // Idempotent through m_encerrada, because disconnected and errorOccurred can both fire.
    // Deletion is deferred since this runs inside a socket signal.
    void encerrar()
    {
        if (m_encerrada) return;
        m_encerrada = true;
        m_gota.stop();
        {
            QMutexLocker l(&m_dados->trava);
            --m_dados->abertas;
        }
        deleteLater();
    }

    // m_fimCabecalho >= 0 means the header was already parsed, so later calls only wait for the
    // body. If "\r\n\r\n" is at offset 96, the body starts at 100. With Content-Length 10, the
    // request completes once the buffer holds 110 bytes. A missing Content-Length parses as 0.
    void ler()
    {
        if (m_encerrada) return;
        m_buffer += m_socket->readAll();
        // Um pedido seguinte na mesma conexão espera a resposta atual terminar.
        if (m_respondendo) return;
        if (m_fimCabecalho < 0) {
            const qsizetype fim = m_buffer.indexOf("\r\n\r\n");
            if (fim < 0) return;
            m_fimCabecalho = fim + 4;
            if (!interpretar(m_buffer.left(fim))) {
                m_socket->abort();
                return;
            }
        }
        const qsizetype esperado = m_req.cabecalho("content-length").trimmed().toLongLong();
        if (m_buffer.size() - m_fimCabecalho < esperado) return;
        m_req.corpo = m_buffer.mid(m_fimCabecalho, esperado);
        m_respondendo = true;
        despachar();
    }

    // Splitting on '\n' and trimming also strips the '\r'. The request line needs at least method
    // and target. Header lines with no ':' or a leading ':' are skipped, and repeated names are
    // all kept in order.
    bool interpretar(const QByteArray &cabeca)
    {
        const QList<QByteArray> linhas = cabeca.split('\n');
        const QList<QByteArray> pedido = linhas.value(0).trimmed().split(' ');
        if (pedido.size() < 2) return false;
        m_req.metodo = pedido[0];
        m_req.alvo = pedido[1];
        const qsizetype q = m_req.alvo.indexOf('?');
        m_req.caminho = q < 0 ? m_req.alvo : m_req.alvo.left(q);
        m_req.consulta = q < 0 ? QByteArray() : m_req.alvo.mid(q + 1);
        for (qsizetype i = 1; i < linhas.size(); ++i) {
            const QByteArray linha = linhas[i].trimmed();
            const qsizetype dois = linha.indexOf(':');
            if (dois <= 0) continue;
            m_req.cabecalhos.append({linha.left(dois).trimmed(), linha.mid(dois + 1).trimmed()});
        }
        return true;
    }

    // The request is recorded and signalled before the handler runs, so tests see it even for
    // derrubada or silencio. achar takes the lock itself, so the handler runs unlocked. silenciar
    // leaves m_respondendo true, which stalls any later request on this connection.
    void despachar()
    {
        {
            QMutexLocker l(&m_dados->trava);
            m_dados->requisicoes.append(m_req);
        }
        Q_EMIT m_servidor->requisicaoRecebida(m_req);
        const Manipulador m = m_dados->achar(m_req.caminho);
        m_resp = m ? m(m_req) : Resposta::comStatus(404);
        if (m_resp.derrubar) {
            m_socket->abort();
            return;
        }
        if (m_resp.silenciar) return;
        if (m_resp.atraso.count() > 0)
            QTimer::singleShot(m_resp.atraso, this, &Conexao::responder);
        else
            responder();
    }

    void prepararArquivo()
    {
        m_arquivo.setFileName(m_resp.arquivo);
        if (!m_arquivo.open(QIODevice::ReadOnly)) {
            m_resp.status = 404;
            return;
        }
        const qint64 tamanho = m_arquivo.size();
        m_resp.com("Accept-Ranges", "bytes");
        m_inicio = 0;
        m_restante = tamanho;
        const QByteArray faixa = m_req.cabecalho("range").trimmed();
        if (!faixa.startsWith("bytes=")) return;
        const QByteArray espec = faixa.mid(6).split(',').value(0).trimmed();
        const qsizetype traco = espec.indexOf('-');
        if (traco < 0) return;
        const QByteArray a = espec.left(traco).trimmed(), b = espec.mid(traco + 1).trimmed();
        qint64 ini = 0, fim = tamanho - 1;
        if (a.isEmpty()) {
            ini = qMax<qint64>(0, tamanho - b.toLongLong());
        } else {
            ini = a.toLongLong();
            if (!b.isEmpty()) fim = qMin(fim, b.toLongLong());
        }
        if (ini >= tamanho || ini > fim) {
            m_resp.status = 416;
            m_resp.com("Content-Range", "bytes */" + QByteArray::number(tamanho));
            m_restante = 0;
            return;
        }
        m_resp.status = 206;
        m_resp.com("Content-Range", "bytes " + QByteArray::number(ini) + '-' + QByteArray::number(fim) + '/' +
                                        QByteArray::number(tamanho));
        m_inicio = ini;
        m_restante = fim - ini + 1;
    }

    // The file is opened here, after any atraso, not in despachar. On a 404 the handler's headers,
    // including Content-Type, are dropped. Content-Length takes m_restante before HEAD zeroes it,
    // so a HEAD reply announces the size the body would have had. Keep-alive is refused for
    // semTamanho, cortarApos, or "close" from either side.
    void responder()
    {
        if (m_encerrada) return;
        const bool deArquivo = !m_resp.arquivo.isEmpty();
        if (deArquivo) {
            prepararArquivo();
            if (m_resp.status == 404) m_resp.cabecalhos.clear();
        } else {
            m_restante = m_resp.corpo.size();
        }
        const bool semCorpo = m_req.metodo == "HEAD" || (m_resp.status >= 100 && m_resp.status < 200) ||
                              m_resp.status == 204 || m_resp.status == 304;
        QByteArray cab = "HTTP/1.1 " + QByteArray::number(m_resp.status) + ' ' +
                         (m_resp.motivo.isEmpty() ? motivoPadrao(m_resp.status) : m_resp.motivo) + "\r\n";
        for (const auto &[n, v] : m_resp.cabecalhos) cab += n + ": " + v + "\r\n";
        if (!m_resp.semTamanho && !temCabecalho(m_resp.cabecalhos, "content-length") && m_resp.status != 204 &&
            m_resp.status != 304 && !(m_resp.status >= 100 && m_resp.status < 200))
            cab += "Content-Length: " + QByteArray::number(m_restante) + "\r\n";
        m_manter = !m_resp.semTamanho && m_resp.cortarApos < 0 &&
                   !m_req.cabecalho("connection").toLower().contains("close") &&
                   !valorDe(m_resp.cabecalhos, "connection").toLower().contains("close");
        if (!m_manter && !temCabecalho(m_resp.cabecalhos, "connection")) cab += "Connection: close\r\n";
        cab += "\r\n";
        m_socket->write(cab);
        if (semCorpo) m_restante = 0;
        if (deArquivo && m_restante > 0) m_arquivo.seek(m_inicio);
        // The drip path writes the first slice at once, then one slice per timer tick. continuar
        // ignores this response while gotaBytes > 0.
        if (m_resp.gotaBytes > 0) {
            m_gota.setInterval(m_resp.gotaIntervalo);
            m_gota.start();
            gotejar();
            return;
        }
        continuar();
    }

    // Caps the slice by what remains and by the cut point. With cortarApos 100 and 90 already
    // sent, a request for 256 KiB yields 10. m_enviados doubles as the read offset into corpo,
    // while a file read continues from the position seeked to m_inicio.
    QByteArray proximos(qsizetype n)
    {
        n = qMin<qint64>(n, m_restante);
        if (m_resp.cortarApos >= 0) n = qMin<qint64>(n, m_resp.cortarApos - m_enviados);
        if (n <= 0) return {};
        QByteArray b = m_resp.arquivo.isEmpty() ? m_resp.corpo.mid(m_enviados, n) : m_arquivo.read(n);
        m_enviados += b.size();
        m_restante -= b.size();
        return b;
    }

    // Returns true when nothing more should be written. Reaching the cut with body left flushes
    // first, because abort discards unwritten data. A cut at or beyond the full size ends normally
    // and closes gracefully, since m_manter is false.
    bool terminouCorpo()
    {
        if (m_resp.cortarApos >= 0 && m_enviados >= m_resp.cortarApos && m_restante > 0) {
            m_gota.stop();
            m_socket->flush();
            m_socket->abort();
            return true;
        }
        if (m_restante > 0) return false;
        m_gota.stop();
        if (m_manter) {
            proximoPedido();
            return true;
        }
        // Blocks further writes from gotejar and continuar while the graceful disconnect drains.
        m_fechando = true;
        m_socket->disconnectFromHost();
        return true;
    }

    // Conexão persistente (o padrão do HTTP/1.1): volta a ler, e atende já o que chegou.
    void proximoPedido()
    {
        // Drops exactly the consumed header and body bytes, keeping any pipelined request that
        // arrived early. The queued ler is needed because those bytes will not raise readyRead
        // again.
        m_buffer.remove(0, m_fimCabecalho + m_req.corpo.size());
        m_req = {};
        m_resp = {};
        m_arquivo.close();
        m_fimCabecalho = -1;
        m_inicio = m_restante = m_enviados = 0;
        m_respondendo = false;
        if (!m_buffer.isEmpty()) QMetaObject::invokeMethod(this, &Conexao::ler, Qt::QueuedConnection);
    }

    // Called by the m_gota timer. It does nothing once the connection is closing, so late timer
    // ticks are harmless.
    void gotejar()
    {
        if (m_encerrada || m_fechando) return;
        m_socket->write(proximos(m_resp.gotaBytes));
        terminouCorpo();
    }

    // Driven by bytesWritten, it keeps at most about one pedaco queued in the socket.
    // terminouCorpo is checked before reading, so an empty body finishes without writing.
    void continuar()
    {
        if (!m_respondendo || m_encerrada || m_fechando || m_resp.gotaBytes > 0 || m_resp.silenciar) return;
        while (m_socket->bytesToWrite() < pedaco) {
            if (terminouCorpo()) return;
            const QByteArray b = proximos(pedaco);
            if (b.isEmpty()) {
                terminouCorpo();
                return;
            }
            m_socket->write(b);
        }
    }

    QTcpSocket *m_socket;
    std::shared_ptr<DadosServidor> m_dados;
    ServidorHttp *m_servidor;
    QByteArray m_buffer;
    // Offset in m_buffer where the body begins, or -1 until the header of the current request is
    // parsed.
    qsizetype m_fimCabecalho = -1;
    Requisicao m_req;
    Resposta m_resp;
    QFile m_arquivo;
    qint64 m_inicio = 0;
    // Body bytes still to send. After a Range it starts as fim - ini + 1.
    qint64 m_restante = 0;
    // Body bytes already sent for this response, used for cortarApos and as the offset into corpo.
    qint64 m_enviados = 0;
    QTimer m_gota;
    // True from a complete request until proximoPedido, so pipelined bytes wait instead of being
    // parsed mid-response.
    bool m_respondendo = false;
    bool m_manter = false;
    bool m_fechando = false;
    bool m_encerrada = false;
};

// Connections are children of Motor, so after moveToThread they live on Motor's thread and are
// destroyed with it.
class ServidorHttp::Motor : public QObject {
public:
    Motor(bool https, std::shared_ptr<DadosServidor> dados, ServidorHttp *servidor)
        : m_dados(std::move(dados)), m_servidorHttp(servidor)
    {
        if (https) {
            auto *ssl = new QSslServer(this);
            const Certificado &c = certificadoDeTeste();
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(c.certificado);
            conf.setPrivateKey(c.chave);
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(conf);
            m_servidor = ssl;
        } else {
            m_servidor = new QTcpServer(this);
        }
        // Drains every pending connection, since one signal may stand for several accepted
        // sockets.
        connect(m_servidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *s = m_servidor->nextPendingConnection()) new Conexao(s, m_dados, m_servidorHttp, this);
        });
    }

    // Port 0 lets the system choose. The result 0 stands for failure, which iniciar relies on.
    quint16 escutar()
    {
        if (!m_servidor->listen(QHostAddress::LocalHost, 0)) return 0;
        return m_servidor->serverPort();
    }

private:
    std::shared_ptr<DadosServidor> m_dados;
    ServidorHttp *m_servidorHttp;
    QTcpServer *m_servidor = nullptr;
};

ServidorHttp::ServidorHttp() : ServidorHttp(Opcoes{}) {}

// The certificate is generated here, on the constructing thread, so an openssl failure throws from
// the constructor. The metatype registration lets requisicaoRecebida cross threads in queued
// connections.
ServidorHttp::ServidorHttp(Opcoes opcoes, QObject *pai)
    : QObject(pai), m_opcoes(opcoes), m_dados(std::make_shared<DadosServidor>())
{
    qRegisterMetaType<teste::Requisicao>();
    if (m_opcoes.https) certificadoDeTeste();
    m_motor = new Motor(m_opcoes.https, m_dados, this);
    if (m_opcoes.threadPropria) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("servidor-http-teste"));
        m_motor->moveToThread(m_thread);
        m_thread->start();
    }
}

// Motor and its connections must be destroyed on the thread that owns their sockets and timers, so
// deletion is blocked on that thread before it is stopped.
ServidorHttp::~ServidorHttp()
{
    if (m_thread) {
        QMetaObject::invokeMethod(
            m_motor, [m = m_motor] { delete m; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    } else {
        delete m_motor;
    }
}

// listen runs on Motor's thread so the listening socket belongs to it. The blocking call
// guarantees m_porta is set before returning.
bool ServidorHttp::iniciar()
{
    if (m_thread)
        QMetaObject::invokeMethod(
            m_motor, [this] { m_porta = m_motor->escutar(); }, Qt::BlockingQueuedConnection);
    else
        m_porta = m_motor->escutar();
    return m_porta != 0;
}

quint16 ServidorHttp::porta() const { return m_porta; }

// Uses m_porta, so before a successful iniciar the URL carries port 0.
QString ServidorHttp::url(QStringView caminho) const
{
    return (m_opcoes.https ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(m_porta) + caminho.toString();
}

// QMap::insert replaces an existing route, and the lock lets this run while connections are
// calling achar.
void ServidorHttp::rota(const QString &caminho, Manipulador manipulador)
{
    QMutexLocker l(&m_dados->trava);
    m_dados->rotas.insert(caminho, std::move(manipulador));
}

void ServidorHttp::rota(const QString &caminho, Resposta resposta)
{
    // The captured Resposta is returned as a fresh copy for every request.
    rota(caminho, [resposta = std::move(resposta)](const Requisicao &) { return resposta; });
}

// Returns a copy taken under the lock, so the caller can read it while the server keeps appending.
QList<Requisicao> ServidorHttp::requisicoes() const
{
    QMutexLocker l(&m_dados->trava);
    return m_dados->requisicoes;
}

void ServidorHttp::limparRequisicoes()
{
    QMutexLocker l(&m_dados->trava);
    m_dados->requisicoes.clear();
}

int ServidorHttp::conexoesAbertas() const
{
    QMutexLocker l(&m_dados->trava);
    return m_dados->abertas;
}

// ---------------------------------------------------------------------------------------------

const Certificado &certificadoDeTeste()
{
    // A function-local static, so generation runs once per process with thread-safe
    // initialization. If the lambda throws, a later call tries again. The static QTemporaryDir
    // keeps the PEM files until the process exits.
    static const Certificado c = [] {
        static QTemporaryDir pasta;
        if (!pasta.isValid()) throw std::runtime_error("pasta temporária para o certificado de teste");
        Certificado r;
        r.arquivoCertificado = pasta.filePath(QStringLiteral("cert.pem"));
        r.arquivoChave = pasta.filePath(QStringLiteral("chave.pem"));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), r.arquivoChave, QStringLiteral("-out"), r.arquivoCertificado,
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        // Waits at most 30 seconds. Merged channels put openssl's error output into the exception
        // message.
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("openssl não gerou o certificado de teste: " + p.readAll().toStdString());
        QFile fc(r.arquivoCertificado), fk(r.arquivoChave);
        if (!fc.open(QIODevice::ReadOnly) || !fk.open(QIODevice::ReadOnly))
            throw std::runtime_error("certificado de teste ilegível");
        r.certificado = QSslCertificate(fc.readAll(), QSsl::Pem);
        // The key is read as EC because openssl was asked for an EC key with -newkey ec.
        r.chave = QSslKey(fk.readAll(), QSsl::Ec, QSsl::Pem);
        if (r.certificado.isNull() || r.chave.isNull()) throw std::runtime_error("certificado de teste inválido");
        return r;
    }();
    return c;
}

// Checks for the certificate first, so repeated calls add it only once. Only configurations built
// after this call see the change.
void confiarNoCertificadoDeTeste()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (conf.caCertificates().contains(certificadoDeTeste().certificado)) return;
    conf.addCaCertificate(certificadoDeTeste().certificado);
    QSslConfiguration::setDefaultConfiguration(conf);
}

// Listens on a system-chosen port and closes it immediately, returning 0 if even the listen fails.
quint16 portaFechada()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

} // namespace teste
