// A faixa do chaveiro na casca: com um chaveiro que demora a responder (travado, esperando a senha),
// o programa abre na hora, mostra o aviso enquanto os favoritos guardados esperam, e a faixa some
// quando eles chegam.
#include "comum/cofre_lento.h"
#include "comum/espera.h"
#include "comum/harness_ui.h"

#include <QTemporaryDir>

class TstAvisoCofre : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_perfil;
    harness::JanelaUi ui;

private slots:
    void avisoEnquantoOChaveiroNaoResponde()
    {
        const QString arquivo = m_perfil.filePath(u"preferencias.json"_qs);
        auto real = Cofre::doSistema(u"Corvana-teste"_qs);
        const Item guardado{
            u"Filme guardado"_qs, u"http://127.0.0.1:9/movie/fulano/senha/1.mp4"_qs, u"VOD"_qs, {}, TipoItem::filme,
            u"lista"_qs};
        {
            auto e = teste::esperar(Estado::abrir(arquivo, real));
            teste::esperar(e->alternarFavorito(guardado));
        }

        auto lento = std::make_shared<CofreLento>(real, std::chrono::milliseconds(3000));
        definirEstado(teste::esperar(Estado::abrir(arquivo, lento)));
        QVERIFY(estado().aguardandoCofre());
        QVERIFY(ui.abrir());

        QQuickItem *faixa = ui.item(u"avisoCofre"_qs);
        QVERIFY(faixa);
        QVERIFY(harness::JanelaUi::mostrado(faixa));
        QCOMPARE(ui.objeto(u"textoAvisoCofre"_qs)->property("text").toString(), estado().avisoCofre());
        // O corpo começa abaixo da faixa: nada da seção fica por baixo dela.
        QQuickItem *secoes = ui.item(u"secoes"_qs);
        QVERIFY(secoes->mapToScene({0, 0}).y() >= faixa->mapToScene({0, faixa->height()}).y());

        QTRY_VERIFY_WITH_TIMEOUT(!estado().aguardandoCofre(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!faixa->isVisible(), 5000);
        QCOMPARE(estado().favoritos().size(), 1);
        QCOMPARE(estado().favoritos().first().nome, guardado.nome);
    }
};

CORVANA_TESTE_UI(TstAvisoCofre)
#include "tst_aviso_cofre.moc"
