#pragma once
// Um relay de roteiro no loopback para os testes das sessões: faz o papel do relay (uma sala, um
// transmissor, espectadores "e1", "e2"…) e deixa o teste mexer na ordem e no conteúdo das
// mensagens — segurar a oferta até os candidatos passarem, segurar a resposta, tirar o msid.
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QWebSocket>
#include <QWebSocketServer>

class RelayRoteiro : public QObject {
public:
    // Candidatos de quem transmite chegam ao espectador antes da oferta.
    bool candidatosAntesDaOferta = false;
    // Candidatos do espectador chegam a quem transmite antes da resposta.
    bool candidatosAntesDaResposta = false;
    // A oferta vai sem as linhas de msid (a faixa chega sem fluxo).
    bool semMsid = false;
    // O código vai como número JSON.
    bool codigoNumerico = true;

    ~RelayRoteiro() override
    {
        // Os sockets avisam o fim enquanto morrem; a esta altura as tabelas já não existiriam.
        for (QWebSocket *c : findChildren<QWebSocket *>()) c->disconnect(this);
        m_servidor.disconnect(this);
        m_servidor.close();
        qDeleteAll(findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly));
    }

    bool ouvir()
    {
        connect(&m_servidor, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *c = m_servidor.nextPendingConnection()) {
                c->setParent(this);
                connect(c, &QWebSocket::textMessageReceived, this, [this, c](const QString &t) { receber(c, t); });
                connect(c, &QWebSocket::disconnected, this, [this, c] { saiu(c); });
            }
        });
        return m_servidor.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(m_servidor.serverPort())); }

    // Manda ao transmissor um "espectador" de novo para um id já na sala: ele refaz a conexão e
    // manda outra oferta.
    void reenviarEspectador(const QString &id) { mandar(m_transmissor, {{"t", "espectador"}, {"id", id}}); }

    int ofertas = 0;

private:
    void mandar(QWebSocket *c, const QJsonObject &m)
    {
        if (c) c->sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    }

    void receber(QWebSocket *c, const QString &texto)
    {
        QJsonObject m = QJsonDocument::fromJson(texto.toUtf8()).object();
        const QString t = m.value(QLatin1String("t")).toString();
        if (t == QLatin1String("criar")) {
            m_transmissor = c;
            mandar(c, {{"t", "sala"}, {"codigo", codigoNumerico ? QJsonValue(123456) : QJsonValue("123456")}});
        } else if (t == QLatin1String("entrar")) {
            if (m.value(QLatin1String("codigo")).toString() != QLatin1String("123456")) {
                mandar(c, {{"t", "erro"}, {"msg", "Sala não encontrada."}});
                return;
            }
            const QString id = QStringLiteral("e%1").arg(++m_proximo);
            m_espectadores.insert(id, c);
            mandar(c, {{"t", "entrou"}});
            mandar(m_transmissor, {{"t", "espectador"}, {"id", id}});
        } else if (c == m_transmissor) {
            const QString para = m.take(QLatin1String("para")).toString();
            QWebSocket *destino = m_espectadores.value(para);
            if (t == QLatin1String("oferta")) {
                ++ofertas;
                if (semMsid) {
                    QJsonObject sdp = m.value(QLatin1String("sdp")).toObject();
                    static const QRegularExpression msid(QStringLiteral("a=(msid|ssrc:\\d+ msid)[^\\r\\n]*\\r\\n"));
                    sdp.insert(QLatin1String("sdp"), sdp.value(QLatin1String("sdp")).toString().remove(msid));
                    m.insert(QLatin1String("sdp"), sdp);
                }
                // Segura a oferta até um candidato passar na frente (se nenhum passou ainda).
                if (candidatosAntesDaOferta && !m_iceParaEspectador.contains(para)) {
                    m_ofertaSegura.insert(para, m);
                    return;
                }
            } else if (t == QLatin1String("ice") && !m.value(QLatin1String("cand"))
                                                         .toObject()
                                                         .value(QLatin1String("candidate"))
                                                         .toString()
                                                         .isEmpty()) {
                m_iceParaEspectador.insert(para);
            }
            if (t == QLatin1String("ice") && m_ofertaSegura.contains(para) &&
                !m.value(QLatin1String("cand")).toObject().value(QLatin1String("candidate")).toString().isEmpty()) {
                // O primeiro candidato passa na frente; a oferta vai logo atrás.
                mandar(destino, m);
                mandar(destino, m_ofertaSegura.take(para));
                return;
            }
            mandar(destino, m);
        } else {
            const QString id = m_espectadores.key(c);
            m.insert(QLatin1String("de"), id);
            if (t == QLatin1String("ice") &&
                !m.value(QLatin1String("cand")).toObject().value(QLatin1String("candidate")).toString().isEmpty())
                m_iceDoEspectador.insert(id);
            if (t == QLatin1String("resposta") && candidatosAntesDaResposta && !m_iceDoEspectador.contains(id)) {
                m_respostaSegura.insert(id, m);
                return;
            }
            if (t == QLatin1String("ice") && m_respostaSegura.contains(id) &&
                !m.value(QLatin1String("cand")).toObject().value(QLatin1String("candidate")).toString().isEmpty()) {
                mandar(m_transmissor, m);
                mandar(m_transmissor, m_respostaSegura.take(id));
                return;
            }
            mandar(m_transmissor, m);
        }
    }

    void saiu(QWebSocket *c)
    {
        if (c == m_transmissor) {
            m_transmissor = nullptr;
            for (QWebSocket *e : std::as_const(m_espectadores)) mandar(e, {{"t", "encerrada"}});
            return;
        }
        const QString id = m_espectadores.key(c);
        if (id.isEmpty()) return;
        m_espectadores.remove(id);
        mandar(m_transmissor, {{"t", "saiu"}, {"id", id}});
    }

    QWebSocketServer m_servidor{QStringLiteral("roteiro"), QWebSocketServer::NonSecureMode};
    QWebSocket *m_transmissor = nullptr;
    QMap<QString, QWebSocket *> m_espectadores;
    QMap<QString, QJsonObject> m_ofertaSegura, m_respostaSegura;
    QSet<QString> m_iceParaEspectador, m_iceDoEspectador;
    int m_proximo = 0;
};
