#pragma once
// Servidor HTTP/1.1 (e HTTPS) de teste em 127.0.0.1, porta escolhida pelo sistema.
//
// Uso típico:
//     teste::ServidorHttp srv;                       // ou ServidorHttp({.https = true})
//     QVERIFY(srv.iniciar());
//     srv.rota("/lista.m3u", teste::Resposta::ok("#EXTM3U\n..."));
//     srv.rota("/api", [](const teste::Requisicao &r) { return teste::Resposta::json("{}"); });
//     srv.rota("/videos/*", teste::Resposta::doArquivo("/tmp/x/video.mp4", "video/mp4"));
//     ... srv.url("/lista.m3u") ...
//     QCOMPARE(srv.requisicoes().at(0).cabecalho("user-agent"), "VLC/3.0.20 LibVLC/3.0.20");
//
// Roteamento pelo caminho sem a consulta: primeiro a rota exata, depois a rota terminada em "*"
// de prefixo mais longo (a rota "*" sozinha pega tudo). Sem rota: 404 com corpo vazio.
// Conexões persistentes como no HTTP/1.1: a conexão fecha depois da resposta só quando o pedido
// traz "Connection: close", o manipulador põe esse cabeçalho, ou a resposta é `semTamanho` ou
// `cortarApos`. "Content-Length" é acrescentado quando o manipulador não o dá (salvo
// `semTamanho`). HEAD recebe só os cabeçalhos.
//
// Threads: sem `threadPropria`, o servidor vive na thread de quem o cria e só responde enquanto
// o laço de eventos gira (QTRY_*, QSignalSpy::wait, teste::esperar de espera.h); nunca bloqueie
// esse laço (QProcess::waitForFinished, por exemplo). Com `threadPropria`, ele roda numa thread
// só sua e os manipuladores são chamados nela: quem os escreve cuida do que eles tocam.
// `requisicoes()`, `rota()` e `conexoesAbertas()` podem ser chamados de qualquer thread.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace teste {

using Cabecalhos = QList<std::pair<QByteArray, QByteArray>>;

// Uma requisição recebida, como chegou.
struct Requisicao {
    QByteArray metodo;     // "GET", "HEAD", ...
    QByteArray alvo;       // caminho + "?" + consulta, exatamente como veio na linha de pedido
    QByteArray caminho;    // alvo sem a consulta, ainda com os escapes %XX
    QByteArray consulta;   // o que vem depois de "?", sem decodificar; vazio se não há
    Cabecalhos cabecalhos; // na ordem recebida, nomes como vieram
    QByteArray corpo;      // lido pelo Content-Length (vazio se não há)

    // Valor do primeiro cabeçalho com esse nome (sem diferenciar maiúsculas); vazio se não há.
    QByteArray cabecalho(QByteArrayView nome) const;
    // Quantos cabeçalhos com esse nome vieram (para conferir que um cabeçalho não se repete).
    int contar(QByteArrayView nome) const;
    // Valor decodificado de um parâmetro da consulta ("+" não vira espaço); vazio se não há.
    QString parametro(const QString &nome) const;
};

// O que responder. Os campos se combinam; as funções estáticas cobrem os casos comuns.
struct Resposta {
    int status = 200;
    QByteArray motivo; // frase do status; vazio = a padrão do código
    Cabecalhos cabecalhos;
    QByteArray corpo;
    QString arquivo;                            // não vazio: serve este arquivo, com Range (206/416)
    std::chrono::milliseconds atraso{0};        // espera antes de mandar qualquer byte
    qsizetype gotaBytes = 0;                    // > 0: manda o corpo aos pedaços deste tamanho ...
    std::chrono::milliseconds gotaIntervalo{0}; // ... um pedaço a cada intervalo
    qsizetype cortarApos = -1;                  // >= 0: fecha a conexão depois de tantos bytes do corpo
    bool semTamanho = false;                    // não declara Content-Length: o fim do corpo é o fechamento
    bool derrubar = false;                      // fecha a conexão sem responder nada
    bool silenciar = false;                     // nunca responde e mantém a conexão aberta

    static Resposta ok(QByteArray corpo, QByteArray tipo = "text/plain; charset=utf-8");
    static Resposta json(QByteArray corpo);
    static Resposta comStatus(int status, QByteArray corpo = {});
    static Resposta redirecionar(QByteArray destino, int status = 302);
    // Manda cabeçalhos (com o Content-Length do corpo inteiro) e depois `bytes` a cada `intervalo`.
    static Resposta gotejar(QByteArray corpo, qsizetype bytes, std::chrono::milliseconds intervalo);
    static Resposta derrubada();
    static Resposta silencio();
    // Arquivo do disco com suporte a "Range: bytes=a-b", "a-" e "-n"; 404 se não existe.
    static Resposta doArquivo(QString caminho, QByteArray tipo = "application/octet-stream");

    Resposta &com(QByteArray nome, QByteArray valor)
    {
        cabecalhos.append({std::move(nome), std::move(valor)});
        return *this;
    }
};

using Manipulador = std::function<Resposta(const Requisicao &)>;

struct DadosServidor;

// Certificado autoassinado para 127.0.0.1 e localhost (também serve de AC), gerado uma vez por
// processo com o programa `openssl` numa pasta temporária que dura até o fim do processo.
struct Certificado {
    QSslCertificate certificado;
    QSslKey chave;
    QString arquivoCertificado; // PEM, para quem precisa de um caminho (libmpv: tls-ca-file)
    QString arquivoChave;       // PEM
};
// Lança std::runtime_error se o openssl falhar.
const Certificado &certificadoDeTeste();
// Acrescenta o certificado de teste às ACs de QSslConfiguration::defaultConfiguration(), de modo
// que todo QNetworkAccessManager criado depois confie no servidor HTTPS de teste.
void confiarNoCertificadoDeTeste();

// Porta de 127.0.0.1 em que ninguém escuta (aberta e fechada na hora): conexão recusada.
quint16 portaFechada();

class ServidorHttp : public QObject {
    Q_OBJECT
public:
    struct Opcoes {
        bool https = false;         // TLS com certificadoDeTeste()
        bool threadPropria = false; // responde mesmo com a thread do teste bloqueada
    };

    ServidorHttp();
    explicit ServidorHttp(Opcoes opcoes, QObject *pai = nullptr);
    ~ServidorHttp() override;

    // Escuta em 127.0.0.1, porta 0. Falso se não conseguiu.
    bool iniciar();
    quint16 porta() const;
    // "http(s)://127.0.0.1:porta" + caminho (que deve começar por "/").
    QString url(QStringView caminho = u"/") const;
    QUrl qurl(QStringView caminho = u"/") const { return QUrl(url(caminho)); }

    // Registra (ou troca) a rota. `caminho` exato, ou terminado em "*" para prefixo.
    void rota(const QString &caminho, Manipulador manipulador);
    void rota(const QString &caminho, Resposta resposta);

    QList<Requisicao> requisicoes() const;
    void limparRequisicoes();
    // Conexões aceitas e ainda não fechadas (por qualquer lado).
    int conexoesAbertas() const;

Q_SIGNALS:
    // Emitido na thread do servidor quando uma requisição chega completa, antes da resposta.
    void requisicaoRecebida(const teste::Requisicao &requisicao);

private:
    class Motor;
    Opcoes m_opcoes;
    std::shared_ptr<DadosServidor> m_dados;
    Motor *m_motor = nullptr;
    class QThread *m_thread = nullptr;
    quint16 m_porta = 0;
};

} // namespace teste
