#include "app/app.h"

#include "core/espera.h"
#include "core/estado.h"
#include "core/memoria.h"
#include "player/libmpv.h"
#include "telas/tema_qml.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <clocale>
#include <future>
#include <cstdio>
#include <ctime>
#include <utility>

Q_LOGGING_CATEGORY(lcApp, "corvana.app.app")

namespace app {
namespace {

// Medida da partida: desde a entrada do programa até o primeiro quadro desenhado.
QElapsedTimer &relogioPartida()
{
    static QElapsedTimer relogio;
    return relogio;
}

// Marcas de tempo dos passos, para o relatório da medida.
struct Marcas {
    qint64 aplicacao = -1, mpv = -1, estado = -1, raiz = -1;
};
Marcas &marcas()
{
    static Marcas m;
    return m;
}

// O tempo de CPU da thread que chama, em ms (-1 onde o sistema não o dá): menos sensível que o
// relógio à carga da máquina, mostra o que saiu da thread da interface para outras.
long long cpuDaThreadMs()
{
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec cpu{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
        return static_cast<long long>(cpu.tv_sec) * 1000 + cpu.tv_nsec / 1000000;
#endif
    return -1;
}

// CORVANA_MEDIR_PARTIDA=1 imprime o tempo até o primeiro quadro; "sair" imprime e encerra (benchmark).
void medirPrimeiroQuadro(QQmlApplicationEngine &motor)
{
    const QByteArray pedido = qgetenv("CORVANA_MEDIR_PARTIDA");
    if (pedido.isEmpty()) return;
    auto *janela = motor.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(motor.rootObjects().first());
    if (!janela) return;
    const bool sair = pedido == "sair";
    // A conexão é enfileirada (o sinal vem da thread de renderização): vários quadros podem chegar à
    // fila antes de ela ser desfeita, e só o primeiro conta.
    auto conexao = std::make_shared<QMetaObject::Connection>();
    auto feito = std::make_shared<bool>(false);
    *conexao = QObject::connect(
        janela, &QQuickWindow::frameSwapped, janela,
        [conexao, feito, sair] {
            QObject::disconnect(*conexao);
            if (std::exchange(*feito, true)) return;
            const Marcas &m = marcas();
            std::printf("corvana: primeiro quadro em %lld ms (aplicação %lld, libmpv %lld, estado %lld, raiz %lld, "
                        "cpu da interface %lld)\n",
                        static_cast<long long>(relogioPartida().elapsed()), static_cast<long long>(m.aplicacao),
                        static_cast<long long>(m.mpv), static_cast<long long>(m.estado), static_cast<long long>(m.raiz),
                        cpuDaThreadMs());
            std::fflush(stdout);
            if (sair) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        },
        Qt::QueuedConnection);
}

// Marca na raiz que o primeiro quadro foi desenhado (as seções adiadas nascem aí), ou que o limite
// passou sem ele. Uma vez só.
void liberarSecoesNoPrimeiroQuadro(QQuickWindow &janela)
{
    auto conexao = std::make_shared<QMetaObject::Connection>();
    auto liberar = [conexao, &janela] {
        QObject::disconnect(*conexao);
        janela.setProperty("primeiroQuadroDesenhado", true);
    };
    // O sinal vem da thread de renderização; a marca é posta na thread da interface.
    *conexao = QObject::connect(&janela, &QQuickWindow::frameSwapped, &janela, liberar, Qt::QueuedConnection);
    QTimer::singleShot(limiteSecoesAdiadas, &janela, liberar);
}

} // namespace

void antesDaAplicacao()
{
    relogioPartida().start();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

namespace {
// Empresa e produto dão a pasta dos dados do usuário (…/Corvana/Corvana); valem antes de a
// aplicação existir.
void definirNomes()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Corvana"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvana"));
}
} // namespace

void prepararAplicacao()
{
    definirNomes();
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANA_VERSAO));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Corvana"));
    // Liga as janelas à entrada de menu instalada (corvana.desktop), como o Wayland pede.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvana"));
    std::setlocale(LC_NUMERIC, "C");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    TemaQml::carregarFontes();
    QFont fonte(QStringLiteral("Roboto"));
    fonte.setPixelSize(14);
    QGuiApplication::setFont(fonte);
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/marca/icone-192.png")));
    marcas().aplicacao = relogioPartida().elapsed();
}

namespace {

// Passo 2: a frase da falha, ou vazio quando a libmpv carregou.
QString carregarMpv()
{
    QString erro;
    if (!mpv::carregar(&erro)) {
        if (erro.isEmpty()) erro = QStringLiteral("Não foi possível carregar a biblioteca de vídeo (libmpv).");
        return erro;
    }
    marcas().mpv = relogioPartida().elapsed();
    return {};
}

// Passo 3: espera a abertura, com limite, sem publicar. A frase da falha, ou vazio.
QString abrirEstado(QCoro::Task<std::unique_ptr<Estado>> abertura, std::chrono::milliseconds limite,
                    std::unique_ptr<Estado> &aberto)
{
    try {
        aberto = tarefa::esperar(std::move(abertura), limite);
        if (!aberto) return QStringLiteral("Não foi possível abrir os dados do Corvana.");
        marcas().estado = relogioPartida().elapsed();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "falha ao abrir o estado:" << e.what();
        return QStringLiteral("Não foi possível abrir os dados do Corvana (%1).").arg(QString::fromUtf8(e.what()));
    }
    return {};
}

// Passos 2 a 4 com a carga da libmpv e a leitura do arquivo do armazém já começadas.
QString iniciarServicos(std::future<QString> cargaMpv, QFuture<Preferencias> leitura)
{
    // A libmpv (e as dezenas de bibliotecas do FFmpeg que ela traz) carrega numa thread à parte
    // enquanto o armazém abre nesta. As duas terminam antes de `estado` ser definido; sem a libmpv
    // a partida para ali, com o armazém aberto mas nunca publicado, como se ele não tivesse sido
    // aberto. A thread só mexe no que `mpv::carregar` guarda, lido aqui depois do get().
    std::unique_ptr<Estado> aberto;
    const QString erroEstado = abrirEstado(Estado::abrir(std::move(leitura), Cofre::doSistema()), limiteAbertura, aberto);
    if (const QString erroMpv = cargaMpv.get(); !erroMpv.isEmpty()) return erroMpv;
    if (!erroEstado.isEmpty()) return erroEstado;
    definirEstado(std::move(aberto));
    return {};
}

std::future<QString> comecarCargaMpv() { return std::async(std::launch::async, carregarMpv); }

} // namespace

QString iniciarServicos()
{
    return iniciarServicos(comecarCargaMpv(), Estado::lerArquivo(Estado::arquivoPadrao()));
}

QString publicarEstado(QCoro::Task<std::unique_ptr<Estado>> abertura, std::chrono::milliseconds limite)
{
    std::unique_ptr<Estado> aberto;
    if (QString erro = abrirEstado(std::move(abertura), limite, aberto); !erro.isEmpty()) return erro;
    definirEstado(std::move(aberto));
    return {};
}

QUrl urlRaiz() { return QUrl(QStringLiteral("qrc:/qt/qml/Corvana/Telas/CorvanaApp.qml")); }

bool mostrarRaiz(QQmlApplicationEngine &motor, const MostrarJanela &mostrar)
{
    prepararMotor(motor);
    if (mostrar)
        motor.setInitialProperties({{QStringLiteral("visible"), false}, {QStringLiteral("adiarSecoes"), true}});
    motor.load(urlRaiz());
    if (motor.rootObjects().isEmpty()) return false;
    auto *janela = qobject_cast<QQuickWindow *>(motor.rootObjects().constFirst());
    if (!janela) return false;
    marcas().raiz = relogioPartida().elapsed();
    medirPrimeiroQuadro(motor);
    if (mostrar) {
        liberarSecoesNoPrimeiroQuadro(*janela);
        mostrar(*janela);
    }
    return true;
}

int executar(int argc, char **argv, const std::function<int(const QString &)> &aoFalhar, const MostrarJanela &mostrar)
{
    antesDaAplicacao();
    // Uma vez, antes de qualquer lista: os limiares de memória do processo (core/memoria.h).
    memoria::ajustarProcesso();
    // O arquivo do armazém começa a ser lido já, numa thread do pool: com uma lista importada são
    // dezenas de MB, e a leitura corre enquanto a carga da libmpv segura a criação da aplicação
    // (o carregador dinâmico só atende um dlopen de cada vez). Vem antes da libmpv porque criar
    // uma thread também espera por ele. Nada do armazém é publicado antes do passo 4.
    definirNomes();
    QFuture<Preferencias> leitura = Estado::lerArquivo(Estado::arquivoPadrao());
    // A libmpv começa a carregar já, enquanto a aplicação, as fontes e o QML se preparam.
    std::future<QString> cargaMpv = comecarCargaMpv();
    QGuiApplication aplicacao(argc, argv);
    prepararAplicacao();

    // Os tipos da raiz (arquivos QML, importações e plugins) são compilados pela thread de carga do
    // QML enquanto os passos 2 e 3 correm; nenhum objeto da interface é criado antes do passo 5,
    // que só reaproveita o que já estiver compilado.
    QQmlApplicationEngine motor;
    prepararMotor(motor);
    const QQmlComponent compilacaoAntecipada(&motor, urlRaiz(), QQmlComponent::Asynchronous);

    const QString erro = iniciarServicos(std::move(cargaMpv), std::move(leitura));
    if (!erro.isEmpty()) return aoFalhar(erro);

    if (!mostrarRaiz(motor, mostrar)) {
        std::fprintf(stderr, "%s\n", falhaVista);
        return aoFalhar(QStringLiteral("Não foi possível montar a interface do Corvana."));
    }
    return aplicacao.exec();
}

} // namespace app
