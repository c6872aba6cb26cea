#pragma once
// Geração de cores do Material Design 3 a partir de uma cor-semente: espaço HCT (matiz e croma do
// CAM16, tom L* do CIELAB), paletas tonais e o esquema "tonal spot" das cores dinâmicas de 2021,
// no contraste padrão. É a tradução fiel do algoritmo publicado (material-color-utilities), para
// que as cores que não sobrescrevemos sejam exatamente as que o Material 3 daria.
// Funções puras, sem estado global mutável; podem ser chamadas de qualquer thread.
#include <QHash>
#include <QRgb>
#include <QString>

namespace cordinamica {

struct Hct {
    double matiz = 0;
    double croma = 0;
    double tom = 0;
    QRgb argb = 0xff000000;

    static Hct deArgb(QRgb argb);
    // A cor sRGB mais próxima do pedido: mantém matiz e tom, reduz o croma se ele não couber.
    static Hct de(double matiz, double croma, double tom);
};

class PaletaTonal {
public:
    PaletaTonal(double matiz, double croma) : m_matiz(matiz), m_croma(croma) {}
    QRgb tom(double t) const;
    double matiz() const { return m_matiz; }
    double croma() const { return m_croma; }

private:
    double m_matiz;
    double m_croma;
};

// Razão de contraste WCAG entre dois tons L*.
double razaoDeTons(double a, double b);

// Todos os papéis do esquema "tonal spot", com os nomes do algoritmo publicado
// ("primary", "on_primary", "surface_container_high" …).
QHash<QString, QRgb> esquemaTonalSpot(QRgb semente, bool escuro);

} // namespace cordinamica
