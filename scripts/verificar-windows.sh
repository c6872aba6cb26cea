#!/usr/bin/env bash
# Confere, do Linux, que as fontes compilam para o Windows: passa cada .cpp pelo g++ do MinGW-w64 só
# até a análise (-fsyntax-only), com os cabeçalhos do Qt desta máquina. Pega erros nos ramos
# Q_OS_WIN (DPAPI, energia, nomes da libmpv, pastas) sem uma máquina Windows; e compila o .rc (ícone
# e versão) com o windres. Não liga nem gera executável.
# Pede o pacote g++-mingw-w64-x86-64-posix e um build já configurado (make compilar).
# Uso: scripts/verificar-windows.sh [PASTA-DO-BUILD [FONTE.cpp...]]   (fontes a partir da raiz; sem
# elas, a árvore toda, uns 8 min com 2 núcleos)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
shift || true
case "$build" in /*) ;; *) build="$(pwd)/$build" ;; esac
escolhidas=("$@")
gxx=x86_64-w64-mingw32-g++-posix
command -v "$gxx" >/dev/null || { echo "verificar-windows: falta o $gxx (apt-get install g++-mingw-w64-x86-64-posix)" >&2; exit 2; }
[ -d "$build/gerado" ] || { echo "verificar-windows: configure o build antes (make compilar)" >&2; exit 2; }

# Cabeçalhos de fora do Qt, sem trazer junto o resto de /usr/include (que é do Linux).
extras=$(mktemp -d)
trap 'rm -rf "$extras"' EXIT
ln -s /usr/include/mpv "$extras/mpv"
ln -s /usr/include/qt6keychain "$extras/qt6keychain"
ln -s /usr/include/simdjson.h "$extras/simdjson.h"
# GStreamer e GLib do compartilhamento de tela: o Debian não tem esses cabeçalhos para o MinGW, então
# entram os do Linux. O glibconfig.h do Linux é LP64 (long de 64 bits); o Windows é LLP64, e lá os
# tipos de 64 bits, de tamanho e de ponteiro da GLib são long long: a cópia abaixo troca só isso, para
# que um GPOINTER_TO_INT ou um gsize do nosso código sejam conferidos como no Windows. O resto da
# configuração da GLib do Windows (G_OS_WIN32, exportações das DLLs) fica sem conferir aqui.
for g in gstreamer-1.0/gst glib-2.0/glib glib-2.0/glib.h glib-2.0/gobject glib-2.0/glib-object.h glib-2.0/gmodule.h; do
  ln -s "/usr/include/$g" "$extras/$(basename "$g")"
done
sed -E \
  -e 's/^typedef signed long (gint64|gssize|gintptr);/typedef signed long long \1;/' \
  -e 's/^typedef unsigned long (guint64|gsize|guintptr);/typedef unsigned long long \1;/' \
  -e 's/\(val##L\)/(val##LL)/; s/\(val##UL\)/(val##ULL)/' \
  -e 's/(_MODIFIER[[:space:]]+)"l"$/\1"ll"/; s/"li"$/"lli"/; s/"lu"$/"llu"/' \
  -e 's/^(#define GLIB_SIZEOF_LONG[[:space:]]+)8/\14/' \
  -e 's/^(#define G_MAXSIZE[[:space:]]+)G_MAXULONG/\1G_MAXUINT64/' \
  -e 's/^(#define G_MINSSIZE[[:space:]]+)G_MINLONG/\1G_MININT64/' \
  -e 's/^(#define G_MAXSSIZE[[:space:]]+)G_MAXLONG/\1G_MAXINT64/' \
  -e '/POINTER/ { s/\(glong\)/(gint64)/; s/\(gulong\)/(guint64)/; }' \
  -e '/^#define GU?LONG_TO_/ s/INT64_TO_/INT32_TO_/' \
  /usr/lib/x86_64-linux-gnu/glib-2.0/include/glibconfig.h > "$extras/glibconfig.h"

qt=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
inclusoes=(-I"$raiz/src" -I"$raiz" -I"$qt" -I"$extras" -I"$build/gerado" -I/usr/include/qcoro6 -I/usr/include/qcoro6/qcoro -I/usr/include/qcoro6/QCoro)
for m in QtCore QtGui QtNetwork QtWebSockets QtDBus QtQml QtQuick QtQuickControls2 QtSvg QtOpenGL; do inclusoes+=(-I"$qt/$m"); done
while IFS= read -r d; do inclusoes+=(-I"$d"); done < <(cd "$raiz" && git ls-files '*.h' | xargs -n1 dirname | sort -u | sed "s|^|$raiz/|")
while IFS= read -r d; do inclusoes+=(-I"$d"); done < <(find "$build" -path '*_autogen/include' -type d)
# Cabeçalhos que o CMake gera ao configurar (a lista de plugins QML de src/app, por exemplo).
while IFS= read -r d; do inclusoes+=(-I"$d"); done < <(find "$build" -name gerado -type d -not -path '*/CMakeFiles/*')

versao=$(sed -n 's/^project(Corvana VERSION \([0-9.]*\).*/\1/p' "$raiz/CMakeLists.txt")
falhas=0
cd "$raiz"
# Fora ficam as fontes que só existem no Linux e o empacotador de ícone (roda na máquina que compila).
if [ ${#escolhidas[@]} -gt 0 ]; then
  fontes=("${escolhidas[@]}")
else
  mapfile -t fontes < <(git ls-files 'src/*.cpp' 'relay/*.cpp' 'cli/*.cpp' | grep -v -E 'cofre_linux|despachante_epoll|empacotar_ico')
fi
for f in "${fontes[@]}"; do
  if ! saida=$("$gxx" -std=c++20 -fsyntax-only -w -DCORVANA_VERSAO="\"$versao\"" "${inclusoes[@]}" "$f" 2>&1); then
    echo "== $f"; echo "$saida" | grep -E 'error' | head -n 10
    falhas=$((falhas + 1))
  fi
done
# Os recursos do .exe (ícone e versão) pelo windres, com o .ico que o build montou.
ico="$build/src/host/icone/corvana.ico"
if [ -f "$ico" ]; then
  IFS=. read -r maior menor correcao <<<"$versao"
  printf '#define CORVANA_VERSAO_NUMEROS %s,%s,%s,0\n#define CORVANA_VERSAO_TEXTO "%s"\n' \
    "$maior" "${menor:-0}" "${correcao:-0}" "$versao" > "$extras/versao_corvana.h"
  if ! saida=$(x86_64-w64-mingw32-windres -I"$extras" -I"$(dirname "$ico")" -i src/host/windows/corvana.rc \
                 -o "$extras/corvana_rc.o" 2>&1); then
    echo "== src/host/windows/corvana.rc"; echo "$saida" | head -n 10
    falhas=$((falhas + 1))
  fi
else
  echo "verificar-windows: sem $ico (make compilar), o .rc ficou de fora" >&2
fi

[ "$falhas" -eq 0 ] && echo "verificar-windows: todas as fontes e o .rc passam pelo MinGW" || { echo "verificar-windows: $falhas fonte(s) com erro"; exit 1; }
