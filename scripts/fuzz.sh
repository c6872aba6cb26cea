#!/usr/bin/env bash
# Compila (Clang, libFuzzer, ASan, UBSan) e roda um alvo de tests/fuzz por um tempo.
# Uso: scripts/fuzz.sh json|salas [SEGUNDOS]   (padrão: 60 s)
# O corpus cresce em build-fuzz/corpus-<alvo> e é reaproveitado na próxima vez; uma entrada que
# quebra o alvo fica em build-fuzz/ como crash-*, e se reproduz com build-fuzz/tests/fuzz/fuzz_<alvo> ARQUIVO.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
alvo=${1:-}
segundos=${2:-60}
case "$alvo" in json|salas) ;; *) echo "uso: scripts/fuzz.sh json|salas [SEGUNDOS]" >&2; exit 2 ;; esac
command -v clang++ >/dev/null || { echo "fuzz: falta o clang (apt-get install clang)" >&2; exit 2; }
build="$raiz/build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$raiz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANA_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target "fuzz_$alvo"
corpus="$build/corpus-$alvo"
mkdir -p "$corpus"
cd "$build"
# Os registros informativos do relay só atrapalham aqui.
QT_LOGGING_RULES="corvana.relay.info=false;corvana.relay.warning=false" \
  "$build/tests/fuzz/fuzz_$alvo" "$corpus" "$raiz/tests/fuzz/sementes/$alvo" \
  -max_total_time="$segundos" -max_len=65536 -print_final_stats=1
