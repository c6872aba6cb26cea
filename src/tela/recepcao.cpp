/*
 * The receiving side of a screen session. It joins through the signalling channel with a numeric
 * code and reacts to server messages by answering the WebRTC offer, feeding ICE candidates and
 * showing the remote stream in its renderer. State reaches the UI as m_situacao and m_erro, and
 * each change is announced through mudou. Every coroutine checks a QPointer after each suspension,
 * and the offer path also checks that its connection is still the current one.
 */
#include "tela/recepcao.h"

#include "tela/configuracao_peer.h"
#include "tela/sessao_apoio.h"
#include "tela/sinal.h"
#include "tela/webrtc/conexao_par.h"

#include <QPointer>

#include <stdexcept>

namespace {

// Thrown inside mensagem to stop handling when the object is gone or a newer offer has replaced
// the connection.
struct Abandono : std::exception {
    const char *what() const noexcept override { return "tratamento abandonado"; }
};

// Só os dígitos decimais ASCII (o "\D" do ECMAScript; o do Qt aceitaria outros sistemas de dígitos).
QString soDigitos(const QString &texto)
{
    QString digitos;
    for (QChar c : texto) {
        // "12-34 5" becomes "12345".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digitos.append(c);
    }
    return digitos;
}

} // namespace

Recepcao::Recepcao(QObject *pai) : QObject(pai), m_renderizador(new Renderizador(this)) {}

Recepcao::~Recepcao() = default;

Sinal *Recepcao::sinal()
{
    // Created lazily, once, as a child of this object; every incoming message goes to mensagem.
    if (!m_sinal) m_sinal = new Sinal([this](QJsonObject m) { return mensagem(std::move(m)); }, this);
    return m_sinal;
}

void Recepcao::notificar() { Q_EMIT mudou(); }

// Runs without waiting; entrarTarefa catches its own failures and turns them into m_erro.
void Recepcao::entrar(const QString &texto) { sessao::semEsperar(entrarTarefa(texto)); }

void Recepcao::sair() { sessao::semEsperar(sairTarefa()); }

void Recepcao::dispose()
{
    // The local copy keeps the connection alive while it closes.
    if (std::shared_ptr<ConexaoPar> c = m_conexao) sessao::semEsperar(c->fechar());
    if (m_sinal) sessao::semEsperar(m_sinal->fechar());
    // The renderer is released only if it was initialized.
    if (m_renderizadorPronto) m_renderizador->liberar();
    // Dropping every mudou receiver means coroutines still pending cannot notify the UI after
    // disposal.
    disconnect(this, &Recepcao::mudou, nullptr, nullptr);
}

QCoro::Task<void> Recepcao::entrarTarefa(QString texto)
{
    // The object may be destroyed while a coroutine is suspended, so this is checked after each
    // co_await.
    QPointer<Recepcao> eu(this);
    m_erro.reset();
    m_situacao = QStringLiteral("conectando");
    notificar();
    bool falhou = false;
    try {
        // The renderer is initialized once and then reused by later entries.
        if (!m_renderizadorPronto) {
            co_await m_renderizador->inicializar();
            if (!eu) co_return;
            m_renderizadorPronto = true;
        }
        // When the channel closes, the state becomes "parado" unless the server has already ended
        // the session, in which case "encerrada" is kept.
        sinal()->aoFechar = [eu] {
            if (!eu) return;
            if (eu->m_situacao != QLatin1String("encerrada")) eu->m_situacao = QStringLiteral("parado");
            eu->notificar();
        };
        co_await sinal()->abrir();
        if (!eu) co_return;
        // Only the ASCII digits of the typed code are sent.
        sinal()->enviar(
            {{QStringLiteral("t"), QStringLiteral("entrar")}, {QStringLiteral("codigo"), soDigitos(texto)}});
    } catch (...) {
        falhou = true;
    }
    if (!eu) co_return;
    if (falhou) {
        m_erro = QStringLiteral("Não foi possível conectar ao servidor.");
        m_situacao = QStringLiteral("parado");
    }
    notificar();
}

QCoro::Task<void> Recepcao::sairTarefa()
{
    QPointer<Recepcao> eu(this);
    // The connection is cleared only if no newer one replaced it while it was closing.
    if (std::shared_ptr<ConexaoPar> c = m_conexao) {
        co_await c->fechar();
        if (!eu) co_return;
        if (m_conexao == c) m_conexao.reset();
    }
    // The video is cleared before the signalling channel closes.
    m_renderizador->mostrar(nullptr);
    m_situacao = QStringLiteral("parado");
    co_await sinal()->fechar();
    if (!eu) co_return;
    notificar();
}

void Recepcao::faixaRemota(const EventoFaixa &evento)
{
    // Track events with no streams are ignored; only the first stream is shown.
    if (evento.fluxos.isEmpty()) return;
    m_renderizador->mostrar(evento.fluxos.first());
    m_situacao = QStringLiteral("assistindo");
    notificar();
}

QCoro::Task<void> Recepcao::mensagem(QJsonObject mensagem)
{
    QPointer<Recepcao> eu(this);
    const QString t = sessao::texto(mensagem.value(QLatin1String("t")));
    if (t == QLatin1String("entrou")) {
        m_situacao = QStringLiteral("aguardando");
    } else if (t == QLatin1String("oferta")) {
        // Each offer replaces the connection; the old one is fully closed first.
        if (std::shared_ptr<ConexaoPar> antiga = m_conexao) {
            co_await antiga->fechar();
            if (!eu) throw Abandono();
        }
        // Until the remote description is set, incoming candidates are queued in m_pendentes.
        m_remotaPronta = false;
        auto conexao = std::make_shared<ConexaoPar>(configuracaoPeer());
        m_conexao = conexao;
        // Turns false when the object is destroyed or a later offer has installed another
        // connection.
        auto vigente = [eu, conexao] { return eu && eu->m_conexao == conexao; };
        connect(conexao.get(), &ConexaoPar::faixaRemota, this, &Recepcao::faixaRemota);
        connect(conexao.get(), &ConexaoPar::candidatoLocal, this, [this](const CandidatoIce &c) {
            sinal()->enviar({{QStringLiteral("t"), QStringLiteral("ice")}, {QStringLiteral("cand"), c.paraJson()}});
        });
        const QJsonValue sdp = mensagem.value(QLatin1String("sdp"));
        if (!sdp.isObject()) throw std::invalid_argument("oferta sem sdp");
        // Nomeada: o g++ 12 destrói duas vezes temporários construídos dentro de um co_await.
        DescricaoSessao oferta = DescricaoSessao::deJson(sdp.toObject());
        co_await conexao->definirDescricaoRemota(std::move(oferta));
        if (!vigente()) throw Abandono();
        m_remotaPronta = true;
        // Iterates a copy. With m_remotaPronta already true, candidates that arrive during the
        // loop go straight to the connection and are not added to the list.
        const QList<CandidatoIce> guardados = m_pendentes;
        for (const CandidatoIce &candidato : guardados) {
            co_await conexao->adicionarCandidato(candidato);
            if (!vigente()) throw Abandono();
        }
        m_pendentes.clear();
        // The answer is created only after the queued candidates have been applied.
        const DescricaoSessao resposta = co_await conexao->criarResposta();
        if (!vigente()) throw Abandono();
        co_await conexao->definirDescricaoLocal(resposta);
        if (!vigente()) throw Abandono();
        sinal()->enviar(
            {{QStringLiteral("t"), QStringLiteral("resposta")}, {QStringLiteral("sdp"), resposta.paraJson()}});
    } else if (t == QLatin1String("ice")) {
        const QJsonValue cand = mensagem.value(QLatin1String("cand"));
        if (cand.isObject()) {
            const CandidatoIce candidato = CandidatoIce::deJson(cand.toObject());
            // A candidate that arrives before the remote description, or before any connection,
            // waits for the next offer.
            if (m_remotaPronta && m_conexao) {
                std::shared_ptr<ConexaoPar> c = m_conexao;
                co_await c->adicionarCandidato(candidato);
                if (!eu) throw Abandono();
            } else {
                m_pendentes.append(candidato);
            }
        } else if (!cand.isNull() && !cand.isUndefined()) {
            throw std::invalid_argument("cand malformado");
        }
    } else if (t == QLatin1String("encerrada")) {
        m_situacao = QStringLiteral("encerrada");
        // When the server ends the session, the video is cleared; a later close keeps the
        // "encerrada" state.
        m_renderizador->mostrar(nullptr);
    } else if (t == QLatin1String("erro")) {
        m_erro = sessao::texto(mensagem.value(QLatin1String("msg")));
        m_situacao = QStringLiteral("parado");
    }
    // Every message, including one with an unknown t, ends with a notification.
    notificar();
}
