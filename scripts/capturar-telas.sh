#!/usr/bin/env bash
# Capturas de tela do programa de verdade numa tela virtual (Xvfb): as cinco seções e o Sobre, para
# revisar o visual. O perfil dado é copiado para uma pasta temporária (nada nele é alterado).
# Uso: scripts/capturar-telas.sh [--build PASTA] [--perfil PASTA-DE-DADOS] [--tamanho LxA]...
#                                [--tema escuro|claro|ambos] [--saida PASTA] [--demo [PASTA-M3U]]
# --perfil é uma pasta no formato de XDG_DATA_HOME (com Corvana/Corvana/preferencias.json dentro); sem ele,
# perfil vazio. --tamanho pode se repetir; o padrão é 1280x720 e 800x600.
# --demo monta um perfil de demonstração com listas M3U reais (padrão: ../shared/corpus/m3u ao lado do
# repositório), logos servidos em 127.0.0.1 pela própria ferramenta, favoritos e recentes; captura também
# a busca sem resultado, um grupo escolhido e o player aberto sobre uma linha.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build="$raiz/build"; perfil=""; saida="$raiz/capturas"; tema="ambos"; tamanhos=(); demo=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --perfil) perfil=$2; shift 2 ;;
    --tamanho) tamanhos+=("$2"); shift 2 ;;
    --tema) tema=$2; shift 2 ;;
    --saida) saida=$2; shift 2 ;;
    --demo)
      if [ $# -gt 1 ] && [ "${2#--}" = "$2" ]; then pasta=$2; shift 2; else pasta="$raiz/../shared/corpus/m3u"; shift; fi
      demo=(--demo "$(cd "$pasta" && pwd)") ;;
    *) echo "capturar-telas: opção desconhecida: $1" >&2; exit 2 ;;
  esac
done
[ ${#tamanhos[@]} -gt 0 ] || tamanhos=(1280x720 800x600)
case "$build" in /*) ;; *) build="$(pwd)/$build" ;; esac
case "$saida" in /*) ;; *) saida="$(pwd)/$saida" ;; esac
temas=("$tema"); [ "$tema" = ambos ] && temas=(escuro claro)

cmake --build "$build" --target corvana-capturas >/dev/null
ferramenta="$build/tests/telas/corvana-capturas"
mkdir -p "$saida"

for t in "${temas[@]}"; do
  for tam in "${tamanhos[@]}"; do
    dados=$(mktemp -d /tmp/corvana-capturas.XXXXXX)
    [ -n "$perfil" ] && cp -a "$perfil/." "$dados/"
    # Tela virtual e chaveiro isolados, como nos testes; o perfil copiado entra como XDG_DATA_HOME.
    CORVANA_XVFB=1 bash "$raiz/scripts/sessao-teste.sh" \
      env XDG_DATA_HOME="$dados" "$ferramenta" --saida "$saida" --tamanho "$tam" --tema "$t" "${demo[@]}"
    rm -rf "$dados"
  done
done
echo "capturas em $saida"
