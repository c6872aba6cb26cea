#!/usr/bin/env bash
# Confere, do Linux, que as fontes compilam para o Windows: passa cada .cpp pelo g++ do MinGW-w64 só
# até a análise (-fsyntax-only), com os cabeçalhos do Qt desta máquina. Pega erros nos ramos
# Q_OS_WIN (DPAPI, energia, nomes da libmpv, pastas) sem uma máquina Windows; e compila o .rc (ícone
# e versão) com o windres. Não liga nem gera executável.
# Pede o pacote g++-mingw-w64-x86-64-posix e um build já configurado (make compilar).
# Uso: scripts/verificar-windows.sh [PASTA-DO-BUILD]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build}
gxx=x86_64-w64-mingw32-g++-posix
command -v "$gxx" >/dev/null || { echo "verificar-windows: falta o $gxx (apt-get install g++-mingw-w64-x86-64-posix)" >&2; exit 2; }
[ -d "$build/gerado" ] || { echo "verificar-windows: configure o build antes (make compilar)" >&2; exit 2; }

# Cabeçalhos de fora do Qt, sem trazer junto o resto de /usr/include (que é do Linux).
extras=$(mktemp -d)
trap 'rm -rf "$extras"' EXIT
ln -s /usr/include/mpv "$extras/mpv"
ln -s /usr/include/qt6keychain "$extras/qt6keychain"
ln -s /usr/include/simdjson.h "$extras/simdjson.h"
# GStreamer e GLib do compartilhamento de tela (o glibconfig.h é o do Linux: confere o nosso código,
# não a configuração da GLib no Windows).
for g in gstreamer-1.0/gst glib-2.0/glib glib-2.0/glib.h glib-2.0/gobject glib-2.0/glib-object.h glib-2.0/gmodule.h; do
  ln -s "/usr/include/$g" "$extras/$(basename "$g")"
done
ln -s /usr/lib/x86_64-linux-gnu/glib-2.0/include/glibconfig.h "$extras/glibconfig.h"

qt=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
inclusoes=(-I"$raiz/src" -I"$raiz" -I"$qt" -I"$extras" -I"$build/gerado" -I/usr/include/qcoro6 -I/usr/include/qcoro6/qcoro -I/usr/include/qcoro6/QCoro)
for m in QtCore QtGui QtNetwork QtWebSockets QtDBus QtQml QtQuick QtQuickControls2 QtSvg QtOpenGL; do inclusoes+=(-I"$qt/$m"); done
while IFS= read -r d; do inclusoes+=(-I"$d"); done < <(cd "$raiz" && git ls-files '*.h' | xargs -n1 dirname | sort -u | sed "s|^|$raiz/|")
while IFS= read -r d; do inclusoes+=(-I"$d"); done < <(find "$build" -path '*_autogen/include' -type d)

versao=$(sed -n 's/^project(Corvana VERSION \([0-9.]*\).*/\1/p' "$raiz/CMakeLists.txt")
falhas=0
cd "$raiz"
# Fora ficam as fontes que só existem no Linux e o empacotador de ícone (roda na máquina que compila).
for f in $(git ls-files 'src/*.cpp' 'relay/*.cpp' 'cli/*.cpp' | grep -v -E 'cofre_linux|despachante_epoll|empacotar_ico'); do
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
