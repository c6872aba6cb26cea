#!/usr/bin/env bash
# Roda os benchmarks de bench/ e imprime os números de cada um. Tudo roda dentro da sessão de teste
# (chaveiro isolado e tela Xvfb), que alguns deles pedem. Os números valem para uma máquina quieta:
# compilações ou testes rodando ao lado inflam os tempos.
# Uso: scripts/bench.sh [PASTA-DO-BUILD] [NOME...]   (ex.: scripts/bench.sh build m3u estado)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
shift || true
case "$build" in /*) ;; *) build="$(pwd)/$build" ;; esac
nomes=("$@")
if [ ${#nomes[@]} -eq 0 ]; then
  for d in "$raiz"/bench/*/; do
    [ -f "$d/CMakeLists.txt" ] && nomes+=("$(basename "$d")")
  done
fi
programas=()
# Uma pasta pode ter mais de um executável (bench/canais, bench/relay): roda todos os bench_* dela.
for n in "${nomes[@]}"; do
  achados=()
  for p in "$build/bench/$n"/bench_*; do
    [ -f "$p" ] && [ -x "$p" ] && achados+=("$p")
  done
  [ ${#achados[@]} -gt 0 ] || { echo "bench: nenhum bench_* em $build/bench/$n (compile antes com make compilar)" >&2; exit 2; }
  programas+=("${achados[@]}")
done
exec bash "$raiz/scripts/sessao-teste.sh" bash -c '
  for p in "$@"; do
    echo "== $(basename "$p")"
    "$p" || echo "$(basename "$p") terminou com erro $?"
    echo
  done' bench "${programas[@]}"
