#include "preferencias.h"

#include "json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcPreferencias, "corvana.core.preferencias")

QString Preferencias::nomeSeguro(const QString &nome)
{
    QString s = nome;
    for (QChar &c : s) {
        switch (c.unicode()) {
        case u'<': case u'>': case u':': case u'"': case u'/': case u'\\': case u'|': case u'?': case u'*':
            c = u'_';
            break;
        default:
            break;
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
    QString base = qEnvironmentVariable("APPDATA");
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

Preferencias Preferencias::abrir(const QString &caminho)
{
    Preferencias prefs;
    prefs.m_caminho = caminho;
    QFile arquivo(caminho);
    if (!arquivo.exists()) return prefs;
    if (!arquivo.open(QIODevice::ReadOnly)) {
        qCWarning(lcPreferencias) << "não foi possível ler" << caminho << arquivo.errorString();
        return prefs;
    }
    const QByteArray bytes = arquivo.readAll();
    arquivo.close();
    if (bytes.trimmed().isEmpty()) return prefs;

    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject()) {
        // Começa vazio, mas sem destruir o que o usuário tinha: o arquivo vai para o lado.
        const QString destino = caminho + QStringLiteral(".ilegivel-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
        if (QFile::rename(caminho, destino)) {
            prefs.m_postoDeLado = destino;
            qCWarning(lcPreferencias) << "arquivo de preferências ilegível posto de lado em" << destino;
        } else {
            qCWarning(lcPreferencias) << "arquivo de preferências ilegível e impossível de renomear:" << caminho;
        }
        return prefs;
    }
    const QJsonObject obj = doc.object();
    prefs.m_membros.reserve(obj.size());
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        Membro m;
        m.nome = it.key();
        if (m.nome.startsWith(prefixo) && it.value().isString()) {
            m.ehNosso = true;
            m.valor = it.value().toString().toUtf8();
        } else {
            m.estrangeiro = it.value();
        }
        prefs.m_indice.insert(m.nome, prefs.m_membros.size());
        prefs.m_membros.append(std::move(m));
    }
    return prefs;
}

std::optional<QByteArray> Preferencias::ler(QLatin1StringView chave) const
{
    const auto it = m_indice.constFind(prefixo + chave);
    if (it == m_indice.cend() || !m_membros[*it].ehNosso) return std::nullopt;
    return m_membros[*it].valor;
}

void Preferencias::definir(QLatin1StringView chave, QByteArray valorUtf8)
{
    const QString nome = prefixo + chave;
    const auto it = m_indice.constFind(nome);
    if (it != m_indice.cend()) {
        Membro &m = m_membros[*it];
        m.ehNosso = true;
        m.valor = std::move(valorUtf8);
        m.estrangeiro = QJsonValue();
        return;
    }
    Membro m;
    m.nome = nome;
    m.valor = std::move(valorUtf8);
    m.ehNosso = true;
    m_indice.insert(nome, m_membros.size());
    m_membros.append(std::move(m));
}

bool Preferencias::gravar()
{
    qsizetype tamanho = 2;
    for (const Membro &m : m_membros) tamanho += m.nome.size() + m.valor.size() + 8;
    QByteArray saida;
    saida.reserve(tamanho + tamanho / 8);
    saida.append('{');
    bool primeiro = true;
    for (const Membro &m : m_membros) {
        if (!primeiro) saida.append(',');
        primeiro = false;
        json::escreverString(saida, QStringView(m.nome));
        saida.append(':');
        if (m.ehNosso) {
            json::escreverString(saida, QByteArrayView(m.valor));
        } else {
            // Um valor estrangeiro é reescrito pela forma compacta do próprio Qt.
            QJsonObject envelope{{QStringLiteral("v"), m.estrangeiro}};
            const QByteArray texto = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
            saida.append(texto.mid(5, texto.size() - 6)); // tira {"v": e }
        }
    }
    saida.append('}');

    if (!QDir().mkpath(QFileInfo(m_caminho).absolutePath())) {
        qCWarning(lcPreferencias) << "não foi possível criar a pasta de" << m_caminho;
        return false;
    }
    QSaveFile arquivo(m_caminho);
    if (!arquivo.open(QIODevice::WriteOnly)) {
        qCWarning(lcPreferencias) << "não foi possível gravar" << m_caminho << arquivo.errorString();
        return false;
    }
    if (arquivo.write(saida) != saida.size() || !arquivo.flush()) {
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
