#pragma once
// Busca de texto e JSON por HTTP com as regras do programa: User-Agent fixo, no máximo
// 5 redirecionamentos, um prazo único para a troca inteira e frases prontas para o usuário.
// Tudo roda na thread da interface; as corrotinas recebem parâmetros por valor.
#include <QByteArrayView>
#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>

// Falha destinada ao usuário: `mensagem` é a frase final em português, mostrada sem mudança.
class FalhaRede : public std::exception {
public:
    explicit FalhaRede(QString mensagem) : m_mensagem(std::move(mensagem)), m_utf8(m_mensagem.toUtf8()) {}
    const QString &mensagem() const noexcept { return m_mensagem; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_mensagem;
    QByteArray m_utf8;
};

namespace rede {

inline constexpr auto prazoPadrao = std::chrono::seconds(45);
inline constexpr char userAgent[] = "VLC/3.0.20 LibVLC/3.0.20";

// Prazo da troca inteira (conexão, TLS, cabeçalhos e corpo completo). Os testes o encurtam.
std::chrono::milliseconds prazo();
void definirPrazo(std::chrono::milliseconds prazo);

// Tamanho máximo de uma lista, em bytes: o corpo baixado (cada resposta da API Xtream também) e o
// arquivo importado. As maiores listas reais têm dezenas de MB; o limite fica muito acima delas e
// só existe para que uma resposta ou um arquivo sem fim não esgote a memória. É conferido durante
// a leitura, nunca depois. Os testes o abaixam.
inline constexpr qint64 limitePadrao = qint64(256) * 1024 * 1024;
qint64 limite();
void definirLimite(qint64 bytes);
// O limite em vigor para o usuário ler ("256 MB") e a frase da falha ("A lista passa do limite de 256 MB.").
QString textoDoLimite();
QString mensagemDeLimite();

// O texto com as credenciais dos endereços encobertas por "***": usuário e senha antes do "@",
// os dois segmentos de usuário e senha dos caminhos Xtream (/live/, /movie/, /series/,
// /timeshift/) e os parâmetros username/password. Para mensagens mostradas e registros.
QString ocultarCredenciais(QStringView texto);

// O endereço leva credenciais: usuário (e senha) antes do "@", um parâmetro de consulta cujo nome
// fala de usuário, senha ou token (username, user, login, password, pass, pwd, senha, token, auth,
// key, secret…, sem diferenciar maiúsculas), ou o caminho de stream Xtream /live|movie|series|
// timeshift/<usuário>/<senha>/….
bool temCredenciais(QStringView endereco);
// Alguma linha de endereço do texto M3U em UTF-8 (as que não começam com "#") leva credenciais.
bool m3uTemCredenciais(QByteArrayView utf8);

} // namespace rede

// Corpo da resposta como texto. Toda falha chega como FalhaRede.
QCoro::Task<QString> baixarTexto(QString url);
// O corpo decodificado como um valor JSON qualquer (um valor solto no topo também vale). A
// FalhaRede do download passa como está; texto que não é JSON falha com std::runtime_error.
// Inteiros até 2^63 saem exatos (QJsonValue::toInteger); acima disso o leitor guarda um double.
QCoro::Task<QJsonValue> baixarJson(QString url);

namespace rede {
// As duas metades de baixarJson, para leitores que trabalham direto nos bytes (a API Xtream usa
// um leitor mais rápido nas respostas grandes e cai neste nos casos raros que ele recusa).
// baixarUtf8: o corpo que baixarTexto decodificaria, já como UTF-8 válido (BOM inicial retirado,
// U+FFFD no lugar de bytes inválidos). lerJson: o JSON desses bytes, com as falhas de baixarJson.
QCoro::Task<QByteArray> baixarUtf8(QString url);
QJsonValue lerJson(QByteArray utf8);
} // namespace rede

// Endereço WebSocket do relay a partir do endereço-base da compilação (http→ws, https→wss) + "/ws".
QUrl urlWs();

namespace rede {
// A conversão de urlWs() para um endereço-base qualquer; separada para poder ser testada.
QUrl urlWsDe(const QString &base);
} // namespace rede
