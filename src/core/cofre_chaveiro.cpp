/*
 * Reads, writes and deletes each list's password in the system credential store through QtKeychain
 * jobs, with every wait bounded by Cofre::prazo. Each chaveiro function creates a job, waits for
 * it in esperar, turns the job's error into a result and schedules the job's deletion.
 * CofreChaveiro adds the "senha:" prefix to the list id and converts between QString and UTF-8
 * bytes.
 */
#include "core/cofre_chaveiro.h"
#include "core/espera.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcCofre, "corvana.core.cofre")

namespace chaveiro {
namespace {

// Espera o fim do trabalho com prazo. O trabalho se apaga sozinho ao terminar, mesmo que a espera
// tenha desistido antes: nada aqui o toca depois do prazo.
QCoro::Task<bool> esperar(QKeychain::Job *job)
{
    // With auto-delete off, the job outlives finished(), so the caller can still read error() and
    // the data before it calls deleteLater itself.
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guarda(job);
    job->start();
    if (!co_await tarefa::sinal(job, &QKeychain::Job::finished, std::chrono::milliseconds(Cofre::prazo))) {
        qCWarning(lcCofre) << "o cofre do sistema não respondeu no prazo";
        if (guarda) {
            // After a timeout nobody will call deleteLater, so the job deletes itself when it
            // finally finishes; the QPointer skips this if the job is already gone.
            QObject::connect(guarda.data(), &QKeychain::Job::finished, guarda.data(), &QObject::deleteLater);
        }
        co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<Leitura> ler(QString servico, QString chave)
{
    auto *job = new QKeychain::ReadPasswordJob(servico);
    job->setKey(chave);
    // On a timeout the caller never looks at the job's error or data.
    if (!co_await esperar(job)) co_return Leitura{};
    Leitura r;
    switch (job->error()) {
    case QKeychain::NoError:
        r.estado = Cofre::Estado::ok;
        r.dados = job->binaryData();
        break;
    case QKeychain::EntryNotFound: r.estado = Cofre::Estado::ausente; break;
    default: qCWarning(lcCofre) << "leitura do cofre falhou:" << job->errorString(); break;
    }
    job->deleteLater();
    co_return r;
}

QCoro::Task<bool> gravar(QString servico, QString chave, QByteArray dados)
{
    auto *job = new QKeychain::WritePasswordJob(servico);
    job->setKey(chave);
    job->setBinaryData(dados);
    if (!co_await esperar(job)) co_return false;
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok) qCWarning(lcCofre) << "gravação no cofre falhou:" << job->errorString();
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> apagar(QString servico, QString chave)
{
    auto *job = new QKeychain::DeletePasswordJob(servico);
    job->setKey(chave);
    if (!co_await esperar(job)) co_return false;
    // A missing entry also counts as success, so deleting twice gives true both times.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    if (!ok) qCWarning(lcCofre) << "remoção no cofre falhou:" << job->errorString();
    job->deleteLater();
    co_return ok;
}

} // namespace chaveiro

namespace {
// For example, list "a1" is stored under the key "senha:a1" in the service m_servico.
QString chaveDaSenha(const QString &listaId) { return QStringLiteral("senha:") + listaId; }
} // namespace

QCoro::Task<Cofre::Senha> CofreChaveiro::lerSenha(QString listaId)
{
    const auto r = co_await chaveiro::ler(m_servico, chaveDaSenha(listaId));
    co_return Senha{r.estado, QString::fromUtf8(r.dados)};
}

QCoro::Task<bool> CofreChaveiro::gravarSenha(QString listaId, QString senha)
{
    co_return co_await chaveiro::gravar(m_servico, chaveDaSenha(listaId), senha.toUtf8());
}

QCoro::Task<bool> CofreChaveiro::apagarSenha(QString listaId)
{
    co_return co_await chaveiro::apagar(m_servico, chaveDaSenha(listaId));
}
