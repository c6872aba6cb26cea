// Fontes de captura no Windows: monitores por EnumDisplayMonitors e janelas visíveis de topo com
// título, capturados pelo d3d11screencapturesrc (monitor pelo índice; janela pelo identificador,
// com a captura do Windows Graphics Capture, que pede GStreamer 1.24 ou mais novo no Windows).
#include "tela/webrtc/fontes.h"
#include "tela/webrtc/origem.h"

#ifdef Q_OS_WIN

#include <windows.h>

namespace {

// Holds the handle, the full monitor rectangle in virtual-screen coordinates and the device name
// from GetMonitorInfoW.
struct Monitor {
    HMONITOR handle;
    RECT area;
    QString nome;
};

// EnumDisplayMonitors callback. `dados` carries the QList being filled. A monitor whose info
// cannot be read is skipped, and returning TRUE keeps the enumeration going.
BOOL CALLBACK umMonitor(HMONITOR m, HDC, LPRECT, LPARAM dados)
{
    auto *lista = reinterpret_cast<QList<Monitor> *>(dados);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(m, &info)) lista->append({m, info.rcMonitor, QString::fromWCharArray(info.szDevice)});
    return TRUE;
}

// The list position becomes N in "tela:N", so ids follow EnumDisplayMonitors order, and `para`
// enumerates again to resolve them.
QList<Monitor> monitores()
{
    QList<Monitor> lista;
    EnumDisplayMonitors(nullptr, nullptr, umMonitor, reinterpret_cast<LPARAM>(&lista));
    return lista;
}

QString tituloDe(HWND w)
{
    wchar_t texto[512];
    // A title longer than 511 characters comes back cut, because the buffer also holds the
    // terminating null. A window with no title gives an empty string.
    const int n = GetWindowTextW(w, texto, 512);
    return n > 0 ? QString::fromWCharArray(texto, n).trimmed() : QString();
}

BOOL CALLBACK umaJanela(HWND w, LPARAM dados)
{
    auto *lista = reinterpret_cast<QList<FonteCaptura> *>(dados);
    // Only visible, unowned windows that are not tool windows and have a non-empty title are kept.
    // Every branch returns TRUE, so one rejected window never stops EnumWindows.
    if (!IsWindowVisible(w) || GetWindow(w, GW_OWNER) != nullptr) return TRUE;
    if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
    const QString titulo = tituloDe(w);
    if (titulo.isEmpty()) return TRUE;
    // The HWND goes into the id as its pointer value in decimal, which `para` parses back with
    // toULongLong.
    lista->append({QStringLiteral("janela:%1").arg(quint64(reinterpret_cast<quintptr>(w))), TipoFonte::janela, titulo});
    return TRUE;
}

// Rounds down to even with a floor of 2: 1365 becomes 1364, and 1 or 0 becomes 2.
int par(int v) { return qMax(2, v & ~1); }

} // namespace

namespace origem {

QList<FonteCaptura> listar()
{
    QList<FonteCaptura> lista;
    const QList<Monitor> ms = monitores();
    for (qsizetype i = 0; i < ms.size(); ++i)
        lista.append({QStringLiteral("tela:%1").arg(i), TipoFonte::tela,
                      QStringLiteral("Tela %1 (%2)").arg(i + 1).arg(ms[i].nome)});
    EnumWindows(umaJanela, reinterpret_cast<LPARAM>(&lista));
    return lista;
}

std::optional<Origem> para(const std::optional<QString> &fonte, QString *motivo)
{
    const QString id = fonte.value_or(QStringLiteral("tela:0"));
    bool ok = false;
    if (id.startsWith(QLatin1String("tela:"))) {
        // Anything after "tela:" that is not an integer below the current monitor count fails, for
        // example "tela:x", or "tela:3" with two monitors.
        const int i = id.mid(5).toInt(&ok);
        const QList<Monitor> ms = monitores();
        if (!ok || i < 0 || i >= ms.size()) {
            *motivo = QStringLiteral("tela não encontrada");
            return std::nullopt;
        }
        const RECT &r = ms[i].area;
        Origem o;
        o.elemento = QStringLiteral("d3d11screencapturesrc show-cursor=true monitor-index=%1 ! d3d11download").arg(i);
        o.tamanho = QSize(par(r.right - r.left), par(r.bottom - r.top));
        return o;
    }
    if (id.startsWith(QLatin1String("janela:"))) {
        const quint64 h = id.mid(7).toULongLong(&ok);
        HWND w = reinterpret_cast<HWND>(quintptr(h));
        RECT r{};
        // The handle must still name a window, and its client area, not the outer frame, gives the
        // size.
        if (!ok || !IsWindow(w) || !GetClientRect(w, &r)) {
            *motivo = QStringLiteral("janela não encontrada");
            return std::nullopt;
        }
        Origem o;
        o.elemento = QStringLiteral("d3d11screencapturesrc show-cursor=true capture-api=wgc window-handle=%1 ! "
                                    "d3d11download")
                         .arg(h);
        o.tamanho = QSize(par(r.right - r.left), par(r.bottom - r.top));
        return o;
    }
    *motivo = QStringLiteral("fonte de captura desconhecida");
    return std::nullopt;
}

} // namespace origem

#endif
