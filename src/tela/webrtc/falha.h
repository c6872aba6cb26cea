#pragma once
// Falha da pilha WebRTC ou da captura. `descricao` é curta e em português: a sessão a cita na
// frase de falha de início ("Não foi possível iniciar o compartilhamento (" + descricao + ").").
#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

class FalhaWebrtc : public std::exception {
public:
    explicit FalhaWebrtc(QString descricao) : m_descricao(std::move(descricao)), m_utf8(m_descricao.toUtf8()) {}
    const QString &descricao() const noexcept { return m_descricao; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_descricao;
    QByteArray m_utf8;
};
