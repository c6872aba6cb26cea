// corvana-capturas: abre o programa de verdade (mesma partida, mesmo perfil do usuário em
// XDG_DATA_HOME), visita as cinco seções e o Sobre e salva uma imagem de cada. Usado por
// scripts/capturar-telas.sh para revisar o visual; não faz parte dos testes.
// Uso: corvana-capturas --saida PASTA [--tamanho 1280x720] [--tema escuro|claro]
#include "app/app.h"
#include "core/espera.h"
#include "core/estado.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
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
    linha.addOptions({saida, tamanho, tema});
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
    return tudoCerto ? 0 : 1;
}
