// Tempo de partida do `corvana` de verdade até o primeiro quadro desenhado: perfil vazio e perfil com
// uma lista M3U importada de 20 MB (guardada nas preferências). Imprime a mediana de várias execuções:
// o tempo de parede medido daqui (do início do processo até a linha do primeiro quadro) e o que o
// programa mede por dentro (da entrada do main ao primeiro quadro). Meta: no máximo 100 ms acima de
// um programa Qt Quick mínimo medido na mesma rodada.
// Ao lado, o que não é do programa e ele paga em toda partida, cada um num processo à parte: carregar
// a libmpv, o driver OpenGL com o contexto de teste que o Qt Quick cria antes da primeira janela, o
// piso de tudo (um programa Qt Quick mínimo até o primeiro quadro) e o mesmo programa com os Qt Quick
// Controls no estilo Material; e, por fim, quanto sobra para o código do Corvana.
#include "core/espera.h"
#include "core/estado.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Lista sintética (todos os endereços no loopback, nada é buscado) com o tamanho pedido.
QString listaM3u(qsizetype bytes)
{
    QString texto = QStringLiteral("#EXTM3U\n");
    texto.reserve(bytes + 512);
    for (int n = 0; texto.size() < bytes; ++n) {
        texto +=
            QStringLiteral(
                "#EXTINF:-1 tvg-id=\"canal%1.br\" tvg-name=\"Canal %1\" tvg-logo=\"http://127.0.0.1:9/logos/%1.png\" "
                "group-title=\"Grupo %2\",Canal de teste número %1 HD\nhttp://127.0.0.1:9/ao-vivo/usuario/senha/%1.ts\n")
                .arg(n)
                .arg(n % 97);
    }
    return texto;
}

bool prepararPerfilComLista(const QString &dados)
{
    qputenv("XDG_DATA_HOME", dados.toLocal8Bit());
    const QString arquivo = Estado::arquivoPadrao();
    QDir().mkpath(QFileInfo(arquivo).path());
    std::unique_ptr<Estado> e = tarefa::esperar(Estado::abrir(arquivo, Cofre::doSistema()));
    Lista lista;
    lista.id = Estado::novoId();
    lista.nome = QStringLiteral("Lista grande");
    lista.tipo = TipoLista::m3uArquivo;
    lista.conteudo = listaM3u(20 * 1024 * 1024).toUtf8();
    tarefa::esperar(e->adicionarLista(lista));
    return QFileInfo(arquivo).size() > 20 * 1000 * 1000;
}

struct Medida {
    double parede = -1;
    double interna = -1;
    // Do armazém publicado à raiz criada (o QML da raiz na thread da interface), das marcas do programa.
    double criacaoRaiz = -1;
    // Tempo de CPU da thread da interface até o primeiro quadro (marca do programa).
    double cpuInterface = -1;
    QString passos;
};

Medida medir(const QString &programaCaminho, const QString &dados)
{
    QProcess programa;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("XDG_DATA_HOME"), dados);
    ambiente.insert(QStringLiteral("CORVANA_MEDIR_PARTIDA"), QStringLiteral("sair"));
    programa.setProcessEnvironment(ambiente);
    QElapsedTimer relogio;
    relogio.start();
    programa.start(programaCaminho, {});
    Medida m;
    static const QRegularExpression linha(QStringLiteral("primeiro quadro em (\\d+) ms( \\([^)]*\\))?"));
    QByteArray saida;
    while (programa.waitForReadyRead(60000)) {
        saida += programa.readAllStandardOutput();
        const QRegularExpressionMatch r = linha.match(QString::fromUtf8(saida));
        if (r.hasMatch()) {
            m.parede = double(relogio.nsecsElapsed()) / 1e6;
            m.interna = r.captured(1).toDouble();
            m.passos = r.captured(2).trimmed();
            static const QRegularExpression marcas(QStringLiteral("estado (\\d+), raiz (\\d+)"));
            if (const QRegularExpressionMatch e = marcas.match(m.passos); e.hasMatch())
                m.criacaoRaiz = e.captured(2).toDouble() - e.captured(1).toDouble();
            static const QRegularExpression cpu(QStringLiteral("cpu da interface (\\d+)"));
            if (const QRegularExpressionMatch c = cpu.match(m.passos); c.hasMatch())
                m.cpuInterface = c.captured(1).toDouble();
            break;
        }
    }
    if (!programa.waitForFinished(30000)) programa.kill();
    return m;
}

double mediana(QList<double> v)
{
    if (v.isEmpty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Processo filho: o tempo de uma etapa só, impresso em ms.
int filho(int argc, char **argv, const QByteArray &etapa)
{
    if (etapa == "--filho-libmpv") {
        QElapsedTimer relogio;
        relogio.start();
        QLibrary mpv(QStringLiteral("libmpv.so.2"));
        if (!mpv.load()) return 1;
        std::printf("%f\n", double(relogio.nsecsElapsed()) / 1e6);
        return 0;
    }
    if (etapa == "--filho-janela" || etapa == "--filho-janela-material") {
        // O piso: um programa Qt Quick mínimo (uma janela com um texto), sem libmpv nem armazém. Com
        // "-material", o mesmo no estilo Material dos Qt Quick Controls, com alguns controles: o que
        // o toolkit que o Corvana usa custa antes de qualquer código dele.
        // O tempo é medido de fora, do início do processo até a linha "quadro".
        const bool material = etapa == "--filho-janela-material";
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        // Pelo ambiente, e não pelo QQuickStyle: o piso não liga a biblioteca dos controles.
        if (material) qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
        QGuiApplication aplicacao(argc, argv);
        QQmlApplicationEngine motor;
        motor.loadData(
            material ? QByteArrayLiteral(
                           "import QtQuick\nimport QtQuick.Controls.Material\nimport QtQuick.Layouts\n"
                           "ApplicationWindow { visible: true; width: 1280; height: 720; Material.theme: Material.Dark\n"
                           "  header: ToolBar { Label { anchors.centerIn: parent; text: \"Corvana\" } }\n"
                           "  ColumnLayout { anchors.centerIn: parent\n"
                           "    TextField { placeholderText: \"Buscar\" }\n"
                           "    Button { text: \"Tocar\"; highlighted: true }\n"
                           "    Switch { text: \"Tema escuro\" } } }")
                     : QByteArrayLiteral(
                           "import QtQuick\nWindow { visible: true; width: 1280; height: 720; color: \"#111111\"\n"
                           "  Text { anchors.centerIn: parent; text: \"Corvana\"; color: \"white\"; font.pixelSize: 24 } }"));
        auto *janela =
            motor.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(motor.rootObjects().first());
        if (!janela) return 1;
        QObject::connect(
            janela, &QQuickWindow::frameSwapped, &aplicacao,
            [] {
                std::printf("quadro\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
        return aplicacao.exec();
    }
    QGuiApplication aplicacao(argc, argv);
    QElapsedTimer relogio;
    relogio.start();
    // O mesmo teste que o Qt Quick faz ao criar o laço de renderização: carrega o driver e cria um
    // contexto descartável numa superfície fora da tela.
    QOpenGLContext::supportsThreadedOpenGL();
    std::printf("%f\n", double(relogio.nsecsElapsed()) / 1e6);
    return 0;
}

double medirEtapa(const char *etapa)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(etapa)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    return p.readAllStandardOutput().trimmed().toDouble();
}

// Do início do processo filho até ele imprimir "quadro".
double medirJanelaMinima(const char *etapa = "--filho-janela")
{
    QProcess p;
    QElapsedTimer relogio;
    relogio.start();
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(etapa)});
    double ms = -1;
    QByteArray saida;
    while (ms < 0 && p.waitForReadyRead(60000)) {
        saida += p.readAllStandardOutput();
        if (saida.contains("quadro")) ms = double(relogio.nsecsElapsed()) / 1e6;
    }
    if (!p.waitForFinished(30000)) p.kill();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]).startsWith("--filho-")) return filho(argc, argv, argv[1]);
    QCoreApplication aplicacao(argc, argv);
    // Os mesmos nomes do programa: a pasta do perfil tem de ser a que ele lê.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvana"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvana"));
    // bench_partida [execuções] [--comparar OUTRO-CORVANA]: com --comparar, o outro executável (uma
    // versão anterior, por exemplo) corre intercalado com este, para números pareados.
    int execucoes = 7;
    QList<std::pair<QString, QString>> programas{{QStringLiteral("corvana"), QStringLiteral(CORVANA_BUILD "/corvana")}};
    const QStringList args = aplicacao.arguments().mid(1);
    // bench_partida --preparar PASTA: só monta o perfil com a lista de 20 MB em PASTA (para perfilar
    // uma partida à mão: XDG_DATA_HOME=PASTA corvana) e sai.
    if (args.size() == 2 && args[0] == u"--preparar") return prepararPerfilComLista(args[1]) ? 0 : 1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--comparar" && i + 1 < args.size())
            programas.append({QStringLiteral("comparado"), args[++i]});
        else
            execucoes = std::max(1, args[i].toInt());
    }

    QTemporaryDir vazio, comLista;
    if (!vazio.isValid() || !comLista.isValid() || !prepararPerfilComLista(comLista.path())) {
        std::fprintf(stderr, "bench_partida: não foi possível preparar os perfis\n");
        return 1;
    }
    const std::pair<const char *, QString> perfis[] = {{"perfil vazio", vazio.path()},
                                                       {"lista importada de 20 MB", comLista.path()}};

    // Tudo intercalado, rodada a rodada: o programa mínimo e cada (programa, perfil). A máquina é
    // compartilhada e ruidosa; a diferença de cada rodada para o mínimo da mesma rodada varia menos
    // que os tempos soltos.
    struct Serie {
        QList<double> paredes, internas, diferencas, criacoesRaiz, cpusInterface;
        QString passos;
    };
    QMap<QString, Serie> series;
    QList<double> minimos, minimosMaterial;
    // A primeira de cada um aquece o cache de disco e de fontes; não entra na conta.
    medirJanelaMinima();
    medirJanelaMinima("--filho-janela-material");
    for (const auto &[nome, caminho] : programas)
        for (const auto &[perfil, pasta] : perfis) medir(caminho, pasta);
    for (int i = 0; i < execucoes; ++i) {
        const double minimo = medirJanelaMinima();
        if (minimo < 0) {
            std::fprintf(stderr, "bench_partida: o programa Qt Quick mínimo não chegou ao primeiro quadro\n");
            return 1;
        }
        minimos << minimo;
        if (const double m = medirJanelaMinima("--filho-janela-material"); m >= 0) minimosMaterial << m;
        for (const auto &[nome, caminho] : programas) {
            for (const auto &[perfil, pasta] : perfis) {
                const Medida m = medir(caminho, pasta);
                if (m.parede < 0) {
                    std::fprintf(stderr, "bench_partida: %s não chegou ao primeiro quadro (%s)\n", qPrintable(nome),
                                 perfil);
                    return 1;
                }
                Serie &s = series[nome + u'|' + QLatin1StringView(perfil)];
                s.paredes << m.parede;
                s.internas << m.interna;
                if (m.criacaoRaiz >= 0) s.criacoesRaiz << m.criacaoRaiz;
                if (m.cpuInterface >= 0) s.cpusInterface << m.cpuInterface;
                s.diferencas << m.parede - minimo;
                s.passos = m.passos;
            }
        }
    }

    std::printf("partida até o primeiro quadro, mediana de %d rodadas intercaladas\n", execucoes);
    std::printf("  %-36s processo→quadro %7.1f ms\n", "programa Qt Quick mínimo (o piso)", mediana(minimos));
    std::printf("  %-36s processo→quadro %7.1f ms\n", "o mesmo com Qt Quick Controls Material",
                mediana(minimosMaterial));
    std::printf("  meta: processo→quadro ≤ o mínimo + 100 ms, com perfil vazio e com a lista de 20 MB\n");
    for (const auto &[nome, caminho] : programas) {
        for (const auto &[perfil, pasta] : perfis) {
            const Serie &s = series[nome + u'|' + QLatin1StringView(perfil)];
            const double diferenca = mediana(s.diferencas);
            std::printf("  %-10s %-25s processo→quadro %7.1f ms   main→quadro %7.1f ms   mínimo %+7.1f ms %s\n",
                        qPrintable(nome), perfil, mediana(s.paredes), mediana(s.internas), diferenca,
                        diferenca <= 100 ? "(dentro da meta)" : "(acima da meta)");
            std::printf("  %-36s criar a raiz (estado→raiz) %7.1f ms; última rodada, marcas desde o main em ms: %s\n",
                        "", mediana(s.criacoesRaiz), qPrintable(s.passos));
            if (!s.cpusInterface.isEmpty())
                std::printf("  %-36s CPU da thread da interface até o quadro %7.1f ms\n", "", mediana(s.cpusInterface));
        }
    }

    std::printf("custo do ambiente, cada um num processo à parte (mediana de %d)\n", execucoes);
    double libmpv = -1;
    for (const auto &[nome, etapa] : {std::pair{"carregar a libmpv", "--filho-libmpv"},
                                      std::pair{"driver OpenGL e contexto de teste", "--filho-opengl"}}) {
        QList<double> tempos;
        for (int i = 0; i < execucoes; ++i)
            if (const double t = medirEtapa(etapa); t >= 0) tempos << t;
        std::printf("  %-34s %7.1f ms\n", nome, mediana(tempos));
        if (libmpv < 0) libmpv = mediana(tempos);
    }
    // O que sobra para o código do Corvana: o programa menos o piso dos controles Material e menos a
    // libmpv, que a partida tem de carregar antes da primeira vista (a carga dela não se sobrepõe a
    // mais nada: o carregador dinâmico segura a mesma trava para ela, para os plugins e para criar
    // threads).
    std::printf("acima do mínimo com Qt Quick Controls Material somado à libmpv (o que é do Corvana)\n");
    for (const auto &[nome, caminho] : programas)
        for (const auto &[perfil, pasta] : perfis)
            std::printf("  %-10s %-25s %+7.1f ms\n", qPrintable(nome), perfil,
                        mediana(series[nome + u'|' + QLatin1StringView(perfil)].paredes) - mediana(minimosMaterial) -
                            libmpv);
    return 0;
}
