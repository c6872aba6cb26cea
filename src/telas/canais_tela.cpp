#include "telas/canais_tela.h"

#include "core/estado.h"
#include "telas/comum.h"

#include <QPromise>
#include <QThreadPool>

namespace {
bool mesmaLista(const QList<Item> &a, const QList<Item> &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}
} // namespace

CanaisTelaModelo::CanaisTelaModelo(QObject *pai) : QObject(pai)
{
    connect(&m_montagem, &QFutureWatcherBase::finished, this, &CanaisTelaModelo::indiceMontado);
    if (!estadoDefinido()) return;
    // O estado é do processo e vive até o fim: a conexão cai sozinha quando o modelo morre.
    connect(&estado(), &Estado::mudou, this, &CanaisTelaModelo::reconstruir);
    reconstruir();
}

void CanaisTelaModelo::componentComplete()
{
    m_montada = true;
    pedirAtiva();
}

void CanaisTelaModelo::definirAdiarCarga(bool adiar)
{
    if (adiar == m_adiarCarga) return;
    m_adiarCarga = adiar;
    Q_EMIT adiarCargaMudou();
    if (!m_adiarCarga && m_montada) pedirAtiva();
    reconstruir();
}

void CanaisTelaModelo::pedirAtiva()
{
    if (m_adiarCarga || m_ativaPedida || !estadoDefinido()) return;
    m_ativaPedida = true;
    // A tela nasceu: a lista ativa começa a carregar (nada muda se já está no cache ou carregando).
    if (const auto &ativa = estado().listaAtivaId()) comum::semEsperar(estado().carregar(*ativa));
}

QString CanaisTelaModelo::rotuloTodos() const { return QStringLiteral("Todos (%1)").arg(m_filtro.total(recorte())); }

QString CanaisTelaModelo::corpo() const
{
    if (m_semListas) return QStringLiteral("semListas");
    if (m_carregando || m_indexando) return QStringLiteral("carregando");
    if (m_erro) return QStringLiteral("erro");
    if (!m_temItens) return QStringLiteral("nada");
    return m_itens.quantidade() > 0 ? QStringLiteral("itens") : QStringLiteral("vazio");
}

void CanaisTelaModelo::definirBusca(const QString &busca)
{
    if (busca == m_busca) return;
    m_busca = busca;
    reconstruir();
}

void CanaisTelaModelo::escolherLista(const QString &id)
{
    if (!estadoDefinido()) return;
    m_grupo.reset();
    comum::semEsperar(estado().escolherLista(id));
    // O estado já mudou a lista ativa em memória; a tela mostra a escolha antes do aviso dele.
    reconstruir();
}

void CanaisTelaModelo::escolherTipo(const QString &tipo)
{
    m_tipo = tipo == u"filme" ? TipoItem::filme : TipoItem::aoVivo;
    m_grupo.reset();
    reconstruir();
}

void CanaisTelaModelo::escolherGrupo(const QString &grupo)
{
    m_grupo = grupo;
    reconstruir();
}

void CanaisTelaModelo::limparGrupo()
{
    m_grupo.reset();
    reconstruir();
}

void CanaisTelaModelo::atualizar()
{
    if (!estadoDefinido() || m_idMostrado.isEmpty()) return;
    comum::semEsperar(estado().carregar(m_idMostrado, true));
}

void CanaisTelaModelo::montarAParte(const QList<Item> &itens)
{
    // Já em montagem (ou pronta, com o aviso a caminho): nada a refazer.
    if (mesmaLista(m_emMontagem, itens)) return;
    m_emMontagem = itens;
    auto promessa = std::make_shared<QPromise<std::shared_ptr<const FiltroCanais::Indice>>>();
    promessa->start();
    // A lista vai por cópia implícita: o estado só troca listas inteiras, nunca muda uma no lugar.
    QThreadPool::globalInstance()->start([promessa, itens] {
        promessa->addResult(FiltroCanais::montar(itens));
        promessa->finish();
    });
    // Uma montagem anterior que ainda corre termina sozinha e seu resultado é descartado.
    m_montagem.setFuture(promessa->future());
}

void CanaisTelaModelo::indiceMontado()
{
    const QFuture<std::shared_ptr<const FiltroCanais::Indice>> futuro = m_montagem.future();
    if (futuro.resultCount() == 0) return;
    std::shared_ptr<const FiltroCanais::Indice> indice = futuro.result();
    // Atribuir e não clear(): o clear() de uma QList compartilhada aloca outra vazia com a mesma
    // capacidade (100 mil itens: 12,8 MB).
    m_emMontagem = {};
    m_montagem.setFuture({});
    // Só serve se a lista mostrada ainda é a indexada; senão, reconstruir monta a nova.
    const QList<Item> *cache = estadoDefinido() && !m_idMostrado.isEmpty() ? estado().itensDe(m_idMostrado) : nullptr;
    if (indice && cache && FiltroCanais::indexa(*indice, *cache)) m_filtro.instalar(std::move(indice));
    reconstruir();
}

void CanaisTelaModelo::reconstruir()
{
    if (!estadoDefinido()) return;
    const Estado &e = estado();
    m_semListas = e.listas().isEmpty();
    m_nomesListas.clear();
    m_idsListas.clear();
    for (const Lista &l : e.listas()) {
        m_nomesListas.append(l.nome);
        m_idsListas.append(l.id);
    }
    m_idMostrado = e.listaAtivaId().value_or(m_semListas ? QString() : e.listas().first().id);
    // Com o pedido adiado, a lista que ainda não está em memória aparece como "carregando".
    const bool pedidoAdiado = m_adiarCarga && !m_ativaPedida;
    m_carregando =
        !m_idMostrado.isEmpty() && (e.carregando(m_idMostrado) || (pedidoAdiado && !e.itensDe(m_idMostrado)));
    m_erro = m_idMostrado.isEmpty() ? std::nullopt : e.erroDe(m_idMostrado);

    const QList<Item> *cache = m_idMostrado.isEmpty() ? nullptr : e.itensDe(m_idMostrado);
    m_temItens = cache && !cache->isEmpty();
    m_indexando = false;
    if (!m_temItens) {
        m_filtro.limpar();
    } else if (!m_filtro.indexou(*cache)) {
        if (cache->size() < itensParaMontarAParte) {
            m_filtro.indexar(*cache);
        } else {
            // As linhas da lista anterior saem já (e a memória dela com elas).
            m_filtro.limpar();
            m_indexando = true;
            montarAParte(*cache);
        }
    }

    // Um grupo que sumiu do recorte (a lista recarregou) volta a "todos" aqui mesmo.
    const FiltroCanais::Recorte r = recorte();
    if (m_grupo && !m_filtro.temGrupo(r, *m_grupo)) m_grupo.reset();

    m_filtro.filtrar(r, m_grupo ? &*m_grupo : nullptr, FiltroCanais::chaveDe(m_busca), m_visiveis);
    m_itens.definir(m_filtro.itens(), m_visiveis);
    Q_EMIT mudou();
}
