/*
 * Pure player rules with no libmpv or Qt Quick: filtering engine log lines into error text,
 * formatting times by the duration's scale, mapping keys to actions, clamping volume and the mute
 * toggle. Each function depends only on its arguments, except Mudo, which keeps its own two fields
 * between calls.
 */
#include "player/regras.h"

#include "core/rede.h"

#include <Qt>
#include <algorithm>
#include <cmath>

namespace player {

QString textoDeErro(QStringView prefixo, QStringView texto)
{
    // Only an exact prefix match counts: a message from one of these modules passes whole,
    // whatever its text.
    static constexpr QStringView modulos[] = {u"file", u"vd", u"ad", u"cplayer", u"stream"};
    const bool doMotor = std::find(std::begin(modulos), std::end(modulos), prefixo) != std::end(modulos);
    // Das mensagens do FFmpeg só as de conexão dizem algo útil ao usuário; as demais (TLS, HTTP,
    // demuxer) vêm acompanhadas da mensagem do "stream" que já explica a falha.
    const bool deConexao = prefixo == u"ffmpeg" && texto.startsWith(u"tcp:");
    // An empty QString is how the caller learns that this message should not reach the user.
    if (!doMotor && !deConexao) return {};
    // Os endereços de contas Xtream levam usuário e senha no caminho: nunca aparecem na faixa.
    return rede::ocultarCredenciais(texto.trimmed());
}

namespace {

QString doisDigitos(qint64 v) { return QString::number(v).rightJustified(2, u'0'); }

qint64 segundosInteiros(double s)
{
    // NaN, infinities, zero and negatives all become 0; floor drops the fraction, so 59.9 s shows
    // as 59.
    if (!std::isfinite(s) || s <= 0) return 0;
    return static_cast<qint64>(std::floor(s));
}

} // namespace

QString formatarTempo(double segundos, double duracao)
{
    const qint64 t = segundosInteiros(segundos);
    const qint64 d = segundosInteiros(duracao);
    constexpr qint64 hora = 3600, dia = 24 * hora;
    // With a duration of 90000 s (more than a day) and t = 90061, this gives "001:01:01:01".
    if (d > dia) {
        return QString::number(t / dia).rightJustified(3, u'0') + u':' + doisDigitos(t % dia / hora) + u':' +
               doisDigitos(t % hora / 60) + u':' + doisDigitos(t % 60);
    }
    // The comparisons are strict, so a duration of exactly 3600 s stays in mm:ss and shows as
    // "60:00".
    if (d > hora) return doisDigitos(t / hora) + u':' + doisDigitos(t % hora / 60) + u':' + doisDigitos(t % 60);
    // t = 125 gives "02:05".
    return doisDigitos(t / 60) + u':' + doisDigitos(t % 60);
}

QString textoPosicao(double posicao, double duracao)
{
    // Both sides use the duration's format so their widths match: 65 s of 4000 s gives "00:01:05 /
    // 01:06:40".
    return formatarTempo(posicao, duracao) + QStringLiteral(" / ") + formatarTempo(duracao, duracao);
}

Acao acaoDaTecla(int tecla)
{
    switch (tecla) {
    case Qt::Key_MediaPlay: return Acao::tocar;
    case Qt::Key_MediaPause: return Acao::pausar;
    // Falls through: the media toggle key and Space do the same thing.
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_Space: return Acao::alternarPausa;
    case Qt::Key_MediaNext: return Acao::proximo;
    case Qt::Key_MediaPrevious: return Acao::anterior;
    case Qt::Key_J: return Acao::voltar10;
    case Qt::Key_I: return Acao::avancar10;
    case Qt::Key_Left: return Acao::voltar2;
    case Qt::Key_Right: return Acao::avancar2;
    case Qt::Key_Up: return Acao::volumeMais;
    case Qt::Key_Down: return Acao::volumeMenos;
    case Qt::Key_F: return Acao::alternarTelaCheia;
    case Qt::Key_Escape: return Acao::sairTelaCheia;
    default: return Acao::nenhuma;
    }
}

double limitarVolume(double volume)
{
    // A non-finite volume becomes silence rather than being clamped.
    if (!std::isfinite(volume)) return 0;
    return std::clamp(volume, 0.0, 100.0);
}

double Mudo::clicar(double volumeAtual)
{
    // Unmuting ignores volumeAtual and restores the remembered value.
    if (ativo) {
        ativo = false;
        return lembrado;
    }
    // At zero volume without mute, the click does not turn mute on; it jumps to 100 and remembers
    // 100.
    if (volumeAtual <= 0) {
        lembrado = 100;
        return 100;
    }
    lembrado = volumeAtual;
    ativo = true;
    return 0;
}

void Mudo::volumeMudou(double volume)
{
    // Only a positive volume cancels the mute; setting 0 while muted keeps it active.
    if (ativo && volume > 0) ativo = false;
}

} // namespace player
