#include "core/estado.h"

#include "core/json.h"

#include "core/carregador.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <chrono>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcEstado, "corvana.core.estado")

namespace {

const QLatin1StringView chListas{"listas"}, chArquivos{"arquivos"}, chFavoritos{"favoritos"}, chRecentes{"recentes"},
    chTema{"tema"}, chListaAtiva{"listaAtiva"};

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
    const QString programa = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return Preferencias::pastaPadrao(empresa, produto, programa) + u'/' + Preferencias::nomeArquivo;
}

QCoro::Task<std::unique_ptr<Estado>> Estado::abrir() { co_return co_await abrir(arquivoPadrao(), Cofre::doSistema()); }

QCoro::Task<std::unique_ptr<Estado>> Estado::abrir(QString arquivo, std::shared_ptr<Cofre> cofre)
{
    std::unique_ptr<Estado> e(new Estado(Preferencias::abrir(arquivo), std::move(cofre)));
    co_await e->ler();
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

QCoro::Task<> Estado::ler()
{
    QPointer<Estado> self(this);
    const bool seloPronto = co_await m_cofre->prepararSelo();
    if (!self) co_return;
    m_seloPronto = seloPronto;

    for (const json::ObjetoPlano &o : objetosDe(m_preferencias.ler(chListas))) {
        std::optional<Lista> l = Lista::fromJson(o);
        if (l) m_listas.append(std::move(*l));
    }
    for (Lista &l : m_listas) {
        if (!l.senha.isEmpty()) { // forma antiga: a senha ainda está no arquivo
            m_senhasAntigas.insert(l.id, l.senha);
            continue;
        }
        if (l.tipo != TipoLista::xtream) continue;
        const Cofre::Senha s = co_await m_cofre->lerSenha(l.id);
        if (!self) co_return;
        if (s.estado == Cofre::Estado::ok) {
            l.senha = s.senha;
            m_senhasNoCofre.insert(l.id, s.senha);
        }
    }

    m_arquivos = itensDosObjetos(objetosDe(m_preferencias.ler(chArquivos)));
    m_arquivos.removeIf(ehBlob);

    // Favoritos e recentes vêm selados; a forma antiga (array JSON em claro) é lida como está e
    // selada na próxima gravação. Um selo que não abre não é sobrescrito nesta execução.
    for (auto [chave, destino] : {std::pair{chFavoritos, &m_favoritos}, std::pair{chRecentes, &m_recentes}}) {
        std::optional<QByteArray> texto = m_preferencias.ler(chave);
        if (texto && Cofre::ehSelado(*texto)) {
            std::optional<QByteArray> claro = m_cofre->abrirSelo(*texto);
            if (!claro) {
                qCWarning(lcEstado) << "não foi possível abrir" << chave << "- o valor guardado fica intocado";
                m_selosIntocaveis.insert(chave, *texto);
            }
            texto = claro;
        }
        *destino = itensDosObjetos(objetosDe(texto));
    }

    const std::optional<QByteArray> tema = m_preferencias.ler(chTema);
    m_tema = (tema && *tema == "claro") ? Tema::claro : Tema::escuro;

    const std::optional<QByteArray> ativa = m_preferencias.ler(chListaAtiva);
    if (ativa && lista(QString::fromUtf8(*ativa))) m_listaAtivaId = QString::fromUtf8(*ativa);
    if (!m_listaAtivaId && !m_listas.isEmpty()) m_listaAtivaId = m_listas.first().id;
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
            m_listasJson.clear();
        }
    }
}

QByteArray Estado::valorSelado(QLatin1StringView chave, const QList<Item> &itens)
{
    if (const auto it = m_selosIntocaveis.constFind(chave); it != m_selosIntocaveis.cend()) return *it;
    if (m_seloPronto) {
        if (std::optional<QByteArray> selado = m_cofre->selar(arrayDeItens(itens))) return *selado;
    }
    // Sem selo não há gravação em claro: fica o valor que já estava guardado.
    qCWarning(lcEstado) << "não foi possível selar" << chave << "- o valor guardado fica como estava";
    return m_preferencias.ler(chave).value_or(QByteArrayLiteral("[]"));
}

QByteArray Estado::valorListas()
{
    // O texto das listas leva as M3U importadas inteiras (dezenas de MB): só é refeito quando
    // alguma lista mudou, e o mesmo QByteArray deixa as preferências reaproveitarem o escape.
    if (!m_listasJson.isNull()) return m_listasJson;
    QByteArray listas;
    listas.append('[');
    for (qsizetype i = 0; i < m_listas.size(); ++i) {
        if (i) listas.append(',');
        const Lista &l = m_listas[i];
        // Senha que ainda não chegou ao cofre e já estava em claro no arquivo (forma antiga) fica
        // como estava até o cofre aceitá-la; nunca se escreve uma senha nova em claro.
        const bool mantemAntiga =
            !l.senha.isEmpty() && m_senhasNoCofre.value(l.id) != l.senha && m_senhasAntigas.value(l.id) == l.senha;
        l.escreverJson(listas, mantemAntiga ? QStringView(l.senha) : QStringView());
    }
    listas.append(']');
    m_listasJson = listas;
    return listas;
}

QCoro::Task<bool> Estado::salvar()
{
    QPointer<Estado> self(this);
    if (!m_seloPronto) {
        const bool pronto = co_await m_cofre->prepararSelo();
        if (!self) co_return false;
        m_seloPronto = pronto;
    }
    co_await gravarSenhas();
    if (!self) co_return false;

    // Os valores são montados agora, do estado neste instante: o último salvamento leva o mais novo.
    m_preferencias.definir(chListas, valorListas());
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
    m_listasJson.clear();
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
    m_listasJson.clear();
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
    // Cópia: a lista pode ser removida (e o registro destruído) enquanto a carga espera.
    ResultadoCarga r = co_await carregarItens(*achada);
    if (!self) co_return;
    // Removida enquanto carregava: nada do resultado fica guardado sob um id que não existe mais.
    if (lista(id) && !r.erro) {
        m_itensPorLista.insert(id, std::move(r.itens));
        for (Lista &l : m_listas)
            if (l.id == id) l.atualizadaEm = DataHora::agora();
        m_listasJson.clear();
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
