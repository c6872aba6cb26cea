// corvana-cli transmitir / assistir: o compartilhamento de tela sem janela, pelas mesmas sessões
// (Transmissao, Recepcao) da página. Serve numa máquina sem o programa, para medir e para
// conferir a interoperabilidade com outros pares WebRTC.
#include "compartilhar.h"

#include "tela/configuracao_peer.h"
#include "tela/recepcao.h"
#include "tela/sinal.h"
#include "tela/transmissao.h"
#include "tela/webrtc/fontes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <qcorotask.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace compartilhar {

// main prints this after its own usage text, both for --help and when executar returns 2.
const char uso[] = "\n  corvana-cli transmitir [--fonte ID] [--listar-fontes] [--relay URL] [--ice-loopback]\n"
                   "  corvana-cli assistir CODIGO [--segundos N] [--salvar-quadro ARQ.png] [--relay URL]\n"
                   "                       [--ice-loopback]\n"
                   "\n"
                   "transmitir compartilha uma tela ou janela (--listar-fontes mostra as fontes: id, tipo, nome)\n"
                   "e imprime \"SALA 123456\"; depois, a cada mudança, \"espectador entrou (N assistindo)\" ou\n"
                   "\"espectador saiu (N assistindo)\". Para com Ctrl+C ou SIGTERM.\n"
                   "assistir entra na sala, imprime as mudanças de situação e, no fim, uma linha\n"
                   "\"RESULTADO quadros=N fps=F tamanho=LxA primeiro_quadro_ms=T\".\n"
                   "  --relay URL     outro relay: ws:// só no loopback, wss:// em qualquer endereço\n"
                   "  --ice-loopback  ICE só em 127.0.0.1 (testes e benchmarks)\n";

namespace {

// Written only by the signal handler, as the sig_atomic_t type the C standard lets a handler
// write. rodarAte polls it instead of acting inside the handler.
volatile std::sig_atomic_t g_interrompido = 0;

void aoSinal(int) { g_interrompido = 1; }

// Flushes after every line, so a process reading a pipe sees "SALA …" and each status change as
// soon as it happens.
void linha(const QString &s)
{
    const QByteArray b = s.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fflush(stdout);
}

void linhaErro(const QString &s)
{
    const QByteArray b = s.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
}

// ws:// só para o loopback: a sinalização em texto claro deixaria um intermediário trocar as
// descrições de sessão (e com elas a identidade DTLS do par).
std::optional<QUrl> lerRelay(const QString &texto, QString *motivo)
{
    // Rejects unparsable text, a missing host, and any user info, query or fragment before the
    // scheme is checked.
    QUrl url(texto, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        *motivo = QStringLiteral("endereço de relay inválido: %1").arg(texto);
        return std::nullopt;
    }
    const QString esquema = url.scheme().toLower();
    if (esquema == QLatin1String("ws")) {
        const QString host = url.host();
        const QHostAddress ip(host);
        if (!(host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
              (!ip.isNull() && ip.isLoopback()))) {
            *motivo = QStringLiteral("ws:// só é aceito no loopback (127.0.0.0/8, localhost, [::1]); use wss://");
            return std::nullopt;
        }
    } else if (esquema != QLatin1String("wss")) {
        *motivo = QStringLiteral("o relay deve ser ws:// ou wss://: %1").arg(texto);
        return std::nullopt;
    }
    if (url.path().isEmpty() || url.path() == QLatin1String("/")) url.setPath(QStringLiteral("/ws"));
    return url;
}

struct Opcoes {
    QString comando;
    QString codigo;
    std::optional<QString> fonte;
    bool listarFontes = false;
    std::optional<QUrl> relay;
    bool iceLoopback = false;
    std::optional<double> segundos;
    QString salvarQuadro;
};

// Returns nullopt on any misuse. motivo is filled only by lerRelay, so executar prints a message
// just for a bad relay and otherwise only the exit code signals the error.
std::optional<Opcoes> interpretar(const QStringList &args, QString *motivo)
{
    Opcoes o;
    o.comando = args.value(0);
    QStringList posicionais;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Advances i past the value even when the value is missing. An empty argument counts as
        // missing.
        auto valor = [&]() -> std::optional<QString> {
            if (++i >= args.size() || args[i].isEmpty()) return std::nullopt;
            return args[i];
        };
        if (a == QLatin1String("--relay")) {
            const auto v = valor();
            if (!v) return std::nullopt;
            o.relay = lerRelay(*v, motivo);
            if (!o.relay) return std::nullopt;
        } else if (a == QLatin1String("--ice-loopback")) {
            o.iceLoopback = true;
        } else if (a == QLatin1String("--fonte") && o.comando == QLatin1String("transmitir")) {
            o.fonte = valor();
            if (!o.fonte) return std::nullopt;
        } else if (a == QLatin1String("--listar-fontes") && o.comando == QLatin1String("transmitir")) {
            o.listarFontes = true;
        } else if (a == QLatin1String("--segundos") && o.comando == QLatin1String("assistir")) {
            const auto v = valor();
            bool ok = false;
            // The value must parse as a number greater than zero: "0", "-1" and "abc" are all
            // rejected.
            const double s = v ? v->toDouble(&ok) : 0;
            if (!ok || s <= 0) return std::nullopt;
            o.segundos = s;
        } else if (a == QLatin1String("--salvar-quadro") && o.comando == QLatin1String("assistir")) {
            const auto v = valor();
            if (!v) return std::nullopt;
            o.salvarQuadro = *v;
        } else if (a.startsWith(QLatin1String("--"))) {
            return std::nullopt;
        } else {
            posicionais << a;
        }
    }
    // transmitir accepts no positional arguments and assistir exactly one, the room code. Any
    // other command name yields nullopt.
    if (o.comando == QLatin1String("transmitir") && posicionais.isEmpty()) return o;
    if (o.comando == QLatin1String("assistir") && posicionais.size() == 1) {
        o.codigo = posicionais[0];
        return o;
    }
    return std::nullopt;
}

// Espera no laço de eventos até `pronto()` ou uma interrupção (Ctrl+C, SIGTERM).
void rodarAte(const std::function<bool()> &pronto)
{
    // Checks pronto before exec, so a condition that already holds returns without entering the
    // loop. Polling every 50 ms means both the condition and a signal are noticed up to 50 ms
    // late.
    QEventLoop laco;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, &laco, [&] {
        if (g_interrompido || pronto()) laco.quit();
    });
    relogio.start(50);
    if (!(g_interrompido || pronto())) laco.exec();
}

// Failures are not reported as exceptions. The wrapper coroutine swallows them and only sets fim,
// so callers read the outcome from the session's state and error text.
template <typename T>
void esperarTarefa(QCoro::Task<T> tarefa)
{
    bool fim = false;
    [](QCoro::Task<T> t, bool *fim) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {}
        *fim = true;
    }(std::move(tarefa), &fim);
    // When the task finished synchronously, fim is already true and exec is skipped. Otherwise the
    // loop polls fim every 20 ms.
    QEventLoop laco;
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, &laco, [&] {
        if (fim) laco.quit();
    });
    relogio.start(20);
    // Sem limite próprio: cada passo das sessões já tem o seu (relay 12 s, WebRTC 10 s).
    if (!fim) laco.exec();
}

int transmitir(const Opcoes &o)
{
    if (o.listarFontes) {
        QList<FonteCaptura> fontes;
        esperarTarefa(
            [](QList<FonteCaptura> *saida) -> QCoro::Task<void> { *saida = co_await listarFontes(); }(&fontes));
        // Prints one tab-separated line per source: id, "tela" or "janela", and name.
        for (const FonteCaptura &f : fontes)
            linha(
                QStringLiteral("%1\t%2\t%3")
                    .arg(f.id, f.tipo == TipoFonte::tela ? QStringLiteral("tela") : QStringLiteral("janela"), f.nome));
        return 0;
    }
    Transmissao t;
    QString codigoMostrado;
    int espectadores = 0;
    QString erroMostrado;
    // Prints only changes. The room code is printed whenever a new non-empty value appears. The
    // viewer count moves one step at a time, so a jump from 0 to 2 prints "1 assistindo" and then
    // "2 assistindo".
    QObject::connect(&t, &Transmissao::mudou, [&] {
        if (!t.codigoTexto().isEmpty() && t.codigoTexto() != codigoMostrado) {
            codigoMostrado = t.codigoTexto();
            linha(QStringLiteral("SALA %1").arg(codigoMostrado));
        }
        const int n = t.espectadores();
        for (; espectadores < n; ++espectadores)
            linha(QStringLiteral("espectador entrou (%1 assistindo)").arg(espectadores + 1));
        for (; espectadores > n; --espectadores)
            linha(QStringLiteral("espectador saiu (%1 assistindo)").arg(espectadores - 1));
        // Um "erro" do relay com a sala no ar não para a transmissão: só aparece.
        if (!t.erroTexto().isEmpty() && t.erroTexto() != erroMostrado && !t.codigoTexto().isEmpty()) {
            erroMostrado = t.erroTexto();
            linhaErro(erroMostrado);
        }
    });
    esperarTarefa(t.iniciarTarefa(o.fonte));
    // A state of "parado" right after iniciarTarefa means the start failed.
    if (t.estado() == QLatin1String("parado")) {
        linhaErro(t.erroTexto().isEmpty() ? QStringLiteral("A transmissão não começou.") : t.erroTexto());
        return 1;
    }
    // Returns when the session stops by itself or when g_interrompido is set. Only the interrupted
    // case reaches pararTarefa and exits with 0.
    rodarAte([&] { return t.estado() == QLatin1String("parado"); });
    if (t.estado() == QLatin1String("parado")) {
        // Parou sozinha: a conexão com o relay caiu.
        linhaErro(t.erroTexto());
        return 1;
    }
    esperarTarefa(t.pararTarefa());
    return 0;
}

int assistir(const Opcoes &o)
{
    Recepcao r;
    QString situacao;
    QElapsedTimer relogio;
    // primeiroQuadroMs stays -1 until a frame arrives, and RESULTADO prints -1 when none came.
    qint64 primeiroQuadroMs = -1;
    qint64 quadros = 0;
    qint64 inicioQuadros = 0, fimQuadros = 0;
    QObject::connect(&r, &Recepcao::mudou, [&] {
        if (r.situacao() != situacao) {
            situacao = r.situacao();
            linha(QStringLiteral("situacao %1").arg(situacao));
        }
    });
    // Only signals where temQuadro() holds count as frames. A second connection to the same signal
    // keeps the latest image for the size and for --salvar-quadro.
    QObject::connect(r.renderizador(), &Renderizador::quadroNovo, [&] {
        if (!r.renderizador()->temQuadro()) return;
        const qint64 agora = relogio.elapsed();
        if (primeiroQuadroMs < 0) {
            primeiroQuadroMs = agora;
            inicioQuadros = agora;
        }
        ++quadros;
        fimQuadros = agora;
    });
    // The clock starts before entrarTarefa, so primeiro_quadro_ms and the --segundos limit both
    // include the time spent joining.
    relogio.start();
    QImage ultimo;
    QObject::connect(r.renderizador(), &Renderizador::quadroNovo, [&] {
        if (r.renderizador()->temQuadro()) ultimo = r.renderizador()->quadro();
    });
    esperarTarefa(r.entrarTarefa(o.codigo));
    int saida = 0;
    if (r.situacao() == QLatin1String("parado")) {
        linhaErro(r.erroTexto());
        return 1;
    }
    // Converts seconds to milliseconds: --segundos 2.5 gives 2500. -1 means no limit.
    const qint64 limite = o.segundos ? qint64(*o.segundos * 1000) : -1;
    rodarAte([&] {
        return r.situacao() == QLatin1String("parado") || r.situacao() == QLatin1String("encerrada") ||
               (limite >= 0 && relogio.elapsed() >= limite);
    });
    // Only "parado" is a failure. Reaching "encerrada", hitting the time limit or an interrupt all
    // end with 0 unless saving the frame fails.
    if (r.situacao() == QLatin1String("parado")) {
        linhaErro(r.erroTexto().isEmpty() ? QStringLiteral("Conexão com o servidor perdida.") : r.erroTexto());
        saida = 1;
    }
    esperarTarefa(r.sairTarefa());
    const double duracao = (fimQuadros - inicioQuadros) / 1000.0;
    // Counts intervals between the first and last frame: 31 frames 1000 ms apart give 30.0 fps.
    // One frame, or none, gives 0.
    const double fps = quadros > 1 && duracao > 0 ? (quadros - 1) / duracao : 0.0;
    linha(QStringLiteral("RESULTADO quadros=%1 fps=%2 tamanho=%3x%4 primeiro_quadro_ms=%5")
              .arg(quadros)
              .arg(fps, 0, 'f', 1)
              .arg(ultimo.width())
              .arg(ultimo.height())
              .arg(primeiroQuadroMs));
    if (!o.salvarQuadro.isEmpty()) {
        // Fails when no frame ever arrived or when saving as PNG fails.
        if (ultimo.isNull() || !ultimo.save(o.salvarQuadro, "PNG")) {
            linhaErro(QStringLiteral("Não foi possível salvar o quadro em %1.").arg(o.salvarQuadro));
            saida = 1;
        }
    }
    return saida;
}

} // namespace

bool eDeCompartilhamento(const QString &comando)
{
    return comando == QLatin1String("transmitir") || comando == QLatin1String("assistir");
}

int executar(const QStringList &args)
{
    QString motivo;
    const std::optional<Opcoes> o = interpretar(args, &motivo);
    if (!o) {
        if (!motivo.isEmpty()) linhaErro(motivo);
        return 2;
    }
    // The relay address and the ICE restriction are applied before any session object exists. The
    // signal handlers are installed only after parsing succeeds.
    if (o->relay) Sinal::definirEndereco(*o->relay);
    if (o->iceLoopback) definirIceSomenteLoopback(true);
    std::signal(SIGINT, aoSinal);
    std::signal(SIGTERM, aoSinal);
    return o->comando == QLatin1String("transmitir") ? transmitir(*o) : assistir(*o);
}

} // namespace compartilhar
