#pragma once
// Regras puras do player, sem libmpv nem Qt Quick, para serem testadas à parte: quais mensagens
// do motor viram texto de erro, o formato dos tempos, a tabela de teclas e as contas de volume.
#include <QString>
#include <QStringView>

namespace player {

// Texto de erro para o dono da vista a partir de uma mensagem de registro do motor (já filtrada
// no nível "error"); vazio quando a mensagem não deve chegar ao usuário.
QString textoDeErro(QStringView prefixo, QStringView texto);

// Um tempo no formato escolhido pela duração: mm:ss até uma hora, hh:mm:ss até um dia e
// ddd:hh:mm:ss além disso. Valores negativos ou inválidos contam como zero.
QString formatarTempo(double segundos, double duracao);
// "posição / duração", os dois no formato da duração.
QString textoPosicao(double posicao, double duracao);

enum class Acao {
    nenhuma,
    tocar,
    pausar,
    alternarPausa,
    proximo,
    anterior,
    voltar10,
    avancar10,
    voltar2,
    avancar2,
    volumeMais,
    volumeMenos,
    alternarTelaCheia,
    sairTelaCheia,
};

// A ação de uma tecla (Qt::Key) enquanto a vista tem o foco.
Acao acaoDaTecla(int tecla);

constexpr double passoVolume = 5;
double limitarVolume(double volume);

// O botão de mudo: sem mudo, lembra o volume e zera; com mudo, devolve o lembrado; se o volume
// já está em zero (sem mudo), vai a 100.
struct Mudo {
    bool ativo = false;
    double lembrado = 100;

    // Devolve o volume a aplicar.
    double clicar(double volumeAtual);
    // Uma mudança de volume vinda de outro lugar (teclado, roda, controle) desfaz o mudo.
    void volumeMudou(double volume);
};

} // namespace player
