#!/usr/bin/env bash
# Roda todos os testes (CTest) numa sessão de teste isolada. Uso: scripts/testar.sh [pasta-de-build]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case "$build" in /*) ;; *) build="$raiz/$build" ;; esac
exec bash "$raiz/scripts/sessao-teste.sh" ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
