#pragma once
// O `estado` do processo visto pelo QML: o singleton `Estado` do módulo Corvana.Estado. É uma
// fachada fina sobre `estado()` — só o que as telas precisam, sem dados próprios; repassa `mudou()`.
// O `Estado` de verdade é do processo (CppOwnership); a fachada é do motor QML que a criou.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class EstadoQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Estado)
    QML_SINGLETON
    Q_PROPERTY(bool temaEscuro READ temaEscuro NOTIFY mudou)
    // Texto do aviso enquanto senhas e favoritos guardados esperam o chaveiro do sistema; vazio sem espera.
    Q_PROPERTY(QString avisoCofre READ avisoCofre NOTIFY mudou)

public:
    explicit EstadoQml(QObject *parent = nullptr);
    static EstadoQml *create(QQmlEngine *, QJSEngine *);

    bool temaEscuro() const;
    QString avisoCofre() const;
    // Não espera: a mudança aparece quando o estado notificar.
    Q_INVOKABLE void alternarTema();

Q_SIGNALS:
    void mudou();
};
