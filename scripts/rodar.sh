#!/usr/bin/env bash
# Abre o Corvana a partir da pasta de build (o "make run" do README chama este script).
# Se o corvana-relay foi compilado e a porta 8765 do loopback está livre, ele sobe em segundo plano
# em 127.0.0.1:8765 (o relay local que a compilação aponta por padrão) e é encerrado quando o
# programa fecha. Uso: scripts/rodar.sh [pasta-de-build] [argumentos do corvana...]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
shift || true
case "$build" in /*) ;; *) build="$raiz/$build" ;; esac

programa="$build/corvana"
if [ ! -x "$programa" ]; then
  echo "rodar: $programa não existe; compile antes (make compilar BUILD=$(basename "$build"))." >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "rodar: não há tela gráfica nesta sessão (DISPLAY e WAYLAND_DISPLAY estão vazias)." >&2
  echo "rodar: o Corvana abre uma janela e precisa de uma. Numa máquina sem tela, use a tela virtual:" >&2
  echo "rodar:   bash scripts/sessao-teste.sh bash scripts/rodar.sh $build" >&2
  exit 2
fi

relay_pid=""
encerrar() {
  if [ -n "$relay_pid" ]; then
    kill "$relay_pid" 2>/dev/null || true
    wait "$relay_pid" 2>/dev/null || true
  fi
}
trap encerrar EXIT INT TERM

relay="$build/relay/corvana-relay"
porta_ocupada() { (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; }
if [ -x "$relay" ]; then
  if porta_ocupada; then
    echo "rodar: 127.0.0.1:8765 já está em uso; usando o relay que estiver lá."
  else
    "$relay" --endereco 127.0.0.1 --porta 8765 > "${TMPDIR:-/tmp}/corvana-relay.log" 2>&1 &
    relay_pid=$!
    echo "rodar: corvana-relay em 127.0.0.1:8765 (registro em ${TMPDIR:-/tmp}/corvana-relay.log)"
  fi
else
  echo "rodar: corvana-relay não foi compilado; o compartilhamento de tela ficará sem relay local."
fi

set +e
"$programa" "$@"
codigo=$?
set -e
exit $codigo
