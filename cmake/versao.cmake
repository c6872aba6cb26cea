# Versão do programa nos recursos do Windows: a do project() mais o número da compilação, que o
# bloco de versão mostra como "0.1.0+1" e nos números como 0.1.0.1.
set(CORVANA_COMPILACAO 1 CACHE STRING "Número da compilação no bloco de versão do Corvana.exe")

# corvana_gerar_versao(<saida.h> <versao x.y.z>): escreve o cabeçalho que o corvana.rc inclui.
function(corvana_gerar_versao saida versao)
  string(REPLACE "." ";" partes "${versao}")
  list(LENGTH partes n)
  while(n LESS 3)
    list(APPEND partes 0)
    math(EXPR n "${n} + 1")
  endwhile()
  list(SUBLIST partes 0 3 partes)
  list(JOIN partes "." tres)
  list(APPEND partes ${CORVANA_COMPILACAO})
  list(JOIN partes "," numeros)
  set(texto "${tres}+${CORVANA_COMPILACAO}")
  file(CONFIGURE OUTPUT ${saida} CONTENT [=[
/* Gerado pelo CMake (cmake/versao.cmake). */
#define CORVANA_VERSAO_NUMEROS @numeros@
#define CORVANA_VERSAO_TEXTO "@texto@"
]=] @ONLY)
endfunction()
