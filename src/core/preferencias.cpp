#include "core/preferencias.h"

#include "core/json.h"
#include "core/memoria.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "core/pasta_dados_windows.h"
#endif

Q_LOGGING_CATEGORY(lcPreferencias, "corvana.core.preferencias")

QString Preferencias::nomeSeguro(const QString &nome)
{
    QString s = nome;
    for (QChar &c : s) {
        switch (c.unicode()) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'/':
        case u'\\':
        case u'|':
        case u'?':
        case u'*': c = u'_'; break;
        default: break;
        }
    }
    qsizetype fim = s.size();
    while (fim > 0 && s[fim - 1].isSpace()) --fim;
    while (fim > 0 && s[fim - 1] == u'.') --fim;
    s.truncate(fim);
    return s.left(255);
}

QString Preferencias::pastaPadrao(const QString &empresa, const QString &produto, const QString &nomeDoPrograma)
{
#ifdef Q_OS_WIN
    QString base = QDir::fromNativeSeparators(QString::fromStdWString(pasta_dados::roaming()));
    if (base.isEmpty()) base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    QString pasta = base;
    const QString e = nomeSeguro(empresa);
    if (!e.isEmpty()) pasta += u'/' + e;
    QString p = nomeSeguro(produto);
    if (p.isEmpty()) p = nomeSeguro(nomeDoPrograma);
    return pasta + u'/' + p;
}

namespace {

// Uma gravação interrompida (processo morto entre criar o temporário e trocá-lo pelo arquivo) deixa
// para trás o temporário do QSaveFile: "<nome>.XXXXXX", seis letras ou dígitos, do tamanho do
// arquivo inteiro. Só esse padrão exato sai; o que foi posto de lado (".ilegivel-…") fica.
void removerTemporariosDeixados(const QString &caminho)
{
    const QFileInfo info(caminho);
    const QString prefixo = info.fileName() + u'.';
    const QDir pasta = info.absoluteDir();
    for (const QFileInfo &f : pasta.entryInfoList({prefixo + QStringLiteral("??????")}, QDir::Files | QDir::Hidden)) {
        const QString nome = f.fileName();
        const QStringView sufixo = QStringView(nome).sliced(prefixo.size());
        const bool nosso = sufixo.size() == 6 && std::all_of(sufixo.begin(), sufixo.end(), [](QChar c) {
                               return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
                           });
        if (nosso && !f.isSymLink() && QFile::remove(f.absoluteFilePath()))
            qCInfo(lcPreferencias) << "temporário de uma gravação interrompida removido:" << f.fileName();
    }
}

} // namespace

Preferencias Preferencias::abrir(const QString &caminho)
{
    Preferencias prefs;
    prefs.m_caminho = caminho;
    removerTemporariosDeixados(caminho);
    QFile arquivo(caminho);
    if (!arquivo.exists()) return prefs;
    if (!arquivo.open(QIODevice::ReadOnly)) {
        qCWarning(lcPreferencias) << "não foi possível ler" << caminho << arquivo.errorString();
        return prefs;
    }
    // Mapeado em vez de copiado: o arquivo pode ter dezenas de MB e só é lido uma vez.
    const qint64 tamanho = arquivo.size();
    uchar *mapa = tamanho > 0 ? arquivo.map(0, tamanho) : nullptr;
    if (mapa) memoria::povoarLeitura(mapa, tamanho);
    QByteArray copia;
    if (!mapa && tamanho > 0) copia = arquivo.readAll();
    const QByteArrayView bytes = mapa ? QByteArrayView(mapa, tamanho) : QByteArrayView(copia);
    if (bytes.trimmed().isEmpty()) return prefs;

    std::optional<QList<json::MembroDeTopo>> membros = json::lerObjetoDeTopo(bytes);
    if (!membros) {
        // Começa vazio, mas sem destruir o que o usuário tinha: o arquivo vai para o lado.
        const QString destino = caminho + QStringLiteral(".ilegivel-") +
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (QFile::rename(caminho, destino)) {
            prefs.m_postoDeLado = destino;
            qCWarning(lcPreferencias) << "arquivo de preferências ilegível posto de lado em" << destino;
        } else {
            qCWarning(lcPreferencias) << "arquivo de preferências ilegível e impossível de renomear:" << caminho;
        }
        return prefs;
    }
    prefs.m_membros.reserve(membros->size());
    for (json::MembroDeTopo &lido : *membros) {
        Membro m;
        m.nome = std::move(lido.nome);
        m.ehTexto = lido.ehTexto;
        m.ehNosso = lido.ehTexto && m.nome.startsWith(prefixo);
        m.valor = std::move(lido.valor);
        // Com nomes repetidos, vale o último (como em qualquer leitor de JSON).
        if (const auto it = prefs.m_indice.constFind(m.nome); it != prefs.m_indice.cend()) {
            prefs.m_membros[*it] = std::move(m);
        } else {
            prefs.m_indice.insert(m.nome, prefs.m_membros.size());
            prefs.m_membros.append(std::move(m));
        }
    }
    return prefs;
}

QByteArray Preferencias::serializar(const Membro &m)
{
    QByteArray s;
    s.reserve(m.nome.size() + m.valor.size() + m.valor.size() / 8 + 8);
    json::escreverString(s, QStringView(m.nome));
    s.append(':');
    if (m.ehTexto)
        json::escreverString(s, QByteArrayView(m.valor));
    else
        s.append(m.valor); // JSON de outro tipo: regravado exatamente como veio
    return s;
}

QByteArray Preferencias::valorDe(const Membro &m)
{
    if (!m.soNoGravado) return m.valor;
    // `gravado` é `"nome":"texto escapado"`: entre chaves, um objeto de um membro só.
    QByteArray objeto;
    objeto.reserve(m.gravado.size() + 2);
    objeto.append('{').append(m.gravado).append('}');
    std::optional<QList<json::MembroDeTopo>> lido = json::lerObjetoDeTopo(objeto);
    return lido && lido->size() == 1 ? std::move((*lido)[0].valor) : QByteArray();
}

std::optional<QByteArray> Preferencias::ler(QLatin1StringView chave) const
{
    const auto it = m_indice.constFind(prefixo + chave);
    if (it == m_indice.cend() || !m_membros[*it].ehNosso) return std::nullopt;
    return valorDe(m_membros[*it]);
}

void Preferencias::definir(QLatin1StringView chave, QByteArray valorUtf8)
{
    const QString nome = prefixo + chave;
    const auto it = m_indice.constFind(nome);
    if (it != m_indice.cend()) {
        Membro &m = m_membros[*it];
        if (m.ehNosso && !m.soNoGravado && m.valor.isSharedWith(valorUtf8)) return;
        if (m.ehNosso && !m.soNoGravado && m.valor == valorUtf8) {
            // O mesmo texto noutro buffer (o estado refaz o das listas depois de abrir): fica um só,
            // o de quem chamou, que ele guarda de qualquer forma; o escape já feito continua valendo.
            m.valor = std::move(valorUtf8);
            return;
        }
        m.ehTexto = m.ehNosso = true;
        m.soNoGravado = false;
        m.valor = std::move(valorUtf8);
        m.gravado.clear();
        return;
    }
    Membro m;
    m.nome = nome;
    m.ehTexto = m.ehNosso = true;
    m.valor = std::move(valorUtf8);
    m_indice.insert(nome, m_membros.size());
    m_membros.append(std::move(m));
}

bool Preferencias::gravar()
{
    if (!QDir().mkpath(QFileInfo(m_caminho).absolutePath())) {
        qCWarning(lcPreferencias) << "não foi possível criar a pasta de" << m_caminho;
        return false;
    }
    QSaveFile arquivo(m_caminho);
    if (!arquivo.open(QIODevice::WriteOnly)) {
        qCWarning(lcPreferencias) << "não foi possível gravar" << m_caminho << arquivo.errorString();
        return false;
    }
    // Cada membro é escapado uma vez e reaproveitado enquanto não muda: a lista importada de
    // dezenas de MB não é reescapada a cada favorito marcado.
    bool ok = arquivo.write("{", 1) == 1;
    bool soltou = false;
    for (qsizetype i = 0; ok && i < m_membros.size(); ++i) {
        Membro &m = m_membros[i];
        if (m.gravado.isEmpty()) m.gravado = serializar(m);
        if (m.ehTexto && m.valor.size() >= grandeParaGuardarUmaVez) {
            soltou |= m.valor.isDetached(); // só esta cópia: a memória sai mesmo
            m.valor = QByteArray();
            m.soNoGravado = true;
        }
        ok = (i == 0 || arquivo.write(",", 1) == 1) && arquivo.write(m.gravado) == m.gravado.size();
    }
    ok = ok && arquivo.write("}", 1) == 1;
    // Dezenas de MB soltos de uma vez ficariam retidos pelo malloc (o limiar do processo é alto).
    if (soltou) memoria::devolverLivre();
    if (!ok || !arquivo.flush()) {
        qCWarning(lcPreferencias) << "falha ao gravar" << m_caminho << arquivo.errorString();
        arquivo.cancelWriting();
        return false;
    }
#ifdef Q_OS_UNIX
    // Sem isto, uma queda de energia logo após a troca pode deixar o arquivo novo vazio.
    ::fdatasync(arquivo.handle());
#endif
    if (!arquivo.commit()) {
        qCWarning(lcPreferencias) << "falha ao trocar o arquivo" << m_caminho << arquivo.errorString();
        return false;
    }
    return true;
}
