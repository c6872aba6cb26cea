#include "host/falha.h"

#include "app/app.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <cstdio>

Q_LOGGING_CATEGORY(lcHost, "corvana.host.falha")

namespace host {

int mostrarFalha(const QString &mensagem)
{
    // Também no terminal: quem iniciou por linha de comando vê o motivo mesmo sem olhar a janela.
    std::fprintf(stderr, "corvana: %s\n", qPrintable(mensagem));
    QQmlApplicationEngine motor;
    app::prepararMotor(motor);
    motor.setInitialProperties({{QStringLiteral("mensagem"), mensagem}});
    motor.load(QUrl(QStringLiteral("qrc:/corvana/host/AvisoPartida.qml")));
    if (motor.rootObjects().isEmpty()) {
        qCWarning(lcHost) << "a janela de aviso não pôde ser criada";
        return 1;
    }
    QCoreApplication::exec();
    return 1;
}

} // namespace host
