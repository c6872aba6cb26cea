// A janela principal: só aparece depois do primeiro quadro (opacidade 0 até lá, com o conteúdo já
// desenhado nele) ou, se ele nunca vier, no limite; com título, posição e tamanho do programa; as
// fontes do sistema são relidas sem perder as do programa; e o programa de verdade sai com 0 quando
// a janela é fechada pelo gerenciador de janelas, e com 1 e a mensagem quando a vista não pode ser
// criada.
#include "host/janela.h"
#include "telas/tema_qml.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <memory>
#include <optional>

namespace {

// Uma propriedade CARDINAL/WINDOW de 32 bits de uma janela X.
std::optional<unsigned long> propriedade(Display *d, Window w, const char *nome, Atom tipo)
{
    Atom real = None;
    int formato = 0;
    unsigned long n = 0, resto = 0;
    unsigned char *dados = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, nome, False), 0, 1, False, tipo, &real, &formato, &n, &resto, &dados) !=
            Success ||
        !dados || n == 0) {
        if (dados) XFree(dados);
        return std::nullopt;
    }
    // O Xlib entrega cada item de 32 bits num long, com o sinal estendido.
    const unsigned long v = *reinterpret_cast<unsigned long *>(dados) & 0xFFFFFFFFul;
    XFree(dados);
    return v;
}

// A janela de topo mapeada do processo `pid` (pelo _NET_WM_PID que o Qt põe).
Window janelaDoProcesso(Display *d, qint64 pid)
{
    Window raiz = 0, pai = 0, *filhas = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &raiz, &pai, &filhas, &n)) return 0;
    Window achada = 0;
    for (unsigned int i = 0; i < n && !achada; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, filhas[i], &a) && a.map_state == IsViewable &&
            propriedade(d, filhas[i], "_NET_WM_PID", XA_CARDINAL) == std::optional<unsigned long>(pid))
            achada = filhas[i];
    }
    if (filhas) XFree(filhas);
    return achada;
}

QProcessEnvironment ambienteDoPrograma(const QString &perfil)
{
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), perfil);
    return ambiente;
}

} // namespace

class TstJanela : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TemaQml::carregarFontes(); }

    void apareceSoDepoisDoPrimeiroQuadro()
    {
        if (QGuiApplication::platformName() != u"xcb") QSKIP("a opacidade até o primeiro quadro é do X11");
        QQmlEngine motor;
        QQmlComponent componente(&motor);
        componente.setData("import QtQuick\nWindow { visible: false; width: 640; height: 480; color: \"#111111\"\n"
                           "  Rectangle { x: 100; y: 100; width: 200; height: 100; color: \"#F97806\" } }",
                           QUrl());
        std::unique_ptr<QQuickWindow> janela(qobject_cast<QQuickWindow *>(componente.create()));
        QVERIFY2(janela, qPrintable(componente.errorString()));

        // Ligado antes do host: no primeiro quadro este vem primeiro, e a janela ainda tem de estar velada.
        std::optional<qreal> opacidadeNoPrimeiroQuadro;
        connect(
            janela.get(), &QQuickWindow::frameSwapped, this,
            [&] {
                if (!opacidadeNoPrimeiroQuadro) opacidadeNoPrimeiroQuadro = janela->opacity();
            },
            Qt::QueuedConnection);
        host::mostrarJanela(*janela);

        QVERIFY(janela->isVisible());
        QCOMPARE(janela->title(), u"Corvana"_qs);
        QCOMPARE(janela->size(), QSize(1280, 720));
        QCOMPARE(janela->opacity(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(opacidadeNoPrimeiroQuadro.has_value(), 20000);
        QCOMPARE(*opacidadeNoPrimeiroQuadro, 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(janela->opacity(), 1.0, 20000);
        // Sem gerenciador de janelas no Xvfb, a moldura é a própria janela.
        QCOMPARE(janela->framePosition(), QPoint(10, 10));
        // O que foi revelado é o conteúdo desenhado, não uma janela vazia.
        const QImage imagem = janela->grabWindow();
        QCOMPARE(imagem.pixelColor(QPoint(150, 150) * imagem.devicePixelRatio()), QColor(0xF9, 0x78, 0x06));
        QCOMPARE(imagem.pixelColor(QPoint(20, 20) * imagem.devicePixelRatio()), QColor(0x11, 0x11, 0x11));
    }

    // Um driver que nunca entrega o primeiro quadro: a janela aparece assim mesmo no limite, com o
    // motivo no log, em vez de o usuário nunca ver janela nenhuma.
    void semPrimeiroQuadroApareceNoLimite()
    {
        if (QGuiApplication::platformName() != u"xcb") QSKIP("a opacidade até o primeiro quadro é do X11");
        QQmlEngine motor;
        QQmlComponent componente(&motor);
        componente.setData("import QtQuick\nWindow { visible: false; width: 320; height: 240 }", QUrl());
        std::unique_ptr<QQuickWindow> janela(qobject_cast<QQuickWindow *>(componente.create()));
        QVERIFY2(janela, qPrintable(componente.errorString()));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"primeiro quadro não chegou em 300 ms"_qs));
        host::mostrarJanelaCom(*janela, {.limite = std::chrono::milliseconds(300), .ouvirQuadro = false});
        QVERIFY(janela->isVisible());
        QCOMPARE(janela->opacity(), 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(janela->opacity(), 1.0, 20000);
    }

    void fontesDoSistemaRelidasSemPerderAsDoPrograma()
    {
        QSignalSpy mudou(qApp, &QGuiApplication::fontDatabaseChanged);
        host::recarregarFontesDoSistema();
        QVERIFY(mudou.count() >= 1);
        const QStringList familias = QFontDatabase::families();
        QVERIFY(familias.contains(u"Roboto"_qs));
        QVERIFY(familias.contains(u"Material Icons"_qs));
        // Uma fonte do sistema continua lá depois de repovoado.
        QVERIFY(familias.size() > 2);
    }

    // O executável de verdade: a janela aparece com o título e o retângulo do programa, opaca; o
    // gerenciador de janelas pede para fechar (WM_DELETE_WINDOW) e o programa sai com 0.
    void programaFechadoPeloUsuarioSaiComZero()
    {
        if (QGuiApplication::platformName() != u"xcb") QSKIP("precisa do X11");
        QTemporaryDir perfil;
        QVERIFY(perfil.isValid());
        QProcess programa;
        programa.setProcessEnvironment(ambienteDoPrograma(perfil.path()));
        programa.start(QStringLiteral(CORVANA_BUILD "/corvana"), {});
        QVERIFY2(programa.waitForStarted(30000), qPrintable(programa.errorString()));
        auto encerrar = qScopeGuard([&] {
            if (programa.state() != QProcess::NotRunning) {
                programa.kill();
                programa.waitForFinished(10000);
            }
        });

        Display *d = XOpenDisplay(nullptr);
        QVERIFY(d);
        auto fechar = qScopeGuard([d] { XCloseDisplay(d); });
        Window w = 0;
        QTRY_VERIFY_WITH_TIMEOUT((w = janelaDoProcesso(d, programa.processId())) != 0, 60000);
        // Revelada: a opacidade volta a 100 % (ou a propriedade some) depois do primeiro quadro.
        QTRY_VERIFY_WITH_TIMEOUT(
            propriedade(d, w, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL).value_or(0xFFFFFFFFul) == 0xFFFFFFFFul, 60000);
        char *nome = nullptr;
        QVERIFY(XFetchName(d, w, &nome) && nome);
        const QString titulo = QString::fromUtf8(nome);
        XFree(nome);
        QCOMPARE(titulo, u"Corvana"_qs);
        XWindowAttributes a;
        QVERIFY(XGetWindowAttributes(d, w, &a));
        QCOMPARE(QRect(a.x, a.y, a.width, a.height), QRect(10, 10, 1280, 720));

        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &ev);
        XFlush(d);
        QVERIFY2(programa.waitForFinished(60000), "o programa não saiu depois de fechada a janela");
        QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
        QVERIFY2(programa.exitCode() == 0, programa.readAllStandardError().constData());
    }

    // Sem OpenGL (o X sem GLX para o Qt) a vista não nasce: a mensagem na saída de erro e código 1,
    // em vez de uma janela vazia ou de o programa abortar.
    void programaSemVistaSaiComUm()
    {
        if (QGuiApplication::platformName() != u"xcb") QSKIP("precisa do X11");
        QTemporaryDir perfil;
        QVERIFY(perfil.isValid());
        QProcess programa;
        QProcessEnvironment ambiente = ambienteDoPrograma(perfil.path());
        ambiente.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
        programa.setProcessEnvironment(ambiente);
        programa.start(QStringLiteral(CORVANA_BUILD "/corvana"), {});
        if (!programa.waitForFinished(60000)) {
            programa.kill();
            programa.waitForFinished(10000);
            QFAIL("o programa sem OpenGL não terminou");
        }
        const QByteArray erros = programa.readAllStandardError();
        QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
        QVERIFY2(programa.exitCode() == 1, erros.constData());
        QVERIFY2(erros.contains("Failed to create view controller.\n"), erros.constData());
    }
};

QTEST_MAIN(TstJanela)
#include "tst_janela.moc"
