// Um "Secret Service" que toma o nome org.freedesktop.secrets na sessão D-Bus e nunca responde a
// nada: o chaveiro travado que espera, para sempre, a senha do usuário. Fica até ser morto.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <cstdio>

namespace {

class Mudo : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &mensagem, const QDBusConnection &) override
    {
        // Resposta adiada que nunca vem; a mensagem fica guardada para a ligação não a responder.
        mensagem.setDelayedReply(true);
        m_pendentes.append(mensagem);
        return true;
    }

private:
    QList<QDBusMessage> m_pendentes;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection sessao = QDBusConnection::sessionBus();
    Mudo mudo;
    if (!sessao.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &mudo, QDBusConnection::SubPath) ||
        !sessao.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fputs("segredos_mudos: não foi possível tomar org.freedesktop.secrets\n", stderr);
        return 1;
    }
    return app.exec();
}
