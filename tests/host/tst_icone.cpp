// O .ico do programa traz uma entrada por tamanho, cada uma apontando para um PNG inteiro do lado
// anunciado; o empacotador recusa entrada ruim com uma mensagem que diz qual e por quê, sem
// deixar arquivo nenhum (nem um .ico pela metade, nem o temporário).
#include "comum/arquivos.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <iterator>

namespace {

// The 8-byte signature that starts every PNG file.
const QByteArray assinaturaPng("\x89PNG\r\n\x1a\n", 8);
// ICO header: reserved, type and entry count, 16 bits each; every directory entry after it takes
// 16 bytes.
constexpr int tamanhoCabecalho = 6;
constexpr int tamanhoEntrada = 16;

// Little-endian reads at offset p with no bounds check; callers must check the array size first.
quint16 le16(const QByteArray &d, qsizetype p) { return qFromLittleEndian<quint16>(d.constData() + p); }
quint32 le32(const QByteArray &d, qsizetype p) { return qFromLittleEndian<quint32>(d.constData() + p); }
quint32 be32(const QByteArray &d, qsizetype p) { return qFromBigEndian<quint32>(d.constData() + p); }

// Encodes a square filled with one opaque color as PNG in memory; used as a valid input and, at
// 300 px, as an image too large for an icon.
QByteArray png(int largura, int altura)
{
    QImage imagem(largura, altura, QImage::Format_ARGB32);
    imagem.fill(QColor(0xE8, 0x6A, 0x00));
    QByteArray dados;
    QBuffer buffer(&dados);
    buffer.open(QIODevice::WriteOnly);
    imagem.save(&buffer, "PNG");
    return dados;
}

} // namespace

class TstIcone : public QObject {
    Q_OBJECT

    QByteArray ico;

private Q_SLOTS:
    void initTestCase()
    {
        // The build supplies the path through `CORVANA_ICO`; the header check needs more than 6
        // bytes.
        ico = teste::lerArquivo(QStringLiteral(CORVANA_ICO));
        QVERIFY2(ico.size() > tamanhoCabecalho, CORVANA_ICO);
    }

    void cabecalhoEEntradasSemSobreposicao()
    {
        // Reserved field 0, type 1 (icon), and nine entries.
        QCOMPARE(le16(ico, 0), quint16(0));
        QCOMPARE(le16(ico, 2), quint16(1));
        const int n = le16(ico, 4);
        QCOMPARE(n, 9);
        // As imagens vêm depois da tabela, cada uma no seu trecho, sem sobra nem falta até o fim.
        qint64 esperado = tamanhoCabecalho + tamanhoEntrada * n;
        // Each entry's offset (+12) must equal the running sum of earlier sizes (+8). The first
        // image starts at 6 + 16 × 9 = 150; if it is 500 bytes, the second must start at 650.
        for (int i = 0; i < n; ++i) {
            const qsizetype e = tamanhoCabecalho + tamanhoEntrada * i;
            QCOMPARE(qint64(le32(ico, e + 12)), esperado);
            esperado += le32(ico, e + 8);
        }
        // The sum ending at the file size means no gap between images and nothing after the last
        // one.
        QCOMPARE(esperado, qint64(ico.size()));
    }

    // Um leitor de .ico que não é o nosso (o plugin do Qt) precisa enxergar as mesmas imagens.
    void leitorDeIcoDoQtAbreTodas()
    {
        QBuffer buffer(&ico);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader leitor(&buffer, "ico");
        // Skipped rather than failed when the Qt build has no ico image plugin.
        if (!leitor.canRead()) QSKIP("sem o plugin de imagem ico do Qt");
        QCOMPARE(leitor.imageCount(), 9);
        QList<int> lados;
        for (int i = 0; i < leitor.imageCount(); ++i) {
            QVERIFY(leitor.jumpToImage(i));
            const QImage imagem = leitor.read();
            QVERIFY2(!imagem.isNull(), qPrintable(leitor.errorString()));
            QCOMPARE(imagem.width(), imagem.height());
            lados << imagem.width();
        }
        // Also pins the order: smallest to largest.
        QCOMPARE(lados, QList<int>({16, 20, 24, 32, 40, 48, 64, 128, 256}));
    }

    void entrada_data()
    {
        QTest::addColumn<int>("indice");
        QTest::addColumn<int>("lado");
        const int lados[] = {16, 20, 24, 32, 40, 48, 64, 128, 256};
        // One row per side, with its position in the table, so entry i must have side lados[i].
        for (int i = 0; i < int(std::size(lados)); ++i) QTest::addRow("%d px", lados[i]) << i << lados[i];
    }

    void entrada()
    {
        QFETCH(int, indice);
        QFETCH(int, lado);
        const qsizetype e = tamanhoCabecalho + tamanhoEntrada * indice;
        QVERIFY(ico.size() >= e + tamanhoEntrada);
        // No byte do lado, 0 quer dizer 256.
        const int largura = quint8(ico[e]) == 0 ? 256 : quint8(ico[e]);
        const int altura = quint8(ico[e + 1]) == 0 ? 256 : quint8(ico[e + 1]);
        QCOMPARE(largura, lado);
        QCOMPARE(altura, lado);
        // Byte +3 is reserved (0); +4 is color planes (1); +6 is bits per pixel (32).
        QCOMPARE(quint8(ico[e + 3]), quint8(0));
        QCOMPARE(le16(ico, e + 4), quint16(1));
        QCOMPARE(le16(ico, e + 6), quint16(32));

        const qint64 tamanho = le32(ico, e + 8);
        const qint64 inicio = le32(ico, e + 12);
        QVERIFY(tamanho > 0);
        // The image may not start inside the header or the directory.
        QVERIFY(inicio >= tamanhoCabecalho + tamanhoEntrada * le16(ico, 4));
        QVERIFY(inicio + tamanho <= ico.size());
        const QByteArray imagem = ico.mid(inicio, tamanho);
        QVERIFY(imagem.startsWith(assinaturaPng));
        // The IHDR type sits after the 8-byte signature and the 4-byte chunk length; width and
        // height follow at 16 and 20, big-endian.
        QCOMPARE(imagem.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(int(be32(imagem, 16)), lado);
        QCOMPARE(int(be32(imagem, 20)), lado);
        // Ends with the IEND chunk's type and CRC, so the PNG was not cut short.
        QVERIFY(imagem.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));
        // E o PNG abre de verdade, do tamanho anunciado.
        QImage decodificada;
        QVERIFY(decodificada.loadFromData(imagem, "PNG"));
        QCOMPARE(decodificada.size(), QSize(lado, lado));
        QVERIFY(decodificada.hasAlphaChannel());
    }

    void entradaRuimNaoDeixaArquivo_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<bool>("existe");
        QTest::addColumn<bool>("saidaAnterior");
        QTest::addColumn<QString>("motivo");

        const QByteArray boa = png(16, 16);
        QByteArray crcErrado = boa;
        // Byte 19 is the last byte of the IHDR width; flipping one bit makes the chunk's CRC
        // mismatch.
        crcErrado[19] = char(crcErrado[19] ^ 0x01);
        QByteArray semIend = boa;
        // Drops the last 12 bytes: the empty IEND chunk's length, type and CRC.
        semIend.chop(12);

        // `existe` false: ruim.png is never written, so the packer must report it as missing.
        QTest::newRow("arquivo ausente") << QByteArray() << false << false << u"não encontrado"_qs;
        QTest::newRow("texto em vez de PNG") << QByteArray("#EXTM3U\n") << true << false << u"não é um PNG"_qs;
        QTest::newRow("só a assinatura") << assinaturaPng << true << false << u"truncado"_qs;
        QTest::newRow("cortado antes do IEND") << semIend << true << false << u"truncado"_qs;
        QTest::newRow("IHDR corrompido") << crcErrado << true << false << u"corrompido"_qs;
        QTest::newRow("maior que 256 px") << png(300, 300) << true << false << u"1 a 256"_qs;
        // A previous saida.ico must stay byte for byte as it was.
        QTest::newRow("saída anterior intacta") << QByteArray("nada") << true << true << u"não é um PNG"_qs;
    }

    void entradaRuimNaoDeixaArquivo()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(bool, existe);
        QFETCH(bool, saidaAnterior);
        QFETCH(QString, motivo);

        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        const QString boa = pasta.filePath(u"boa.png"_qs);
        const QString ruim = pasta.filePath(u"ruim.png"_qs);
        const QString saida = pasta.filePath(u"saida.ico"_qs);
        QVERIFY(teste::escreverArquivo(boa, png(16, 16)));
        if (existe) QVERIFY(teste::escreverArquivo(ruim, conteudo));
        const QByteArray anterior("ícone anterior");
        if (saidaAnterior) QVERIFY(teste::escreverArquivo(saida, anterior));
        // Snapshot of the file names; comparing it afterwards catches a partial .ico or a leftover
        // temporary file.
        const QStringList antes = QDir(pasta.path()).entryList(QDir::Files, QDir::Name);

        // A boa vem antes: a recusa não pode deixar escrito o que já tinha lido.
        QProcess empacotador;
        // Arguments: output first, then the inputs in order, the valid one before the bad one.
        empacotador.start(QStringLiteral(EMPACOTAR_ICO), {saida, boa, ruim});
        QVERIFY2(empacotador.waitForFinished(30000), qPrintable(empacotador.errorString()));
        QCOMPARE(empacotador.exitStatus(), QProcess::NormalExit);
        // Exit code 1 for a rejected input; a usage error gives 2.
        QCOMPARE(empacotador.exitCode(), 1);
        const QString erro = QString::fromUtf8(empacotador.readAllStandardError());
        // The message must name the bad file and the reason from the row.
        QVERIFY2(erro.contains(ruim) && erro.contains(motivo), qPrintable(erro));

        QCOMPARE(QDir(pasta.path()).entryList(QDir::Files, QDir::Name), antes);
        if (saidaAnterior) QCOMPARE(teste::lerArquivo(saida), anterior);
    }

    void semEntradasMostraOUso()
    {
        QTemporaryDir pasta;
        QProcess empacotador;
        empacotador.start(QStringLiteral(EMPACOTAR_ICO), {pasta.filePath(u"saida.ico"_qs)});
        QVERIFY(empacotador.waitForFinished(30000));
        QCOMPARE(empacotador.exitCode(), 2);
        QVERIFY(empacotador.readAllStandardError().contains("uso:"));
        // With only the output path, the packer must not create that file either.
        QVERIFY(QDir(pasta.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstIcone)
#include "tst_icone.moc"
