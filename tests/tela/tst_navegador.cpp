// Interoperabilidade com um navegador de verdade: o Chromium sem janela, com o RTCPeerConnection
// padrão e sem servidores ICE, fala o protocolo do relay (navegador/pagina.html) com um
// corvana-relay de verdade, nos dois papéis:
// - o navegador assiste a uma Transmissao da tela do Xvfb: decodifica quadros do tamanho certo e
//   negocia transport-cc e NACK com a nossa oferta;
// - o navegador transmite um canvas em movimento (H.264 preferido) para uma Recepcao: os quadros
//   chegam no tamanho do canvas, e a nossa resposta devolve transport-cc e NACK.
// O Chromium junta candidatos de todas as interfaces e não só do loopback: o teste só abre o
// navegador dentro da rede isolada que navegador/rede_isolada.sh cria (o CTest roda o teste por
// ele); fora dela, e sem Chromium instalado, o teste é pulado com o motivo.
#include "comum/espera.h"
#include "comum/servidor_http.h"
#include "relay/apoio_relay.h"
#include "tela/apoio_tela.h"
#include "tela/recepcao.h"
#include "tela/transmissao.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <csignal>
#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

constexpr int espera = 60000;

QSize tamanhoDaTela() { return QGuiApplication::primaryScreen()->geometry().size(); }

// O Chromium sem janela, num perfil descartável, sem nada de rede por conta própria.
class Navegador {
public:
    ~Navegador() { fechar(); }

    bool abrir(const QString &programa, const QUrl &pagina)
    {
        m_processo.setStandardOutputFile(QProcess::nullDevice());
        m_processo.setStandardErrorFile(m_pasta.filePath(QStringLiteral("chromium.log")));
        m_processo.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_processo.start(programa,
                         {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
                          QStringLiteral("--disable-gpu"), QStringLiteral("--use-fake-ui-for-media-stream"),
                          QStringLiteral("--disable-features=WebRtcHideLocalIpsWithMdns"),
                          QStringLiteral("--user-data-dir=") + m_pasta.filePath(QStringLiteral("perfil")),
                          QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                          QStringLiteral("--disable-default-apps"),
                          QStringLiteral("--autoplay-policy=no-user-gesture-required"),
                          QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0"), pagina.toString()});
        return m_processo.waitForStarted(10000);
    }

    void fechar()
    {
        if (m_processo.state() == QProcess::NotRunning) return;
        m_processo.terminate();
        if (!m_processo.waitForFinished(10000)) {
            m_processo.kill();
            m_processo.waitForFinished(5000);
        }
    }

    // As linhas do console da página e os erros do navegador, para o diagnóstico de uma falha.
    QString registro() const
    {
        QFile f(m_pasta.filePath(QStringLiteral("chromium.log")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList linhas;
        for (const QByteArray &l : f.readAll().split('\n')) {
            if (l.contains("CONSOLE") || l.contains(":ERROR:")) linhas << QString::fromUtf8(l);
        }
        return linhas.mid(qMax(0, linhas.size() - 30)).join(QLatin1Char('\n'));
    }

private:
    QTemporaryDir m_pasta;
    QProcess m_processo;
};

QString descrever(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

} // namespace

class TstNavegador : public QObject {
    Q_OBJECT

    QString m_chromium;
    ProcessoRelay m_relay;
    teste::ServidorHttp m_http;
    QList<QJsonObject> m_relatorios;
    std::unique_ptr<JanelaAnimada> m_fundo;

    // O relatório mais recente do tipo dado que satisfaz `condicao` (vazio se ainda não há).
    QJsonObject relatorio(const QString &tipo, const std::function<bool(const QJsonObject &)> &condicao = {}) const
    {
        for (auto it = m_relatorios.crbegin(); it != m_relatorios.crend(); ++it) {
            if (it->value(QLatin1String("tipo")).toString() == tipo && (!condicao || condicao(*it))) return *it;
        }
        return {};
    }

    QString erros() const
    {
        QStringList e;
        for (const QJsonObject &r : m_relatorios) {
            if (r.value(QLatin1String("tipo")).toString() == QLatin1String("erro")) e << descrever(r);
        }
        return e.join(QLatin1Char('\n'));
    }

    QUrl pagina(const QString &papel, const QString &codigo = {}) const
    {
        QUrl url = m_http.qurl(u"/pagina.html");
        QUrlQuery consulta;
        consulta.addQueryItem(QStringLiteral("papel"), papel);
        consulta.addQueryItem(QStringLiteral("relay"), m_relay.url().toString());
        if (!codigo.isEmpty()) consulta.addQueryItem(QStringLiteral("codigo"), codigo);
        url.setQuery(consulta);
        return url;
    }

    // transport-cc (extensão e retorno) e NACK com PLI na descrição, com o H.264 em uso.
    static void conferirNegociacao(const QJsonObject &d, const char *qual)
    {
        const QString texto = QString::fromLatin1(qual) + QLatin1String(": ") + descrever(d);
        QVERIFY2(d.value(QLatin1String("codec")).toString().startsWith(QLatin1String("H264/")), qPrintable(texto));
        QVERIFY2(d.value(QLatin1String("extensaoTwcc")).toBool(), qPrintable(texto));
        QVERIFY2(d.value(QLatin1String("retornoTwcc")).toBool(), qPrintable(texto));
        QVERIFY2(d.value(QLatin1String("nack")).toBool(), qPrintable(texto));
        QVERIFY2(d.value(QLatin1String("pli")).toBool(), qPrintable(texto));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (m_chromium.isEmpty()) QSKIP("Chromium não está instalado (scripts/instalar-dependencias.sh o instala)");
        if (qEnvironmentVariable("CORVANA_REDE_ISOLADA") != QLatin1String("1")) {
            const QString motivo =
                qEnvironmentVariable("CORVANA_REDE_ISOLADA_FALHOU", QStringLiteral("o teste roda pelo CTest, dentro de "
                                                                                   "navegador/rede_isolada.sh"));
            QSKIP(qPrintable(QStringLiteral("sem rede isolada para o navegador: ") + motivo));
        }
        QVERIFY(m_relay.iniciar());
        prepararLoopback(m_relay.url());
        m_http.rota(QStringLiteral("/pagina.html"),
                    teste::Resposta::doArquivo(QStringLiteral(CORVANA_FONTE "/tests/tela/navegador/pagina.html"),
                                               "text/html; charset=utf-8"));
        m_http.rota(QStringLiteral("/relatorio"), [this](const teste::Requisicao &r) {
            const QJsonObject o = QJsonDocument::fromJson(r.corpo).object();
            qInfo().noquote() << "navegador:" << descrever(o);
            m_relatorios.append(o);
            return teste::Resposta::ok({});
        });
        QVERIFY(m_http.iniciar());
        m_fundo = std::make_unique<JanelaAnimada>(QStringLiteral("fundo animado"), tamanhoDaTela());
        m_fundo->setPosition(0, 0);
        m_fundo->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fundo.get()));
    }

    void init() { m_relatorios.clear(); }

    void navegadorAssiste()
    {
        Transmissao t;
        teste::esperar(t.iniciarTarefa(QStringLiteral("tela:0")), 40s);
        QVERIFY2(t.erroTexto().isEmpty(), qPrintable(t.erroTexto()));
        QTRY_VERIFY_WITH_TIMEOUT(!t.codigoTexto().isEmpty(), espera);

        Navegador navegador;
        QVERIFY(navegador.abrir(m_chromium, pagina(QStringLiteral("espectador"), t.codigoTexto())));
        const auto dezQuadros = [](const QJsonObject &r) { return r.value(QLatin1String("quadros")).toInt() >= 10; };
        QTRY_VERIFY2_WITH_TIMEOUT(!relatorio(QStringLiteral("quadros"), dezQuadros).isEmpty() || !erros().isEmpty(),
                                  qPrintable(navegador.registro()), espera);
        QVERIFY2(erros().isEmpty(), qPrintable(erros() + QLatin1Char('\n') + navegador.registro()));
        const QJsonObject quadros = relatorio(QStringLiteral("quadros"), dezQuadros);
        QCOMPARE(QSize(quadros.value(QLatin1String("largura")).toInt(), quadros.value(QLatin1String("altura")).toInt()),
                 tamanhoDaTela());
        QCOMPARE(t.espectadores(), 1);

        const QJsonObject negociacao = relatorio(QStringLiteral("negociacao"));
        conferirNegociacao(negociacao.value(QLatin1String("oferta")).toObject(), "nossa oferta");
        conferirNegociacao(negociacao.value(QLatin1String("resposta")).toObject(), "resposta do navegador");

        // O navegador sai sem aviso: o relay avisa a saída e a conexão é esquecida.
        navegador.fechar();
        QTRY_COMPARE_WITH_TIMEOUT(t.espectadores(), 0, espera);
        teste::esperar(t.pararTarefa());
        QVERIFY(t.erroTexto().isEmpty());
    }

    void navegadorTransmite()
    {
        Navegador navegador;
        QVERIFY(navegador.abrir(m_chromium, pagina(QStringLiteral("transmissor"))));
        QTRY_VERIFY2_WITH_TIMEOUT(!relatorio(QStringLiteral("sala")).isEmpty() || !erros().isEmpty(),
                                  qPrintable(navegador.registro()), espera);
        QVERIFY2(erros().isEmpty(), qPrintable(erros()));
        const QString codigo = relatorio(QStringLiteral("sala")).value(QLatin1String("codigo")).toString();

        Recepcao r;
        teste::esperar(r.entrarTarefa(codigo));
        QVERIFY2(r.erroTexto().isEmpty(), qPrintable(r.erroTexto()));
        QTRY_COMPARE_WITH_TIMEOUT(r.situacao(), QStringLiteral("assistindo"), espera);
        QTRY_VERIFY2_WITH_TIMEOUT(r.renderizador()->quadros() >= 10, qPrintable(navegador.registro()), espera);
        QCOMPARE(r.renderizador()->tamanho(), QSize(640, 360));
        QVERIFY2(erros().isEmpty(), qPrintable(erros()));

        QTRY_VERIFY_WITH_TIMEOUT(!relatorio(QStringLiteral("negociacao")).isEmpty(), espera);
        const QJsonObject negociacao = relatorio(QStringLiteral("negociacao"));
        conferirNegociacao(negociacao.value(QLatin1String("oferta")).toObject(), "oferta do navegador");
        conferirNegociacao(negociacao.value(QLatin1String("resposta")).toObject(), "nossa resposta");

        // O navegador fecha a sala: quem assiste vê "encerrada".
        navegador.fechar();
        QTRY_COMPARE_WITH_TIMEOUT(r.situacao(), QStringLiteral("encerrada"), espera);
        teste::esperar(r.sairTarefa());
        QCOMPARE(r.situacao(), QStringLiteral("parado"));
    }

    void cleanupTestCase() { m_fundo.reset(); }
};

QTEST_MAIN(TstNavegador)
#include "tst_navegador.moc"
