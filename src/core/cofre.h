#pragma once
// Armazenamento protegido do usuário: senhas no cofre de credenciais do sistema (Secret Service
// no Linux, Gerenciador de Credenciais no Windows), uma entrada por lista, e selagem de textos
// (DPAPI no Windows; AES-256-GCM com chave aleatória guardada no cofre de credenciais no Linux).
// Toda espera é limitada: um cofre travado ou ausente conta como indisponível, nunca trava o programa.
// Só a thread da interface o usa.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class Cofre {
public:
    enum class Estado { ok, ausente, indisponivel };
    struct Senha {
        Estado estado = Estado::indisponivel;
        QString senha;
    };

    virtual ~Cofre() = default;

    // `servico` separa as entradas do programa (e as dos testes) no cofre do sistema.
    static std::shared_ptr<Cofre> doSistema(QString servico = QStringLiteral("Corvana"));

    virtual QCoro::Task<Senha> lerSenha(QString listaId) = 0;
    virtual QCoro::Task<bool> gravarSenha(QString listaId, QString senha) = 0;
    // Verdadeiro também quando não havia entrada.
    virtual QCoro::Task<bool> apagarSenha(QString listaId) = 0;

    // Obtém (ou cria, na primeira vez) o que a selagem precisa. Falso quando o cofre não responde;
    // então `selar` e `abrirSelo` falham até um novo `prepararSelo` dar certo.
    virtual QCoro::Task<bool> prepararSelo() = 0;
    // Texto selado: o prefixo `prefixoSelo` seguido de Base64. Nada quando não é possível selar.
    virtual std::optional<QByteArray> selar(const QByteArray &claro) const = 0;
    // O conteúdo de um texto selado; nada quando ele não abre (outro usuário, chave perdida, dano).
    virtual std::optional<QByteArray> abrirSelo(const QByteArray &selado) const = 0;

    static constexpr QByteArrayView prefixoSelo{"selado:v1:"};
    static bool ehSelado(QByteArrayView texto) { return texto.startsWith(prefixoSelo); }

    // Limite de cada operação no cofre do sistema.
    static constexpr std::chrono::seconds prazo{10};
};
