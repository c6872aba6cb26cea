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

} // namespace rede
