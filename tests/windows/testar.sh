#!/usr/bin/env bash
# Compila o código só do Windows com o MinGW-w64 e roda os testes dele sob o wine.
# Cada execução usa um prefixo novo do wine (nada herdado de outra) e um único wineserver, que
# fica de pé do começo ao fim (sem ele cada teste esperaria o servidor subir). O depurador do wine
# é desligado: com ele, um teste que quebra poderia sair com 0.
# Uso: tests/windows/testar.sh [PASTA-DO-BUILD]   (padrão: build-windows na raiz)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$raiz/build-windows}
for programa in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver wineboot; do
  command -v "$programa" >/dev/null || {
    echo "testar-windows: falta o $programa (bash scripts/instalar-dependencias.sh)" >&2
    exit 2
  }
done

prefixo=$(mktemp -d /tmp/corvana-wine.XXXXXX)
servidor=""
encerrar() {
  # Só o servidor deste prefixo, que este script subiu.
  if [ -n "$servidor" ]; then WINEPREFIX="$prefixo" wineserver -k 2>/dev/null || true; fi
  rm -rf "$prefixo"
}
trap encerrar EXIT

export WINEPREFIX="$prefixo" WINEDEBUG=-all WINEARCH=win64 LANG=C.UTF-8 LC_ALL=C.UTF-8
# Sem tela: o driver gráfico nulo do wine deixa criar janelas sem X. Sem Mono e Gecko: os testes
# não usam .NET nem HTML, e o wineboot não tenta instalá-los.
export DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
echo "testar-windows: preparando o prefixo do wine"
servidor=1
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 0 /f >/dev/null
# O driver gráfico só vale para processos novos: derruba o que o wineboot deixou de pé (a área de
# trabalho já começou sem driver) e sobe o servidor que fica até o fim.
wineserver -k
wineserver -w
wineserver -p
# Os processos de fundo do wine (serviços, área de trabalho) nascem com o primeiro programa de cada
# servidor e herdam a saída dele: sobem aqui, longe dos pipes do CTest, senão o CTest esperaria por
# eles até o prazo de cada teste.
wineboot -r </dev/null >/dev/null 2>&1

cmake -S "$raiz/tests/windows" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake" >/dev/null
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure --timeout 300
