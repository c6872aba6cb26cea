#pragma once
// Harness de interface: dirige o QML de verdade (a raiz CorvanaApp com os módulos do programa)
// sobre um `Estado` real num perfil temporário, como o usuário faria: acha itens pelo objectName,
// clica, digita, confere o que aparece. Roda em Xvfb, dentro de scripts/sessao-teste.sh.
//
// Uso:
//   class TstAlgo : public QObject { ... initTestCase() { harness::publicarEstado(pasta); ui.abrir(); } ... };
//   CORVANA_TESTE_UI(TstAlgo)
#include "app/app.h"
#include "comum/espera.h"
#include "core/cofre.h"
#include "core/estado.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace harness {

// Abre o armazém real com o arquivo dado e o cofre do sistema de teste ("Corvana-teste") e o
// publica como `estado`. Uma vez por processo, como no programa.
inline void publicarEstado(const QString &arquivoPreferencias)
{
    std::unique_ptr<Estado> e =
        teste::esperar(Estado::abrir(arquivoPreferencias, Cofre::doSistema(QStringLiteral("Corvana-teste"))));
    definirEstado(std::move(e));
}

// Procura pelo objectName na árvore visual (inclui o que está em popups e diálogos, que vivem na
// camada de sobreposição) e também entre os filhos QObject de cada item.
inline QObject *procurar(QObject *raiz, const QString &nome)
{
    if (!raiz) return nullptr;
    if (raiz->objectName() == nome) return raiz;
    if (auto *item = qobject_cast<QQuickItem *>(raiz)) {
        for (QQuickItem *filho : item->childItems())
            if (QObject *achado = procurar(filho, nome)) return achado;
    }
    for (QObject *filho : raiz->children()) {
        if (qobject_cast<QQuickItem *>(filho)) continue;
        if (QObject *achado = procurar(filho, nome)) return achado;
    }
    return nullptr;
}

class JanelaUi {
public:
    // Carrega a raiz do programa e espera a janela aparecer.
    bool abrir(QSize tamanho = {1280, 720})
    {
        if (!app::mostrarRaiz(m_motor)) return false;
        m_janela = qobject_cast<QQuickWindow *>(m_motor.rootObjects().constFirst());
        if (!m_janela) return false;
        m_janela->resize(tamanho);
        return QTest::qWaitForWindowExposed(m_janela, 10000);
    }

    QQmlApplicationEngine &motor() { return m_motor; }
    QQuickWindow *janela() const { return m_janela; }

    QObject *objeto(const QString &nome) const
    {
        if (!m_janela) return nullptr;
        if (m_janela->objectName() == nome) return m_janela;
        if (QObject *o = procurar(m_janela->contentItem(), nome)) return o;
        for (QObject *filho : m_janela->children())
            if (QObject *o = procurar(filho, nome)) return o;
        return nullptr;
    }

    QQuickItem *item(const QString &nome) const { return qobject_cast<QQuickItem *>(objeto(nome)); }

    // Visível de fato: o próprio item e todos os ancestrais visíveis e não transparentes.
    static bool mostrado(const QQuickItem *item)
    {
        if (!item || !item->isVisible()) return false;
        for (const QQuickItem *i = item; i; i = i->parentItem())
            if (i->opacity() <= 0.0) return false;
        return item->width() > 0 && item->height() > 0;
    }

    // Clique com o mouse no centro do item, como o usuário faria (o item precisa estar à mostra).
    bool clicar(QQuickItem *item)
    {
        if (!mostrado(item)) return false;
        const QPointF centro = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_janela, Qt::LeftButton, {}, centro.toPoint());
        return true;
    }
    bool clicar(const QString &nome) { return clicar(item(nome)); }

    // Espera um quadro novo ser desenhado: o leiaute pendente já foi aplicado.
    bool assentar()
    {
        QSignalSpy quadro(m_janela, &QQuickWindow::frameSwapped);
        m_janela->update();
        return quadro.wait(5000);
    }
    // Clica depois de o leiaute assentar, como o usuário, que só clica no que vê desenhado.
    bool clicarAssentado(QQuickItem *item) { return assentar() && clicar(item); }
    bool clicarAssentado(const QString &nome) { return assentar() && clicar(nome); }

    void clicarEm(QPoint ponto) { QTest::mouseClick(m_janela, Qt::LeftButton, {}, ponto); }

    // Dá o foco ao item e digita como pelo teclado.
    void digitar(QQuickItem *item, const QString &texto)
    {
        item->forceActiveFocus();
        // keyClicks só existe para widgets; cada caractere vira um par de eventos de tecla com o texto.
        for (const QChar c : texto) {
            QKeyEvent aperto(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent solta(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QGuiApplication::sendEvent(m_janela, &aperto);
            QGuiApplication::sendEvent(m_janela, &solta);
        }
    }

    void tecla(Qt::Key tecla, Qt::KeyboardModifiers modificadores = {})
    {
        QTest::keyClick(m_janela, tecla, modificadores);
    }

    // Muda a largura da janela e espera o conteúdo acompanhar.
    bool redimensionar(QSize tamanho)
    {
        m_janela->resize(tamanho);
        return QTest::qWaitFor([&] { return m_janela->contentItem()->size() == QSizeF(tamanho); }, 5000);
    }

private:
    QQmlApplicationEngine m_motor;
    QPointer<QQuickWindow> m_janela;
};

} // namespace harness

// main() de um teste de interface: a aplicação é preparada exatamente como no programa.
#define CORVANA_TESTE_UI(Classe)                                                                                       \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        app::antesDaAplicacao();                                                                                       \
        QGuiApplication aplicacao(argc, argv);                                                                         \
        app::prepararAplicacao();                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        Classe teste;                                                                                                  \
        return QTest::qExec(&teste, argc, argv);                                                                       \
    }
