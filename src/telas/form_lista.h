#pragma once
// O modelo do formulário de lista nova (endereço M3U ou conta Xtream): guarda o que foi digitado,
// confere os campos só quando o usuário manda salvar e monta a `Lista`. Não grava nada: quem abriu
// o formulário pega `resultado()` e a entrega ao estado.
//
// Só a thread da interface. Criado pelo QML junto com cada abertura do diálogo; nada sobrevive de
// uma abertura para a outra.
#include "core/modelos.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class FormListaModelo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Verdadeiro para conta Xtream (servidor, usuário, senha); falso para lista M3U por endereço.
    Q_PROPERTY(bool xtream READ xtream WRITE definirXtream NOTIFY xtreamMudou)
    Q_PROPERTY(QString titulo READ titulo NOTIFY xtreamMudou)
    Q_PROPERTY(QString nome MEMBER m_nome NOTIFY camposMudaram)
    Q_PROPERTY(QString endereco MEMBER m_endereco NOTIFY camposMudaram)
    Q_PROPERTY(QString servidor MEMBER m_servidor NOTIFY camposMudaram)
    Q_PROPERTY(QString usuario MEMBER m_usuario NOTIFY camposMudaram)
    Q_PROPERTY(QString senha MEMBER m_senha NOTIFY camposMudaram)
    Q_PROPERTY(bool senhaVisivel READ senhaVisivel NOTIFY senhaVisivelMudou)
    Q_PROPERTY(QString iconeSenha READ iconeSenha NOTIFY senhaVisivelMudou)
    Q_PROPERTY(QString dicaSenha READ dicaSenha NOTIFY senhaVisivelMudou)
    Q_PROPERTY(QString erroEndereco READ erroEndereco NOTIFY errosMudaram)
    Q_PROPERTY(QString erroServidor READ erroServidor NOTIFY errosMudaram)
    Q_PROPERTY(QString erroUsuario READ erroUsuario NOTIFY errosMudaram)
    Q_PROPERTY(QString erroSenha READ erroSenha NOTIFY errosMudaram)

public:
    explicit FormListaModelo(QObject *pai = nullptr);

    bool xtream() const { return m_xtream; }
    void definirXtream(bool x);
    QString titulo() const;
    bool senhaVisivel() const { return m_senhaVisivel; }
    QString iconeSenha() const;
    QString dicaSenha() const;
    QString erroEndereco() const { return m_erroEndereco; }
    QString erroServidor() const { return m_erroServidor; }
    QString erroUsuario() const { return m_erroUsuario; }
    QString erroSenha() const { return m_erroSenha; }

    Q_INVOKABLE void alternarSenha();
    // "Salvar e carregar": confere os campos visíveis e, se todos passam, monta a lista nova.
    // Falso quando algum campo falhou (as mensagens ficam até a próxima vez).
    Q_INVOKABLE bool salvar();
    // A lista montada pelo último `salvar()` que deu certo.
    const std::optional<Lista> &resultado() const { return m_resultado; }

    // As conferências, expostas para os testes.
    // Campo obrigatório: "Preencha este campo" quando o texto aparado é vazio.
    static std::optional<QString> obrigatorio(QStringView texto);
    // Endereço M3U: vazio, ou sem http:// / https:// no começo (sem diferenciar maiúsculas).
    static std::optional<QString> conferirEndereco(QStringView texto);
    // Nome da lista: o digitado (aparado); senão o host do endereço (sem porta, minúsculo);
    // senão o nome padrão do tipo.
    static QString nomeDaLista(QStringView nomeDigitado, QStringView endereco, bool xtream);

Q_SIGNALS:
    void xtreamMudou();
    void camposMudaram();
    void senhaVisivelMudou();
    void errosMudaram();

private:
    bool m_xtream = false;
    QString m_nome;
    QString m_endereco;
    QString m_servidor;
    QString m_usuario;
    QString m_senha;
    bool m_senhaVisivel = false;
    QString m_erroEndereco;
    QString m_erroServidor;
    QString m_erroUsuario;
    QString m_erroSenha;
    std::optional<Lista> m_resultado;
};
