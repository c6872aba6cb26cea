#!/usr/bin/python3
"""O programa de verdade visto por um leitor de tela (AT-SPI, como o Orca lê): todo botão tem papel
de botão e um nome; os botões só de ícone da barra do app são anunciados pela dica, e o nome segue
o estado quando o leitor aciona o botão (a troca de tema).

Uso (dentro de scripts/sessao-teste.sh, que dá o D-Bus e a tela): tst_acessibilidade.py CORVANA
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

PRAZO = 40  # segundos para cada espera


def nos(raiz):
    pilha = [raiz]
    while pilha:
        no = pilha.pop()
        if no is None:
            continue
        yield no
        try:
            pilha.extend(no.getChildAtIndex(i) for i in range(no.childCount))
        except Exception:  # um nó que some no meio da leitura
            pass


def esperar(condicao, descricao):
    fim = time.monotonic() + PRAZO
    while time.monotonic() < fim:
        valor = condicao()
        if valor:
            return valor
        time.sleep(0.3)
    raise AssertionError(f"não apareceu em {PRAZO} s: {descricao}")


def aplicativo():
    area = pyatspi.Registry.getDesktop(0)
    for i in range(area.childCount):
        app = area.getChildAtIndex(i)
        if app is not None and app.name == "Corvana":
            return app
    return None


def botoes(app, so_visiveis=False):
    achados = []
    for no in nos(app):
        if no.getRole() != pyatspi.ROLE_PUSH_BUTTON:
            continue
        if so_visiveis and not no.getState().contains(pyatspi.STATE_SHOWING):
            continue
        achados.append(no)
    return achados


def main():
    programa = sys.argv[1]
    falhas = []
    with tempfile.TemporaryDirectory() as perfil:
        ambiente = dict(os.environ, XDG_DATA_HOME=perfil, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        processo = subprocess.Popen([programa], env=ambiente)
        try:
            app = esperar(aplicativo, "o Corvana no barramento de acessibilidade")
            nomes = esperar(lambda: {b.name for b in botoes(app, True)} >= {"Usar tema claro", "Sobre"} and
                            [b.name for b in botoes(app, True)],
                            "os botões da barra do app")
            print("botões à mostra:", nomes)
            for b in botoes(app):
                if not b.name.strip():
                    falhas.append(f"botão sem nome (posição {b.getIndexInParent()} em {b.parent.getRoleName()})")

            tema = next(b for b in botoes(app, True) if b.name == "Usar tema claro")
            acao = tema.queryAction()
            nomes_acao = [acao.getName(i) for i in range(acao.nActions)]
            if "Press" not in nomes_acao:
                falhas.append(f"o botão do tema não tem a ação Press: {nomes_acao}")
            else:
                acao.doAction(nomes_acao.index("Press"))
                esperar(lambda: any(b.name == "Usar tema escuro" for b in botoes(app, True)),
                        "o nome do botão do tema depois de acioná-lo")
        finally:
            processo.terminate()
            try:
                processo.wait(10)
            except subprocess.TimeoutExpired:
                processo.kill()
                processo.wait(10)
    for f in falhas:
        print("FALHA:", f)
    return 1 if falhas else 0


if __name__ == "__main__":
    sys.exit(main())
