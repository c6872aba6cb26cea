#include "memoria.h"

#include <QStringDecoder>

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

#ifdef Q_OS_LINUX
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#define MADV_POPULATE_WRITE 23
#endif

// Só as páginas inteiras do intervalo: as das pontas podem ser de outros blocos, e já estar em uso.
void aconselhar(const void *inicio, qsizetype bytes, int conselho)
{
    if (bytes < minimo) return;
    static const auto pagina = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr ini = (quintptr(inicio) + pagina - 1) & ~(pagina - 1);
    const quintptr fim = (quintptr(inicio) + quintptr(bytes)) & ~(pagina - 1);
    // Kernels anteriores ao 5.14 respondem EINVAL; aí as páginas vêm uma a uma, como sempre.
    if (fim > ini) madvise(reinterpret_cast<void *>(ini), fim - ini, conselho);
}
#endif

} // namespace

void povoar(void *inicio, qsizetype bytes)
{
#ifdef Q_OS_LINUX
    // Páginas de 2 MB, onde o sistema as tiver: numa máquina virtual cada página de 4 KB custa
    // também uma entrada nas tabelas do hipervisor, que o povoamento sozinho não cria.
    aconselhar(inicio, bytes, MADV_HUGEPAGE);
    aconselhar(inicio, bytes, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(inicio);
    Q_UNUSED(bytes);
#endif
}

void paginasGrandes(void *inicio, qsizetype bytes)
{
#ifdef Q_OS_LINUX
    aconselhar(inicio, bytes, MADV_HUGEPAGE);
#else
    Q_UNUSED(inicio);
    Q_UNUSED(bytes);
#endif
}

void povoarLeitura(const void *inicio, qsizetype bytes)
{
#ifdef Q_OS_LINUX
    aconselhar(inicio, bytes, MADV_POPULATE_READ);
#else
    Q_UNUSED(inicio);
    Q_UNUSED(bytes);
#endif
}

QString deUtf8(QByteArrayView utf8)
{
    if (utf8.size() < minimo) return QString::fromUtf8(utf8);
    // UTF-8 nunca dá mais unidades UTF-16 do que bytes.
    QString s(utf8.size(), Qt::Uninitialized);
    povoar(s.data(), s.size() * qsizetype(sizeof(QChar)));
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar *fim = decodificador.appendToBuffer(s.data(), utf8);
    s.truncate(fim - s.constData());
    return s;
}

void reservarHeap(qsizetype bytes)
{
#if defined(__GLIBC__) && defined(Q_OS_LINUX)
    // O espaço livre do topo do heap (o da thread principal, que cresce por brk) é aumentado de
    // uma vez, sem tocar nas páginas novas, e então entregue em páginas grandes. Para que ele não
    // seja devolvido ao sistema na liberação seguinte, o limiar de corte sobe uma vez; o de mmap
    // fica no teto que a própria glibc alcança sozinha depois da primeira liberação grande.
    constexpr qsizetype teto = 96 * 1024 * 1024;
    constexpr int topoPadrao = 128 * 1024;
    static const bool pronto = [] {
        return mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) == 1 && mallopt(M_TRIM_THRESHOLD, teto + 32 * 1024 * 1024) == 1;
    }();
    // Só a thread principal do processo usa a arena que cresce por brk; as outras têm heaps próprios.
    if (!pronto || bytes < 4 * minimo || gettid() != getpid()) return;
    bytes = qMin(bytes, teto);
    // Um pedido grande, que nenhum espaço livre atende, sai do topo e o faz crescer; com a folga
    // pedida, cresce `bytes` além dele. Liberado, o bloco volta ao topo, que então começa onde
    // ele começava.
    const size_t pedido = size_t(qMin(bytes, qsizetype(31 * 1024 * 1024)));
    if (mallopt(M_TOP_PAD, int(bytes)) != 1) return;
    void *bloco = malloc(pedido);
    mallopt(M_TOP_PAD, topoPadrao);
    if (!bloco) return;
    free(bloco);
    const size_t topo = mallinfo2().keepcost;
    char *inicio = static_cast<char *>(bloco) - 2 * sizeof(size_t);
    // Só quando o topo é mesmo o fim do heap: numa thread com arena própria, ou com um heap que
    // não é contínuo, não há o que fazer.
    if (inicio + topo != static_cast<char *>(sbrk(0))) return;
    povoar(inicio, qsizetype(qMin(topo, size_t(bytes))));
#else
    Q_UNUSED(bytes);
#endif
}

} // namespace memoria
