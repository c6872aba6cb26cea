# Atalhos do README. Cada alvo instala o que falta antes de compilar.
BUILD ?= build
GERADOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: dependencias configurar compilar test test-windows run bench capturas limpar

dependencias:
	bash scripts/instalar-dependencias.sh

configurar: dependencias
	cmake -S . -B $(BUILD) -G "$(GERADOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo

compilar: configurar
	cmake --build $(BUILD)

test: compilar
	bash scripts/testar.sh $(BUILD)

# O código só do Windows, compilado com o MinGW-w64 e testado sob o wine (build-windows/).
test-windows: dependencias
	bash tests/windows/testar.sh $(BUILD)-windows

run: compilar
	bash scripts/rodar.sh $(BUILD)

bench: compilar
	bash scripts/bench.sh $(BUILD)

capturas: compilar
	bash scripts/capturar-telas.sh --build $(BUILD)

limpar:
	rm -rf $(BUILD)
