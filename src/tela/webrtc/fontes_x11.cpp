// Fontes de captura no Linux (X11): monitores pelo XRandR; janelas pela lista de clientes do
// gerenciador de janelas, ou pelos filhos mapeados da raiz quando não há gerenciador.
#include "tela/webrtc/fontes.h"
#include "tela/webrtc/origem.h"

#ifndef Q_OS_WIN

#include <QLoggingCategory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <mutex>

namespace {

// Debug messages from this category appear only when debug output is enabled for it, since the
// default threshold is info.
Q_LOGGING_CATEGORY(lcFontes, "corvana.tela.fontes", QtInfoMsg)

// Uma janela capturada pode sumir a qualquer momento (fechada, desmapeada): o tratador padrão do
// Xlib encerraria o processo no primeiro BadWindow/BadMatch. Este registra e segue.
int tratarErroX(Display *, XErrorEvent *erro)
{
    qCDebug(lcFontes) << "erro do X ignorado: código" << int(erro->error_code) << "pedido" << int(erro->request_code);
    // Returning 0 after logging lets Xlib continue instead of exiting.
    return 0;
}

void instalarTratadorErros()
{
    // Runs once per process, before any display is opened. XInitThreads must come before other
    // Xlib calls because listing runs off the interface thread. The error handler is process-wide,
    // so it covers every connection opened here.
    static std::once_flag uma;
    std::call_once(uma, [] {
        XInitThreads();
        XSetErrorHandler(tratarErroX);
    });
}

// Deleter that closes each function's own Display connection on every return path.
struct FecharDisplay {
    void operator()(Display *d) const
    {
        if (d) XCloseDisplay(d);
    }
};
using DisplayPtr = std::unique_ptr<Display, FecharDisplay>;

DisplayPtr abrirDisplay()
{
    instalarTratadorErros();
    // Each call opens a new connection to the server named by DISPLAY; null means it cannot be
    // reached, and callers treat that as no graphical server.
    return DisplayPtr(XOpenDisplay(nullptr));
}

struct Monitor {
    QString nome;
    int x, y, largura, altura;
};

QList<Monitor> monitores(Display *d)
{
    QList<Monitor> lista;
    int n = 0;
    // Asks for active monitors only; `n` receives the count, and a null result skips the loop.
    XRRMonitorInfo *info = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    for (int i = 0; i < n && info; ++i) {
        // A monitor without a name atom keeps an empty name, which `listar` then leaves out of the
        // label.
        char *nome = info[i].name != None ? XGetAtomName(d, info[i].name) : nullptr;
        lista.append({nome ? QString::fromUtf8(nome) : QString(), info[i].x, info[i].y, info[i].width, info[i].height});
        if (nome) XFree(nome);
    }
    if (info) XRRFreeMonitors(info);
    // With no monitor reported, one monitor at 0,0 covering the default screen is used, so
    // "tela:0" always resolves while a display is open.
    if (lista.isEmpty()) {
        // Sem XRandR utilizável: a tela inteira como um monitor só.
        Screen *s = DefaultScreenOfDisplay(d);
        lista.append({QString(), 0, 0, WidthOfScreen(s), HeightOfScreen(s)});
    }
    return lista;
}

QString nomeJanela(Display *d, Window w)
{
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netNome = XInternAtom(d, "_NET_WM_NAME", False);
    Atom tipo = None;
    int formato = 0;
    unsigned long n = 0, resto = 0;
    unsigned char *dados = nullptr;
    QString nome;
    // _NET_WM_NAME in UTF-8 is tried first. The length is in 32-bit units, so up to 4096 bytes of
    // title are read.
    if (XGetWindowProperty(d, w, netNome, 0, 1024, False, utf8, &tipo, &formato, &n, &resto, &dados) == Success &&
        dados && tipo == utf8 && formato == 8)
        nome = QString::fromUtf8(reinterpret_cast<const char *>(dados), int(n));
    if (dados) XFree(dados);
    // Falls back to the older WM_NAME through XFetchName, decoded in the local 8-bit encoding.
    if (nome.isEmpty()) {
        char *antigo = nullptr;
        if (XFetchName(d, w, &antigo) && antigo) nome = QString::fromLocal8Bit(antigo);
        if (antigo) XFree(antigo);
    }
    return nome.trimmed();
}

QList<Window> janelasDoGerenciador(Display *d)
{
    QList<Window> lista;
    Atom tipo = None;
    int formato = 0;
    unsigned long n = 0, resto = 0;
    unsigned char *dados = nullptr;
    // With True, XInternAtom returns None when the atom was never created, and none is created
    // here. The list then stays empty, and `listar` falls back to the window tree.
    Atom clientes = XInternAtom(d, "_NET_CLIENT_LIST", True);
    if (clientes != None &&
        XGetWindowProperty(d, DefaultRootWindow(d), clientes, 0, 65536, False, XA_WINDOW, &tipo, &formato, &n, &resto,
                           &dados) == Success &&
        dados && tipo == XA_WINDOW && formato == 32) {
        // Xlib returns format-32 property data as an array of C long, whatever the platform's word
        // size, hence unsigned long here.
        const auto *ids = reinterpret_cast<const unsigned long *>(dados);
        for (unsigned long i = 0; i < n; ++i) lista.append(Window(ids[i]));
    }
    if (dados) XFree(dados);
    return lista;
}

// Sem gerenciador de janelas: filhos diretos da raiz, mapeados e com nome.
QList<Window> janelasDaArvore(Display *d)
{
    QList<Window> lista;
    Window raiz = 0, pai = 0, *filhos = nullptr;
    unsigned int n = 0;
    // Only direct children of the root are examined; nested windows are never listed.
    if (XQueryTree(d, DefaultRootWindow(d), &raiz, &pai, &filhos, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a{};
            // Keeps only children that are viewable, are InputOutput (not input-only) and have a
            // name.
            if (XGetWindowAttributes(d, filhos[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput &&
                !nomeJanela(d, filhos[i]).isEmpty())
                lista.append(filhos[i]);
        }
    }
    if (filhos) XFree(filhos);
    return lista;
}

// Same even rounding as the Windows side: 1081 becomes 1080, and 1 becomes 2.
int par(int v) { return qMax(2, v & ~1); }

} // namespace

namespace origem {

QList<FonteCaptura> listar()
{
    QList<FonteCaptura> lista;
    DisplayPtr d = abrirDisplay();
    // No display gives an empty list.
    if (!d) return lista;
    const QList<Monitor> ms = monitores(d.get());
    for (qsizetype i = 0; i < ms.size(); ++i) {
        QString nome = QStringLiteral("Tela %1").arg(i + 1);
        if (!ms[i].nome.isEmpty()) nome += QStringLiteral(" (%1)").arg(ms[i].nome);
        lista.append({QStringLiteral("tela:%1").arg(i), TipoFonte::tela, nome});
    }
    QList<Window> janelas = janelasDoGerenciador(d.get());
    // The tree is scanned only when the window manager list is empty, whether no manager runs or
    // it lists no clients.
    if (janelas.isEmpty()) janelas = janelasDaArvore(d.get());
    for (Window w : janelas) {
        const QString nome = nomeJanela(d.get(), w);
        if (nome.isEmpty()) continue;
        // The X window id is written in decimal, which `para` parses back with toULongLong.
        lista.append({QStringLiteral("janela:%1").arg(quint64(w)), TipoFonte::janela, nome});
    }
    return lista;
}

std::optional<Origem> para(const std::optional<QString> &fonte, QString *motivo)
{
    DisplayPtr d = abrirDisplay();
    if (!d) {
        *motivo = QStringLiteral("sem acesso à tela (servidor gráfico X indisponível)");
        return std::nullopt;
    }
    const QString id = fonte.value_or(QStringLiteral("tela:0"));
    bool ok = false;
    if (id.startsWith(QLatin1String("tela:"))) {
        const int i = id.mid(5).toInt(&ok);
        // Monitors are read again here, so the index is checked against the current count, not the
        // one seen when listing.
        const QList<Monitor> ms = monitores(d.get());
        if (!ok || i < 0 || i >= ms.size()) {
            *motivo = QStringLiteral("tela não encontrada");
            return std::nullopt;
        }
        const Monitor &m = ms[i];
        const int l = par(m.largura), a = par(m.altura);
        Origem o;
        // ximagesrc takes end coordinates inclusively, hence the minus 1. A monitor at x=1920 with
        // width 1921 gives l=1920, startx=1920 and endx=3839, exactly 1920 columns.
        o.elemento = QStringLiteral("ximagesrc show-pointer=true use-damage=false startx=%1 starty=%2 endx=%3 endy=%4")
                         .arg(m.x)
                         .arg(m.y)
                         .arg(m.x + l - 1)
                         .arg(m.y + a - 1);
        o.tamanho = QSize(l, a);
        return o;
    }
    if (id.startsWith(QLatin1String("janela:"))) {
        const quint64 w = id.mid(7).toULongLong(&ok);
        XWindowAttributes a{};
        // Zero is rejected without asking the server. For a window that has gone away,
        // XGetWindowAttributes fails, and the error handler keeps the process running.
        if (!ok || w == 0 || !XGetWindowAttributes(d.get(), Window(w), &a)) {
            *motivo = QStringLiteral("janela não encontrada");
            return std::nullopt;
        }
        // A window that exists but is unmapped, or has an unmapped ancestor, gets its own message,
        // separate from a missing one.
        if (a.map_state != IsViewable) {
            *motivo = QStringLiteral("a janela não está visível");
            return std::nullopt;
        }
        Origem o;
        o.elemento = QStringLiteral("ximagesrc show-pointer=true use-damage=false xid=%1").arg(w);
        // The size is the window's own width and height made even; the element gets only the xid.
        o.tamanho = QSize(par(a.width), par(a.height));
        return o;
    }
    *motivo = QStringLiteral("fonte de captura desconhecida");
    return std::nullopt;
}

} // namespace origem

#endif
