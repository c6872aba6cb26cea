#!/usr/bin/env bash
# Instala os pacotes Debian 12 de que o Corvana precisa para compilar, rodar e testar.
# Idempotente: só chama o apt-get quando falta algum pacote, e faz um único "update".
set -euo pipefail

pacotes=(
  # compilação
  build-essential cmake ninja-build pkg-config git
  # Qt 6.4 (Quick, Controls, WebSockets, Test) e QCoro
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-websockets-dev
  qt6-svg-dev qt6-image-formats-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qtcore qml6-module-qttest qml6-module-qtquick-shapes
  qml6-module-qt-labs-platform qml6-module-qtqml-models
  # o diálogo de abrir arquivos do próprio Qt (quando a plataforma não tem um nativo) lista pastas com ele
  qml6-module-qt-labs-folderlistmodel
  qcoro-qt6-dev
  # leitor JSON rápido para as respostas grandes da API Xtream
  libsimdjson-dev
  # armazenamento protegido
  qtkeychain-qt6-dev libssl-dev openssl
  # reprodução (a libmpv é carregada em tempo de execução; os cabeçalhos vêm do -dev)
  libmpv-dev libmpv2 mpv ffmpeg
  # compartilhamento de tela
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-nice gstreamer1.0-x gstreamer1.0-libav gstreamer1.0-tools
  libnice-dev libx11-dev libxrandr-dev
  # fontes e ícones embutidos no programa, e a marca rasterizada na compilação
  fonts-roboto-unhinted fonts-material-design-icons-iconfont librsvg2-bin
  # testes: janela virtual, sessão D-Bus e chaveiro do sistema
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools x11-utils
  # teste do leitor de tela: a árvore AT-SPI do programa
  at-spi2-core python3-pyatspi
  # teste de interoperabilidade do compartilhamento com um navegador de verdade (sem janela)
  chromium
  # código só do Windows: compilação cruzada com o MinGW-w64 e testes sob o wine (make test-windows)
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
)

faltando=()
for p in "${pacotes[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    faltando+=("$p")
  fi
done

if [ ${#faltando[@]} -eq 0 ]; then
  echo "dependências: tudo instalado"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "dependências: instalando ${faltando[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${faltando[@]}"
