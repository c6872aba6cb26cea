#!/usr/bin/env bash
# Emulador da compilação cruzada: roda um .exe no wine, no prefixo e com o servidor que
# tests/windows/testar.sh preparou (WINEPREFIX). Sem prefixo preparado, recusa: um prefixo padrão
# criado aqui seria lento e compartilhado entre execuções.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/drive_c/windows" ]; then
  echo "wine-executar: WINEPREFIX sem prefixo preparado (rode pelo tests/windows/testar.sh)" >&2
  exit 2
fi
export WINEDEBUG=${WINEDEBUG:--all} LANG=C.UTF-8 LC_ALL=C.UTF-8
exec wine "$@"
