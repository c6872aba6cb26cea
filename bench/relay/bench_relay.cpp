// Benchmark do corvana-relay no loopback (não faz parte dos testes; imprime seus números).
//
// 1. Conexões mantidas: abre N conexões WebSocket em salas de 1 transmissor + 9 espectadores e
//    mede quantas ficam de pé, o tempo para abrir todas e a memória residente do relay por
//    conexão ociosa. Cada rodada usa um relay novo.
// 2. Repasse: com as conexões ainda abertas, cada transmissor manda "ice" ao primeiro espectador
//    da sua sala; mede mensagens repassadas por segundo e a latência de repasse (do envio pelo
//    transmissor à chegada ao espectador), saturando com uma janela fixa de mensagens em voo e
//    num ritmo fixo de 20 000/s. Também o tempo de CPU do relay por mensagem.
//
// O gerador de carga é um cliente WebSocket mínimo sobre epoll, numa thread, para pesar pouco ao
// lado do relay nos dois núcleos da máquina. Figuras: mediana das rodadas.
//
// Uso: bench_relay [--conexoes N] [--mensagens M] [--rodadas R]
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
#include <fcntl.h>
#include <functional>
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

// Each room holds one transmitter plus this many spectators. Connection index i belongs to room i
// / tamanhoSala, and the index with i % tamanhoSala == 0 is that room's transmitter.
constexpr int espectadoresPorSala = 9;
constexpr int tamanhoSala = espectadoresPorSala + 1;

// Takes the vector by value, so sorting leaves the caller's data as it was. For an even count it
// averages the two middle values: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives (2 + 3) / 2 = 2.5.
// An empty vector gives 0.
double mediana(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Expects input already sorted ascending, as repassar does before calling. It picks the element at
// floor(p * size), clamped to the last index. With 1000 samples, p = 0.99 reads index 990, and p =
// 1.0 reads index 999 instead of past the end.
double percentil(std::vector<double> &ordenado, double p)
{
    if (ordenado.empty()) return 0;
    const size_t i = std::min(ordenado.size() - 1, size_t(p * double(ordenado.size())));
    return ordenado[i];
}

// ---- cliente WebSocket mínimo ----------------------------------------------------------------

struct Conexao {
    // Lifecycle: Livre before abrir, Conectando while the non-blocking connect is pending, Aperto
    // after the HTTP upgrade request is sent, and Aberta once the 101 reply is parsed. Fechada
    // follows any close or failure, and no code moves a connection out of it.
    enum class Estado { Livre, Conectando, Aperto, Aberta, Fechada };
    int fd = -1;
    Estado estado = Estado::Livre;
    // entrada holds received bytes not yet consumed as a complete handshake reply or frame. saida
    // holds bytes send() did not accept; while it is nonempty, new writes queue behind it so byte
    // order is kept.
    std::string entrada;
    std::string saida;
    int sala = 0;
    bool transmissor = false;
    // Stops the join request from going out twice, since both the open callback and the room's
    // "sala" reply try to send it.
    bool pediuEntrada = false;
};

// Single-threaded load generator. One epoll instance watches every socket, each registered with
// its index into conexoes as event data, so conexoes must not be reassigned while sockets are
// registered. The counters abrindo, abertas and falhas move together as connections change state.
class Gerador {
public:
    explicit Gerador(quint16 porta) : m_porta(porta) { m_ep = epoll_create1(0); }
    ~Gerador()
    {
        for (Conexao &c : conexoes) {
            if (c.fd >= 0) ::close(c.fd);
        }
        ::close(m_ep);
    }

    std::vector<Conexao> conexoes;
    // Receives the connection index and payload of each complete text frame. The view points into
    // that connection's input buffer and is only valid during the call.
    std::function<void(int, std::string_view)> aoTexto;
    std::function<void(int)> aoAbrir;
    // Number of connections in Conectando or Aperto; abrirConexoes uses it to cap how many
    // handshakes run in parallel.
    int abrindo = 0;
    int abertas = 0;
    int falhas = 0;

    // Starts a non-blocking connect to the relay on loopback; EINPROGRESS is the normal result.
    // The socket is watched for readable and writable, so processar sees the connect finish
    // through EPOLLOUT. Returns false and counts a failure if socket or connect fails at once.
    bool abrir(int i)
    {
        Conexao &c = conexoes[size_t(i)];
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0) {
            ++falhas;
            c.estado = Conexao::Estado::Fechada;
            return false;
        }
        const int um = 1;
        // Disables Nagle coalescing so small signalling frames leave at once instead of waiting,
        // which would inflate the latency figures.
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
        sockaddr_in destino{};
        destino.sin_family = AF_INET;
        destino.sin_port = htons(m_porta);
        destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int r = ::connect(c.fd, reinterpret_cast<sockaddr *>(&destino), sizeof destino);
        if (r < 0 && errno != EINPROGRESS) {
            ++falhas;
            ::close(c.fd);
            c.fd = -1;
            c.estado = Conexao::Estado::Fechada;
            return false;
        }
        c.estado = Conexao::Estado::Conectando;
        ++abrindo;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT;
        ev.data.u32 = uint32_t(i);
        epoll_ctl(m_ep, EPOLL_CTL_ADD, c.fd, &ev);
        return true;
    }

    // Opcode 0x1 is a WebSocket text frame.
    void enviarTexto(int i, std::string_view texto) { enviarQuadro(i, 0x1, texto); }

    // Waits up to esperaMs for events, where 0 polls without blocking, and handles at most 512
    // events per call. Callers invoke it in loops until their own exit condition holds.
    void processar(int esperaMs)
    {
        epoll_event eventos[512];
        const int n = epoll_wait(m_ep, eventos, 512, esperaMs);
        for (int k = 0; k < n; ++k) {
            const int i = int(eventos[k].data.u32);
            Conexao &c = conexoes[size_t(i)];
            if (c.estado == Conexao::Estado::Fechada) continue;
            // A pending connect reports completion as writable or as an error; SO_ERROR tells a
            // successful connect from a refused one.
            if (c.estado == Conexao::Estado::Conectando && (eventos[k].events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
                int erro = 0;
                socklen_t tamanho = sizeof erro;
                getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &erro, &tamanho);
                if (erro != 0) {
                    fechar(i, true);
                    continue;
                }
                c.estado = Conexao::Estado::Aperto;
                // Fixed upgrade request. On the reply, ler checks only the status line and the end
                // of the headers.
                static const std::string pedido =
                    "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
                escrever(i, pedido);
                continue;
            }
            // Flushes queued output before reading, so a drained socket drops back to EPOLLIN-only
            // interest.
            if (eventos[k].events & EPOLLOUT) descarregar(i);
            if (eventos[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ler(i);
        }
    }

private:
    // Builds a client frame. The first byte is FIN plus the opcode. Next comes the mask bit with a
    // 7-bit length, or 126 followed by a 16-bit big-endian length for payloads of 126 bytes or
    // more. A 300-byte text payload starts 0x81, 0xFE, 0x01, 0x2C.
    void enviarQuadro(int i, uint8_t codigo, std::string_view dados)
    {
        std::string q;
        q.reserve(dados.size() + 8);
        q.push_back(char(0x80 | codigo));
        if (dados.size() < 126) {
            q.push_back(char(0x80 | dados.size()));
        } else {
            q.push_back(char(0x80 | 126));
            q.push_back(char((dados.size() >> 8) & 0xFF));
            q.push_back(char(dados.size() & 0xFF));
        }
        // Chave de máscara nula: XOR com zero deixa os dados como estão.
        q.append(4, '\0');
        q.append(dados);
        escrever(i, q);
    }

    // Sends directly only when nothing is queued; otherwise it appends to saida, so bytes never
    // overtake earlier ones. A partial send keeps the remainder in saida and adds EPOLLOUT
    // interest. EAGAIN counts as zero bytes written. Any other error closes the connection without
    // counting it in falhas.
    void escrever(int i, std::string_view bytes)
    {
        Conexao &c = conexoes[size_t(i)];
        if (!c.saida.empty()) {
            c.saida.append(bytes);
            return;
        }
        const ssize_t n = ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        const size_t escritos = n > 0 ? size_t(n) : 0;
        if (n < 0 && errno != EAGAIN) {
            fechar(i, false);
            return;
        }
        if (escritos < bytes.size()) {
            c.saida.assign(bytes.substr(escritos));
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLOUT;
            ev.data.u32 = uint32_t(i);
            epoll_ctl(m_ep, EPOLL_CTL_MOD, c.fd, &ev);
        }
    }

    // Runs on EPOLLOUT and sends as much queued output as the socket accepts. Once the queue is
    // empty it drops EPOLLOUT interest, because level-triggered epoll would otherwise wake on
    // every writable socket.
    void descarregar(int i)
    {
        Conexao &c = conexoes[size_t(i)];
        if (c.saida.empty()) return;
        const ssize_t n = ::send(c.fd, c.saida.data(), c.saida.size(), MSG_NOSIGNAL);
        if (n > 0) c.saida.erase(0, size_t(n));
        if (c.saida.empty()) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u32 = uint32_t(i);
            epoll_ctl(m_ep, EPOLL_CTL_MOD, c.fd, &ev);
        }
    }

    // Reads until EAGAIN into entrada, then parses. EOF or a read error closes the connection;
    // this counts as a failure only if it never reached Aberta.
    void ler(int i)
    {
        Conexao &c = conexoes[size_t(i)];
        char bloco[65536];
        for (;;) {
            const ssize_t n = ::recv(c.fd, bloco, sizeof bloco, 0);
            if (n > 0) {
                c.entrada.append(bloco, size_t(n));
                continue;
            }
            if (n == 0 || errno != EAGAIN) {
                fechar(i, c.estado != Conexao::Estado::Aberta);
                return;
            }
            break;
        }
        // Waits for the blank line ending the headers and requires a 101 status. Bytes after the
        // headers are kept, since they may already be the first frames.
        if (c.estado == Conexao::Estado::Aperto) {
            const size_t fim = c.entrada.find("\r\n\r\n");
            if (fim == std::string::npos) return;
            if (c.entrada.compare(0, 12, "HTTP/1.1 101") != 0) {
                fechar(i, true);
                return;
            }
            c.entrada.erase(0, fim + 4);
            c.estado = Conexao::Estado::Aberta;
            --abrindo;
            ++abertas;
            if (aoAbrir) aoAbrir(i);
        }
        size_t p = 0;
        const std::string &d = c.entrada;
        // Parses every complete server frame in entrada, starting at offset p. An incomplete
        // header or payload stops the loop and leaves the rest for the next read. Server frames
        // carry no mask key. The length is 7-bit, or 126 then 16-bit, or 127 then 64-bit. Bytes
        // 0x81 0x05 mean a 5-byte text payload after a 2-byte header.
        while (c.estado == Conexao::Estado::Aberta && d.size() - p >= 2) {
            const auto b0 = uint8_t(d[p]);
            const auto b1 = uint8_t(d[p + 1]);
            size_t tamanho = b1 & 0x7F;
            size_t cabecalho = 2;
            if (tamanho == 126) {
                if (d.size() - p < 4) break;
                tamanho = (size_t(uint8_t(d[p + 2])) << 8) | uint8_t(d[p + 3]);
                cabecalho = 4;
            } else if (tamanho == 127) {
                if (d.size() - p < 10) break;
                tamanho = 0;
                for (int k = 0; k < 8; ++k) tamanho = (tamanho << 8) | uint8_t(d[p + 2 + size_t(k)]);
                cabecalho = 10;
            }
            if (d.size() - p < cabecalho + tamanho) break;
            const std::string_view dados(d.data() + p + cabecalho, tamanho);
            const int codigo = b0 & 0x0F;
            // Text goes to aoTexto, a ping (0x9) is answered with a pong (0xA) carrying the same
            // payload, and a close (0x8) closes the socket. Other opcodes are skipped.
            if (codigo == 0x1 && aoTexto)
                aoTexto(i, dados);
            else if (codigo == 0x9)
                enviarQuadro(i, 0xA, dados);
            else if (codigo == 0x8)
                fechar(i, false);
            p += cabecalho + tamanho;
        }
        // Consumed frames are removed from the front only while the connection is still open.
        if (c.estado == Conexao::Estado::Aberta) c.entrada.erase(0, p);
    }

    // Decrements the counter of the state being left, so abrindo and abertas keep matching the
    // connections in those states. falha also adds to falhas. The socket is removed from epoll
    // before it is closed.
    void fechar(int i, bool falha)
    {
        Conexao &c = conexoes[size_t(i)];
        if (c.estado == Conexao::Estado::Conectando || c.estado == Conexao::Estado::Aperto)
            --abrindo;
        else if (c.estado == Conexao::Estado::Aberta)
            --abertas;
        if (falha) ++falhas;
        c.estado = Conexao::Estado::Fechada;
        epoll_ctl(m_ep, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        c.fd = -1;
    }

    quint16 m_porta;
    int m_ep;
};

// Minimal JSON lookup: finds the first "nome":" and returns the text up to the next quote. It does
// not handle escapes, whitespace or non-string values, and a missing key gives an empty view. For
// {"t":"sala","codigo":"AB12"} with nome "codigo" it returns AB12, as a view into json.
std::string_view campo(std::string_view json, std::string_view nome)
{
    const std::string chave = "\"" + std::string(nome) + "\":\"";
    const size_t i = json.find(chave);
    if (i == std::string_view::npos) return {};
    const size_t inicio = i + chave.size();
    const size_t fim = json.find('"', inicio);
    return fim == std::string_view::npos ? std::string_view() : json.substr(inicio, fim - inicio);
}

// ---- fase 1: conexões mantidas -----------------------------------------------------------------

struct Salas {
    // codigos holds each room's code from its "sala" reply. ids holds, per room, the spectator ids
    // reported by "espectador" messages. transmissores holds the connection index of each room's
    // transmitter.
    std::vector<std::string> codigos;
    std::vector<std::vector<std::string>> ids;
    std::vector<int> transmissores;
    // Totals across all rooms of "sala", "entrou" and "erro" messages received.
    int salasProntas = 0;
    int entradas = 0;
    int erros = 0;
};

struct ResultadoConexoes {
    int mantidas = 0;
    int falhas = 0;
    double segundos = 0;
    // Growth in the relay's resident memory divided by the connections still open.
    double kibPorConexao = 0;
    double cpuOcioso = 0; // fração de um núcleo
};

// Rounds total down to whole rooms: 5005 gives 500 rooms and 5000 connections, and fewer than 10
// gives no rooms. Transmitters send "criar" as soon as they open. A spectator sends "entrar" with
// the code once its socket is open and the code is known, whichever happens last. The loop ends on
// completion, or after 120 s.
ResultadoConexoes abrirConexoes(Relay &relay, Gerador &gerador, Salas &salas, int total)
{
    const int numeroSalas = total / tamanhoSala;
    total = numeroSalas * tamanhoSala;
    // Resets every connection to Livre. This must happen before any socket registers, since epoll
    // event data holds indices into this vector.
    gerador.conexoes.assign(size_t(total), Conexao{});
    salas.codigos.assign(size_t(numeroSalas), {});
    salas.ids.assign(size_t(numeroSalas), {});
    salas.transmissores.clear();
    for (int i = 0; i < total; ++i) {
        gerador.conexoes[size_t(i)].sala = i / tamanhoSala;
        gerador.conexoes[size_t(i)].transmissor = i % tamanhoSala == 0;
        if (i % tamanhoSala == 0) salas.transmissores.push_back(i);
    }

    auto pedirEntrada = [&](int i) {
        Conexao &c = gerador.conexoes[size_t(i)];
        const std::string &codigo = salas.codigos[size_t(c.sala)];
        // Transmitters never join. The request is also skipped if already sent, if the room code
        // has not arrived, or if the socket is not open yet.
        if (c.transmissor || c.pediuEntrada || codigo.empty() || c.estado != Conexao::Estado::Aberta) return;
        c.pediuEntrada = true;
        gerador.enviarTexto(i, "{\"t\":\"entrar\",\"codigo\":\"" + codigo + "\"}");
    };
    gerador.aoAbrir = [&](int i) {
        if (gerador.conexoes[size_t(i)].transmissor)
            gerador.enviarTexto(i, "{\"t\":\"criar\"}");
        else
            pedirEntrada(i);
    };
    gerador.aoTexto = [&](int i, std::string_view texto) {
        const std::string_view tipo = campo(texto, "t");
        const int sala = gerador.conexoes[size_t(i)].sala;
        if (tipo == "sala") {
            salas.codigos[size_t(sala)] = std::string(campo(texto, "codigo"));
            ++salas.salasProntas;
            // When a room code arrives, asks that room's spectators (indices sala*10+1 to
            // sala*10+9) to join. Spectators not yet open join later from aoAbrir.
            for (int k = 1; k < tamanhoSala; ++k) pedirEntrada(sala * tamanhoSala + k);
        } else if (tipo == "espectador") {
            salas.ids[size_t(sala)].emplace_back(campo(texto, "id"));
        } else if (tipo == "entrou") {
            ++salas.entradas;
        } else if (tipo == "erro") {
            // Prints only the first three errors, so a systematic rejection does not flood stderr.
            if (++salas.erros <= 3) std::fprintf(stderr, "erro do relay: %.*s\n", int(texto.size()), texto.data());
        }
    };

    // RSS baseline taken before any connection exists, so the difference covers connection and
    // room state.
    const long rssAntes = relay.rssKib();
    const auto inicio = Relogio::now();
    int proximo = 0;
    const auto limite = inicio + 120s;
    while (Relogio::now() < limite) {
        while (proximo < total && gerador.abrindo < 256) gerador.abrir(proximo++);
        gerador.processar(5);
        // Normal exit: every socket was attempted and settled, every room was created, and each
        // spectator either joined or got an error.
        if (proximo == total && gerador.abrindo == 0 && salas.salasProntas == numeroSalas &&
            salas.entradas + salas.erros >= numeroSalas * espectadoresPorSala)
            break;
        // Exit for runs with failed sockets: after at least 5 s, failed sockets count in place of
        // the joins they never made, so the loop does not wait the full 120 s.
        if (proximo == total && gerador.abrindo == 0 && gerador.abertas + gerador.falhas == total &&
            salas.entradas + salas.erros + gerador.falhas >= numeroSalas * espectadoresPorSala &&
            Relogio::now() - inicio > 5s)
            break;
    }
    ResultadoConexoes r;
    r.segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
    // Deixa o relay assentar (liberações adiadas) antes de medir a memória das conexões ociosas.
    const auto assentar = Relogio::now() + 1s;
    while (Relogio::now() < assentar) gerador.processar(50);
    // CPU do relay parado, com todas as conexões abertas e nenhuma mensagem.
    const double cpuAntes = relay.cpu();
    // Two-second window, so dividing the CPU seconds by 2 gives a fraction of one core: 0.02 s of
    // CPU means 1%.
    const auto ocioso = Relogio::now() + 2s;
    while (Relogio::now() < ocioso) gerador.processar(50);
    r.cpuOcioso = (relay.cpu() - cpuAntes) / 2.0;
    // Counts connections still open after the settle and idle windows, not just at the end of
    // opening.
    r.mantidas = gerador.abertas;
    r.falhas = gerador.falhas;
    r.kibPorConexao = r.mantidas > 0 ? double(relay.rssKib() - rssAntes) / r.mantidas : 0;
    return r;
}

// ---- fase 2: repasse ---------------------------------------------------------------------------

struct ResultadoRepasse {
    double porSegundo = 0;
    double p50us = 0;
    double p99us = 0;
    double cpuUsPorMensagem = 0;
};

// Janela > 0: satura mantendo até `janela` mensagens em voo. Ritmo > 0: envia a esse ritmo fixo.
ResultadoRepasse repassar(Relay &relay, Gerador &gerador, Salas &salas, int mensagens, int janela, double ritmo)
{
    // A transmitter's connection index paired with the id of its room's first spectator, the
    // target of every "ice" that transmitter sends.
    struct Par {
        int transmissor;
        std::string id;
    };
    std::vector<Par> pares;
    for (size_t s = 0; s < salas.ids.size(); ++s) {
        const int t = salas.transmissores[s];
        // Only rooms with a known spectator id and an open transmitter take part. Messages go
        // round-robin over these pairs, so seq 0 uses the first pair and seq 1 the second.
        if (!salas.ids[s].empty() && gerador.conexoes[size_t(t)].estado == Conexao::Estado::Aberta)
            pares.push_back({t, salas.ids[s].front()});
    }
    if (pares.empty()) return {};

    // Send times indexed by sequence number; the number after '#' in the relayed text finds the
    // matching send time.
    std::vector<Relogio::time_point> enviadaEm(static_cast<size_t>(mensagens));
    std::vector<double> latencias;
    latencias.reserve(size_t(mensagens));
    int enviadas = 0;
    int recebidas = 0;
    Relogio::time_point ultimaChegada;
    // Replaces the phase-1 handler. It ignores texts not of type "ice", without '#', or with a
    // sequence outside 0..mensagens-1. Latency is arrival time minus that sequence's send time, in
    // microseconds.
    gerador.aoTexto = [&](int, std::string_view texto) {
        const size_t marca = texto.find('#');
        if (marca == std::string_view::npos || campo(texto, "t") != "ice") return;
        const int seq = std::atoi(texto.data() + marca + 1);
        if (seq < 0 || seq >= mensagens) return;
        ultimaChegada = Relogio::now();
        latencias.push_back(std::chrono::duration<double, std::micro>(ultimaChegada - enviadaEm[size_t(seq)]).count());
        ++recebidas;
    };
    auto enviar = [&](int seq) {
        const Par &par = pares[size_t(seq) % pares.size()];
        // Um candidato do tamanho dos de verdade, com o número de sequência no fim.
        std::string texto = "{\"t\":\"ice\",\"para\":\"" + par.id +
                            "\",\"cand\":{\"candidate\":\"candidate:842163049 1 udp 1677729535 203.0.113.7 46154 typ "
                            "srflx raddr 10.0.0.5 rport 46154 generation 0 #" +
                            std::to_string(seq) + "\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}}";
        // The timestamp is taken before sending, so latency includes time spent in the generator's
        // own output queue.
        enviadaEm[size_t(seq)] = Relogio::now();
        gerador.enviarTexto(par.transmissor, texto);
    };

    const double cpuAntes = relay.cpu();
    const auto inicio = Relogio::now();
    const auto limite = inicio + 120s;
    // Runs until every message has arrived or 120 s have passed, whichever comes first.
    while (recebidas < mensagens && Relogio::now() < limite) {
        // Window mode keeps enviadas - recebidas at most janela, so with 256 a new message goes
        // out only as one arrives. Fixed-rate mode sends whatever is due by elapsed time. After
        // 0.5 s at 20000/s, int(10000) + 1 = 10001 are due; the +1 sends the first message
        // immediately.
        if (janela > 0) {
            while (enviadas < mensagens && enviadas - recebidas < janela) enviar(enviadas++);
        } else {
            const double passados = std::chrono::duration<double>(Relogio::now() - inicio).count();
            const int devidas = std::min(mensagens, int(passados * ritmo) + 1);
            while (enviadas < devidas) enviar(enviadas++);
        }
        // Window mode waits up to 1 ms for events; fixed-rate mode polls without blocking so sends
        // keep to schedule.
        gerador.processar(janela > 0 ? 1 : 0);
    }
    const double cpu = relay.cpu() - cpuAntes;

    ResultadoRepasse r;
    // Throughput is measured up to the last arrival, so a timeout tail does not dilute it. With no
    // arrivals the duration is not positive and the rate is reported as 0.
    const double segundos = std::chrono::duration<double>(ultimaChegada - inicio).count();
    r.porSegundo = segundos > 0 ? recebidas / segundos : 0;
    std::sort(latencias.begin(), latencias.end());
    r.p50us = percentil(latencias, 0.50);
    r.p99us = percentil(latencias, 0.99);
    // CPU spans the whole loop and is divided by the messages that arrived.
    r.cpuUsPorMensagem = recebidas > 0 ? cpu * 1e6 / recebidas : 0;
    if (recebidas < mensagens) std::fprintf(stderr, "aviso: só %d de %d mensagens chegaram\n", recebidas, mensagens);
    return r;
}

// Raises the soft open-file limit to the hard limit, since every connection needs a descriptor
// here. Failures are ignored, and the limit actually in effect is printed.
void elevarLimiteDeArquivos()
{
    rlimit limite{};
    if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
        limite.rlim_cur = limite.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limite);
    }
    getrlimit(RLIMIT_NOFILE, &limite);
    std::printf("limite de arquivos abertos: %llu\n", static_cast<unsigned long long>(limite.rlim_cur));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int conexoes = 5000;
    int mensagens = 100000;
    int rodadas = 5;
    const QStringList args = QCoreApplication::arguments();
    // Reads arguments as flag/value pairs. An unknown flag is skipped along with its value, and a
    // non-numeric value becomes 0 through toInt.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--conexoes"))
            conexoes = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--mensagens"))
            mensagens = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rodadas"))
            rodadas = args[i + 1].toInt();
    }
    elevarLimiteDeArquivos();
    std::printf("relay: %s\n", CORVANA_RELAY_EXE);
    std::printf(
        "%d conexões (salas de 1 transmissor + %d espectadores), %d mensagens por rodada de repasse, %d rodadas\n\n",
        conexoes, espectadoresPorSala, mensagens, rodadas);

    std::vector<double> mantidas, tempos, kib;
    std::vector<double> satVazao, satP50, satP99, satCpu, fixP50, fixP99, fixVazao, fixCpu;
    // The connection phase runs between 1 and 3 times: rodadas 5 gives 3 and rodadas 0 gives 1.
    // Each pass starts a fresh relay.
    const int rodadasConexao = std::max(1, std::min(3, rodadas));
    for (int r = 0; r < rodadasConexao; ++r) {
        // Declared before gerador, so the generator's sockets close first; the Relay destructor
        // then terminates the process at the end of each pass.
        Relay relay;
        // Limites abertos: aqui se mede a capacidade, não a defesa.
        if (!relay.iniciar(
                {QStringLiteral("--conexoes-max"), QStringLiteral("1000000"), QStringLiteral("--conexoes-por-endereco"),
                 QStringLiteral("1000000"), QStringLiteral("--salas-max"), QStringLiteral("100000"),
                 QStringLiteral("--espectadores-por-sala"), QStringLiteral("10000"),
                 QStringLiteral("--mensagens-por-segundo"), QStringLiteral("10000000"),
                 QStringLiteral("--mensagens-rajada"), QStringLiteral("10000000"), QStringLiteral("--ociosidade"),
                 QStringLiteral("3600"), QStringLiteral("--fila-saida"), QStringLiteral("1073741824")})) {
            std::fprintf(stderr, "não foi possível subir o relay\n");
            return 1;
        }
        Gerador gerador(relay.porta);
        Salas salas;
        const ResultadoConexoes c = abrirConexoes(relay, gerador, salas, conexoes);
        std::printf(
            "rodada %d: %d conexões mantidas (%d falhas, %d erros) em %.2f s; %.1f KiB por conexão; relay parado usa "
            "%.1f%% de um núcleo\n",
            r + 1, c.mantidas, c.falhas, salas.erros, c.segundos, c.kibPorConexao, c.cpuOcioso * 100);
        std::fflush(stdout);
        mantidas.push_back(c.mantidas);
        tempos.push_back(c.segundos);
        kib.push_back(c.kibPorConexao);

        // O repasse roda no último relay, com todas as conexões ainda abertas.
        if (r + 1 < rodadasConexao) continue;
        // Warm-up run capped at 10000 messages; its result is discarded.
        repassar(relay, gerador, salas, std::min(mensagens, 10000), 256, 0); // aquecimento
        // Each repasse round runs a saturated window of 256, then a fixed 20000/s run, over the
        // same connections. Sequence numbers restart at 0 in every run.
        for (int k = 0; k < rodadas; ++k) {
            const ResultadoRepasse s = repassar(relay, gerador, salas, mensagens, 256, 0);
            const ResultadoRepasse f = repassar(relay, gerador, salas, mensagens, 0, 20000);
            std::printf("repasse %d: saturado %.0f msg/s (p50 %.0f µs, p99 %.0f µs, %.1f µs de CPU do relay/msg); "
                        "a 20000/s: %.0f msg/s (p50 %.0f µs, p99 %.0f µs, %.1f µs de CPU/msg)\n",
                        k + 1, s.porSegundo, s.p50us, s.p99us, s.cpuUsPorMensagem, f.porSegundo, f.p50us, f.p99us,
                        f.cpuUsPorMensagem);
            std::fflush(stdout);
            satVazao.push_back(s.porSegundo);
            satP50.push_back(s.p50us);
            satP99.push_back(s.p99us);
            satCpu.push_back(s.cpuUsPorMensagem);
            fixVazao.push_back(f.porSegundo);
            fixP50.push_back(f.p50us);
            fixP99.push_back(f.p99us);
            fixCpu.push_back(f.cpuUsPorMensagem);
        }
    }

    // Medians across rounds. When no repasse round ran, those vectors are empty and mediana
    // reports 0.
    std::printf("\n== medianas ==\n");
    std::printf("conexões mantidas: %.0f (meta ≥ 5000), abertas em %.2f s\n", mediana(mantidas), mediana(tempos));
    std::printf("memória do relay por conexão ociosa: %.1f KiB\n", mediana(kib));
    std::printf("repasse saturado (janela de 256 em voo): %.0f msg/s (meta ≥ 20000), p50 %.2f ms, p99 %.2f ms, "
                "%.1f µs de CPU do relay por mensagem\n",
                mediana(satVazao), mediana(satP50) / 1000, mediana(satP99) / 1000, mediana(satCpu));
    std::printf(
        "repasse a 20000 msg/s: %.0f msg/s, p50 %.2f ms, p99 %.2f ms (meta ≤ 5 ms), %.1f µs de CPU por mensagem\n",
        mediana(fixVazao), mediana(fixP50) / 1000, mediana(fixP99) / 1000, mediana(fixCpu));
    return 0;
}
