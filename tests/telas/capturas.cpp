// corvana-capturas: abre o programa de verdade (mesma partida, mesmo perfil do usuário em
// XDG_DATA_HOME), visita as cinco seções e o Sobre e salva uma imagem de cada. Usado por
// scripts/capturar-telas.sh para revisar o visual; não faz parte dos testes.
//
// Com --demo PASTA, monta antes um perfil de demonstração com as listas M3U da pasta (importadas,
// com os endereços de logo e de vídeo trocados pelos de um servidor em 127.0.0.1 que a ferramenta
// sobe e que desenha alguns logos: nada sai da máquina), três favoritos e cinco recentes, e
// captura também as cenas com conteúdo.
// Cada cena é uma função `cena...(Palco &)`; uma tela nova ganha a sua e entra na lista de `main`.
// Uso: corvana-capturas --saida PASTA [--tamanho 1280x720] [--tema escuro|claro] [--teclado]
//                       [--demo PASTA-M3U]
#include "app/app.h"
#include "comum/servidor_http.h"
#include "core/espera.h"
#include "core/estado.h"
#include "player/libmpv.h"
#include "relay/servidor.h"
#include "tela/configuracao_peer.h"
#include "tela/sinal.h"
#include "tela/webrtc/renderizador.h"
#include "telas/tela_compartilhada.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QJSValue>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

void esperar(int ms)
{
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

QObject *procurar(QObject *raiz, const QString &nome)
{
    if (raiz->objectName() == nome) return raiz;
    if (auto *item = qobject_cast<QQuickItem *>(raiz))
        for (QQuickItem *filho : item->childItems())
            if (QObject *o = procurar(filho, nome)) return o;
    for (QObject *filho : raiz->children())
        if (!qobject_cast<QQuickItem *>(filho))
            if (QObject *o = procurar(filho, nome)) return o;
    return nullptr;
}

bool salvar(QQuickWindow *janela, const QString &arquivo)
{
    const bool ok = janela->grabWindow().save(arquivo);
    std::printf("%s %s\n", ok ? "salva" : "FALHOU", qPrintable(arquivo));
    return ok;
}

// --- Cenas com conteúdo (perfil de demonstração) -----------------------------------------------

// O que uma cena recebe: a janela, o motor e o começo do nome das imagens (tema e tamanho).
struct Palco {
    QQuickWindow *janela = nullptr;
    QQmlApplicationEngine *motor = nullptr;
    QString base;
    bool tudoCerto = true;

    QObject *objeto(const QString &nome) const { return procurar(janela->contentItem(), nome); }
    void irPara(int secao) const { QMetaObject::invokeMethod(objeto(u"casca"_qs), "irPara", Q_ARG(int, secao)); }
    void salvarComo(const QString &nome) { tudoCerto &= salvar(janela, base + nome + u".png"_qs); }
    void voltarAteCasca() const
    {
        QObject *pilha = objeto(u"pilha"_qs);
        QJSValue js = motor->newQObject(pilha);
        while (pilha->property("depth").toInt() > 1)
            js.property(u"pop"_qs).callWithInstance(js, {QJSValue(QJSValue::NullValue)});
        esperar(600);
    }
};

void cenaBuscaSemResultado(Palco &p)
{
    p.irPara(0);
    QObject *busca = p.objeto(u"campoBusca"_qs);
    if (!busca) return;
    busca->setProperty("texto", u"canal que não existe"_qs);
    esperar(500);
    p.salvarComo(u"8-canais-busca-sem-resultado"_qs);
    busca->setProperty("texto", QString());
    esperar(200);
}

void cenaGrupo(Palco &p)
{
    p.irPara(0);
    QObject *modelo = p.objeto(u"modeloCanais"_qs);
    const QStringList grupos = modelo ? modelo->property("grupos").toStringList() : QStringList();
    if (grupos.size() < 2) return;
    QMetaObject::invokeMethod(modelo, "escolherGrupo", Q_ARG(QString, grupos.at(1)));
    esperar(1500);
    p.salvarComo(u"9-canais-grupo"_qs);
    QMetaObject::invokeMethod(modelo, "limparGrupo");
    esperar(200);
}

void cenaPlayer(Palco &p)
{
    p.irPara(0);
    auto *lista = qobject_cast<QQuickItem *>(p.objeto(u"listaCanais"_qs));
    QQuickItem *linha = nullptr;
    if (lista) QMetaObject::invokeMethod(lista, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, linha), Q_ARG(int, 1));
    if (!linha) return;
    QMetaObject::invokeMethod(linha, "tocar");
    esperar(2500);
    p.salvarComo(u"10-player"_qs);
    p.voltarAteCasca();
}

// --- Seção "Tela" ------------------------------------------------------------------------------
// Fora a cena com a imagem, sem relay: as sessões recebem as mensagens do relay direto (o canal
// fica fechado e o que elas enviariam não sai), o ICE fica só no loopback e o relay aponta para
// 127.0.0.1 (uma porta que aceita e não responde, para "Conectando…"; uma fechada, para os erros).

TelaCompartilhadaModelo *modeloTela(Palco &p)
{
    return qobject_cast<TelaCompartilhadaModelo *>(p.objeto(u"modeloTelaCompartilhada"_qs));
}

QJsonObject mensagem(const QString &tipo, const QString &campo = {}, const QString &valor = {})
{
    QJsonObject m{{u"t"_qs, tipo}};
    if (!campo.isEmpty()) m.insert(campo, valor);
    return m;
}

void cenaTelaSeletor(Palco &p)
{
    p.irPara(4);
    esperar(300);
    p.salvarComo(u"11-tela-inicio"_qs);
    QObject *seletor = p.objeto(u"escolherFonte"_qs);
    if (!seletor) return;
    // Carregando (a lista só vem quando o portão abrir), depois vazia e com fontes.
    static QTimer portao;
    static QList<FonteCaptura> fontes;
    portao.setSingleShot(true);
    EscolherFonteModelo::definirListador([]() -> QCoro::Task<QList<FonteCaptura>> {
        co_await qCoro(&portao, &QTimer::timeout);
        co_return QList<FonteCaptura>(fontes);
    });
    QMetaObject::invokeMethod(seletor, "open");
    esperar(500);
    p.salvarComo(u"12-tela-seletor-carregando"_qs);
    portao.start(0);
    esperar(400);
    p.salvarComo(u"13-tela-seletor-vazio"_qs);
    QMetaObject::invokeMethod(seletor, "close");
    esperar(300);
    fontes = {{u"tela:0"_qs, TipoFonte::tela, {}},
              {u"tela:1"_qs, TipoFonte::tela, u"Monitor DP-1 (2560 × 1440)"_qs},
              {u"janela:1"_qs, TipoFonte::janela, u"Planilha de custos — Calc"_qs},
              {u"janela:2"_qs, TipoFonte::janela,
               u"Relatório trimestral com um título longo demais para caber numa linha só.pdf — Leitor"_qs},
              {u"janela:3"_qs, TipoFonte::janela, {}}};
    QMetaObject::invokeMethod(seletor, "open");
    esperar(300);
    portao.start(0);
    esperar(500);
    p.salvarComo(u"14-tela-seletor-lista"_qs);
    QMetaObject::invokeMethod(seletor, "close");
    esperar(300);
    EscolherFonteModelo::definirListador({});
}

void cenaTelaCodigo(Palco &p)
{
    TelaCompartilhadaModelo *m = modeloTela(p);
    if (!m) return;
    p.irPara(4);
    tarefa::esperar(m->transmissao()->mensagem(mensagem(u"sala"_qs, u"codigo"_qs, u"482913"_qs)));
    for (const char *id : {"a", "b"})
        tarefa::esperar(m->transmissao()->mensagem(mensagem(u"espectador"_qs, u"id"_qs, QString::fromLatin1(id))));
    esperar(400);
    p.salvarComo(u"15-tela-codigo-espectadores"_qs);
    m->copiarCodigo();
    esperar(400);
    p.salvarComo(u"16-tela-codigo-copiado"_qs);
    esperar(compartilhada::duracaoAvisoMs + 500); // o aviso some antes da próxima cena
    tarefa::esperar(m->transmissao()->pararTarefa());
    esperar(300);
}

// Espera a condição, com limite; falso se o prazo passou.
bool esperarAte(const std::function<bool()> &condicao, int prazoMs)
{
    QElapsedTimer relogio;
    relogio.start();
    while (!condicao()) {
        if (relogio.elapsed() > prazoMs) return false;
        esperar(100);
    }
    return true;
}

// A vista de quem assiste com a imagem: um relay do projeto (relay::Servidor) numa porta livre
// de 127.0.0.1, dentro da ferramenta; a página transmite a tela do Xvfb e entra no próprio código,
// então a imagem é a janela vista por ela mesma.
void cenaTelaAssistindoImagem(Palco &p)
{
    TelaCompartilhadaModelo *m = modeloTela(p);
    if (!m) return;
    p.irPara(4);
    relay::OpcoesServidor opcoes;
    opcoes.porta = 0;
    relay::Servidor relay(opcoes);
    if (!relay.ouvir()) {
        std::printf("FALHOU relay: %s\n", qPrintable(relay.erro()));
        p.tudoCerto = false;
        return;
    }
    Sinal::definirEndereco(relay.url());
    tarefa::esperar(m->transmissao()->iniciarTarefa(u"tela:0"_qs));
    if (esperarAte([m] { return m->temCodigo(); }, 30000)) {
        m->recepcao()->entrar(m->codigo());
        if (esperarAte(
                [m] {
                    return m->recepcao()->situacao() == u"assistindo" && m->recepcao()->renderizador()->quadros() >= 3;
                },
                30000)) {
            esperar(800);
            p.salvarComo(u"19-tela-assistindo-imagem"_qs);
        } else {
            std::printf("FALHOU a imagem não chegou (%s)\n", qPrintable(m->recepcao()->erroTexto()));
            p.tudoCerto = false;
        }
    } else {
        std::printf("FALHOU sem código (%s)\n", qPrintable(m->erroTransmissao()));
        p.tudoCerto = false;
    }
    tarefa::esperar(m->recepcao()->sairTarefa());
    tarefa::esperar(m->transmissao()->pararTarefa());
    esperar(300);
}

void cenaTelaAssistindo(Palco &p)
{
    TelaCompartilhadaModelo *m = modeloTela(p);
    if (!m) return;
    p.irPara(4);
    // Um "relay" que aceita a conexão e nunca responde: a entrada fica em "conectando".
    QTcpServer mudo;
    if (!mudo.listen(QHostAddress::LocalHost)) return;
    Sinal::definirEndereco(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(mudo.serverPort())));
    m->recepcao()->entrar(u"482 913"_qs);
    esperar(600);
    p.salvarComo(u"17-tela-assistindo-conectando"_qs);
    tarefa::esperar(m->recepcao()->mensagem(mensagem(u"entrou"_qs)));
    esperar(300);
    p.salvarComo(u"18-tela-assistindo-aguardando"_qs);
    tarefa::esperar(m->recepcao()->mensagem(mensagem(u"encerrada"_qs)));
    esperar(300);
    p.salvarComo(u"19-tela-assistindo-encerrada"_qs);
    tarefa::esperar(m->recepcao()->sairTarefa());
    esperar(300);

    // Os dois erros ao mesmo tempo, com o relay fora do ar.
    Sinal::definirEndereco(QUrl(u"ws://127.0.0.1:1/ws"_qs));
    tarefa::esperar(m->transmissao()->iniciarTarefa(u"tela:0"_qs));
    tarefa::esperar(m->recepcao()->entrarTarefa(u"123"_qs));
    esperar(400);
    p.salvarComo(u"20-tela-erros"_qs);
}

// Um logo desenhado: cartão colorido com uma sigla, mais largo que alto (a linha o encaixa).
QByteArray logoDesenhado(int n)
{
    static const QRgb cores[] = {0x1565C0, 0xC62828, 0x2E7D32, 0x6A1B9A, 0xEF6C00, 0x00838F, 0x37474F, 0xAD1457};
    static const char *siglas[] = {"TV", "HD", "24", "NEWS", "KIDS", "FILM", "SPT", "MUS"};
    QImage img(160, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter pintor(&img);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setBrush(QColor(cores[n % 8]));
    pintor.setPen(Qt::NoPen);
    pintor.drawRoundedRect(img.rect(), 18, 18);
    QFont fonte(u"Roboto"_qs);
    fonte.setPixelSize(44);
    fonte.setWeight(QFont::Black);
    pintor.setFont(fonte);
    pintor.setPen(Qt::white);
    pintor.drawText(img.rect(), Qt::AlignCenter, QString::fromLatin1(siglas[n % 8]));
    pintor.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Nada da lista aponta para fora da máquina: cada tvg-logo vira um do servidor local (um em cada
// sete quebrado, para mostrar o ícone do tipo) e cada endereço de vídeo vira um do servidor local.
QString paraOServidorLocal(const QString &texto, const teste::ServidorHttp &srv)
{
    static const QRegularExpression logo(u"tvg-logo=\"[^\"]*\""_qs);
    QString saida;
    int logos = 0, videos = 0;
    for (const QString &linha : texto.split(u'\n')) {
        const QString aparada = linha.trimmed();
        if (!aparada.isEmpty() && !aparada.startsWith(u'#')) {
            saida += srv.url(QStringLiteral("/v/%1.m3u8").arg(++videos)) + u'\n';
            continue;
        }
        QString nova = linha;
        nova.replace(logo, u"tvg-logo=\"\""_qs);
        if (nova != linha) {
            ++logos;
            const QString caminho = logos % 7 == 0 ? QStringLiteral("/logos/quebrado-%1.png").arg(logos)
                                                   : QStringLiteral("/logos/%1.png").arg(logos % 8);
            nova.replace(u"tvg-logo=\"\""_qs, u"tvg-logo=\""_qs + srv.url(caminho) + u'"');
        }
        saida += nova + u'\n';
    }
    return saida;
}

// Listas importadas da pasta (a primeira fica ativa), três favoritos e cinco recentes, no perfil
// padrão (XDG_DATA_HOME, que o script aponta para uma pasta temporária). O armazém montado vira o
// `estado` do processo (`preparo`), como se o programa o tivesse aberto.
bool montarDemo(const QString &pastaM3u, teste::ServidorHttp &srv, std::unique_ptr<Estado> &preparo)
{
    for (int i = 0; i < 8; ++i)
        srv.rota(QStringLiteral("/logos/%1.png").arg(i), teste::Resposta::ok(logoDesenhado(i), "image/png"));
    srv.rota(u"/*"_qs, teste::Resposta::comStatus(404));
    const struct {
        const char *arquivo, *nome;
    } listas[] = {
        {"channels-ae-master.m3u", "Emirados"}, {"countries-br.m3u", "Brasil"}, {"languages-uk.m3u", "Reino Unido"}};
    std::unique_ptr<Estado> e = tarefa::esperar(Estado::abrir());
    QString primeira;
    for (const auto &l : listas) {
        QFile f(QDir(pastaM3u).filePath(QLatin1StringView(l.arquivo)));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "corvana-capturas: não foi possível ler %s\n", qPrintable(f.fileName()));
            return false;
        }
        Lista lista;
        lista.id = Estado::novoId();
        lista.nome = QString::fromUtf8(l.nome);
        lista.tipo = TipoLista::m3uArquivo;
        lista.conteudo = paraOServidorLocal(QString::fromUtf8(f.readAll()), srv).toUtf8();
        if (primeira.isEmpty()) primeira = lista.id;
        tarefa::esperar(e->adicionarLista(lista));
    }
    tarefa::esperar(e->escolherLista(primeira));
    const QList<Item> *itens = e->itensDe(primeira);
    if (!itens || itens->size() < 12) return false;
    for (int i : {10, 3, 0}) tarefa::esperar(e->alternarFavorito(itens->at(i)));
    for (int i : {7, 5, 3, 2, 11}) tarefa::esperar(e->registrarAssistido(itens->at(i)));
    preparo = std::move(e);
    return true;
}

} // namespace

// --- Seções Listas e Arquivos -------------------------------------------------------------------
// Listas por endereço num servidor em 127.0.0.1 (uma carregada, uma que não responde, uma com 404),
// a folha de lista nova, os dois formulários com as mensagens e arquivos locais (só entradas).

void cenaListas(Palco &p)
{
    teste::ServidorHttp srv({.threadPropria = true});
    if (!srv.iniciar()) return;
    srv.rota(u"/canais.m3u"_qs, teste::Resposta::ok("#EXTM3U\n#EXTINF:-1,Um\nhttp://127.0.0.1:9/1\n"
                                                    "#EXTINF:-1,Dois\nhttp://127.0.0.1:9/2\n"));
    srv.rota(u"/lenta.m3u"_qs, teste::Resposta::silencio());
    srv.rota(u"/sumiu.m3u"_qs, teste::Resposta::comStatus(404));
    const QList<std::pair<QString, QString>> listas = {{u"Canais da casa"_qs, u"/canais.m3u"_qs},
                                                       {u"Lista lenta"_qs, u"/lenta.m3u"_qs},
                                                       {u"Lista antiga"_qs, u"/sumiu.m3u"_qs}};
    QStringList ids;
    for (const auto &[nome, caminho] : listas) {
        Lista l;
        l.id = Estado::novoId();
        l.nome = nome;
        l.url = srv.url(caminho);
        ids.append(l.id);
        estado().adicionarLista(l); // não espera: a lenta fica carregando
    }
    p.irPara(2);
    esperar(2500);
    p.salvarComo(u"20-listas-estados"_qs);

    QObject *folha = p.objeto(u"folhaNovaLista"_qs);
    QMetaObject::invokeMethod(folha, "open");
    esperar(700);
    p.salvarComo(u"21-listas-folha-nova"_qs);
    QMetaObject::invokeMethod(folha, "close");
    esperar(500);

    QObject *tela = p.objeto(u"secaoListas"_qs);
    for (const QString &tipo : {u"m3uUrl"_qs, u"xtream"_qs}) {
        QMetaObject::invokeMethod(tela, "seguir", Q_ARG(QString, tipo));
        esperar(500);
        QObject *form = p.objeto(u"formLista"_qs);
        if (!form) continue;
        if (QObject *campo = p.objeto(u"campoEnderecoTexto"_qs); campo && tipo == u"m3uUrl")
            campo->setProperty("text", u"ftp://exemplo/lista.m3u"_qs);
        QMetaObject::invokeMethod(form->property("modelo").value<QObject *>(), "salvar");
        esperar(400);
        p.salvarComo(tipo == u"xtream" ? u"23-form-xtream-mensagens"_qs : u"22-form-m3u-mensagens"_qs);
        QMetaObject::invokeMethod(form, "close");
        esperar(500);
    }
    for (const QString &id : ids) estado().removerLista(id);
    esperar(500);
}

void cenaArquivos(Palco &p)
{
    QList<Item> itens;
    for (const char *nome : {"Férias 2024.mp4", "show ao vivo.mkv", "podcast 12.mp3"}) {
        Item i;
        i.nome = QString::fromUtf8(nome);
        i.url = QDir::homePath() + u"/Vídeos/"_qs + i.nome;
        i.grupo = u"Arquivo do aparelho"_qs;
        i.tipo = TipoItem::arquivo;
        i.listaId = u"arquivos"_qs;
        itens.append(i);
    }
    estado().adicionarArquivos(itens);
    p.irPara(3);
    esperar(800);
    p.salvarComo(u"24-arquivos"_qs);
    for (const Item &i : itens) estado().removerArquivo(i);
    esperar(300);
}

int main(int argc, char **argv)
{
    app::antesDaAplicacao();
    QGuiApplication aplicacao(argc, argv);
    app::prepararAplicacao();

    QCommandLineParser linha;
    const QCommandLineOption saida(u"saida"_qs, u"Pasta das imagens"_qs, u"pasta"_qs);
    const QCommandLineOption tamanho(u"tamanho"_qs, u"Largura x altura da janela"_qs, u"LxA"_qs, u"1280x720"_qs);
    const QCommandLineOption tema(u"tema"_qs, u"escuro ou claro"_qs, u"tema"_qs, u"escuro"_qs);
    const QCommandLineOption teclado(u"teclado"_qs, u"Também percorre a barra, o trilho e o Sobre com Tab e Enter"_qs);
    const QCommandLineOption demo(u"demo"_qs, u"Perfil de demonstração com as listas M3U da pasta"_qs, u"pasta"_qs);
    linha.addOptions({saida, tamanho, tema, teclado, demo});
    linha.process(aplicacao);
    const QStringList medidas = linha.value(tamanho).split(u'x');
    if (!linha.isSet(saida) || medidas.size() != 2) {
        std::fprintf(stderr, "uso: corvana-capturas --saida PASTA [--tamanho 1280x720] [--tema escuro|claro]\n");
        return 2;
    }
    const QSize janelaTamanho(medidas[0].toInt(), medidas[1].toInt());
    const bool escuro = linha.value(tema) != u"claro";
    QDir().mkpath(linha.value(saida));
    const QDir pasta(linha.value(saida));

    // O servidor dos logos vive até o fim, numa thread própria (responde com a interface ocupada).
    teste::ServidorHttp servidorLogos({.threadPropria = true});
    std::unique_ptr<Estado> preparo;
    if (linha.isSet(demo) && (!servidorLogos.iniciar() || !montarDemo(linha.value(demo), servidorLogos, preparo))) {
        std::fprintf(stderr, "corvana-capturas: o perfil de demonstração não foi montado\n");
        return 1;
    }

    QString erro;
    if (preparo) {
        if (!mpv::carregar(&erro) && erro.isEmpty()) erro = u"libmpv não carregou"_qs;
        if (erro.isEmpty()) definirEstado(std::move(preparo));
    } else {
        erro = app::iniciarServicos();
    }
    if (!erro.isEmpty()) {
        std::fprintf(stderr, "corvana-capturas: %s\n", qPrintable(erro));
        return 1;
    }
    if (estado().temaEscuro() != escuro) tarefa::esperar(estado().alternarTema());

    QQmlApplicationEngine motor;
    if (!app::mostrarRaiz(motor)) return 1;
    auto *janela = qobject_cast<QQuickWindow *>(motor.rootObjects().constFirst());
    janela->resize(janelaTamanho);
    esperar(linha.isSet(demo) ? 2000 : 800);

    QObject *casca = procurar(janela->contentItem(), u"casca"_qs);
    const QString prefixo = QStringLiteral("%1-%2x%3-")
                                .arg(escuro ? u"escuro"_qs : u"claro"_qs)
                                .arg(janelaTamanho.width())
                                .arg(janelaTamanho.height());
    const char *nomes[] = {"canais", "favoritos", "listas", "arquivos", "tela"};
    bool tudoCerto = true;
    for (int i = 0; i < 5; ++i) {
        QMetaObject::invokeMethod(casca, "irPara", Q_ARG(int, i));
        esperar(400);
        tudoCerto &= salvar(janela, pasta.filePath(prefixo + QString::number(i + 1) + u'-' +
                                                   QLatin1StringView(nomes[i]) + QStringLiteral(".png")));
    }
    QMetaObject::invokeMethod(casca, "irPara", Q_ARG(int, 0));
    QMetaObject::invokeMethod(casca, "sobre");
    esperar(600);
    tudoCerto &= salvar(janela, pasta.filePath(prefixo + QStringLiteral("6-sobre.png")));

    if (linha.isSet(demo)) {
        QMetaObject::invokeMethod(procurar(janela->contentItem(), u"dialogoSobre"_qs), "close");
        esperar(400);
        Palco palco{janela, &motor, pasta.filePath(prefixo)};
        for (const auto &cena : {cenaBuscaSemResultado, cenaGrupo, cenaPlayer}) cena(palco);
        tudoCerto &= palco.tudoCerto;
        QMetaObject::invokeMethod(procurar(janela->contentItem(), u"casca"_qs), "irPara", Q_ARG(int, 0));
    }
    {
        // A seção "Tela" não precisa do perfil de demonstração.
        QMetaObject::invokeMethod(procurar(janela->contentItem(), u"dialogoSobre"_qs), "close");
        esperar(400);
        definirIceSomenteLoopback(true);
        Palco palco{janela, &motor, pasta.filePath(prefixo)};
        for (const auto &cena : {cenaTelaSeletor, cenaTelaCodigo, cenaTelaAssistindoImagem, cenaTelaAssistindo})
            cena(palco);
        tudoCerto &= palco.tudoCerto;
        QMetaObject::invokeMethod(procurar(janela->contentItem(), u"casca"_qs), "irPara", Q_ARG(int, 0));
        esperar(300);
    }
    {
        Palco palco{janela, &motor, pasta.filePath(prefixo)};
        for (const auto &cena : {cenaListas, cenaArquivos}) cena(palco);
        tudoCerto &= palco.tudoCerto;
        QMetaObject::invokeMethod(procurar(janela->contentItem(), u"casca"_qs), "irPara", Q_ARG(int, 0));
        esperar(300);
    }
    if (!linha.isSet(teclado)) return tudoCerto ? 0 : 1;

    // Pelo teclado, como o usuário: o foco entra na barra do app, Tab anda por ela e pelo trilho,
    // Enter abre o Sobre e Tab passa pelos botões dele. Uma imagem por controle focado.
    QMetaObject::invokeMethod(procurar(janela->contentItem(), u"dialogoSobre"_qs), "close");
    esperar(400);
    auto tecla = [&](int codigo) {
        QKeyEvent aperto(QEvent::KeyPress, codigo, Qt::NoModifier);
        QKeyEvent solta(QEvent::KeyRelease, codigo, Qt::NoModifier);
        QGuiApplication::sendEvent(janela, &aperto);
        QGuiApplication::sendEvent(janela, &solta);
        esperar(300);
    };
    auto salvarFoco = [&](int n) {
        const QQuickItem *foco = janela->activeFocusItem();
        const QString nome = foco && !foco->objectName().isEmpty() ? foco->objectName() : u"sem-nome"_qs;
        tudoCerto &=
            salvar(janela, pasta.filePath(prefixo +
                                          QStringLiteral("7-teclado-%1-%2.png").arg(n, 2, 10, QChar(u'0')).arg(nome)));
    };
    static_cast<QQuickItem *>(procurar(janela->contentItem(), u"botaoTema"_qs))->forceActiveFocus(Qt::TabFocusReason);
    esperar(300);
    int n = 0;
    salvarFoco(++n);
    for (int i = 0; i < 6; ++i) {
        tecla(Qt::Key_Tab);
        salvarFoco(++n);
    }
    tecla(Qt::Key_Return); // no último destino do trilho: vai para a seção Tela
    salvarFoco(++n);
    static_cast<QQuickItem *>(procurar(janela->contentItem(), u"botaoSobre"_qs))->forceActiveFocus(Qt::TabFocusReason);
    tecla(Qt::Key_Return);
    esperar(300);
    for (int i = 0; i < 2; ++i) {
        tecla(Qt::Key_Tab);
        salvarFoco(++n);
    }
    tecla(Qt::Key_Return); // "Close"
    salvarFoco(++n);
    return tudoCerto ? 0 : 1;
}
