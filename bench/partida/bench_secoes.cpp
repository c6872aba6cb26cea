// Quanto custa, na thread da interface, criar cada seção da casca dentro de uma janela (ainda oculta),
// com o QML já compilado e um perfil vazio: é o que a partida paga por seção antes do primeiro quadro
// quando todas nascem juntas. Imprime a primeira criação de cada uma (a da partida, com tipos, fontes e
// imagens ainda frios) e a mediana das seguintes.
// Roda dentro de scripts/sessao-teste.sh (Xvfb, chaveiro): bench/partida/bench_secoes [execuções]
#include "app/app.h"
#include "core/cofre.h"
#include "core/espera.h"
#include "core/estado.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

double mediana(QList<double> v)
{
    if (v.isEmpty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    app::antesDaAplicacao();
    QGuiApplication aplicacao(argc, argv);
    app::prepararAplicacao();
    const int execucoes = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 9;

    QTemporaryDir perfil;
    if (!perfil.isValid()) return 1;
    definirEstado(tarefa::esperar(Estado::abrir(perfil.filePath(QStringLiteral("preferencias.json")),
                                                Cofre::doSistema(QStringLiteral("Corvana-bench")))));

    QQmlEngine motor;
    app::prepararMotor(motor);
    QQuickWindow janela;
    janela.resize(1280, 720);

    std::printf("criar cada seção da casca na thread da interface, perfil vazio, mediana de %d\n", execucoes);
    double total = 0, outras = 0, totalPrimeira = 0, outrasPrimeira = 0;
    for (const char *tipo : {"CanaisTela", "FavoritosTela", "ListasTela", "ArquivosTela", "TelaCompartilhada"}) {
        QQmlComponent componente(&motor);
        componente.setData(QByteArray("import QtQuick\nimport Corvana.Telas\n") + tipo + " {}", QUrl());
        if (!componente.isReady()) {
            std::fprintf(stderr, "bench_secoes: %s: %s\n", tipo, qPrintable(componente.errorString()));
            return 1;
        }
        QList<double> tempos;
        double primeira = -1;
        // A primeira criação (tipos e imagens carregados pela primeira vez) fica fora da mediana.
        for (int i = 0; i <= execucoes; ++i) {
            QElapsedTimer relogio;
            relogio.start();
            std::unique_ptr<QObject> objeto(componente.beginCreate(motor.rootContext()));
            if (auto *item = qobject_cast<QQuickItem *>(objeto.get())) {
                item->setParentItem(janela.contentItem());
                item->setSize(janela.size());
            }
            componente.completeCreate();
            const double ms = double(relogio.nsecsElapsed()) / 1e6;
            if (!objeto) return 1;
            if (i > 0)
                tempos << ms;
            else
                primeira = ms;
            objeto.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const double m = mediana(tempos);
        total += m;
        totalPrimeira += primeira;
        if (qstrcmp(tipo, "CanaisTela") != 0) {
            outras += m;
            outrasPrimeira += primeira;
        }
        std::printf("  %-20s primeira %7.2f ms   mediana %7.2f ms\n", tipo, primeira, m);
    }
    std::printf("  %-20s primeira %7.2f ms   mediana %7.2f ms\n", "todas", totalPrimeira, total);
    std::printf("  %-20s primeira %7.2f ms   mediana %7.2f ms\n", "as quatro após Canais", outrasPrimeira, outras);
    return 0;
}
