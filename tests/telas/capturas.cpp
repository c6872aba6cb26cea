// corvana-capturas: abre o programa de verdade (mesma partida, mesmo perfil do usuário em
// XDG_DATA_HOME), visita as cinco seções e o Sobre e salva uma imagem de cada. Usado por
// scripts/capturar-telas.sh para revisar o visual; não faz parte dos testes.
// Uso: corvana-capturas --saida PASTA [--tamanho 1280x720] [--tema escuro|claro] [--teclado]
#include "app/app.h"
#include "core/espera.h"
#include "core/estado.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace {

void esperar(int ms)
{
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

QObject *procurar(QObject *raiz, const QString &nome)
{
    if (raiz->objectName() == nome) return raiz;
    if (auto *item = qobject_cast<QQuickItem *>(raiz))
        for (QQuickItem *filho : item->childItems())
            if (QObject *o = procurar(filho, nome)) return o;
    for (QObject *filho : raiz->children())
        if (!qobject_cast<QQuickItem *>(filho))
            if (QObject *o = procurar(filho, nome)) return o;
    return nullptr;
}

bool salvar(QQuickWindow *janela, const QString &arquivo)
{
    const bool ok = janela->grabWindow().save(arquivo);
    std::printf("%s %s\n", ok ? "salva" : "FALHOU", qPrintable(arquivo));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    app::antesDaAplicacao();
    QGuiApplication aplicacao(argc, argv);
    app::prepararAplicacao();

    QCommandLineParser linha;
    const QCommandLineOption saida(u"saida"_qs, u"Pasta das imagens"_qs, u"pasta"_qs);
    const QCommandLineOption tamanho(u"tamanho"_qs, u"Largura x altura da janela"_qs, u"LxA"_qs, u"1280x720"_qs);
    const QCommandLineOption tema(u"tema"_qs, u"escuro ou claro"_qs, u"tema"_qs, u"escuro"_qs);
    const QCommandLineOption teclado(u"teclado"_qs, u"Também percorre a barra, o trilho e o Sobre com Tab e Enter"_qs);
    linha.addOptions({saida, tamanho, tema, teclado});
    linha.process(aplicacao);
    const QStringList medidas = linha.value(tamanho).split(u'x');
    if (!linha.isSet(saida) || medidas.size() != 2) {
        std::fprintf(stderr, "uso: corvana-capturas --saida PASTA [--tamanho 1280x720] [--tema escuro|claro]\n");
        return 2;
    }
    const QSize janelaTamanho(medidas[0].toInt(), medidas[1].toInt());
    const bool escuro = linha.value(tema) != u"claro";
    QDir().mkpath(linha.value(saida));
    const QDir pasta(linha.value(saida));

    const QString erro = app::iniciarServicos();
    if (!erro.isEmpty()) {
        std::fprintf(stderr, "corvana-capturas: %s\n", qPrintable(erro));
        return 1;
    }
    if (estado().temaEscuro() != escuro) tarefa::esperar(estado().alternarTema());

    QQmlApplicationEngine motor;
    if (!app::mostrarRaiz(motor)) return 1;
    auto *janela = qobject_cast<QQuickWindow *>(motor.rootObjects().constFirst());
    janela->resize(janelaTamanho);
    esperar(800);

    QObject *casca = procurar(janela->contentItem(), u"casca"_qs);
    const QString prefixo = QStringLiteral("%1-%2x%3-")
                                .arg(escuro ? u"escuro"_qs : u"claro"_qs)
                                .arg(janelaTamanho.width())
                                .arg(janelaTamanho.height());
    const char *nomes[] = {"canais", "favoritos", "listas", "arquivos", "tela"};
    bool tudoCerto = true;
    for (int i = 0; i < 5; ++i) {
        QMetaObject::invokeMethod(casca, "irPara", Q_ARG(int, i));
        esperar(400);
        tudoCerto &= salvar(janela, pasta.filePath(prefixo + QString::number(i + 1) + u'-' +
                                                   QLatin1StringView(nomes[i]) + QStringLiteral(".png")));
    }
    QMetaObject::invokeMethod(casca, "irPara", Q_ARG(int, 0));
    QMetaObject::invokeMethod(casca, "sobre");
    esperar(600);
    tudoCerto &= salvar(janela, pasta.filePath(prefixo + QStringLiteral("6-sobre.png")));
    if (!linha.isSet(teclado)) return tudoCerto ? 0 : 1;

    // Pelo teclado, como o usuário: o foco entra na barra do app, Tab anda por ela e pelo trilho,
    // Enter abre o Sobre e Tab passa pelos botões dele. Uma imagem por controle focado.
    QMetaObject::invokeMethod(procurar(janela->contentItem(), u"dialogoSobre"_qs), "close");
    esperar(400);
    auto tecla = [&](int codigo) {
        QKeyEvent aperto(QEvent::KeyPress, codigo, Qt::NoModifier);
        QKeyEvent solta(QEvent::KeyRelease, codigo, Qt::NoModifier);
        QGuiApplication::sendEvent(janela, &aperto);
        QGuiApplication::sendEvent(janela, &solta);
        esperar(300);
    };
    auto salvarFoco = [&](int n) {
        const QQuickItem *foco = janela->activeFocusItem();
        const QString nome = foco && !foco->objectName().isEmpty() ? foco->objectName() : u"sem-nome"_qs;
        tudoCerto &=
            salvar(janela, pasta.filePath(prefixo +
                                          QStringLiteral("7-teclado-%1-%2.png").arg(n, 2, 10, QChar(u'0')).arg(nome)));
    };
    static_cast<QQuickItem *>(procurar(janela->contentItem(), u"botaoTema"_qs))->forceActiveFocus(Qt::TabFocusReason);
    esperar(300);
    int n = 0;
    salvarFoco(++n);
    for (int i = 0; i < 6; ++i) {
        tecla(Qt::Key_Tab);
        salvarFoco(++n);
    }
    tecla(Qt::Key_Return); // no último destino do trilho: vai para a seção Tela
    salvarFoco(++n);
    static_cast<QQuickItem *>(procurar(janela->contentItem(), u"botaoSobre"_qs))->forceActiveFocus(Qt::TabFocusReason);
    tecla(Qt::Key_Return);
    esperar(300);
    for (int i = 0; i < 2; ++i) {
        tecla(Qt::Key_Tab);
        salvarFoco(++n);
    }
    tecla(Qt::Key_Return); // "Close"
    salvarFoco(++n);
    return tudoCerto ? 0 : 1;
}
