#!/usr/bin/env bash
# Roda um comando numa rede só dele: um namespace de rede novo com o loopback e um par veth de
# endereço privado (o WebRTC do Chromium não junta candidatos do loopback). Nada do que roda aqui
# alcança outra máquina. Sem como criar o namespace, o comando roda com
# CORVANA_REDE_ISOLADA_FALHOU explicando por quê, e o teste se recusa a abrir o navegador.
# Uso: rede_isolada.sh comando [args...]
set -uo pipefail

if [ "${CORVANA_REDE_ISOLADA:-}" != "dentro" ]; then
  # Como root, só a rede; sem root, junto com um namespace de usuário em que se é root.
  for opcoes in -n -rn; do
    if unshare $opcoes true 2>/dev/null; then
      CORVANA_REDE_ISOLADA=dentro exec unshare $opcoes bash "$0" "$@"
    fi
  done
  export CORVANA_REDE_ISOLADA_FALHOU="não foi possível criar um namespace de rede (unshare -n ou -rn)"
  exec "$@"
fi

if ip link set lo up && ip link add corvana0 type veth peer name corvana1 &&
  ip addr add 10.213.0.1/24 dev corvana0 && ip link set corvana0 up && ip link set corvana1 up; then
  export CORVANA_REDE_ISOLADA=1
else
  export CORVANA_REDE_ISOLADA_FALHOU="não foi possível preparar as interfaces do namespace de rede"
fi
exec "$@"
