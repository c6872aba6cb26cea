#include "core/rede.h"

#include "compilacao.h"

namespace rede {

QUrl urlWsDe(const QString &base)
{
    // Só o esquema muda: trocar a primeira ocorrência de "https" no texto estragaria um host
    // que contenha essas letras. O esquema em texto claro (ws) serve ao relay local de
    // desenvolvimento; a compilação recusa http:// fora do loopback.
    QUrl url(base.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    const QString esquema = url.scheme();
    if (esquema == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (esquema == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else
        return {};
    QString caminho = url.path();
    while (caminho.endsWith(QLatin1Char('/'))) caminho.chop(1);
    url.setPath(caminho + QStringLiteral("/ws"));
    return url;
}

} // namespace rede

QUrl urlWs()
{
    static const QUrl url = rede::urlWsDe(QString::fromUtf8(compilacao::relayUrl));
    return url;
}
