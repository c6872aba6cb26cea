#pragma once
// Memória nova entregue de uma vez. Na primeira escrita, cada página de 4 KB custa uma falta de
// página; em máquinas virtuais isso chega a ~14 µs por página, e ler uma lista de 20 MB gasta
// mais tempo nelas do que no trabalho. Pedir as páginas numa chamada só (MADV_POPULATE_WRITE), e
// em páginas de 2 MB onde o sistema as tiver (MADV_HUGEPAGE), custa uma fração disso. Fora do
// Linux as funções não fazem nada.
#include <QByteArrayView>
#include <QFuture>
#include <QString>
#include <QtGlobal>

namespace memoria {

// Faz o sistema entregar já as páginas inteiras de [inicio, inicio + bytes), que vão ser escritas.
// Só vale a pena em blocos grandes; abaixo de algumas centenas de KB não faz nada.
void povoar(void *inicio, qsizetype bytes);

// Só pede páginas grandes (2 MB) para o bloco, sem entregá-las já: para um destino cujo tamanho
// final ainda não se sabe, em que só o começo vai ser escrito.
void paginasGrandes(void *inicio, qsizetype bytes);

// O mesmo que povoar para um arquivo mapeado que vai ser lido do começo ao fim.
void povoarLeitura(const void *inicio, qsizetype bytes);

// Como QString::fromUtf8 (que também tira um BOM do começo), com as páginas do resultado pedidas
// de uma vez.
QString deUtf8(QByteArrayView utf8);

// O ajuste de memória do processo inteiro, decidido uma vez na partida do programa e do
// corvana-cli, antes de qualquer lista: com a glibc, fixa os limiares de mmap (32 MB, para que as
// reservas abaixo saiam do heap) e de devolução ao sistema (160 MB, acima do que uma lista de 300
// mil entradas ocupa: o que uma lista descartada liberou fica para a próxima, sem pagar de novo as
// faltas de página). Idempotente; fora da glibc não faz nada. Devolve se o ajuste está valendo.
bool ajustarProcesso();

// Devolve ao sistema, numa thread do conjunto global, o heap livre acima do mínimo (com a glibc,
// malloc_trim: o topo e as páginas inteiras livres no meio de cada arena). Para depois de uma
// carga grande, que deixa dezenas de MB livres e retidos pelo limiar de ajustarProcesso(). O
// futuro termina com a devolução; fora da glibc já vem terminado.
QFuture<void> devolverLivre();

// Deixa pronto no heap espaço para cerca de `bytes` em alocações pequenas (os milhares de textos de
// uma lista que vai ser lida). Só depois de `ajustarProcesso()` (sem ele não faz nada: não muda
// sozinha o comportamento do processo) e na thread principal com a glibc.
void reservarHeap(qsizetype bytes);

} // namespace memoria
