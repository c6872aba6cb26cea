/*
 * Converts colours between sRGB and HCT (CAM16 hue and chroma, CIELAB L* tone) in both directions,
 * and derives a named colour scheme from a seed colour. `Hct::deArgb` runs the forward path:
 * linearise, go to XYZ, then apply CAM16 adaptation. `resolver` first iterates on J for an exact
 * in-gamut answer and otherwise bisects along the gamut surface at the target luminance.
 * `PaletaTonal` fixes hue and chroma and varies only the tone. `Calculo` resolves each role from
 * `papeis()` against its backgrounds with the contrast helpers, and `esquemaTonalSpot` gathers the
 * results by role name. The shared tables are function-local statics, built once on first use.
 */
#include "telas/cor_dinamica.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

// Os números abaixo são os do algoritmo publicado; mudar qualquer um deles muda as cores geradas,
// e o teste contra a tabela de referência acusa.
namespace cordinamica {
namespace {

using Vet3 = std::array<double, 3>;
using Mat3 = std::array<Vet3, 3>;

constexpr double pi = 3.14159265358979323846;

// Math.round do JavaScript: meio arredonda para cima, também nos negativos.
double arredondar(double x) { return std::floor(x + 0.5); }

// Returns 0 for 0, so a zero component stays zero through the signed adaptation formulas.
double sinal(double x) { return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0); }

double normalizarGraus(double graus)
{
    // `fmod` keeps the sign of its first argument: -30 stays -30 and becomes 330 on the next line,
    // and 720 gives 0.
    graus = std::fmod(graus, 360.0);
    if (graus < 0) graus += 360.0;
    return graus;
}

// Output component i is the dot product of `v` with row `m[i]`, so this computes M·v despite the
// argument order.
Vet3 multiplicar(const Vet3 &v, const Mat3 &m)
{
    return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2], v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
            v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

constexpr Mat3 srgbParaXyz{
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
constexpr Mat3 xyzParaSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                            {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                            {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
constexpr Mat3 descontoDeLinrgb{{{0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
                                 {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
                                 {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076}}};
constexpr Mat3 linrgbDeDesconto{{{1373.2198709594231, -1100.4251190754821, -7.278681089101213},
                                 {-271.815969077903, 559.6580465940733, -32.46047482791194},
                                 {1.9622899599665666, -57.173814538844006, 308.7233197812385}}};
constexpr Vet3 yDeLinrgb{0.2126, 0.7152, 0.0722};
constexpr Vet3 brancoD65{95.047, 100.0, 108.883};

// Maps an 8-bit channel to linear light on 0..100 with the sRGB transfer curve: 0 gives 0 and 255
// gives 100.
double linearizar(int componente)
{
    const double n = componente / 255.0;
    return n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

// The fractional, unclamped result lets `bissectarAteLimite` find which 8-bit quantisation steps
// lie between two points.
double deslinearizarReal(double componente)
{
    const double n = componente / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

int deslinearizar(double componente)
{
    const double n = componente / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    // Rounds half up and clamps, so linear values slightly outside 0..100 still map to a valid
    // byte (100 gives 255).
    return std::clamp(int(arredondar(d * 255.0)), 0, 255);
}

QRgb argbDeLinrgb(const Vet3 &l) { return qRgb(deslinearizar(l[0]), deslinearizar(l[1]), deslinearizar(l[2])); }

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    // The linear segment below the threshold keeps the function continuous and finite near zero.
    return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

// Y on 0..100 from L*: L*=100 gives 100, and L*=50 gives (66/116)³·100 ≈ 18.42.
double yDeLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }
double lstarDeY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarDeArgb(QRgb argb)
{
    const Vet3 xyz =
        multiplicar({linearizar(qRed(argb)), linearizar(qGreen(argb)), linearizar(qBlue(argb))}, srgbParaXyz);
    // Only the Y row of the product is used, so the tone depends on luminance alone.
    return 116.0 * labF(xyz[1] / 100.0) - 16.0;
}

QRgb argbDeLstar(double lstar)
{
    const int c = deslinearizar(yDeLstar(lstar));
    return qRgb(c, c, c);
}

// Condições de visualização padrão do CAM16 (branco D65, luminância de 200/π · Y(L*=50), fundo
// L*=50, entorno médio).
struct Condicoes {
    double n, aw, nbb, ncb, c, nc, fl, fLRaiz, z;
    Vet3 rgbD;
};

const Condicoes &condicoes()
{
    // C++ guarantees this lambda runs exactly once, even when first calls are concurrent; the
    // result is never written afterwards.
    static const Condicoes vc = [] {
        const Vet3 &xyz = brancoD65;
        const double luminancia = (200.0 / pi) * yDeLstar(50.0) / 100.0;
        const double fundoLstar = 50.0, entorno = 2.0;
        const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
        const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
        const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
        // With `entorno` 2, f is 1.0, so `c` takes the upper branch: lerp(0.59, 0.69, 1.0) = 0.69.
        const double f = 0.8 + entorno / 10.0;
        const double c = f >= 0.9 ? std::lerp(0.59, 0.69, (f - 0.9) * 10.0) : std::lerp(0.525, 0.59, (f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-luminancia - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        // With full adaptation (d = 1), each cone channel is scaled by 100 over the white's
        // response, so the white maps to 100.
        const Vet3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
        const double k = 1.0 / (5.0 * luminancia + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        const double fl = k4 * luminancia + 0.1 * k4F * k4F * std::cbrt(5.0 * luminancia);
        // With background L*=50 and white Y=100, n ≈ 0.1842 and z ≈ 1.909.
        const double n = yDeLstar(fundoLstar) / xyz[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        const Vet3 fatores{std::pow(fl * rgbD[0] * rW / 100.0, 0.42), std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                           std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
        const Vet3 rgbA{400.0 * fatores[0] / (fatores[0] + 27.13), 400.0 * fatores[1] / (fatores[1] + 27.13),
                        400.0 * fatores[2] / (fatores[2] + 27.13)};
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        // `ncb` receives the same value as `nbb`, and `nc` receives the surround factor f.
        return Condicoes{n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
    }();
    return vc;
}

// Matiz e croma CAM16 de uma cor sRGB.
void camDeArgb(QRgb argb, double &matiz, double &croma)
{
    const Condicoes &vc = condicoes();
    const double r = linearizar(qRed(argb)), g = linearizar(qGreen(argb)), b = linearizar(qBlue(argb));
    // These coefficients repeat `srgbParaXyz` inline and must stay identical to it, or the forward
    // and inverse paths disagree.
    const double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC, gD = vc.rgbD[1] * gC, bD = vc.rgbD[2] * bC;
    // `abs` plus `sinal` keep the sign of negative cone responses and apply the compression to the
    // magnitude.
    const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
    const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
    const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
    const double rA = sinal(rD) * 400.0 * rAF / (rAF + 27.13);
    const double gA = sinal(gD) * 400.0 * gAF / (gAF + 27.13);
    const double bA = sinal(bD) * 400.0 * bAF / (bAF + 27.13);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double bb = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double h = normalizarGraus(std::atan2(bb, a) * 180.0 / pi);
    const double ac = p2 * vc.nbb;
    // Lightness J is the achromatic response relative to white, raised to c·z; a black input makes
    // `ac` and J 0.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double hueLinha = h < 20.14 ? h + 360 : h;
    const double eHue = 0.25 * (std::cos(hueLinha * pi / 180.0 + 2.0) + 3.8);
    const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::sqrt(a * a + bb * bb) / (u + 0.305);
    const double alfa = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    matiz = h;
    // Chroma is scaled by √(J/100), so a colour with J = 0 has chroma 0 whatever its `alfa`.
    croma = alfa * std::sqrt(j / 100.0);
}

// --- Solucionador HCT → sRGB ---

double normalizarRadianos(double angulo) { return std::fmod(angulo + pi * 8, pi * 2); }

// Signed forward compression used by the solver; `adaptacaoInversa` undoes it.
double adaptacaoCromatica(double componente)
{
    const double af = std::pow(std::abs(componente), 0.42);
    return sinal(componente) * 400.0 * af / (af + 27.13);
}

// Hue in radians straight from `atan2` (-π..π); it is only compared through `emOrdemCiclica`, so
// no normalisation is needed.
double matizDe(const Vet3 &linrgb)
{
    const Vet3 d = multiplicar(linrgb, descontoDeLinrgb);
    const double rA = adaptacaoCromatica(d[0]), gA = adaptacaoCromatica(d[1]), bA = adaptacaoCromatica(d[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when, going around the circle from a, b comes before c. `normalizarRadianos` adds 8π before
// `fmod` so that negative differences land in 0..2π.
bool emOrdemCiclica(double a, double b, double c) { return normalizarRadianos(b - a) < normalizarRadianos(c - a); }

Vet3 interpolar(const Vet3 &origem, double t, const Vet3 &alvo)
{
    return {origem[0] + (alvo[0] - origem[0]) * t, origem[1] + (alvo[1] - origem[1]) * t,
            origem[2] + (alvo[2] - origem[2]) * t};
}

Vet3 fixarCoordenada(const Vet3 &origem, double coordenada, const Vet3 &alvo, int eixo)
{
    // t may fall outside 0..1; callers skip axes where both ends share the coordinate, which would
    // divide by zero.
    const double t = (coordenada - origem[eixo]) / (alvo[eixo] - origem[eixo]);
    return interpolar(origem, t, alvo);
}

bool limitado(double x) { return 0.0 <= x && x <= 100.0; }

// Intersects the plane of luminance y with one of the 12 cube edges. n picks the solved channel
// (n<4 red, n<8 green, else blue) and the 0/100 corner values of the other two. For n=5, b=0 and
// r=100, and g is solved. (-1,-1,-1) means the edge does not cross the plane.
Vet3 enesimoVertice(double y, int n)
{
    const double kR = yDeLinrgb[0], kG = yDeLinrgb[1], kB = yDeLinrgb[2];
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB, r = (y - g * kG - b * kB) / kR;
        return limitado(r) ? Vet3{r, g, b} : Vet3{-1, -1, -1};
    }
    if (n < 8) {
        const double b = coordA, r = coordB, g = (y - r * kR - b * kB) / kG;
        return limitado(g) ? Vet3{r, g, b} : Vet3{-1, -1, -1};
    }
    const double r = coordA, g = coordB, b = (y - r * kR - g * kG) / kB;
    return limitado(b) ? Vet3{r, g, b} : Vet3{-1, -1, -1};
}

// Gathers the polygon vertices at luminance y and narrows to two whose hues bracket `matizAlvo`.
// The first valid vertex seeds both ends, the second is accepted unconditionally through
// `inteiro`, and later ones only if their hue lies between the current ends. With no valid vertex,
// both ends stay (-1,-1,-1).
std::array<Vet3, 2> bissectarAteSegmento(double y, double matizAlvo)
{
    Vet3 esquerda{-1, -1, -1}, direita = esquerda;
    double matizEsquerda = 0, matizDireita = 0;
    bool iniciado = false, inteiro = true;
    for (int n = 0; n < 12; ++n) {
        const Vet3 meio = enesimoVertice(y, n);
        if (meio[0] < 0) continue;
        const double matizMeio = matizDe(meio);
        if (!iniciado) {
            esquerda = direita = meio;
            matizEsquerda = matizDireita = matizMeio;
            iniciado = true;
            continue;
        }
        // Each accepted vertex replaces the end on its side of the target, so the bracket keeps
        // containing `matizAlvo`.
        if (inteiro || emOrdemCiclica(matizEsquerda, matizMeio, matizDireita)) {
            inteiro = false;
            if (emOrdemCiclica(matizEsquerda, matizAlvo, matizMeio)) {
                direita = meio;
                matizDireita = matizMeio;
            } else {
                esquerda = meio;
                matizEsquerda = matizMeio;
            }
        }
    }
    return {esquerda, direita};
}

// Os planos em que um canal sRGB de 8 bits muda de valor, em coordenadas lineares.
double planoCritico(int i)
{
    const double n = (i + 0.5) / 255.0;
    return n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

// Refines the bracket axis by axis, cutting only at planes where an 8-bit channel changes value.
// `planoE` and `planoD` index those planes at each end. Each step moves one end to the middle
// plane, with at most 8 steps per axis, stopping once the planes are adjacent. The midpoint of the
// final segment is returned.
Vet3 bissectarAteLimite(double y, double matizAlvo)
{
    auto [esquerda, direita] = bissectarAteSegmento(y, matizAlvo);
    double matizEsquerda = matizDe(esquerda);
    for (int eixo = 0; eixo < 3; ++eixo) {
        if (esquerda[eixo] == direita[eixo]) continue;
        int planoE, planoD;
        if (esquerda[eixo] < direita[eixo]) {
            // Floor and ceil swap with the direction of travel so that the plane range encloses
            // the whole segment. The 0.5 offset matches the i+0.5 inside `planoCritico`.
            planoE = int(std::floor(deslinearizarReal(esquerda[eixo]) - 0.5));
            planoD = int(std::ceil(deslinearizarReal(direita[eixo]) - 0.5));
        } else {
            planoE = int(std::ceil(deslinearizarReal(esquerda[eixo]) - 0.5));
            planoD = int(std::floor(deslinearizarReal(direita[eixo]) - 0.5));
        }
        for (int i = 0; i < 8; ++i) {
            if (std::abs(planoD - planoE) <= 1) break;
            const int planoM = int(std::floor((planoE + planoD) / 2.0));
            const Vet3 meio = fixarCoordenada(esquerda, planoCritico(planoM), direita, eixo);
            const double matizMeio = matizDe(meio);
            // The hue order decides which half still holds the target; only the left end's hue
            // needs tracking for the next comparison.
            if (emOrdemCiclica(matizEsquerda, matizAlvo, matizMeio)) {
                direita = meio;
                planoD = planoM;
            } else {
                esquerda = meio;
                matizEsquerda = matizMeio;
                planoE = planoM;
            }
        }
    }
    return {(esquerda[0] + direita[0]) / 2, (esquerda[1] + direita[1]) / 2, (esquerda[2] + direita[2]) / 2};
}

double adaptacaoInversa(double adaptado)
{
    const double abs = std::abs(adaptado);
    // For |adaptado| ≥ 400 the denominator is zero or negative; the max with 0 keeps `pow` away
    // from a negative base.
    const double base = std::max(0.0, 27.13 * abs / (400.0 - abs));
    return sinal(adaptado) * std::pow(base, 1.0 / 0.42);
}

// Zero quando não há solução exata dentro do gamut (então bissecta-se até a borda).
QRgb resultadoPorJ(double matizRad, double croma, double y)
{
    const Condicoes &vc = condicoes();
    // Initial guess J = 11·√Y: Y = 18.42 gives J ≈ 47.2.
    double j = std::sqrt(y) * 11.0;
    const double tCoef = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(matizRad + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(matizRad), hCos = std::cos(matizRad);
    // Up to five Newton steps on J, treating J as proportional to √Y. Each round rebuilds linear
    // RGB for the current J, measures its luminance `fnj`, and corrects J by (fnj−y)·J/(2·fnj).
    for (int rodada = 0; rodada < 5; ++rodada) {
        const double jN = j / 100.0;
        const double alfa = croma == 0.0 || j == 0.0 ? 0.0 : croma / std::sqrt(jN);
        const double t = std::pow(alfa * tCoef, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jN, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gama = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gama * hCos, b = gama * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vet3 linrgb =
            multiplicar({adaptacaoInversa(rA), adaptacaoInversa(gA), adaptacaoInversa(bA)}, linrgbDeDesconto);
        // A negative channel means the hue/chroma pair is out of gamut at this J. 0 cannot collide
        // with a real result, because `qRgb` always sets alpha to 0xff.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
        const double fnj = yDeLinrgb[0] * linrgb[0] + yDeLinrgb[1] * linrgb[1] + yDeLinrgb[2] * linrgb[2];
        if (fnj <= 0) return 0;
        // Stops when within 0.002 of the target Y, or on the last round, and rejects channels
        // above 100.01 as out of gamut.
        if (rodada == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
            return argbDeLinrgb(linrgb);
        }
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

QRgb resolver(double matizGraus, double croma, double lstar)
{
    // Near-zero chroma or an extreme tone returns a grey from tone alone: L* 0 gives black, and
    // 100 gives white.
    if (croma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) return argbDeLstar(lstar);
    matizGraus = normalizarGraus(matizGraus);
    const double matizRad = matizGraus / 180 * pi;
    const double y = yDeLstar(lstar);
    const QRgb exata = resultadoPorJ(matizRad, croma, y);
    if (exata != 0) return exata;
    // The fallback keeps the target luminance and hue but lands on the cube surface, with less
    // chroma than requested.
    return argbDeLinrgb(bissectarAteLimite(y, matizRad));
}

// --- Contraste ---

double razaoDeYs(double y1, double y2)
{
    // Larger Y on top with +5 offsets, so the order of arguments does not matter: Y 100 against 0
    // gives 105/5 = 21.
    const double claro = std::max(y1, y2);
    const double escuro = claro == y2 ? y1 : y2;
    return (claro + 5.0) / (escuro + 5.0);
}

double maisClaro(double tom, double razao)
{
    if (tom < 0.0 || tom > 100.0) return -1.0;
    const double yEscuro = yDeLstar(tom);
    const double yClaro = razao * (yEscuro + 5.0) - 5.0;
    const double real = razaoDeYs(yClaro, yEscuro);
    if (real < razao && std::abs(real - razao) > 0.04) return -1;
    const double r = lstarDeY(yClaro) + 0.4;
    return r < 0 || r > 100 ? -1 : r;
}

// Darker counterpart with 0.4 subtracted. Tone 50 at ratio 3 needs Y = 23.42/3 − 5 ≈ 2.81, giving
// L* ≈ 19.25 and a result of 18.85.
double maisEscuro(double tom, double razao)
{
    if (tom < 0.0 || tom > 100.0) return -1.0;
    const double yClaro = yDeLstar(tom);
    const double yEscuro = (yClaro + 5.0) / razao - 5.0;
    const double real = razaoDeYs(yClaro, yEscuro);
    if (real < razao && std::abs(real - razao) > 0.04) return -1;
    const double r = lstarDeY(yEscuro) - 0.4;
    return r < 0 || r > 100 ? -1 : r;
}

// Rounds first, so 59.4 prefers light text while 59.5 (rounded to 60) does not.
bool tomPrefereFrenteClara(double tom) { return arredondar(tom) < 60.0; }

// Missing candidates fall back to 100 (lighter) or 0 (darker). Light-preferring backgrounds take
// the lighter tone unless the darker one clearly wins. Others take the darker unless the lighter
// one has the higher ratio and the darker misses `razao`.
double tomDeFrente(double tomFundo, double razao)
{
    const double claroT = [&] {
        const double v = maisClaro(tomFundo, razao);
        return v < 0 ? 100.0 : v;
    }();
    const double escuroT = [&] {
        const double v = maisEscuro(tomFundo, razao);
        return v < 0 ? 0.0 : v;
    }();
    const double razaoClaro = razaoDeTons(claroT, tomFundo);
    const double razaoEscuro = razaoDeTons(escuroT, tomFundo);
    if (tomPrefereFrenteClara(tomFundo)) {
        const bool diferencaDesprezivel =
            std::abs(razaoClaro - razaoEscuro) < 0.1 && razaoClaro < razao && razaoEscuro < razao;
        return razaoClaro >= razao || razaoClaro >= razaoEscuro || diferencaDesprezivel ? claroT : escuroT;
    }
    return razaoEscuro >= razao || razaoEscuro >= razaoClaro ? escuroT : claroT;
}

// --- Cores dinâmicas (especificação de 2021, contraste padrão) ---

enum class Paleta { primaria, secundaria, terciaria, neutra, neutraVariante, erro };

// Nome de fundo especial: a superfície mais alta do esquema (surface_bright no escuro, surface_dim no claro).
constexpr const char *maisAlta = "*";

// Two roles solved together. `delta` is the minimum tone separation. With `polaridadeClara`, `b`
// becomes the nearer role in dark mode. `juntos` moves both roles out of the 50..60 band.
struct Par {
    const char *a;
    const char *b;
    double delta;
    bool polaridadeClara; // falso: "nearer"
    bool juntos;
};

// The initialisers in `papeis` are positional, so reordering these fields silently changes every
// role.
struct Papel {
    const char *nome;
    Paleta paleta;
    double tomEscuro;
    double tomClaro;
    bool ehFundo = false;
    const char *fundo = nullptr;
    double contraste = 0;
    const char *segundoFundo = nullptr;
    std::optional<Par> par = std::nullopt;
};

// `Calculo` keeps pointers into this vector; they stay valid because it is static and never
// modified after it is built.
const std::vector<Papel> &papeis()
{
    static const std::vector<Papel> lista = [] {
        using P = Paleta;
        std::vector<Papel> v{
            {"background", P::neutra, 6, 98, true},
            {"on_background", P::neutra, 90, 10, false, "background", 3},
            {"surface", P::neutra, 6, 98, true},
            {"surface_dim", P::neutra, 6, 87, true},
            {"surface_bright", P::neutra, 24, 98, true},
            {"surface_container_lowest", P::neutra, 4, 100, true},
            {"surface_container_low", P::neutra, 10, 96, true},
            {"surface_container", P::neutra, 12, 94, true},
            {"surface_container_high", P::neutra, 17, 92, true},
            {"surface_container_highest", P::neutra, 22, 90, true},
            {"on_surface", P::neutra, 90, 10, false, maisAlta, 7},
            {"surface_variant", P::neutraVariante, 30, 90, true},
            {"on_surface_variant", P::neutraVariante, 80, 30, false, maisAlta, 4.5},
            {"inverse_surface", P::neutra, 90, 20, true},
            {"inverse_on_surface", P::neutra, 20, 95, false, "inverse_surface", 7},
            {"outline", P::neutraVariante, 60, 50, false, maisAlta, 3},
            {"outline_variant", P::neutraVariante, 30, 80, false, maisAlta, 1},
            {"shadow", P::neutra, 0, 0},
            {"scrim", P::neutra, 0, 0},
            {"surface_tint", P::primaria, 80, 40, true},
            {"inverse_primary", P::primaria, 40, 80, false, "inverse_surface", 4.5},
        };
        struct Grupo {
            const char *base, *sobre, *recipiente, *sobreRecipiente;
            P paleta;
        };
        for (const Grupo &g :
             {Grupo{"primary", "on_primary", "primary_container", "on_primary_container", P::primaria},
              Grupo{"secondary", "on_secondary", "secondary_container", "on_secondary_container", P::secundaria},
              Grupo{"tertiary", "on_tertiary", "tertiary_container", "on_tertiary_container", P::terciaria},
              Grupo{"error", "on_error", "error_container", "on_error_container", P::erro}}) {
            // Container is the nearer member of each family's pair, with at least 10 tones of
            // separation.
            const Par par{g.recipiente, g.base, 10, false, false};
            v.push_back({g.base, g.paleta, 80, 40, true, maisAlta, 4.5, nullptr, par});
            v.push_back({g.sobre, g.paleta, 20, 100, false, g.base, 7});
            v.push_back({g.recipiente, g.paleta, 30, 90, true, maisAlta, 1, nullptr, par});
            v.push_back({g.sobreRecipiente, g.paleta, 90, 30, false, g.recipiente, 4.5});
        }
        struct Fixo {
            const char *fixo, *fixoDim, *sobre, *sobreVariante;
            P paleta;
        };
        for (const Fixo &f :
             {Fixo{"primary_fixed", "primary_fixed_dim", "on_primary_fixed", "on_primary_fixed_variant", P::primaria},
              Fixo{"secondary_fixed", "secondary_fixed_dim", "on_secondary_fixed", "on_secondary_fixed_variant",
                   P::secundaria},
              Fixo{"tertiary_fixed", "tertiary_fixed_dim", "on_tertiary_fixed", "on_tertiary_fixed_variant",
                   P::terciaria}}) {
            // Fixed pairs use light polarity and move together out of the 50..60 band.
            const Par par{f.fixo, f.fixoDim, 10, true, true};
            v.push_back({f.fixo, f.paleta, 90, 90, true, maisAlta, 1, nullptr, par});
            v.push_back({f.fixoDim, f.paleta, 80, 80, true, maisAlta, 1, nullptr, par});
            // `on_*_fixed` roles must reach the ratio against both `fixed_dim` and `fixed` through
            // `segundoFundo`.
            v.push_back({f.sobre, f.paleta, 10, 10, false, f.fixoDim, 7, f.fixo});
            v.push_back({f.sobreVariante, f.paleta, 30, 30, false, f.fixoDim, 4.5, f.fixo});
        }
        return v;
    }();
    return lista;
}

// A paleta tonal de cada família no esquema "tonal spot", a partir da semente.
PaletaTonal paletaTonalSpot(Paleta paleta, const Hct &semente)
{
    // Tonal spot keeps the seed hue for most families at fixed chromas, rotates tertiary by 60°,
    // and pins error at hue 25, chroma 84.
    switch (paleta) {
    case Paleta::primaria: return {semente.matiz, 36.0};
    case Paleta::secundaria: return {semente.matiz, 16.0};
    case Paleta::terciaria: return {normalizarGraus(semente.matiz + 60.0), 24.0};
    case Paleta::neutra: return {semente.matiz, 6.0};
    case Paleta::neutraVariante: return {semente.matiz, 8.0};
    case Paleta::erro: return {25.0, 84.0};
    }
    Q_UNREACHABLE();
    return {0, 0};
}

// Resolves tones recursively through `fundo` links without caching, so a shared background is
// recomputed for each role that uses it.
class Calculo {
public:
    Calculo(QRgb semente, bool escuro) : m_escuro(escuro), m_semente(Hct::deArgb(semente))
    {
        for (const Papel &p : papeis()) m_porNome.emplace(p.nome, &p);
    }

    // The family's palette is rebuilt from the seed on each call and sampled at the role's
    // resolved tone.
    QRgb cor(const Papel &p) { return paletaTonalSpot(p.paleta, m_semente).tom(tom(p)); }

private:
    const Papel &papel(const char *nome) const
    {
        // The "*" placeholder becomes `surface_bright` in dark mode and `surface_dim` in light
        // mode.
        if (std::string_view(nome) == maisAlta) return *m_porNome.at(m_escuro ? "surface_bright" : "surface_dim");
        // `at` throws `std::out_of_range` for a name missing from `papeis()`.
        return *m_porNome.at(nome);
    }

    double tomBase(const Papel &p) const { return m_escuro ? p.tomEscuro : p.tomClaro; }

    double tom(const Papel &p)
    {
        if (p.par) return tomDoPar(p, *p.par);
        double resposta = tomBase(p);
        if (!p.fundo) return resposta;
        const double tomFundo = tom(papel(p.fundo));
        const double desejado = p.contraste;
        // Dark `on_background` keeps its base tone 90: against background 6 the ratio is
        // (76.3+5)/(0.66+5) ≈ 14.4, well above 3.
        if (razaoDeTons(tomFundo, resposta) < desejado) resposta = tomDeFrente(tomFundo, desejado);
        // Background roles avoid tones 50..60, taking 49 if it still meets the ratio and 60
        // otherwise.
        if (p.ehFundo && 50 <= resposta && resposta < 60) resposta = razaoDeTons(49, tomFundo) >= desejado ? 49 : 60;
        if (!p.segundoFundo) return resposta;
        const double t1 = tomFundo, t2 = tom(papel(p.segundoFundo));
        const double acima = std::max(t1, t2), abaixo = std::min(t1, t2);
        // With two backgrounds, the tone must clear both the upper and the lower one; otherwise it
        // is pushed above the upper or below the lower.
        if (razaoDeTons(acima, resposta) >= desejado && razaoDeTons(abaixo, resposta) >= desejado) return resposta;
        const double opcaoClara = maisClaro(acima, desejado);
        const double opcaoEscura = maisEscuro(abaixo, desejado);
        int disponiveis = 0;
        if (opcaoClara != -1) ++disponiveis;
        if (opcaoEscura != -1) ++disponiveis;
        // Light preference by either background wins, falling back to 100 when no lighter tone
        // reaches the ratio.
        if (tomPrefereFrenteClara(t1) || tomPrefereFrenteClara(t2)) return opcaoClara < 0 ? 100 : opcaoClara;
        if (disponiveis == 1) return opcaoClara != -1 ? opcaoClara : opcaoEscura;
        return opcaoEscura < 0 ? 0 : opcaoEscura;
    }

    double tomDoPar(const Papel &p, const Par &par)
    {
        // Without light polarity, `a` is always nearer; with it, `a` is nearer only in light mode.
        const bool aMaisPerto = !par.polaridadeClara || !m_escuro;
        const Papel &perto = papel(aMaisPerto ? par.a : par.b);
        const Papel &longe = papel(aMaisPerto ? par.b : par.a);
        const bool souPerto = std::string_view(p.nome) == perto.nome;
        // In dark mode, the farther role sits at least `delta` above the nearer one; in light
        // mode, below it.
        const double expansao = m_escuro ? 1 : -1;
        double tPerto = tomBase(perto);
        double tLonge = tomBase(longe);
        if (p.fundo && perto.fundo && longe.fundo) {
            const double tomFundo = tom(papel(p.fundo));
            if (razaoDeTons(tomFundo, tPerto) < perto.contraste) tPerto = tomDeFrente(tomFundo, perto.contraste);
            if (razaoDeTons(tomFundo, tLonge) < longe.contraste) tLonge = tomDeFrente(tomFundo, longe.contraste);
        }
        // Light mode, nearer 90 and farther 40: (40−90)·(−1) = 50 ≥ 10, so both tones stay.
        if ((tLonge - tPerto) * expansao < par.delta) {
            tLonge = std::clamp(tPerto + par.delta * expansao, 0.0, 100.0);
            if ((tLonge - tPerto) * expansao < par.delta)
                tPerto = std::clamp(tLonge - par.delta * expansao, 0.0, 100.0);
        }
        const auto afastarDoMeio = [&] {
            if (expansao > 0) {
                tPerto = 60;
                tLonge = std::max(tLonge, tPerto + par.delta * expansao);
            } else {
                tPerto = 49;
                tLonge = std::min(tLonge, tPerto + par.delta * expansao);
            }
        };
        // A nearer tone in 50..60 moves to 60 (dark) or 49 (light), and the farther tone keeps its
        // `delta` beyond it.
        if (50 <= tPerto && tPerto < 60) {
            afastarDoMeio();
        } else if (50 <= tLonge && tLonge < 60) {
            if (par.juntos)
                afastarDoMeio();
            else
                tLonge = expansao > 0 ? 60 : 49;
        }
        return souPerto ? tPerto : tLonge;
    }

    bool m_escuro;
    Hct m_semente;
    std::map<std::string_view, const Papel *> m_porNome;
};

} // namespace

Hct Hct::deArgb(QRgb argb)
{
    Hct h;
    // Forcing the alpha byte opaque keeps HCT values independent of the input's alpha.
    h.argb = argb | 0xff000000;
    camDeArgb(h.argb, h.matiz, h.croma);
    h.tom = lstarDeArgb(h.argb);
    return h;
}

Hct Hct::de(double matiz, double croma, double tom) { return deArgb(resolver(matiz, croma, tom)); }

QRgb PaletaTonal::tom(double t) const
{
    // Amarelos perdem croma no tom 99; o algoritmo usa a média de 98 e 100 ali.
    if (t == 99 && m_matiz >= 105 && m_matiz < 125) {
        // Only tone 99 with hue in 105..125 takes this path; the average is rounded per channel.
        const QRgb a = tom(98), b = tom(100);
        return qRgb(int(arredondar((qRed(a) + qRed(b)) / 2.0)), int(arredondar((qGreen(a) + qGreen(b)) / 2.0)),
                    int(arredondar((qBlue(a) + qBlue(b)) / 2.0)));
    }
    return resolver(m_matiz, m_croma, t);
}

double razaoDeTons(double a, double b)
{
    // Clamping first keeps tones outside 0..100 from extrapolating the L* curve.
    a = std::clamp(a, 0.0, 100.0);
    b = std::clamp(b, 0.0, 100.0);
    return razaoDeYs(yDeLstar(a), yDeLstar(b));
}

QHash<QString, QRgb> esquemaTonalSpot(QRgb semente, bool escuro)
{
    // A new `Calculo` is built on every call, and each role is keyed by its Latin-1 name.
    Calculo calculo(semente, escuro);
    QHash<QString, QRgb> cores;
    for (const Papel &p : papeis()) cores.insert(QString::fromLatin1(p.nome), calculo.cor(p));
    return cores;
}

} // namespace cordinamica
