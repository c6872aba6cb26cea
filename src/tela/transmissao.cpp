/*
 * Runs the broadcaster's side of a screen-share session. `iniciarTarefa` captures the screen, arms
 * the Sinal's `aoFechar`, opens the relay channel and asks for a room. `mensagem` then handles
 * relay messages one at a time: it stores the room code, gives each viewer its own ConexaoPar fed
 * by the shared capture, applies answers and ICE candidates, and drops viewers that leave.
 * `pararTarefa` undoes all of this. Every coroutine re-checks a QPointer to itself after each
 * await, and stops there if the object died.
 */
#include "tela/transmissao.h"

#include "tela/configuracao_peer.h"
#include "tela/sessao_apoio.h"
#include "tela/sinal.h"
#include "tela/webrtc/captura.h"
#include "tela/webrtc/conexao_par.h"

#include <QLoggingCategory>
#include <QPointer>

#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcTransmissao, "corvana.tela.transmissao", QtInfoMsg)

// A sessão morreu ou a conexão deixou de ser a do espectador (parada, "saiu"): o resto do
// tratamento da mensagem é abandonado.
struct Abandono : std::exception {
    const char *what() const noexcept override { return "tratamento abandonado"; }
};

} // namespace

Transmissao::Transmissao(QObject *pai) : QObject(pai) {}

Transmissao::~Transmissao() = default;

Sinal *Transmissao::sinal()
{
    // Created once and parented to this object; the same Sinal is reopened on each start, and its
    // handler forwards every decoded message to `mensagem`.
    if (!m_sinal) m_sinal = new Sinal([this](QJsonObject m) { return mensagem(std::move(m)); }, this);
    return m_sinal;
}

QString Transmissao::estado() const
{
    // A room code wins over media. Once the capture exists but before the relay's "sala" reply
    // arrives, the state reads "iniciando".
    if (m_codigo) return QStringLiteral("aoVivo");
    if (m_midia) return QStringLiteral("iniciando");
    return QStringLiteral("parado");
}

QStringList Transmissao::espectadoresIds() const
{
    QStringList ids;
    for (const auto &par : m_conexoes) ids << par.first;
    return ids;
}

void Transmissao::notificar() { Q_EMIT mudou(); }

ConexaoPar *Transmissao::conexaoDe(const QString &id) const
{
    for (const auto &[chave, conexao] : m_conexoes) {
        if (chave == id) return conexao.get();
    }
    return nullptr;
}

std::shared_ptr<ConexaoPar> Transmissao::removerConexao(const QString &id)
{
    // Moves the pointer out so the caller decides how to close it. Returns nullptr for an unknown
    // id.
    for (auto it = m_conexoes.begin(); it != m_conexoes.end(); ++it) {
        if (it->first == id) {
            std::shared_ptr<ConexaoPar> c = std::move(it->second);
            m_conexoes.erase(it);
            return c;
        }
    }
    return nullptr;
}

void Transmissao::iniciar(const QString &fonte)
{
    // An empty string becomes nullopt, which the header defines as the first screen.
    sessao::semEsperar(iniciarTarefa(fonte.isEmpty() ? std::nullopt : std::optional<QString>(fonte)));
}

void Transmissao::parar() { sessao::semEsperar(pararTarefa()); }

void Transmissao::dispose()
{
    sessao::semEsperar(pararTarefa());
    // Listeners are cut right after the stop begins, so the `mudou` that the stop emits at its end
    // reaches no one.
    disconnect(this, &Transmissao::mudou, nullptr, nullptr);
}

QCoro::Task<void> Transmissao::iniciarTarefa(std::optional<QString> fonte)
{
    QPointer<Transmissao> eu(this);
    m_erro.reset();
    std::optional<QString> falha;
    try {
        RestricoesCaptura restricoes;
        restricoes.fonte = fonte;
        restricoes.frameRate = 30.0;
        restricoes.audio = false;
        std::shared_ptr<MidiaCaptura> midia = co_await capturarTela(restricoes);
        // If the session died during capture, nothing else owns the media, so it is released here.
        if (!eu) {
            co_await midia->liberar();
            co_return;
        }
        if (!midia) throw FalhaWebrtc(QStringLiteral("a captura não deu imagem"));
        m_midia = midia;
        connect(midia.get(), &MidiaCaptura::falhou, this, [](const QString &descricao) {
            // A sala continua; quem assiste fica com a última imagem.
            qCWarning(lcTransmissao) << "a captura parou:" << descricao;
        });
        // Must be set before `abrir`, because `fechar` clears it. Capturing the QPointer makes a
        // late callback on a dead session do nothing.
        sinal()->aoFechar = [eu] {
            if (!eu) return;
            eu->m_erro = QStringLiteral("Conexão com o servidor perdida.");
            sessao::semEsperar(eu->pararTarefa());
        };
        co_await sinal()->abrir();
        if (!eu) co_return;
        // The room code arrives later, in a "sala" message.
        sinal()->enviar({{QStringLiteral("t"), QStringLiteral("criar")}});
    } catch (const FalhaWebrtc &f) {
        falha = f.descricao();
    } catch (const FalhaSinal &f) {
        falha = f.descricao();
    } catch (const std::exception &e) {
        falha = QString::fromUtf8(e.what());
    }
    if (!eu) co_return;
    if (falha) {
        // For example, FalhaSinal("tempo esgotado") becomes "Não foi possível iniciar o
        // compartilhamento (tempo esgotado)."; the stop that follows leaves this error in place.
        m_erro = QStringLiteral("Não foi possível iniciar o compartilhamento (%1).").arg(*falha);
        co_await pararTarefa();
        if (!eu) co_return;
    }
    notificar();
}

QCoro::Task<void> Transmissao::pararTarefa()
{
    QPointer<Transmissao> eu(this);
    // 1. Fecha as conexões na ordem de inserção, esperando cada uma.
    const auto conexoes = m_conexoes;
    for (const auto &[id, conexao] : conexoes) {
        co_await conexao->fechar();
        if (!eu) co_return;
    }
    // 2. Esvazia as tabelas (uma conexão que entrou durante a parada também sai).
    for (const auto &[id, conexao] : m_conexoes) sessao::semEsperar(conexao->fechar());
    m_conexoes.clear();
    m_pendentes.clear();
    m_prontos.clear();
    // 3–4. Para as faixas e solta a mídia.
    if (std::shared_ptr<MidiaCaptura> midia = m_midia) {
        for (const auto &faixa : midia->faixas()) {
            co_await midia->pararFaixa(faixa);
            if (!eu) co_return;
        }
        co_await midia->liberar();
        if (!eu) co_return;
        // Resets only if no new start replaced the media while this one was being released.
        if (m_midia == midia) m_midia.reset();
    }
    // 5. Sem código.
    m_codigo.reset();
    // 6. Fecha o canal (limpa `aoFechar` antes: uma parada pedida não vira "conexão perdida").
    co_await sinal()->fechar();
    if (!eu) co_return;
    // 7.
    notificar();
}

QCoro::Task<void> Transmissao::mensagem(QJsonObject mensagem)
{
    QPointer<Transmissao> eu(this);
    // Reading the fields through `sessao::texto` turns numbers or missing values into text; an
    // unknown `t` only notifies.
    const QString t = sessao::texto(mensagem.value(QLatin1String("t")));
    if (t == QLatin1String("sala")) {
        m_codigo = sessao::texto(mensagem.value(QLatin1String("codigo")));
    } else if (t == QLatin1String("espectador")) {
        const QString id = sessao::texto(mensagem.value(QLatin1String("id")));
        auto conexao = std::make_shared<ConexaoPar>(configuracaoPeer());
        // A repeated id replaces the old connection, which is closed without waiting; `vigente`
        // then fails for any handler still working on the old one.
        if (std::shared_ptr<ConexaoPar> antiga = removerConexao(id)) sessao::semEsperar(antiga->fechar());
        m_conexoes.emplace_back(id, conexao);
        // A conexão deixou de ser a deste espectador (saiu, ou a sessão parou).
        auto vigente = [eu, id, conexao] { return eu && eu->conexaoDe(id) == conexao.get(); };
        if (std::shared_ptr<MidiaCaptura> midia = m_midia) {
            for (const auto &faixa : midia->faixas()) {
                co_await conexao->adicionarFaixa(faixa, midia);
                if (!vigente()) throw Abandono();
            }
        }
        // Local candidates are sent to this viewer as soon as they appear, addressed with "para".
        connect(conexao.get(), &ConexaoPar::candidatoLocal, this, [this, id](const CandidatoIce &c) {
            sinal()->enviar({{QStringLiteral("t"), QStringLiteral("ice")},
                             {QStringLiteral("para"), id},
                             {QStringLiteral("cand"), c.paraJson()}});
        });
        const DescricaoSessao oferta = co_await conexao->criarOferta();
        if (!vigente()) throw Abandono();
        co_await conexao->definirDescricaoLocal(oferta);
        if (!vigente()) throw Abandono();
        sinal()->enviar({{QStringLiteral("t"), QStringLiteral("oferta")},
                         {QStringLiteral("para"), id},
                         {QStringLiteral("sdp"), oferta.paraJson()}});
    } else if (t == QLatin1String("resposta")) {
        const QString id = sessao::texto(mensagem.value(QLatin1String("de")));
        const QJsonValue sdp = mensagem.value(QLatin1String("sdp"));
        // The thrown error drops the message silently in Sinal.
        if (!sdp.isObject()) throw std::invalid_argument("resposta sem sdp");
        const DescricaoSessao resposta = DescricaoSessao::deJson(sdp.toObject());
        if (ConexaoPar *c = conexaoDe(id)) {
            co_await c->definirDescricaoRemota(resposta);
            if (!eu) throw Abandono();
        }
        // The viewer is marked ready even without a connection, and the candidates held for it are
        // replayed in arrival order. The connection is looked up again before each one.
        m_prontos.insert(id);
        const QList<CandidatoIce> guardados = m_pendentes.take(id);
        for (const CandidatoIce &candidato : guardados) {
            if (ConexaoPar *c = conexaoDe(id)) {
                co_await c->adicionarCandidato(candidato);
                if (!eu) throw Abandono();
            }
        }
    } else if (t == QLatin1String("ice")) {
        const QString id = sessao::texto(mensagem.value(QLatin1String("de")));
        const QJsonValue cand = mensagem.value(QLatin1String("cand"));
        if (cand.isObject()) {
            const CandidatoIce candidato = CandidatoIce::deJson(cand.toObject());
            // Candidates that come before the answer are held per id. For example, two "ice"
            // messages before "resposta" give `pendentesDe(id)` == 2, and they are applied once
            // the remote description is set.
            if (m_prontos.contains(id)) {
                if (ConexaoPar *c = conexaoDe(id)) {
                    co_await c->adicionarCandidato(candidato);
                    if (!eu) throw Abandono();
                }
            } else {
                m_pendentes[id].append(candidato);
            }
        } else if (!cand.isNull() && !cand.isUndefined()) {
            throw std::invalid_argument("cand malformado");
        }
    } else if (t == QLatin1String("saiu")) {
        const QString id = sessao::texto(mensagem.value(QLatin1String("id")));
        // The tables are cleared first, so candidates that arrive while the close is awaited are
        // no longer applied to the departing connection.
        m_pendentes.remove(id);
        m_prontos.remove(id);
        if (std::shared_ptr<ConexaoPar> c = removerConexao(id)) {
            co_await c->fechar();
            if (!eu) throw Abandono();
        }
    } else if (t == QLatin1String("erro")) {
        // A relay error only sets the text; the session keeps running.
        m_erro = sessao::texto(mensagem.value(QLatin1String("msg")));
    }
    notificar();
}
