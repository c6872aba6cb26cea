// O carregador de logos contra um servidor HTTP em 127.0.0.1: imagem reduzida ao tamanho pedido,
// cache limitado em bytes (o menos usado sai), poucos downloads ao mesmo tempo, o pedido mais novo
// primeiro, pedidos cancelados que não chegam à rede, falhas lembradas e pedidos iguais juntos. E o
// Logo do QML com um endereço que já falhou.
#include "app/modulos_qml.h"
#include "comum/servidor_http.h"
#include "core/modelos.h"
#include "player/player_tela_modelo.h"
#include "telas/logos.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray png(QSize tamanho)
{
    QImage img(tamanho, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

struct PedidoTeste : logos::Pedido {
    QImage imagem;
    QString erro;
    int entregas = 0;
    void entregar(const QImage &i, const QString &e) override
    {
        imagem = i;
        erro = e;
        ++entregas;
    }
};

std::shared_ptr<PedidoTeste> pedido(const QString &endereco, QSize tamanho = {42, 42})
{
    auto p = std::make_shared<PedidoTeste>();
    p->endereco = endereco;
    p->tamanho = tamanho;
    return p;
}

} // namespace

class TstLogos : public QObject {
    Q_OBJECT

private:
    teste::ServidorHttp m_srv;

    int pedidosDe(QByteArrayView caminho)
    {
        int n = 0;
        for (const teste::Requisicao &r : m_srv.requisicoes()) n += r.caminho == caminho;
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_srv.iniciar());
        m_srv.rota(u"/grande.png"_qs, teste::Resposta::ok(png({800, 400}), "image/png"));
        m_srv.rota(u"/n/*"_qs, [](const teste::Requisicao &) {
            return teste::Resposta::ok(png({48, 48}), "image/png");
        });
        m_srv.rota(u"/ausente.png"_qs, teste::Resposta::comStatus(404));
        m_srv.rota(u"/lixo.png"_qs, teste::Resposta::ok("<html>não</html>", "text/html"));
    }

    void init() { m_srv.limparRequisicoes(); }

    // Nunca a figura inteira: 800 × 400 chega como 42 × 21; dois pedidos iguais, um download.
    void reduzEJunta()
    {
        CarregadorLogos c;
        auto a = pedido(m_srv.url(u"/grande.png"));
        auto b = pedido(m_srv.url(u"/grande.png"));
        c.pedir(a);
        c.pedir(b);
        QTRY_COMPARE_WITH_TIMEOUT(b->entregas, 1, 10000);
        QCOMPARE(a->entregas, 1);
        QCOMPARE(a->imagem.size(), QSize(42, 21));
        QCOMPARE(pedidosDe("/grande.png"), 1);
        QVERIFY(!m_srv.requisicoes().first().cabecalho("user-agent").contains("VLC"));
        // Do cache, sem rede.
        auto d = pedido(m_srv.url(u"/grande.png"));
        c.pedir(d);
        QCOMPARE(d->entregas, 1);
        QCOMPARE(pedidosDe("/grande.png"), 1);
    }

    // Falha (404 ou algo que não é imagem): entregue como erro e não pedida de novo.
    void falhasLembradas_data()
    {
        QTest::addColumn<QString>("caminho");
        QTest::newRow("404") << u"/ausente.png"_qs;
        QTest::newRow("não é imagem") << u"/lixo.png"_qs;
    }

    void falhasLembradas()
    {
        QFETCH(QString, caminho);
        CarregadorLogos c;
        auto a = pedido(m_srv.url(caminho));
        c.pedir(a);
        QTRY_COMPARE_WITH_TIMEOUT(a->entregas, 1, 10000);
        QVERIFY(a->imagem.isNull());
        QVERIFY(!a->erro.isEmpty());
        auto b = pedido(m_srv.url(caminho));
        c.pedir(b);
        QCOMPARE(b->entregas, 1);
        QVERIFY(b->imagem.isNull());
        QCOMPARE(pedidosDe(caminho.toUtf8()), 1);
    }

    // O cache não passa do limite de bytes, e o que sai é o menos usado.
    void cacheLimitadoEmBytes()
    {
        CarregadorLogos::Limites limites;
        limites.bytesCache = 5 * 42 * 42 * 4; // cinco logos de 42 × 42
        CarregadorLogos c(limites);
        QList<std::shared_ptr<PedidoTeste>> pedidos;
        for (int i = 0; i < 12; ++i) {
            pedidos.append(pedido(m_srv.url(QStringLiteral("/n/%1.png").arg(i))));
            c.pedir(pedidos.last());
            QTRY_COMPARE_WITH_TIMEOUT(pedidos.last()->entregas, 1, 10000);
            QVERIFY(c.bytesEmCache() <= limites.bytesCache);
            // O primeiro é usado sempre de novo: fica.
            auto de0 = pedido(m_srv.url(u"/n/0.png"));
            c.pedir(de0);
            QCOMPARE(de0->entregas, 1);
        }
        QCOMPARE(pedidosDe("/n/0.png"), 1);
        // O segundo, nunca mais usado, saiu: pedir de novo vai à rede.
        auto de1 = pedido(m_srv.url(u"/n/1.png"));
        c.pedir(de1);
        QTRY_COMPARE_WITH_TIMEOUT(de1->entregas, 1, 10000);
        QCOMPARE(pedidosDe("/n/1.png"), 2);
    }

    // No máximo `simultaneos` downloads; o mais novo na fila sai primeiro; cancelados nunca saem.
    void poucosAoMesmoTempoMaisNovoPrimeiro()
    {
        teste::Resposta lenta = teste::Resposta::ok(png({48, 48}), "image/png");
        lenta.atraso = std::chrono::milliseconds(400);
        m_srv.rota(u"/lento/*"_qs, lenta);
        CarregadorLogos::Limites limites;
        limites.simultaneos = 2;
        CarregadorLogos c(limites);
        QList<std::shared_ptr<PedidoTeste>> pedidos;
        for (int i = 0; i < 6; ++i) {
            pedidos.append(pedido(m_srv.url(QStringLiteral("/lento/%1.png").arg(i))));
            c.pedir(pedidos.last());
        }
        // A linha 2 saiu da tela antes de a vez dela chegar.
        pedidos[2]->cancelado = true;
        c.cancelado(pedidos[2]->endereco);
        QCOMPARE(c.baixando(), 2);
        int maximo = 0;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     maximo = std::max(maximo, c.baixando());
                                     int prontos = 0;
                                     for (int i : {0, 1, 3, 4, 5}) prontos += pedidos[i]->entregas;
                                     return prontos == 5;
                                 }()),
                                 15000);
        QVERIFY(maximo <= 2);
        QCOMPARE(pedidos[2]->entregas, 0);
        QCOMPARE(pedidosDe("/lento/2.png"), 0);
        // Os dois primeiros foram direto; da fila, o mais novo (5) saiu antes dos mais velhos.
        QList<QByteArray> ordem;
        for (const teste::Requisicao &r : m_srv.requisicoes()) ordem.append(r.caminho);
        QVERIFY(ordem.indexOf("/lento/0.png") < 2 && ordem.indexOf("/lento/1.png") < 2);
        QCOMPARE(ordem.indexOf("/lento/5.png"), 2);
    }

    // O Logo de uma linha: o endereço quebrado dá o ícone do tipo no quadro branco. Uma linha nova
    // com o mesmo endereço (a rolagem recria as linhas) já nasce assim: nem pedido, nem aviso.
    void logoQueFalhouNaoVoltaAoImage()
    {
        QQmlEngine motor;
        app::prepararMotor(motor);
        QQmlComponent componente(&motor);
        componente.setData("import Corvana.Telas\nLogo {}\n", QUrl());
        QVERIFY2(componente.isReady(), qPrintable(componente.errorString()));
        Item item;
        item.nome = u"Filme quebrado"_qs;
        item.url = u"http://127.0.0.1:9/filme.mp4"_qs;
        item.logo = m_srv.url(u"/ausente.png"_qs);
        item.tipo = TipoItem::filme;
        const QVariantMap propriedades{{u"item"_qs, QVariant::fromValue(ItemPlayer(item))}};
        auto linha = [&] { return std::unique_ptr<QObject>(componente.createWithInitialProperties(propriedades)); };
        auto achar = [](QObject *raiz, const char *nome) { return raiz->findChild<QObject *>(QLatin1String(nome)); };

        std::unique_ptr<QObject> primeira = linha();
        QVERIFY(primeira);
        QTRY_COMPARE_WITH_TIMEOUT(primeira->property("situacao").toString(), u"falhou"_qs, 10000);
        QVERIFY(achar(primeira.get(), "quadroTipo")->property("visible").toBool());
        QCOMPARE(pedidosDe("/ausente.png"), 1);
        primeira.reset();

        QTest::failOnWarning(QRegularExpression(u".*"_qs));
        std::unique_ptr<QObject> segunda = linha();
        QVERIFY(segunda);
        QCOMPARE(segunda->property("situacao").toString(), u"falhou"_qs);
        QVERIFY(achar(segunda.get(), "imagemLogo")->property("source").toUrl().isEmpty());
        QVERIFY(achar(segunda.get(), "quadroBranco")->property("visible").toBool());
        QVERIFY(achar(segunda.get(), "quadroTipo")->property("visible").toBool());
        QCOMPARE(achar(segunda.get(), "iconeTipo")->property("nome").toString(), u"movie"_qs);
        // O que a linha pudesse ter postado (pedido ao provedor, resposta) já teria rodado.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(segunda->property("situacao").toString(), u"falhou"_qs);
        QCOMPARE(pedidosDe("/ausente.png"), 1);
    }
};

QTEST_MAIN(TstLogos)
#include "tst_logos.moc"
