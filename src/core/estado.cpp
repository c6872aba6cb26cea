#include "core/estado.h"

#include "core/json.h"
#include "core/memoria.h"

#include "core/carregador.h"
#include "core/espera.h"
#include "core/rede.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcEstado, "corvana.core.estado")

namespace {

const QLatin1StringView chListas{"listas"}, chArquivos{"arquivos"}, chFavoritos{"favoritos"}, chRecentes{"recentes"},
    chTema{"tema"}, chListaAtiva{"listaAtiva"};

constexpr QLatin1StringView campoUrl{"url"}, campoConteudo{"conteudo"};

// Chave dos campos de listas nos mapas de selagem: id, quebra de linha (nunca num id), campo.
QString chaveDeCampo(const QString &id, QLatin1StringView campo) { return id + u'\n' + campo; }

bool ehBlob(const Item &i) { return i.url.startsWith(QLatin1StringView("blob:")); }

// Os objetos de um array JSON guardado como texto; qualquer outra coisa dá nenhum.
QList<json::ObjetoPlano> objetosDe(const std::optional<QByteArray> &texto)
{
    if (!texto) return {};
    return json::lerArrayDeObjetos(*texto).value_or(QList<json::ObjetoPlano>{});
}

QList<Item> itensDosObjetos(const QList<json::ObjetoPlano> &objetos)
{
    QList<Item> itens;
    itens.reserve(objetos.size());
    for (const json::ObjetoPlano &o : objetos) itens.append(Item::fromJson(o));
    return itens;
}

QByteArray arrayDeItens(const QList<Item> &itens, bool semBlob = false)
{
    QByteArray s;
    s.append('[');
    bool primeiro = true;
    for (const Item &i : itens) {
        if (semBlob && ehBlob(i)) continue;
        if (!primeiro) s.append(',');
        primeiro = false;
        i.escreverJson(s);
    }
    s.append(']');
    return s;
}

QString base36(quint64 v) { return QString::number(v, 36); }

// O estado vive até o fim do processo e nunca é destruído: nada depende da ordem de
// destruição dos objetos estáticos.
Estado *&global()
{
    static Estado *e = nullptr;
    return e;
}

} // namespace

Estado::Estado(Preferencias preferencias, std::shared_ptr<Cofre> cofre)
    : m_preferencias(std::move(preferencias)), m_cofre(std::move(cofre))
{}

Estado::~Estado() = default;

QString Estado::arquivoPadrao()
{
    const QString empresa = QCoreApplication::organizationName();
    const QString produto = QCoreApplication::applicationName();
    // O nome do executável só entra sem produto (e só existe com a aplicação criada).
    const QString programa = produto.isEmpty() && QCoreApplication::instance()
                                 ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                                 : QString();
    return Preferencias::pastaPadrao(empresa, produto, programa) + u'/' + Preferencias::nomeArquivo;
}

QCoro::Task<std::unique_ptr<Estado>> Estado::abrir() { co_return co_await abrir(arquivoPadrao(), Cofre::doSistema()); }

// O arquivo de preferências (dezenas de MB com uma lista importada) é lido e decodificado numa
// thread do QThreadPool: a thread da interface segue livre (na partida, antes mesmo de a aplicação
// existir, enquanto a libmpv carrega). Só a thread de fora toca o arquivo até a leitura voltar.
QFuture<Preferencias> Estado::lerArquivo(QString arquivo)
{
    auto promessa = std::make_shared<QPromise<Preferencias>>();
    QFuture<Preferencias> futuro = promessa->future();
    promessa->start();
    QThreadPool::globalInstance()->start([promessa, arquivo = std::move(arquivo)] {
        try {
            promessa->addResult(Preferencias::abrir(arquivo));
        } catch (...) {
            promessa->setException(std::current_exception());
        }
        promessa->finish();
    });
    return futuro;
}

QCoro::Task<std::unique_ptr<Estado>> Estado::abrir(QString arquivo, std::shared_ptr<Cofre> cofre)
{
    co_return co_await abrir(lerArquivo(std::move(arquivo)), std::move(cofre));
}

QCoro::Task<std::unique_ptr<Estado>> Estado::abrir(QFuture<Preferencias> leitura, std::shared_ptr<Cofre> cofre)
{
    Preferencias preferencias = co_await qCoro(leitura).waitForFinished();
    std::unique_ptr<Estado> e(new Estado(std::move(preferencias), std::move(cofre)));
    e->ler();
    if (e->m_situacaoCofre == SituacaoCofre::aguardando) {
        Estado *p = e.get();
        tarefa::semEsperar(p->completarDoCofre(), QStringLiteral("completar o estado com o chaveiro"));
        // Um chaveiro que responde logo entrega tudo antes da primeira tela; um lento não segura a
        // partida: o resto chega depois, e `avisoCofre` diz ao usuário o que falta.
        if (p->m_situacaoCofre == SituacaoCofre::aguardando) co_await tarefa::sinal(p, &Estado::mudou, esperaDoCofre);
    }
    co_return e;
}

QString Estado::novoId()
{
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return base36(quint64(us)) + base36(QRandomGenerator::global()->bounded(1u << 20));
}

const Lista *Estado::lista(const QString &id) const
{
    for (const Lista &l : m_listas)
        if (l.id == id) return &l;
    return nullptr;
}

void Estado::ler()
{
    for (const json::ObjetoPlano &o : objetosDe(m_preferencias.ler(chListas))) {
        std::optional<Lista> l = Lista::fromJson(o);
        if (l) m_listas.append(std::move(*l));
    }
    for (Lista &l : m_listas) {
        if (!l.senha.isEmpty()) // forma antiga: a senha ainda está no arquivo
            m_senhasAntigas.insert(l.id, l.senha);
        else if (l.tipo == TipoLista::xtream)
            m_senhasPendentes.insert(l.id);
        // Verdadeiro quando o campo veio selado: fica intocado até abrir, e vazio na memória.
        const auto lerCampo = [this, &l](QLatin1StringView campo, const QByteArray &utf8) {
            if (utf8.isEmpty()) return false;
            const QString chave = chaveDeCampo(l.id, campo);
            if (Cofre::ehSelado(utf8)) {
                m_camposIntocaveis.insert(chave, utf8);
                return true;
            }
            m_camposLidosEmClaro.insert(chave, utf8);
            return false;
        };
        if (lerCampo(campoUrl, l.url.toUtf8())) l.url.clear();
        if (lerCampo(campoConteudo, l.conteudo)) l.conteudo.clear();
    }

    m_arquivos = itensDosObjetos(objetosDe(m_preferencias.ler(chArquivos)));
    m_arquivos.removeIf(ehBlob);

    // Favoritos e recentes vêm selados e só abrem quando o chaveiro entrega a chave; a forma antiga
    // (array JSON em claro) é lida como está e selada na próxima gravação.
    for (auto [chave, destino] : {std::pair{chFavoritos, &m_favoritos}, std::pair{chRecentes, &m_recentes}}) {
        const std::optional<QByteArray> texto = m_preferencias.ler(chave);
        if (texto && Cofre::ehSelado(*texto))
            m_selosIntocaveis.insert(chave, *texto);
        else
            *destino = itensDosObjetos(objetosDe(texto));
    }

    const std::optional<QByteArray> tema = m_preferencias.ler(chTema);
    m_tema = (tema && *tema == "claro") ? Tema::claro : Tema::escuro;

    const std::optional<QByteArray> ativa = m_preferencias.ler(chListaAtiva);
    if (ativa && lista(QString::fromUtf8(*ativa))) m_listaAtivaId = QString::fromUtf8(*ativa);
    if (!m_listaAtivaId && !m_listas.isEmpty()) m_listaAtivaId = m_listas.first().id;

    m_situacaoCofre = precisaDoCofre() ? SituacaoCofre::aguardando : SituacaoCofre::livre;
}

bool Estado::precisaDoCofre() const
{
    return !m_senhasPendentes.isEmpty() ||
           (!m_seloPronto && (!m_selosIntocaveis.isEmpty() || !m_camposIntocaveis.isEmpty()));
}

bool Estado::aguardandoCofre() const { return m_situacaoCofre == SituacaoCofre::aguardando; }

QString Estado::avisoCofre() const
{
    switch (m_situacaoCofre) {
    case SituacaoCofre::livre: break;
    case SituacaoCofre::aguardando:
        return QStringLiteral("As senhas das listas e os favoritos guardados estão esperando o chaveiro do sistema.");
    case SituacaoCofre::semResposta:
        return QStringLiteral("O chaveiro do sistema não respondeu. As senhas das listas e os favoritos guardados "
                              "continuam lá e voltam quando ele responder.");
    }
    return {};
}

void Estado::atualizarSituacaoDoCofre()
{
    if (!precisaDoCofre()) m_situacaoCofre = SituacaoCofre::livre;
}

QCoro::Task<> Estado::completarDoCofre()
{
    QPointer<Estado> self(this);
    // Cada tentativa espera no máximo o prazo de um trabalho do chaveiro por pedido; entre elas, uma
    // pausa. Esgotadas, fica o aviso; a próxima gravação ainda tenta a selagem de novo.
    constexpr int tentativas = 20;
    for (int i = 0;; ++i) {
        if (!m_seloPronto && (!m_selosIntocaveis.isEmpty() || !m_camposIntocaveis.isEmpty())) {
            co_await garantirSelo();
            if (!self) co_return;
        }
        co_await lerSenhasPendentes();
        if (!self) co_return;
        atualizarSituacaoDoCofre();
        if (m_situacaoCofre == SituacaoCofre::livre) break;
        if (i + 1 >= tentativas) {
            m_situacaoCofre = SituacaoCofre::semResposta;
            break;
        }
        QTimer pausa;
        pausa.setSingleShot(true);
        pausa.start(std::chrono::seconds(5));
        co_await pausa;
        if (!self) co_return;
    }
    Q_EMIT mudou();
}

QCoro::Task<> Estado::lerSenhasPendentes()
{
    QPointer<Estado> self(this);
    const QList<QString> ids(m_senhasPendentes.cbegin(), m_senhasPendentes.cend());
    for (const QString &id : ids) {
        const Cofre::Senha s = co_await m_cofre->lerSenha(id);
        if (!self) co_return;
        if (s.estado == Cofre::Estado::indisponivel) continue;
        m_senhasPendentes.remove(id);
        if (s.estado != Cofre::Estado::ok) continue;
        for (Lista &l : m_listas) {
            if (l.id != id || !l.senha.isEmpty()) continue;
            l.senha = s.senha;
            m_senhasNoCofre.insert(id, s.senha);
        }
    }
}

QCoro::Task<bool> Estado::garantirSelo()
{
    QPointer<Estado> self(this);
    if (m_seloPronto) co_return true;
    if (m_preparandoSelo) {
        co_await tarefa::sinal(this, &Estado::seloResolvido, Cofre::prazo + std::chrono::seconds(1));
        co_return self &&m_seloPronto;
    }
    m_preparandoSelo = true;
    const bool pronto = co_await m_cofre->prepararSelo();
    if (!self) co_return false;
    m_preparandoSelo = false;
    m_seloPronto = pronto;
    if (pronto) {
        m_listasMudaram = true; // o que foi gravado sem selo agora sai selado
        const bool abriu = abrirSelosPendentes();
        atualizarSituacaoDoCofre();
        if (abriu) Q_EMIT mudou();
        if (std::exchange(m_gravacaoAdiada, false))
            tarefa::semEsperar(salvar(), QStringLiteral("gravar o que esperava a selagem"));
    }
    Q_EMIT seloResolvido();
    co_return pronto;
}

QCoro::Task<> Estado::esperarSelo(std::chrono::milliseconds limite)
{
    if (m_seloPronto) co_return;
    if (!m_preparandoSelo) tarefa::semEsperar(garantirSelo(), QStringLiteral("preparar a selagem"));
    if (!m_seloPronto && m_preparandoSelo) co_await tarefa::sinal(this, &Estado::seloResolvido, limite);
}

bool Estado::abrirSelosPendentes()
{
    bool abriu = false;
    for (auto [chave, destino] : {std::pair{chFavoritos, &m_favoritos}, std::pair{chRecentes, &m_recentes}}) {
        const auto it = m_selosIntocaveis.constFind(chave);
        if (it == m_selosIntocaveis.cend()) continue;
        const std::optional<QByteArray> claro = m_cofre->abrirSelo(*it);
        if (!claro) {
            qCWarning(lcEstado) << "não foi possível abrir" << chave << "- o valor guardado fica intocado";
            continue;
        }
        m_selosIntocaveis.erase(it);
        // O que mudou enquanto o chaveiro não respondia vem na frente; o guardado segue, sem repetir.
        QSet<QString> vistos;
        for (const Item &i : std::as_const(*destino)) vistos.insert(i.chave());
        for (Item &i : itensDosObjetos(objetosDe(claro)))
            if (!vistos.contains(i.chave())) destino->append(std::move(i));
        if (destino == &m_recentes && m_recentes.size() > maxRecentes) m_recentes.resize(maxRecentes);
        abriu = true;
    }
    for (auto it = m_camposIntocaveis.begin(); it != m_camposIntocaveis.end();) {
        const std::optional<QByteArray> claro = m_cofre->abrirSelo(*it);
        if (!claro) {
            qCWarning(lcEstado) << "não foi possível abrir um campo selado de lista - fica intocado";
            ++it;
            continue;
        }
        const qsizetype quebra = it.key().indexOf(u'\n');
        const QString id = it.key().first(quebra);
        const QStringView campo = QStringView(it.key()).sliced(quebra + 1);
        for (Lista &l : m_listas) {
            if (l.id != id) continue;
            if (campo == campoUrl)
                l.url = QString::fromUtf8(*claro);
            else
                l.conteudo = *claro;
            // A forma selada que veio do arquivo serve para as próximas gravações.
            m_camposSelados.insert(it.key(), CampoSelado{*claro, true, *it});
        }
        it = m_camposIntocaveis.erase(it);
        m_listasMudaram = true;
        abriu = true;
    }
    return abriu;
}

QCoro::Task<> Estado::gravarSenhas()
{
    QPointer<Estado> self(this);
    // Copia o que gravar: a lista pode mudar enquanto o cofre responde.
    QList<std::pair<QString, QString>> pendentes;
    for (const Lista &l : std::as_const(m_listas))
        if (!l.senha.isEmpty() && m_senhasNoCofre.value(l.id) != l.senha) pendentes.append({l.id, l.senha});
    for (const auto &[id, senha] : pendentes) {
        const bool ok = co_await m_cofre->gravarSenha(id, senha);
        if (!self) co_return;
        if (ok) {
            m_senhasNoCofre.insert(id, senha);
            m_listasMudaram = true;
        }
    }
}

QByteArray Estado::valorSelado(QLatin1StringView chave, const QList<Item> &itens)
{
    if (const auto it = m_selosIntocaveis.constFind(chave); it != m_selosIntocaveis.cend()) {
        if (!itens.isEmpty()) m_gravacaoAdiada = true; // mudanças à espera da chave
        return *it;
    }
    // Um array vazio não leva credencial nenhuma: vai em claro e não pede nada ao chaveiro.
    if (itens.isEmpty()) return QByteArrayLiteral("[]");
    if (m_seloPronto) {
        if (std::optional<QByteArray> selado = m_cofre->selar(arrayDeItens(itens))) return *selado;
    }
    // Sem selo não há gravação em claro: fica o valor que já estava guardado.
    qCWarning(lcEstado) << "não foi possível selar" << chave << "- o valor guardado fica como estava";
    m_gravacaoAdiada = true;
    return m_preferencias.ler(chave).value_or(QByteArrayLiteral("[]"));
}

// Se o campo (em UTF-8) leva credenciais, de novo só quando o texto mudou.
Estado::CampoSelado &Estado::campoConhecido(const QString &chave, QLatin1StringView campo, const QByteArray &texto)
{
    CampoSelado &c = m_camposSelados[chave];
    if (!c.claro.isSharedWith(texto) && c.claro != texto) {
        const bool credenciais =
            campo == campoUrl ? rede::temCredenciais(QString::fromUtf8(texto)) : rede::m3uTemCredenciais(texto);
        c = CampoSelado{texto, credenciais, {}};
    }
    return c;
}

std::optional<QByteArray> Estado::campoGravado(const Lista &l, QLatin1StringView campo, const QByteArray &texto)
{
    const QString chave = chaveDeCampo(l.id, campo);
    if (const auto it = m_camposIntocaveis.constFind(chave); it != m_camposIntocaveis.cend()) return *it;
    if (texto.isEmpty()) return std::nullopt;
    CampoSelado &c = campoConhecido(chave, campo, texto);
    if (!c.credenciais) return std::nullopt;
    if (c.selado.isEmpty() && m_seloPronto) {
        if (std::optional<QByteArray> selado = m_cofre->selar(texto)) c.selado = std::move(*selado);
    }
    if (!c.selado.isEmpty()) return c.selado;
    // Sem selo: o que já estava em claro no arquivo fica como estava; nada novo vai em claro.
    m_gravacaoAdiada = true;
    if (m_camposLidosEmClaro.value(chave) == texto) return std::nullopt;
    return QByteArray("");
}

bool Estado::precisaSelar()
{
    if (!m_favoritos.isEmpty() || !m_recentes.isEmpty() || !m_selosIntocaveis.isEmpty() ||
        !m_camposIntocaveis.isEmpty())
        return true;
    for (const Lista &l : std::as_const(m_listas)) {
        for (auto [campo, texto] : {std::pair{campoUrl, l.url.toUtf8()}, std::pair{campoConteudo, l.conteudo}}) {
            if (!texto.isEmpty() && campoConhecido(chaveDeCampo(l.id, campo), campo, texto).credenciais) return true;
        }
    }
    return false;
}

QByteArray Estado::valorListas()
{
    // O texto das listas leva as M3U importadas inteiras (dezenas de MB): só é montado quando alguma
    // lista mudou (ver salvar), e não fica guardado aqui: as preferências ficam com ele. O selo de
    // cada campo é feito uma vez por conteúdo e reaproveitado.
    QByteArray listas;
    listas.append('[');
    for (qsizetype i = 0; i < m_listas.size(); ++i) {
        if (i) listas.append(',');
        const Lista &l = m_listas[i];
        // Senha que ainda não chegou ao cofre e já estava em claro no arquivo (forma antiga) fica
        // como estava até o cofre aceitá-la; nunca se escreve uma senha nova em claro.
        const bool mantemAntiga =
            !l.senha.isEmpty() && m_senhasNoCofre.value(l.id) != l.senha && m_senhasAntigas.value(l.id) == l.senha;
        const std::optional<QByteArray> url = campoGravado(l, campoUrl, l.url.toUtf8());
        const std::optional<QByteArray> conteudo = campoGravado(l, campoConteudo, l.conteudo);
        l.escreverJson(listas, mantemAntiga ? QStringView(l.senha) : QStringView(), url ? &*url : nullptr,
                       conteudo ? &*conteudo : nullptr);
    }
    listas.append(']');
    return listas;
}

QCoro::Task<bool> Estado::salvar()
{
    QPointer<Estado> self(this);
    // A chave de selagem é pedida na primeira gravação que precisa dela, sem segurar a operação
    // mais que um instante: se o chaveiro demora, grava-se o que se pode agora (nada em claro) e
    // grava-se de novo quando a chave chegar.
    if (!m_seloPronto && precisaSelar()) {
        co_await esperarSelo(esperaDoCofre);
        if (!self) co_return false;
    }
    co_await gravarSenhas();
    if (!self) co_return false;

    // Os valores são montados agora, do estado neste instante: o último salvamento leva o mais novo.
    if (std::exchange(m_listasMudaram, false)) m_preferencias.definir(chListas, valorListas());
    m_preferencias.definir(chArquivos, arrayDeItens(m_arquivos, true));
    m_preferencias.definir(chFavoritos, valorSelado(chFavoritos, m_favoritos));
    m_preferencias.definir(chRecentes, valorSelado(chRecentes, m_recentes));
    m_preferencias.definir(chTema, m_tema == Tema::claro ? QByteArrayLiteral("claro") : QByteArrayLiteral("escuro"));
    if (m_listaAtivaId) m_preferencias.definir(chListaAtiva, m_listaAtivaId->toUtf8());
    if (!m_preferencias.gravar()) {
        qCWarning(lcEstado) << "as preferências não foram gravadas";
        co_return false;
    }
    co_return true;
}

bool Estado::favorito(const Item &item) const
{
    const QString chave = item.chave();
    for (const Item &f : m_favoritos)
        if (f.chave() == chave) return true;
    return false;
}

// Cada operação: muda a memória antes de qualquer espera, salva, e só então avisa.
#define CORVANA_SALVAR_E_AVISAR()                                                                                      \
    do {                                                                                                               \
        QPointer<Estado> self(this);                                                                                   \
        co_await salvar();                                                                                             \
        if (!self) co_return;                                                                                          \
        Q_EMIT mudou();                                                                                                \
    } while (false)

QCoro::Task<> Estado::alternarFavorito(Item item)
{
    const QString chave = item.chave();
    const auto it =
        std::find_if(m_favoritos.begin(), m_favoritos.end(), [&](const Item &f) { return f.chave() == chave; });
    if (it == m_favoritos.end())
        m_favoritos.prepend(std::move(item));
    else
        m_favoritos.erase(it);
    CORVANA_SALVAR_E_AVISAR();
}

QCoro::Task<> Estado::registrarAssistido(Item item)
{
    const QString chave = item.chave();
    m_recentes.removeIf([&](const Item &r) { return r.chave() == chave; });
    m_recentes.prepend(std::move(item));
    if (m_recentes.size() > maxRecentes) m_recentes.resize(maxRecentes);
    CORVANA_SALVAR_E_AVISAR();
}

QCoro::Task<> Estado::adicionarArquivos(QList<Item> itens)
{
    for (Item &item : itens) {
        m_arquivos.removeIf([&](const Item &a) { return a.url == item.url; });
        m_arquivos.prepend(std::move(item));
    }
    CORVANA_SALVAR_E_AVISAR();
}

QCoro::Task<> Estado::removerArquivo(Item item)
{
    m_arquivos.removeIf([&](const Item &a) { return a.url == item.url; });
    CORVANA_SALVAR_E_AVISAR();
}

QCoro::Task<> Estado::adicionarLista(Lista lista)
{
    const QString id = lista.id;
    m_listas.append(std::move(lista));
    m_listasMudaram = true;
    m_listaAtivaId = id;
    QPointer<Estado> self(this);
    co_await salvar();
    if (!self) co_return;
    Q_EMIT mudou();
    co_await carregar(id);
}

QCoro::Task<> Estado::removerLista(QString id)
{
    m_listas.removeIf([&](const Lista &l) { return l.id == id; });
    m_listasMudaram = true;
    m_itensPorLista.remove(id);
    m_errosPorLista.remove(id);
    if (m_listaAtivaId == id) {
        if (m_listas.isEmpty())
            m_listaAtivaId.reset();
        else
            m_listaAtivaId = m_listas.first().id;
    }
    QPointer<Estado> self(this);
    // A senha sai do cofre antes do salvamento: se a lista voltar (mesmo id), gravarSenhas a repõe.
    m_senhasNoCofre.remove(id);
    m_senhasAntigas.remove(id);
    m_senhasPendentes.remove(id);
    for (const QLatin1StringView campo : {campoUrl, campoConteudo}) {
        const QString chave = chaveDeCampo(id, campo);
        m_camposIntocaveis.remove(chave);
        m_camposLidosEmClaro.remove(chave);
        m_camposSelados.remove(chave);
    }
    atualizarSituacaoDoCofre();
    co_await m_cofre->apagarSenha(id);
    if (!self) co_return;
    CORVANA_SALVAR_E_AVISAR();
}

QCoro::Task<> Estado::alternarTema()
{
    m_tema = m_tema == Tema::escuro ? Tema::claro : Tema::escuro;
    CORVANA_SALVAR_E_AVISAR();
}

#undef CORVANA_SALVAR_E_AVISAR

const QList<Item> *Estado::itensDe(const QString &id) const
{
    const auto it = m_itensPorLista.constFind(id);
    return it == m_itensPorLista.cend() ? nullptr : &*it;
}

std::optional<QString> Estado::erroDe(const QString &id) const
{
    const auto it = m_errosPorLista.constFind(id);
    if (it == m_errosPorLista.cend()) return std::nullopt;
    return *it;
}

QCoro::Task<> Estado::carregar(QString id, bool forcar)
{
    const Lista *achada = lista(id);
    if (!achada) co_return;
    if (m_carregandoIds.contains(id)) co_return;
    if (!forcar && m_itensPorLista.contains(id)) co_return;
    m_carregandoIds.insert(id);
    m_errosPorLista.remove(id);
    Q_EMIT mudou();

    QPointer<Estado> self(this);
    // A senha ou o endereço ainda estão com o chaveiro (que pede a senha do usuário, por exemplo):
    // a carga espera por ele, com limite, em vez de tentar sem eles.
    const auto esperaOCofre = [this](const QString &lid) {
        return m_situacaoCofre == SituacaoCofre::aguardando &&
               (m_senhasPendentes.contains(lid) ||
                (!m_seloPronto && (m_camposIntocaveis.contains(chaveDeCampo(lid, campoUrl)) ||
                                   m_camposIntocaveis.contains(chaveDeCampo(lid, campoConteudo)))));
    };
    for (QDeadlineTimer limite(std::chrono::minutes(10)); esperaOCofre(id) && !limite.hasExpired();) {
        co_await tarefa::sinal(this, &Estado::mudou, std::chrono::seconds(5));
        if (!self) co_return;
    }
    // A espera em segundo plano desistiu: uma nova tentativa, agora que o usuário pediu esta lista.
    if (m_senhasPendentes.contains(id)) {
        co_await lerSenhasPendentes();
        if (!self) co_return;
    }
    if (!m_seloPronto && (m_camposIntocaveis.contains(chaveDeCampo(id, campoUrl)) ||
                          m_camposIntocaveis.contains(chaveDeCampo(id, campoConteudo)))) {
        co_await garantirSelo();
        if (!self) co_return;
    }
    atualizarSituacaoDoCofre();
    ResultadoCarga r;
    if (const Lista *atual = lista(id); !atual)
        r.erro = QString(); // removida durante a espera
    else if (m_senhasPendentes.contains(id) || m_camposIntocaveis.contains(chaveDeCampo(id, campoUrl)) ||
             m_camposIntocaveis.contains(chaveDeCampo(id, campoConteudo)))
        r.erro = QStringLiteral("Os dados desta lista estão no chaveiro do sistema, que não os entregou. "
                                "Tente de novo quando ele estiver disponível.");
    else // cópia: a lista pode ser removida (e o registro destruído) enquanto a carga espera
        r = co_await carregarItens(*atual);
    if (!self) co_return;
    // Removida enquanto carregava: nada do resultado fica guardado sob um id que não existe mais.
    if (lista(id) && !r.erro) {
        m_itensPorLista.insert(id, std::move(r.itens));
        for (Lista &l : m_listas)
            if (l.id == id) l.atualizadaEm = DataHora::agora();
        m_listasMudaram = true;
        const bool salvou = co_await salvar();
        if (!self) co_return;
        if (!salvou) r.erro = mensagemDeFalhaGenerica(QStringLiteral("as preferências não puderam ser gravadas"));
    }
    if (!lista(id)) { // removida antes ou durante o salvamento
        m_itensPorLista.remove(id);
        r.erro.reset();
    }
    if (r.erro) m_errosPorLista.insert(id, *r.erro);
    m_carregandoIds.remove(id);
    Q_EMIT mudou();
}

QCoro::Task<> Estado::escolherLista(QString id)
{
    m_listaAtivaId = id;
    QPointer<Estado> self(this);
    co_await salvar();
    if (!self) co_return;
    Q_EMIT mudou();
    if (!m_itensPorLista.contains(id)) co_await carregar(id);
}

Estado &estado()
{
    if (!global()) throw std::logic_error("estado: lido antes de ser inicializado");
    return *global();
}

void definirEstado(std::unique_ptr<Estado> e)
{
    if (global()) throw std::logic_error("estado: já foi inicializado");
    if (!e) throw std::logic_error("estado: inicializado com nada");
    global() = e.release();
}

bool estadoDefinido() { return global() != nullptr; }
