#pragma once
// Leitura e escrita de arquivos inteiros nos testes (sem tratamento: um teste que não consegue
// ler o próprio arquivo falha na comparação seguinte).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace teste {

inline QByteArray lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Cria as pastas que faltarem.
inline bool escreverArquivo(const QString &caminho, const QByteArray &conteudo)
{
    QDir().mkpath(QFileInfo(caminho).path());
    QFile f(caminho);
    return f.open(QIODevice::WriteOnly) && f.write(conteudo) == conteudo.size();
}

} // namespace teste
