#!/usr/bin/env bash
# Roda um comando dentro de uma sessão de teste isolada: D-Bus próprio, gnome-keyring destravado
# (o Secret Service real) e uma tela Xvfb (OpenGL por software; "offscreen" não serve para vídeo).
# Uso: scripts/sessao-teste.sh comando [args...]
# Reentra por dbus-run-session quando ainda não há uma sessão criada por este script.
set -euo pipefail

if [ -z "${CORVANA_SESSAO_TESTE:-}" ]; then
  export CORVANA_SESSAO_TESTE=1
  exec dbus-run-session -- bash "$0" "$@"
fi

tmp=$(mktemp -d /tmp/corvana-sessao.XXXXXX)
pids=()
encerrar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap encerrar EXIT

# Chaveiro: dados e socket em pastas temporárias, para nunca tocar o chaveiro do usuário.
export XDG_DATA_HOME="$tmp/dados" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'corvana-teste' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

# Tela virtual: -displayfd escolhe um número livre.
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ] || [ -n "${CORVANA_XVFB:-}" ]; then
  exec 3<> "$tmp/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp +extension GLX >"$tmp/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
  done
  numero=$(head -n1 "$tmp/display" 2>/dev/null || true)
  if ! [[ "$numero" =~ ^[0-9]+$ ]]; then
    echo "sessao-teste: o Xvfb não informou a tela em 10 s; log dele:" >&2
    cat "$tmp/xvfb.log" >&2 || true
    exit 1
  fi
  export DISPLAY=":$numero"
fi
export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 QT_QUICK_CONTROLS_STYLE=Material

"$@"
