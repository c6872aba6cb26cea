/*
 * Backs the new-list dialog: it holds the typed fields, switches between Xtream and M3U mode and
 * toggles password visibility, each with its own signal. `salvar` checks only the fields of the
 * current mode and, when all pass, builds a `Lista` into `m_resultado`. The checks are static and
 * pure, so `salvar` and the tests share them. `nomeDaLista` falls back from the typed name, to the
 * address host, to a fixed default.
 */
#include "telas/form_lista.h"

#include "core/estado.h"
#include "core/texto.h"
#include "core/xtream.h"

#include <QUrl>

namespace {

bool comecaComHttp(QStringView s)
{
    return s.startsWith(u"http://", Qt::CaseInsensitive) || s.startsWith(u"https://", Qt::CaseInsensitive);
}

// O host como um endereço analisado o dá (sem porta, minúsculo); vazio quando o endereço não se
// analisa ou não tem host.
QString hostDe(QStringView endereco)
{
    const QUrl url(endereco.toString(), QUrl::StrictMode);
    if (!url.isValid()) return {};
    return texto::minusculas(url.host());
}

} // namespace

FormListaModelo::FormListaModelo(QObject *pai) : QObject(pai) {}

void FormListaModelo::definirXtream(bool x)
{
    // Setting the same mode again emits nothing, so the title binding is not re-evaluated.
    if (x == m_xtream) return;
    m_xtream = x;
    Q_EMIT xtreamMudou();
}

QString FormListaModelo::titulo() const
{
    return m_xtream ? QStringLiteral("Conta Xtream Codes") : QStringLiteral("Lista M3U por link");
}

QString FormListaModelo::iconeSenha() const
{
    return m_senhaVisivel ? QStringLiteral("visibility_off") : QStringLiteral("visibility");
}

QString FormListaModelo::dicaSenha() const
{
    return m_senhaVisivel ? QStringLiteral("Ocultar senha") : QStringLiteral("Mostrar senha");
}

void FormListaModelo::alternarSenha()
{
    m_senhaVisivel = !m_senhaVisivel;
    Q_EMIT senhaVisivelMudou();
}

std::optional<QString> FormListaModelo::obrigatorio(QStringView texto)
{
    // Text made only of whitespace counts as empty.
    if (texto::aparado(texto).isEmpty()) return QStringLiteral("Preencha este campo");
    return std::nullopt;
}

std::optional<QString> FormListaModelo::conferirEndereco(QStringView texto)
{
    const QStringView s = texto::aparado(texto);
    // Emptiness is checked before the scheme, so "   " gets the "paste the address" message, not
    // the scheme one.
    if (s.isEmpty()) return QStringLiteral("Cole o endereço da lista");
    if (!comecaComHttp(s)) return QStringLiteral("O endereço começa com http:// ou https://");
    return std::nullopt;
}

QString FormListaModelo::nomeDaLista(QStringView nomeDigitado, QStringView endereco, bool xtream)
{
    const QStringView nome = texto::aparado(nomeDigitado);
    if (!nome.isEmpty()) return nome.toString();
    // Um endereço que se analisa mas não tem host ("http://") também fica com o nome padrão:
    // uma lista sem nome não teria o que mostrar no cartão.
    const QString host = hostDe(endereco);
    if (!host.isEmpty()) return host;
    return xtream ? QStringLiteral("Xtream") : QStringLiteral("Minha lista");
}

bool FormListaModelo::salvar()
{
    // A missing error becomes an empty QString, which is the "no error" value the QML shows.
    const auto texto = [](const std::optional<QString> &erro) { return erro.value_or(QString()); };
    // The other mode's errors are cleared so that messages left from before a mode switch can't
    // block saving.
    if (m_xtream) {
        m_erroEndereco.clear();
        m_erroServidor = texto(obrigatorio(m_servidor));
        m_erroUsuario = texto(obrigatorio(m_usuario));
        m_erroSenha = texto(obrigatorio(m_senha));
    } else {
        m_erroEndereco = texto(conferirEndereco(m_endereco));
        m_erroServidor.clear();
        m_erroUsuario.clear();
        m_erroSenha.clear();
    }
    Q_EMIT errosMudaram();
    // On failure `m_resultado` is left untouched, so it still holds the list from an earlier
    // successful save.
    if (!m_erroEndereco.isEmpty() || !m_erroServidor.isEmpty() || !m_erroUsuario.isEmpty() || !m_erroSenha.isEmpty())
        return false;

    Lista l;
    l.id = Estado::novoId();
    l.tipo = m_xtream ? TipoLista::xtream : TipoLista::m3uUrl;
    l.servidor = normalizarServidor(m_xtream ? m_servidor : QString());
    if (m_xtream) {
        // Credentials are stored trimmed; the form fields keep exactly what was typed.
        l.usuario = texto::aparar(m_usuario);
        l.senha = texto::aparar(m_senha);
    } else {
        l.url = texto::aparar(m_endereco);
    }
    // The host fallback uses the processed server in Xtream mode and the trimmed URL in M3U mode.
    l.nome = nomeDaLista(m_nome, m_xtream ? QStringView(l.servidor) : QStringView(l.url), m_xtream);
    m_resultado = std::move(l);
    return true;
}
