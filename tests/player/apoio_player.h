#pragma once
// Apoio dos testes do player: mídia curta gerada pelo ffmpeg na hora do teste, servida por um
// servidor HTTP de teste em 127.0.0.1, e uma janela Qt Quick (OpenGL, Xvfb) com o módulo
// Corvana.Player carregado.
#include "app/modulos_qml.h"
#include "player/libmpv.h"
#include "player/player_view.h"
#include "comum/servidor_http.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

namespace apoio {

// Gera em `pasta` os arquivos pedidos (video.ts e video.mp4: H.264 + AAC, 60 s, padrão de teste
// colorido; audio.m4a: só áudio, 30 s; legenda.mkv: vídeo com uma faixa de legenda padrão que
// diz "Olá legenda" do começo aos 30 s). Falso, com a saída do ffmpeg em `erro`, se algo falhar.
inline bool gerarMidia(const QString &pasta, const QStringList &nomes, QString *erro)
{
    QFile srt(pasta + QStringLiteral("/legenda.srt"));
    if (!srt.open(QIODevice::WriteOnly)) return false;
    srt.write("1\n00:00:00,000 --> 00:00:30,000\nOl\xC3\xA1 legenda\n\n");
    srt.close();

    const QStringList video{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    const QStringList x264{"-c:v",     "libx264", "-preset", "ultrafast", "-g",   "25",
                           "-pix_fmt", "yuv420p", "-c:a",    "aac",       "-b:a", "64k"};
    const QList<QStringList> comandos{
        video + QStringList{"-t", "60"} + x264 + QStringList{"-f", "mpegts", "video.ts"},
        video + QStringList{"-t", "60"} + x264 + QStringList{"-movflags", "+faststart", "video.mp4"},
        QStringList{"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100", "-t", "30", "-c:a", "aac",
                    "audio.m4a"},
        video + QStringList{"-i", "legenda.srt", "-t", "30", "-map", "0:v", "-map", "1:a", "-map", "2:s"} + x264 +
            QStringList{"-c:s", "srt", "-disposition:s:0", "default", "legenda.mkv"},
    };
    for (const QStringList &args : comandos) {
        if (!nomes.contains(args.last())) continue;
        QProcess p;
        p.setWorkingDirectory(pasta);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            if (erro) *erro = QString::fromLocal8Bit(p.readAll());
            return false;
        }
    }
    return true;
}

// Fração de pixels claros no centro da imagem (o padrão de teste do ffmpeg é colorido).
inline double fracaoClara(const QImage &img)
{
    if (img.isNull()) return 0;
    const QRect centro(img.width() / 4, img.height() / 4, img.width() / 2, img.height() / 2);
    qint64 claros = 0, total = 0;
    for (int y = centro.top(); y <= centro.bottom(); y += 2) {
        for (int x = centro.left(); x <= centro.right(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > 120) ++claros;
            ++total;
        }
    }
    return total ? double(claros) / double(total) : 0;
}

// Procura pela árvore visual (os controles vêm de um Loader e não são filhos QObject da vista).
inline QQuickItem *acharItem(QQuickItem *raiz, QStringView nome)
{
    if (!raiz) return nullptr;
    if (raiz->objectName() == nome) return raiz;
    for (QQuickItem *f : raiz->childItems()) {
        if (QQuickItem *achado = acharItem(f, nome)) return achado;
    }
    return nullptr;
}

// Os módulos QML do programa, os mesmos que ele importa.
inline void prepararMotorQml(QQmlEngine *engine) { app::prepararMotor(*engine); }

inline int contarUa(const QList<teste::Requisicao> &reqs, const QByteArray &caminho, int *outros)
{
    int certos = 0;
    for (const auto &r : reqs) {
        if (r.caminho != caminho) continue;
        if (r.cabecalho("user-agent") == "VLC/3.0.20 LibVLC/3.0.20" && r.contar("user-agent") == 1)
            ++certos;
        else
            ++*outros;
    }
    return certos;
}

// A sessão de teste não tem placa de som: sem uma saída de áudio o motor avisaria "Could not
// open/initialize audio device" (um erro legítimo para o usuário, mas ruído aqui). Um ALSA
// "null" como saída padrão dá ao motor onde tocar o áudio.
inline void prepararAudioNulo()
{
    if (qEnvironmentVariableIsSet("ALSA_CONFIG_PATH")) return;
    static QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("asound.conf"));
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    f.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(arquivo));
}

} // namespace apoio

// Sobe a aplicação como o programa sobe: OpenGL antes de qualquer janela, LC_NUMERIC "C" depois
// da aplicação, a libmpv carregada uma vez.
#define CORVANA_MAIN_PLAYER(Classe)                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        player::prepararGraficos();                                                                                    \
        QGuiApplication app(argc, argv);                                                                               \
        apoio::prepararAudioNulo();                                                                                    \
        player::prepararLocale();                                                                                      \
        QString erro;                                                                                                  \
        if (!mpv::carregar(&erro)) {                                                                                   \
            qCritical("%s", qPrintable(erro));                                                                         \
            return 1;                                                                                                  \
        }                                                                                                              \
        Classe t;                                                                                                      \
        return QTest::qExec(&t, argc, argv);                                                                           \
    }
