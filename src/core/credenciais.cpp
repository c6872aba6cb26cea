/*
 * Finds and masks login data inside stream addresses. ocultarCredenciais rewrites any text with
 * fixed patterns for logging. temCredenciais splits one address into authority, path and query and
 * checks each part. m3uTemCredenciais applies that check to every address line of a UTF-8
 * playlist.
 */
#include "core/rede.h"

#include <QRegularExpression>

namespace rede {

QString ocultarCredenciais(QStringView texto)
{
    // Padrões fixos do programa, compilados uma vez; nenhum vem de texto do usuário.
    static const QRegularExpression usuarioSenha(QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.\-]*://)[^/\s@]+@)"));
    static const QRegularExpression caminhoXtream(QStringLiteral(R"(/(live|movie|series|timeshift)/[^/\s]+/[^/\s]+/)"));
    static const QRegularExpression parametros(QStringLiteral(R"(([?&](?:username|password)=)[^&#\s]*)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString s = texto.toString();
    s.replace(usuarioSenha, QStringLiteral("\\1***@"));
    s.replace(caminhoXtream, QStringLiteral("/\\1/***/***/"));
    s.replace(parametros, QStringLiteral("\\1***"));
    return s;
}

namespace {

// Matches substrings without regard to case, so names such as "apikey" or "Auth_Token" count as
// credentials too.
bool nomeDeCredencial(QStringView nome)
{
    static const QLatin1StringView partes[] = {
        QLatin1StringView("user"), QLatin1StringView("usuario"), QLatin1StringView("login"), QLatin1StringView("pass"),
        QLatin1StringView("pwd"),  QLatin1StringView("senha"),   QLatin1StringView("token"), QLatin1StringView("auth"),
        QLatin1StringView("key"),  QLatin1StringView("secret")};
    for (const QLatin1StringView parte : partes)
        if (nome.contains(parte, Qt::CaseInsensitive)) return true;
    return false;
}

// Depois de /live/, /movie/, /series/ ou /timeshift/ vêm usuário e senha, e ainda o stream.
bool caminhoXtream(QStringView caminho)
{
    static const QLatin1StringView tipos[] = {QLatin1StringView("/live/"), QLatin1StringView("/movie/"),
                                              QLatin1StringView("/series/"), QLatin1StringView("/timeshift/")};
    for (const QLatin1StringView tipo : tipos) {
        // Every occurrence is tried, not only the first, so an earlier "/live/" that does not fit
        // the pattern does not hide a later one.
        for (qsizetype i = caminho.indexOf(tipo, 0, Qt::CaseInsensitive); i >= 0;
             i = caminho.indexOf(tipo, i + 1, Qt::CaseInsensitive)) {
            const QStringView resto = caminho.sliced(i + tipo.size());
            const qsizetype a = resto.indexOf(u'/');
            // A value of -1 means there is no further slash, and 0 means the user segment is
            // empty. Neither can be a user.
            if (a <= 0) continue;
            const qsizetype b = resto.indexOf(u'/', a + 1);
            // Needs a non-empty password segment and at least one character after it.
            // "/live/u/p/1.ts" gives a=1, b=3 and counts; "/live/u/p/" fails because nothing
            // follows the second slash.
            if (b > a + 1 && b + 1 < resto.size()) return true;
        }
    }
    return false;
}

} // namespace

bool temCredenciais(QStringView endereco)
{
    QStringView resto = endereco;
    // The fragment is cut off first, so a '?' or '@' inside it is not mistaken for a query or user
    // info.
    if (const qsizetype f = resto.indexOf(u'#'); f >= 0) resto.truncate(f);
    QStringView consulta;
    if (const qsizetype q = resto.indexOf(u'?'); q >= 0) {
        consulta = resto.sliced(q + 1);
        resto.truncate(q);
    }
    if (const qsizetype esquema = resto.indexOf(u"://"); esquema >= 0) {
        const QStringView depois = resto.sliced(esquema + 3);
        const qsizetype barra = depois.indexOf(u'/');
        const QStringView autoridade = barra < 0 ? depois : depois.first(barra);
        if (autoridade.contains(u'@')) return true;
        // Only the part after the host is checked as a path. With no slash the path is empty.
        resto = barra < 0 ? QStringView() : depois.sliced(barra);
    }
    if (caminhoXtream(resto)) return true;
    // Parameters are judged by name only. A token without '=' is taken whole as the name.
    for (const QStringView parametro : consulta.tokenize(u'&')) {
        const qsizetype igual = parametro.indexOf(u'=');
        if (nomeDeCredencial(igual < 0 ? parametro : parametro.first(igual))) return true;
    }
    return false;
}

bool m3uTemCredenciais(QByteArrayView utf8)
{
    // Só as linhas de endereço (curtas) viram texto; o resto da lista é percorrido em bytes.
    for (qsizetype inicio = 0; inicio < utf8.size();) {
        qsizetype fim = utf8.indexOf('\n', inicio);
        if (fim < 0) fim = utf8.size();
        // Trimming also removes the '\r' of CRLF line endings.
        const QByteArrayView linha = utf8.sliced(inicio, fim - inicio).trimmed();
        // Empty lines and lines starting with '#' (playlist directives) are skipped.
        if (!linha.isEmpty() && linha.front() != '#' && temCredenciais(QString::fromUtf8(linha))) return true;
        inicio = fim + 1;
    }
    return false;
}

} // namespace rede
