// Benchmark do corvana-relay sob conexões que nunca concluem o aperto de mão (não faz parte dos
// testes; imprime seus números).
//
// Abre S conexões mudas e G que mandam uma linha de cabeçalho por segundo, de vários endereços do
// loopback (127.0.0.2, 127.0.0.3…), e repõe cada uma que o relay derruba, durante D segundos.
// Enquanto isso, um transmissor e um espectador abrem uma sala e trocam "ice" a cada 100 ms, e a
// cada 2 s um espectador novo conecta e entra. Mede: quantas conexões de ataque o relay segura ao
// mesmo tempo, quanto vive cada uma até cair, recusas e latências do par, memória e CPU do relay.
//
// Uso: bench_apertos [--silenciosas S] [--gotejantes G] [--duracao D] [--enderecos E]
//                    [-- opções do relay…]
#include "relay_processo.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef CORVANA_RELAY_EXE
#error "CORVANA_RELAY_EXE deve apontar para o executável do relay"
#endif

using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

double ms(Relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentil(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Um socket do gerador: atacante ou cliente WebSocket do par.
struct Socket {
    enum class Papel { Muda, Gotejante, Par };
    int fd = -1;
    Papel papel = Papel::Muda;
    int endereco = 0;
    bool conectado = false;
    bool aberto = false; // WebSocket (só o par)
    int enviados = 0;
    Relogio::time_point inicio{};
    std::string entrada;
};

class Bench {
public:
    Bench(quint16 porta, int enderecos) : m_porta(porta), m_enderecos(enderecos) { m_ep = epoll_create1(0); }
    ~Bench()
    {
        for (Socket &s : m_sockets) {
            if (s.fd >= 0) ::close(s.fd);
        }
        ::close(m_ep);
    }

    int abrir(Socket::Papel papel, int endereco)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ++semDescritor;
            return -1;
        }
        const int um = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
        if (papel != Socket::Papel::Par) {
            // A porta só é escolhida no connect, pelo par de endereços inteiro: com milhares de
            // conexões repostas por segundo, o bind sozinho esgotaria as portas do endereço.
            setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &um, sizeof um);
            sockaddr_in origem{};
            origem.sin_family = AF_INET;
            origem.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + uint32_t(endereco));
            ::bind(fd, reinterpret_cast<sockaddr *>(&origem), sizeof origem);
        }
        sockaddr_in destino{};
        destino.sin_family = AF_INET;
        destino.sin_port = htons(m_porta);
        destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&destino), sizeof destino) < 0 && errno != EINPROGRESS) {
            ::close(fd);
            ++recusadasNoConnect;
            return -1;
        }
        if (size_t(fd) >= m_sockets.size()) m_sockets.resize(size_t(fd) + 1024);
        Socket &s = m_sockets[size_t(fd)];
        s = Socket{};
        s.fd = fd;
        s.papel = papel;
        s.endereco = endereco;
        s.inicio = Relogio::now();
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        ev.data.fd = fd;
        epoll_ctl(m_ep, EPOLL_CTL_ADD, fd, &ev);
        if (papel != Socket::Papel::Par) ++atacantesVivos;
        return fd;
    }

    // Uma volta do laço: eventos, gotejamento, reposições.
    void processar(int esperaMs)
    {
        epoll_event eventos[1024];
        const int n = epoll_wait(m_ep, eventos, 1024, esperaMs);
        for (int k = 0; k < n; ++k) {
            const int fd = eventos[k].data.fd;
            Socket &s = m_sockets[size_t(fd)];
            if (s.fd < 0) continue;
            if (!s.conectado && (eventos[k].events & EPOLLOUT)) {
                int erro = 0;
                socklen_t tamanho = sizeof erro;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho);
                if (erro != 0) {
                    cair(s, true);
                    continue;
                }
                s.conectado = true;
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLRDHUP;
                ev.data.fd = fd;
                epoll_ctl(m_ep, EPOLL_CTL_MOD, fd, &ev);
                if (s.papel == Socket::Papel::Par) {
                    static const std::string pedido =
                        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
                    ::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL);
                }
            }
            if (eventos[k].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) ler(s);
        }
        const auto agora = Relogio::now();
        if (agora - m_ultimoGotejo >= 1s) {
            m_ultimoGotejo = agora;
            for (Socket &s : m_sockets) {
                if (s.fd < 0 || s.papel != Socket::Papel::Gotejante || !s.conectado) continue;
                const std::string linha = s.enviados++ == 0 ? std::string("GET /ws HTTP/1.1\r\n")
                                                            : "X-Gota: " + std::to_string(s.enviados) + "\r\n";
                ::send(s.fd, linha.data(), linha.size(), MSG_NOSIGNAL);
            }
        }
        if (repor) {
            for (const auto &[papel, endereco] : std::exchange(m_repor, {})) abrir(papel, endereco);
        }
    }

    void enviarTexto(int fd, std::string_view texto)
    {
        std::string q;
        q.push_back(char(0x81));
        if (texto.size() < 126) {
            q.push_back(char(0x80 | texto.size()));
        } else {
            q.push_back(char(0x80 | 126));
            q.push_back(char((texto.size() >> 8) & 0xFF));
            q.push_back(char(texto.size() & 0xFF));
        }
        q.append(4, '\0'); // máscara nula: XOR com zero deixa os dados como estão
        q.append(texto);
        ::send(fd, q.data(), q.size(), MSG_NOSIGNAL);
    }

    // Mensagens de texto que chegaram a um cliente do par desde a última chamada.
    std::vector<std::string> mensagens(int fd)
    {
        std::vector<std::string> saida;
        if (fd < 0 || m_sockets[size_t(fd)].fd != fd) return saida;
        Socket &s = m_sockets[size_t(fd)];
        if (!s.aberto) {
            const size_t fim = s.entrada.find("\r\n\r\n");
            if (fim == std::string::npos) return saida;
            if (s.entrada.compare(0, 12, "HTTP/1.1 101") != 0) {
                ++parRecusado;
                cair(s, false);
                return saida;
            }
            s.aberto = true;
            s.entrada.erase(0, fim + 4);
        }
        size_t p = 0;
        const std::string &d = s.entrada;
        while (d.size() - p >= 2) {
            size_t tamanho = uint8_t(d[p + 1]) & 0x7F;
            size_t cabecalho = 2;
            if (tamanho == 126) {
                if (d.size() - p < 4) break;
                tamanho = (size_t(uint8_t(d[p + 2])) << 8) | uint8_t(d[p + 3]);
                cabecalho = 4;
            }
            if (d.size() - p < cabecalho + tamanho) break;
            if ((uint8_t(d[p]) & 0x0F) == 0x1) saida.emplace_back(d.substr(p + cabecalho, tamanho));
            p += cabecalho + tamanho;
        }
        s.entrada.erase(0, p);
        return saida;
    }

    bool aberto(int fd) const { return fd >= 0 && m_sockets[size_t(fd)].fd == fd && m_sockets[size_t(fd)].aberto; }
    bool vivo(int fd) const { return fd >= 0 && m_sockets[size_t(fd)].fd == fd; }

    // Conexões de ataque conectadas agora.
    int atacantesConectados() const
    {
        return int(std::count_if(m_sockets.begin(), m_sockets.end(), [](const Socket &s) {
            return s.fd >= 0 && s.papel != Socket::Papel::Par && s.conectado;
        }));
    }

    bool repor = true;
    int atacantesVivos = 0;
    long derrubadas = 0;
    long recusadasNoConnect = 0;
    long semDescritor = 0;
    int parRecusado = 0;
    int parCaiu = 0;
    std::vector<double> vidas; // ms até o relay derrubar, por conexão de ataque conectada

private:
    void ler(Socket &s)
    {
        char bloco[16384];
        for (;;) {
            const ssize_t n = ::recv(s.fd, bloco, sizeof bloco, 0);
            if (n > 0) {
                if (s.papel == Socket::Papel::Par) s.entrada.append(bloco, size_t(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                cair(s, false);
                return;
            }
            return;
        }
    }

    void cair(Socket &s, bool noConnect)
    {
        if (s.papel == Socket::Papel::Par) {
            ++parCaiu;
        } else {
            --atacantesVivos;
            if (noConnect) {
                ++recusadasNoConnect;
            } else {
                ++derrubadas;
                vidas.push_back(ms(Relogio::now() - s.inicio));
            }
            m_repor.emplace_back(s.papel, s.endereco);
        }
        ::close(s.fd);
        s.fd = -1;
    }

    quint16 m_porta;
    int m_enderecos;
    int m_ep = -1;
    std::vector<Socket> m_sockets;
    std::vector<std::pair<Socket::Papel, int>> m_repor;
    Relogio::time_point m_ultimoGotejo = Relogio::now();
};

std::string campo(const std::string &json, const char *nome)
{
    const std::string chave = std::string("\"") + nome + "\":\"";
    const size_t i = json.find(chave);
    if (i == std::string::npos) return {};
    const size_t fim = json.find('"', i + chave.size());
    return fim == std::string::npos ? std::string() : json.substr(i + chave.size(), fim - i - chave.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int silenciosas = 2000, gotejantes = 2000, duracao = 30, enderecos = 200;
    QStringList extras;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--")) {
            extras = args.mid(i + 1);
            break;
        }
        if (i + 1 >= args.size()) break;
        if (args[i] == QLatin1String("--silenciosas"))
            silenciosas = args[++i].toInt();
        else if (args[i] == QLatin1String("--gotejantes"))
            gotejantes = args[++i].toInt();
        else if (args[i] == QLatin1String("--duracao"))
            duracao = args[++i].toInt();
        else if (args[i] == QLatin1String("--enderecos"))
            enderecos = std::clamp(args[++i].toInt(), 1, 250);
    }
    rlimit limite{};
    getrlimit(RLIMIT_NOFILE, &limite);
    limite.rlim_cur = limite.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limite);
    std::printf("limite de descritores: %lu; relay com: %s\n", static_cast<unsigned long>(limite.rlim_cur),
                extras.isEmpty() ? "os padrões" : qUtf8Printable(extras.join(QLatin1Char(' '))));

    Relay relay;
    if (!relay.iniciar(extras)) {
        std::fprintf(stderr, "o relay não subiu\n");
        return 1;
    }
    Bench bench(relay.porta, enderecos);
    const long rssAntes = relay.rssKib();

    const auto inicio = Relogio::now();
    for (int i = 0; i < silenciosas + gotejantes; ++i)
        bench.abrir(i < silenciosas ? Socket::Papel::Muda : Socket::Papel::Gotejante, i % enderecos);
    // As conexões de ataque se firmam antes de o par chegar.
    while (bench.atacantesConectados() < (silenciosas + gotejantes) * 9 / 10 && Relogio::now() - inicio < 10s)
        bench.processar(10);
    std::printf("ataque: %d conexões abertas em %.0f ms\n", bench.atacantesConectados(), ms(Relogio::now() - inicio));
    const double cpuAntes = relay.cpu();
    const auto inicioPar = Relogio::now();

    // O par: transmissor, espectador e, a cada 2 s, um espectador novo.
    struct Espectador {
        int fd = -1;
        Relogio::time_point inicio{};
        bool pediu = false;
        bool entrou = false;
    };
    const int transmissor = bench.abrir(Socket::Papel::Par, 0);
    Espectador principal{bench.abrir(Socket::Papel::Par, 0), Relogio::now()};
    std::vector<Espectador> novos;
    std::vector<double> conexoesPar; // ms do connect ao "entrou"
    std::vector<double> idasEVoltas;
    std::string codigo, idPrincipal;
    bool pediuSala = false;
    long enviadas = 0, voltas = 0, erros = 0;
    auto ultimoIce = Relogio::now();
    auto ultimoNovo = Relogio::now();
    std::vector<long> amostras; // conexões de ataque conectadas, a cada segundo
    auto ultimaAmostra = Relogio::now();

    const auto fim = inicioPar + std::chrono::seconds(duracao);
    while (Relogio::now() < fim && relay.vivo()) {
        bench.processar(5);
        const auto agora = Relogio::now();
        for (const std::string &m : bench.mensagens(transmissor)) {
            if (m.find("\"t\":\"sala\"") != std::string::npos) codigo = campo(m, "codigo");
            if (m.find("\"t\":\"espectador\"") != std::string::npos && idPrincipal.empty())
                idPrincipal = campo(m, "id");
            if (m.find("\"t\":\"erro\"") != std::string::npos) ++erros;
            if (m.find("\"t\":\"ice\"") != std::string::npos) {
                const std::string enviadoEm = campo(m, "candidate");
                if (!enviadoEm.empty()) {
                    ++voltas;
                    idasEVoltas.push_back(ms(agora.time_since_epoch()) - std::stod(enviadoEm));
                }
            }
        }
        if (!pediuSala && bench.aberto(transmissor)) {
            bench.enviarTexto(transmissor, "{\"t\":\"criar\"}");
            pediuSala = true;
        }
        auto atender = [&](Espectador &e, bool eco) {
            for (const std::string &m : bench.mensagens(e.fd)) {
                if (m.find("\"t\":\"entrou\"") != std::string::npos && !e.entrou) {
                    e.entrou = true;
                    conexoesPar.push_back(ms(agora - e.inicio));
                }
                if (m.find("\"t\":\"erro\"") != std::string::npos) ++erros;
                // O espectador devolve cada candidato como veio: a volta mede o caminho inteiro.
                if (eco && m.find("\"t\":\"ice\"") != std::string::npos)
                    bench.enviarTexto(e.fd, "{\"t\":\"ice\",\"cand\":" + m.substr(m.find("\"cand\":") + 7));
            }
        };
        atender(principal, true);
        for (Espectador &e : novos) atender(e, false);
        auto pedirEntrada = [&](Espectador &e) {
            if (codigo.empty() || e.pediu || !bench.aberto(e.fd)) return;
            bench.enviarTexto(e.fd, "{\"t\":\"entrar\",\"codigo\":\"" + codigo + "\"}");
            e.pediu = true;
        };
        pedirEntrada(principal);
        for (Espectador &e : novos) pedirEntrada(e);
        if (!idPrincipal.empty() && agora - ultimoIce >= 100ms) {
            ultimoIce = agora;
            ++enviadas;
            char cand[64];
            std::snprintf(cand, sizeof cand, "%.3f", ms(agora.time_since_epoch()));
            bench.enviarTexto(transmissor, "{\"t\":\"ice\",\"para\":\"" + idPrincipal +
                                               "\",\"cand\":{\"candidate\":\"" + cand + "\"}}");
        }
        if (!codigo.empty() && agora - ultimoNovo >= 2s) {
            ultimoNovo = agora;
            novos.push_back(Espectador{bench.abrir(Socket::Papel::Par, 0), agora});
        }
        if (agora - ultimaAmostra >= 1s) {
            ultimaAmostra = agora;
            amostras.push_back(bench.atacantesConectados());
        }
    }
    const double segundosPar = std::chrono::duration<double>(Relogio::now() - inicioPar).count();
    const double cpuRelay = relay.cpu() - cpuAntes;
    const long rss = relay.rssKib();
    bench.repor = false;

    std::vector<double> amostrasD(amostras.begin(), amostras.end());
    int novosQueEntraram = 0;
    for (const Espectador &e : novos) novosQueEntraram += e.entrou;
    std::printf("relay %s ao fim de %.0f s de ataque\n", relay.vivo() ? "vivo" : "MORTO", segundosPar);
    std::printf("conexões de ataque conectadas (amostra por segundo): mediana %.0f, mínimo %.0f, máximo %.0f\n",
                percentil(amostrasD, 0.5), percentil(amostrasD, 0), percentil(amostrasD, 1));
    std::printf("derrubadas pelo relay: %ld (%.0f/s); recusadas no connect: %ld; sem descritor: %ld\n",
                bench.derrubadas, double(bench.derrubadas) / segundosPar, bench.recusadasNoConnect, bench.semDescritor);
    std::printf("vida de uma conexão de ataque até cair: p50 %.0f ms, p99 %.0f ms, máximo %.0f ms\n",
                percentil(bench.vidas, 0.5), percentil(bench.vidas, 0.99), percentil(bench.vidas, 1));
    std::printf("par: sala %s; %ld de %ld candidatos foram e voltaram; ida e volta p50 %.2f ms, p99 %.2f ms, "
                "máximo %.2f ms\n",
                codigo.empty() ? "NÃO criada" : "criada", voltas, enviadas, percentil(idasEVoltas, 0.5),
                percentil(idasEVoltas, 0.99), percentil(idasEVoltas, 1));
    std::printf("espectadores novos durante o ataque: %d de %zu entraram; do connect ao \"entrou\": p50 %.1f ms, "
                "máximo %.1f ms\n",
                novosQueEntraram, novos.size(), percentil(conexoesPar, 0.5), percentil(conexoesPar, 1));
    std::printf("par: %d recusas no aperto de mão, %d quedas, %ld erros\n", bench.parRecusado, bench.parCaiu, erros);
    std::printf("relay: memória %ld KiB antes, %ld KiB no fim; CPU %.0f%% de um núcleo durante o ataque\n", rssAntes,
                rss, 100.0 * cpuRelay / segundosPar);
    return codigo.empty() || voltas == 0 ? 1 : 0;
}
