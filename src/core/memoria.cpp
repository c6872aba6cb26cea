#include "core/memoria.h"

#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>

#include <memory>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace memoria {

namespace {

constexpr qsizetype minimo = 256 * 1024;

enum class Conselho { paginasGrandes, povoarEscrita, povoarLeitura };

// Só as páginas inteiras do intervalo: as das pontas podem ser de outros blocos, e já estar em uso.
// Kernels anteriores ao 5.14 recusam o povoamento; aí as páginas vêm uma a uma, como sempre.
void aconselhar(const void *inicio, qsizetype bytes, Conselho conselho)
{
#ifdef Q_OS_LINUX
    if (bytes < minimo) return;
    static const auto pagina = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr ini = (quintptr(inicio) + pagina - 1) & ~(pagina - 1);
    const quintptr fim = (quintptr(inicio) + quintptr(bytes)) & ~(pagina - 1);
    if (fim <= ini) return;
    const int codigo = conselho == Conselho::paginasGrandes  ? MADV_HUGEPAGE
                       : conselho == Conselho::povoarEscrita ? 23  // MADV_POPULATE_WRITE
                                                             : 22; // MADV_POPULATE_READ
    madvise(reinterpret_cast<void *>(ini), fim - ini, codigo);
#else
    Q_UNUSED(inicio);
    Q_UNUSED(bytes);
    Q_UNUSED(conselho);
#endif
}

} // namespace

void povoar(void *inicio, qsizetype bytes)
{
    // Páginas de 2 MB, onde o sistema as tiver: numa máquina virtual cada página de 4 KB custa
    // também uma entrada nas tabelas do hipervisor, que o povoamento sozinho não cria.
    aconselhar(inicio, bytes, Conselho::paginasGrandes);
    aconselhar(inicio, bytes, Conselho::povoarEscrita);
}

void paginasGrandes(void *inicio, qsizetype bytes) { aconselhar(inicio, bytes, Conselho::paginasGrandes); }

void povoarLeitura(const void *inicio, qsizetype bytes) { aconselhar(inicio, bytes, Conselho::povoarLeitura); }

QString deUtf8(QByteArrayView utf8)
{
    if (utf8.size() < minimo) return QString::fromUtf8(utf8);
    // UTF-8 nunca dá mais unidades UTF-16 do que bytes.
    QString s(utf8.size(), Qt::Uninitialized);
    povoar(s.data(), s.size() * qsizetype(sizeof(QChar)));
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar *fim = decodificador.appendToBuffer(s.data(), utf8);
    s.truncate(fim - s.constData());
    // Texto com muitos caracteres de vários bytes deixa sobra grande (já entregue): devolvida.
    if (s.capacity() - s.size() > s.size() / 8) s.squeeze();
    return s;
}

namespace {
bool ajustado = false;
}

bool ajustarProcesso()
{
#if defined(__GLIBC__) && defined(Q_OS_LINUX)
    if (!ajustado)
        ajustado =
            mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1 && mallopt(M_TRIM_THRESHOLD, 160 * 1024 * 1024) == 1;
#endif
    return ajustado;
}

QFuture<void> devolverLivre()
{
#if defined(__GLIBC__) && defined(Q_OS_LINUX)
    auto promessa = std::make_shared<QPromise<void>>();
    QFuture<void> futuro = promessa->future();
    promessa->start();
    // Percorre as arenas e avisa o sistema página a página: fora da thread da interface.
    QThreadPool::globalInstance()->start([promessa] {
        malloc_trim(0);
        promessa->finish();
    });
    return futuro;
#else
    return QtFuture::makeReadyFuture();
#endif
}

void reservarHeap(qsizetype bytes)
{
#if defined(__GLIBC__) && defined(Q_OS_LINUX)
    // O espaço livre do topo do heap (o da thread principal, que cresce por brk) é aumentado de
    // uma vez, sem tocar nas páginas novas, e então entregue em páginas grandes. Só a thread
    // principal usa essa arena; as outras têm heaps próprios.
    constexpr qsizetype teto = 96 * 1024 * 1024;
    constexpr int topoPadrao = 128 * 1024;
    // Sem os limiares de ajustarProcesso() o pedido grande abaixo sairia de um mmap, não do heap.
    if (!ajustado || bytes < 4 * minimo || gettid() != getpid()) return;
    bytes = qMin(bytes, teto);
    // Se a última reserva ainda está no heap, a memória dela é reaproveitada. Reservar de novo só
    // atrapalharia: o pedido grande força a glibc a fundir as listas de blocos livres que ela
    // reusaria direto.
    static qsizetype jaReservado = 0;
    static char *fimDaReserva = nullptr;
    if (bytes <= jaReservado && static_cast<char *>(sbrk(0)) >= fimDaReserva) return;
    // Um pedido grande, que nenhum espaço livre atende, sai do topo e o faz crescer; com a folga
    // pedida, cresce `bytes` além dele. O trecho que começa no bloco é povoado e o bloco é
    // liberado: volta ao topo, que então começa onde ele começava, já com as páginas entregues.
    // (Se o bloco vier de um espaço livre no meio do heap, o trecho inclui memória em uso: povoar
    // não muda conteúdo, só antecipa as páginas.)
    const size_t pedido = size_t(qMin(bytes, qsizetype(31 * 1024 * 1024)));
    if (mallopt(M_TOP_PAD, int(bytes)) != 1) return;
    auto *bloco = static_cast<char *>(malloc(pedido));
    mallopt(M_TOP_PAD, topoPadrao);
    if (!bloco) return;
    auto *fim = static_cast<char *>(sbrk(0));
    // Um bloco fora do heap de brk (mapeado à parte) fica acima do fim dele.
    if (bloco < fim) {
        jaReservado = qMin(qsizetype(fim - bloco), bytes);
        fimDaReserva = bloco + jaReservado;
        povoar(bloco, jaReservado);
    }
    free(bloco);
#else
    Q_UNUSED(bytes);
#endif
}

} // namespace memoria
