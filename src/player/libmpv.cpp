/*
 * Loads libmpv at run time and fills one shared table with its client functions. carregar tries
 * the LIBMPV_LIBRARY_PATH path, or else the platform's candidate names in order. It accepts the
 * first library that loads, exports every function in CORVANA_MPV_FUNCOES and reports client API
 * major 2 or newer. g_api and g_carregada are the shared state: api() is meant for use only after
 * carregar has succeeded.
 */
#include "player/libmpv.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcLibmpv, "corvana.player.libmpv")

namespace mpv {
namespace {

// Assigned as a whole by resolver, and only once every listed function has resolved.
Api g_api;
bool g_carregada = false;

bool resolver(QLibrary &lib, QString *faltando)
{
    Api api;
// Looks up the symbol with the same name as the field. The first missing one is reported through
// faltando and ends resolution before g_api is assigned.
#define CORVANA_MPV_RESOLVER(nome)                                                                                     \
    api.nome = reinterpret_cast<decltype(api.nome)>(lib.resolve(#nome));                                               \
    if (!api.nome) {                                                                                                   \
        *faltando = QStringLiteral(#nome);                                                                             \
        return false;                                                                                                  \
    }
    CORVANA_MPV_FUNCOES(CORVANA_MPV_RESOLVER)
#undef CORVANA_MPV_RESOLVER
    g_api = api;
    return true;
}

} // namespace

QStringList nomesDaBiblioteca()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("libmpv-2.dll"), QStringLiteral("mpv-2.dll"), QStringLiteral("mpv-1.dll")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("libmpv.2.dylib"), QStringLiteral("libmpv.dylib")};
#else
    return {QStringLiteral("libmpv.so.2"), QStringLiteral("libmpv.so.1"), QStringLiteral("libmpv.so")};
#endif
}

bool carregar(QString *erro)
{
    // After a success, later calls return at once without touching erro.
    if (g_carregada) return true;
    const QString caminho = qEnvironmentVariable("LIBMPV_LIBRARY_PATH");
    // When the variable is set, it replaces the whole list, so none of the default names are
    // tried.
    const QStringList candidatos = caminho.isEmpty() ? nomesDaBiblioteca() : QStringList{caminho};
    QStringList motivos;
    for (const QString &nome : candidatos) {
        // A biblioteca fica carregada até o fim do processo: nunca é descarregada.
        auto *lib = new QLibrary(nome);
        if (!lib->load()) {
            motivos << lib->errorString();
            delete lib;
            continue;
        }
        QString faltando;
        if (!resolver(*lib, &faltando)) {
            motivos << QStringLiteral("%1: falta a função %2").arg(nome, faltando);
            lib->unload();
            delete lib;
            continue;
        }
        // The major version is in the high 16 bits and the minor in the low 16. For example,
        // 0x00020003 reads as API 2.3 and passes the check.
        const unsigned long versao = g_api.mpv_client_api_version();
        if ((versao >> 16) < 2) {
            motivos << QStringLiteral("%1: API %2.%3 antiga demais").arg(nome).arg(versao >> 16).arg(versao & 0xFFFF);
            lib->unload();
            delete lib;
            continue;
        }
        qCInfo(lcLibmpv) << "libmpv carregada de" << lib->fileName();
        g_carregada = true;
        return true;
    }
    // The reasons for each candidate are logged only when all of them fail; after a success they
    // are dropped.
    for (const QString &m : motivos) qCWarning(lcLibmpv) << m;
    // erro may be null. The message names either every default tried or the path from the
    // environment variable.
    if (erro) {
        *erro = caminho.isEmpty()
                    ? QStringLiteral("Não foi possível carregar a libmpv (%1). Instale o mpv/libmpv e tente de novo.")
                          .arg(candidatos.join(QStringLiteral(", ")))
                    : QStringLiteral("Não foi possível carregar a libmpv indicada em LIBMPV_LIBRARY_PATH (%1).")
                          .arg(caminho);
    }
    return false;
}

bool carregada() { return g_carregada; }

const Api &api()
{
    // Q_ASSERT_X checks only in debug builds; in release builds the table is returned even when
    // nothing was loaded.
    Q_ASSERT_X(g_carregada, "mpv::api", "a libmpv ainda não foi carregada");
    return g_api;
}

} // namespace mpv
