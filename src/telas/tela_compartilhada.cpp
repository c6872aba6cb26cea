#include "telas/tela_compartilhada.h"

#include "tela/webrtc/captura.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QVariantMap>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcTelaCompartilhada, "corvana.telas.tela_compartilhada")

namespace compartilhada {

namespace {

bool aceito(QChar c) { return (c >= u'0' && c <= u'9') || c == u' '; }

} // namespace

EdicaoCodigo editarCodigo(const QString &anterior, const QString &novo, int cursor)
{
    cursor = std::clamp(cursor, 0, int(novo.size()));
    EdicaoCodigo r;
    r.texto.reserve(novo.size());
    for (qsizetype i = 0; i < novo.size(); ++i) {
        if (!aceito(novo.at(i))) continue;
        r.texto.append(novo.at(i));
        if (i < cursor) ++r.cursor;
    }
    if (r.texto.size() <= maximoCodigo) return r;

    // Passou do limite. Se foi uma inserção pura num campo já cheio (o texto anterior continua
    // inteiro em volta do que entrou), a edição é recusada, como a oitava tecla.
    const int inseridos = int(r.texto.size() - anterior.size());
    const int inicio = r.cursor - inseridos;
    const bool insercao = inseridos > 0 && inicio >= 0 && r.texto.left(inicio) == anterior.left(inicio) &&
                          QStringView(r.texto).mid(r.cursor) == QStringView(anterior).mid(inicio);
    if (insercao && anterior.size() >= maximoCodigo) return {anterior, inicio};
    r.texto.truncate(maximoCodigo);
    r.cursor = std::min(r.cursor, maximoCodigo);
    return r;
}

QString textoSituacao(QStringView situacao)
{
    if (situacao == u"conectando") return QStringLiteral("Conectando…");
    if (situacao == u"aguardando") return QStringLiteral("Aguardando a tela do anfitrião…");
    if (situacao == u"encerrada") return QStringLiteral("O anfitrião encerrou o compartilhamento.");
    return {};
}

QString textoEspectadores(int espectadores)
{
    return QString::number(espectadores) + QStringLiteral(" pessoa(s) assistindo");
}

QString subtituloFonte(TipoFonte tipo)
{
    return tipo == TipoFonte::tela ? QStringLiteral("Tela inteira") : QStringLiteral("Janela");
}

QString tituloFonte(TipoFonte tipo, const QString &nome) { return nome.isEmpty() ? subtituloFonte(tipo) : nome; }

QString iconeFonte(TipoFonte tipo)
{
    return tipo == TipoFonte::tela ? QStringLiteral("desktop_windows") : QStringLiteral("web_asset");
}

} // namespace compartilhada

// --- página -------------------------------------------------------------------------------------

TelaCompartilhadaModelo::TelaCompartilhadaModelo(QObject *pai)
    : QObject(pai), m_transmissao(new Transmissao), m_recepcao(new Recepcao(this))
{
    // A transmissão não tem pai (pode sobreviver ao modelo, ver o destrutor): o QML só a lê.
    QQmlEngine::setObjectOwnership(m_transmissao, QQmlEngine::CppOwnership);
    connect(m_transmissao, &Transmissao::mudou, this, &TelaCompartilhadaModelo::sessaoMudou);
    connect(m_recepcao, &Recepcao::mudou, this, &TelaCompartilhadaModelo::sessaoMudou);
    m_fimAviso.setSingleShot(true);
    m_fimAviso.setInterval(compartilhada::duracaoAvisoMs);
    connect(&m_fimAviso, &QTimer::timeout, this, [this] {
        m_aviso.clear();
        Q_EMIT avisoMudou();
    });
}

TelaCompartilhadaModelo::~TelaCompartilhadaModelo()
{
    sairTelaCheia();
    // 1. A parada começa sem ser esperada e segue depois deste objeto: a transmissão (sem pai)
    //    só é apagada quando ela termina, e a notificação final não encontra mais ouvinte.
    [](QPointer<Transmissao> t) -> QCoro::Task<void> {
        try {
            co_await t->pararTarefa();
        } catch (const std::exception &e) {
            qCWarning(lcTelaCompartilhada) << "parada da transmissão falhou:" << e.what();
        } catch (...) {
            qCWarning(lcTelaCompartilhada) << "parada da transmissão falhou";
        }
        if (t) t->deleteLater();
    }(m_transmissao);
    // 2. Os ouvintes da transmissão são soltos.
    disconnect(m_transmissao, &Transmissao::mudou, nullptr, nullptr);
    // 3. A recepção é descartada (e apagada com este objeto, que é o pai dela).
    disconnect(m_recepcao, &Recepcao::mudou, this, nullptr);
    m_recepcao->dispose();
}

void TelaCompartilhadaModelo::sessaoMudou()
{
    // Saindo da vista de quem assiste (sair, erro, queda), a tela cheia acaba junto.
    if (m_telaCheia && !assistindo()) definirTelaCheia(false);
    Q_EMIT mudou();
}

bool TelaCompartilhadaModelo::assistindo() const { return m_recepcao->situacao() != u"parado"; }
bool TelaCompartilhadaModelo::temCodigo() const { return m_transmissao->codigo().has_value(); }
QString TelaCompartilhadaModelo::codigo() const { return m_transmissao->codigoTexto(); }
QString TelaCompartilhadaModelo::textoEspectadores() const
{
    return compartilhada::textoEspectadores(m_transmissao->espectadores());
}
QString TelaCompartilhadaModelo::erroTransmissao() const { return m_transmissao->erroTexto(); }
QString TelaCompartilhadaModelo::erroRecepcao() const { return m_recepcao->erroTexto(); }
QString TelaCompartilhadaModelo::textoSituacao() const { return compartilhada::textoSituacao(m_recepcao->situacao()); }

int TelaCompartilhadaModelo::editarCodigo(const QString &novo, int cursor)
{
    const compartilhada::EdicaoCodigo r = compartilhada::editarCodigo(m_campoCodigo, novo, cursor);
    if (r.texto != m_campoCodigo) {
        m_campoCodigo = r.texto;
        Q_EMIT campoCodigoMudou();
    }
    return r.cursor;
}

void TelaCompartilhadaModelo::iniciar(const QString &fonte) { m_transmissao->iniciar(fonte); }
void TelaCompartilhadaModelo::parar() { m_transmissao->parar(); }
void TelaCompartilhadaModelo::entrar() { m_recepcao->entrar(m_campoCodigo); }
void TelaCompartilhadaModelo::sair() { m_recepcao->sair(); }

void TelaCompartilhadaModelo::copiarCodigo()
{
    const QString agora = codigo();
    if (agora.isEmpty()) return;
    QGuiApplication::clipboard()->setText(agora);
    m_aviso = QStringLiteral("Código copiado");
    m_fimAviso.start();
    Q_EMIT avisoMudou();
}

void TelaCompartilhadaModelo::definirJanela(QQuickWindow *janela)
{
    if (janela == m_janela) return;
    sairTelaCheia();
    m_janela = janela;
    Q_EMIT janelaMudou();
}

void TelaCompartilhadaModelo::definirVisivel(bool visivel)
{
    if (visivel == m_visivel) return;
    m_visivel = visivel;
    // O preparo acontece uma vez por processo; as outras chamadas não fazem nada.
    if (visivel) adiantarConexoes();
    Q_EMIT visivelMudou();
}

void TelaCompartilhadaModelo::alternarTelaCheia() { definirTelaCheia(!m_telaCheia); }
void TelaCompartilhadaModelo::sairTelaCheia() { definirTelaCheia(false); }

void TelaCompartilhadaModelo::definirTelaCheia(bool sim)
{
    if (sim == m_telaCheia) return;
    if (sim && (!m_janela || !assistindo())) return;
    m_telaCheia = sim;
    if (m_janela) {
        if (sim) {
            m_estadoJanelaAntes = m_janela->windowStates();
            m_janela->showFullScreen();
        } else if (m_estadoJanelaAntes & Qt::WindowFullScreen) {
            // A janela já estava em tela cheia antes: fica como está.
        } else if (m_estadoJanelaAntes & Qt::WindowMaximized) {
            m_janela->showMaximized();
        } else {
            m_janela->showNormal();
        }
    }
    Q_EMIT telaCheiaMudou();
}

// --- seletor ------------------------------------------------------------------------------------

namespace {

EscolherFonteModelo::Listador &listadorDeTeste()
{
    static EscolherFonteModelo::Listador listador;
    return listador;
}

} // namespace

EscolherFonteModelo::EscolherFonteModelo(QObject *pai) : QObject(pai) {}

void EscolherFonteModelo::definirListador(Listador listador) { listadorDeTeste() = std::move(listador); }

void EscolherFonteModelo::abrir()
{
    m_aberto = true;
    m_carregando = true;
    m_fontes.clear();
    const int geracao = ++m_geracao;
    Q_EMIT mudou();
    pedir(geracao);
}

void EscolherFonteModelo::fechar()
{
    m_aberto = false;
    ++m_geracao;
}

QCoro::Task<void> EscolherFonteModelo::pedir(int geracao)
{
    QPointer<EscolherFonteModelo> eu(this);
    QList<FonteCaptura> lista;
    try {
        // A tarefa tem nome: o g++ 12 destrói cedo demais um temporário de "?:" dentro do co_await.
        const Listador &listador = listadorDeTeste();
        QCoro::Task<QList<FonteCaptura>> tarefa = listador ? listador() : listarFontes();
        lista = co_await std::move(tarefa);
    } catch (const std::exception &e) {
        qCWarning(lcTelaCompartilhada) << "lista de fontes falhou:" << e.what();
        lista.clear();
    } catch (...) {
        qCWarning(lcTelaCompartilhada) << "lista de fontes falhou";
        lista.clear();
    }
    // Fechado (ou reaberto) enquanto a lista vinha: ela não vale mais.
    if (!eu || !m_aberto || geracao != m_geracao) co_return;
    QVariantList fontes;
    fontes.reserve(lista.size());
    for (const FonteCaptura &f : lista) {
        fontes.append(QVariantMap{
            {QStringLiteral("id"), f.id},
            {QStringLiteral("titulo"), compartilhada::tituloFonte(f.tipo, f.nome)},
            {QStringLiteral("subtitulo"), compartilhada::subtituloFonte(f.tipo)},
            {QStringLiteral("icone"), compartilhada::iconeFonte(f.tipo)},
        });
    }
    m_fontes = std::move(fontes);
    m_carregando = false;
    Q_EMIT mudou();
}
