// O modelo do formulário de lista nova: conferências só ao salvar, mensagens que ficam até a
// próxima vez, montagem da lista (aparar, normalizar o servidor, escolher o nome) e o olho da senha.
#include "telas/form_lista.h"

#include <QSignalSpy>
#include <QTest>

// Drives FormListaModelo on its own, without QML: fields are set as named properties and the
// results are read back through the public getters and resultado().
class TstFormLista : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the mode, the five raw fields, the four messages expected after salvar, and
    // the saved list; an empty lista means salvar must return false and leave no resultado.
    void salvar_data()
    {
        QTest::addColumn<bool>("xtream");
        QTest::addColumn<QStringList>("entrada"); // nome, endereço, servidor, usuário, senha
        QTest::addColumn<QStringList>("erros");   // endereço, servidor, usuário, senha
        QTest::addColumn<QStringList>("lista");   // nome, url, servidor, usuário, senha (vazio: não salvou)

        // Every required Xtream field that is empty or blank gets this same text, so the rows
        // compare against one value.
        const QString preencha = QStringLiteral("Preencha este campo");
        // clang-format off
        QTest::newRow("esquema em maiúsculas e espaços em volta, nome do host")
            << false << QStringList{"", "  HTTP://Exemplo.COM:8080/lista.m3u  ", "", "", ""}
            << QStringList{"", "", "", ""}
            << QStringList{"exemplo.com", "HTTP://Exemplo.COM:8080/lista.m3u", "", "", ""};
        QTest::newRow("https com consulta, host sem porta")
            << false << QStringList{"", "https://Cdn.Exemplo.net:443/x.m3u8?token=1", "", "", ""}
            << QStringList{"", "", "", ""}
            << QStringList{"cdn.exemplo.net", "https://Cdn.Exemplo.net:443/x.m3u8?token=1", "", "", ""};
        QTest::newRow("endereço FTP")
            << false << QStringList{"", "ftp://exemplo.com/lista.m3u", "", "", ""}
            << QStringList{"O endereço começa com http:// ou https://", "", "", ""} << QStringList{};
        QTest::newRow("http sem as barras")
            << false << QStringList{"", "http:exemplo.com", "", "", ""}
            << QStringList{"O endereço começa com http:// ou https://", "", "", ""} << QStringList{};
        QTest::newRow("endereço só de espaços")
            << false << QStringList{"", " \t \u00a0", "", "", ""}
            << QStringList{"Cole o endereço da lista", "", "", ""} << QStringList{};
        QTest::newRow("endereço sem host fica com o nome padrão")
            << false << QStringList{"", "http://", "", "", ""}
            << QStringList{"", "", "", ""} << QStringList{"Minha lista", "http://", "", "", ""};
        QTest::newRow("endereço que não se analisa fica com o nome padrão")
            << false << QStringList{"", "http://[::1/lista", "", "", ""}
            << QStringList{"", "", "", ""} << QStringList{"Minha lista", "http://[::1/lista", "", "", ""};
        QTest::newRow("nome digitado é aparado")
            << false << QStringList{"  Casa  ", "http://127.0.0.1/l.m3u", "", "", ""}
            << QStringList{"", "", "", ""} << QStringList{"Casa", "http://127.0.0.1/l.m3u", "", "", ""};
        QTest::newRow("host:porta/ sem esquema vira http:// sem a barra; nome do host sem porta")
            << true << QStringList{"", "", "Meu.Servidor:8080/", "ana", "s3"}
            << QStringList{"", "", "", ""} << QStringList{"meu.servidor", "", "http://Meu.Servidor:8080", "ana", "s3"};
        QTest::newRow("nome só de espaços conta como vazio")
            << true << QStringList{"   ", "", "https://srv.exemplo///", "ana", "s3"}
            << QStringList{"", "", "", ""} << QStringList{"srv.exemplo", "", "https://srv.exemplo", "ana", "s3"};
        QTest::newRow("usuário e senha aparados")
            << true << QStringList{"Conta", "", "srv:80", "  ana  ", " s3 \t"}
            << QStringList{"", "", "", ""} << QStringList{"Conta", "", "http://srv:80", "ana", "s3"};
        QTest::newRow("servidor que não se analisa fica com o nome padrão")
            << true << QStringList{"", "", "exa mple:80", "ana", "s3"}
            << QStringList{"", "", "", ""} << QStringList{"Xtream", "", "http://exa mple:80", "ana", "s3"};
        QTest::newRow("campos Xtream vazios: três mensagens de uma vez")
            << true << QStringList{"", "", "", "", ""}
            << QStringList{"", preencha, preencha, preencha} << QStringList{};
        // The ideographic space U+3000 counts as blank, so the password gets the required message
        // just like the servidor made only of spaces.
        QTest::newRow("só espaços no servidor e na senha")
            << true << QStringList{"", "", "  ", "ana", "\u3000"}
            << QStringList{"", preencha, "", preencha} << QStringList{};
        // The fields of the mode that is not selected are neither checked nor copied: the FTP
        // address here raises no error and the saved url stays empty.
        QTest::newRow("o endereço M3U não conta numa conta Xtream")
            << true << QStringList{"", "ftp://x", "srv", "ana", "s3"}
            << QStringList{"", "", "", ""} << QStringList{"srv", "", "http://srv", "ana", "s3"};
        QTest::newRow("os campos Xtream não contam numa lista M3U")
            << false << QStringList{"", "http://h/l", "", "", ""}
            << QStringList{"", "", "", ""} << QStringList{"h", "http://h/l", "", "", ""};
        // clang-format on
    }

    // Sets all five fields before any check, then expects salvar's return value, the four messages
    // and the built Lista to match the row.
    void salvar()
    {
        QFETCH(bool, xtream);
        QFETCH(QStringList, entrada);
        QFETCH(QStringList, erros);
        QFETCH(QStringList, lista);

        FormListaModelo f;
        f.definirXtream(xtream);
        f.setProperty("nome", entrada[0]);
        f.setProperty("endereco", entrada[1]);
        f.setProperty("servidor", entrada[2]);
        f.setProperty("usuario", entrada[3]);
        f.setProperty("senha", entrada[4]);
        // Nada é conferido enquanto se digita.
        QVERIFY(f.erroEndereco().isEmpty() && f.erroServidor().isEmpty() && f.erroUsuario().isEmpty() &&
                f.erroSenha().isEmpty());

        // A true result must go with a filled resultado, and false with none; the branch below
        // checks each side.
        QCOMPARE(f.salvar(), !lista.isEmpty());
        QCOMPARE((QStringList{f.erroEndereco(), f.erroServidor(), f.erroUsuario(), f.erroSenha()}), erros);
        if (lista.isEmpty()) {
            QVERIFY(!f.resultado());
            return;
        }
        QVERIFY(f.resultado());
        const Lista &l = *f.resultado();
        QCOMPARE((QStringList{l.nome, l.url, l.servidor, l.usuario, l.senha}), lista);
        // The list type follows only the mode, never which fields happen to be filled.
        QCOMPARE(l.tipo, xtream ? TipoLista::xtream : TipoLista::m3uUrl);
        // A fresh list has a new id, no stored content and no update time, because salvar never
        // loads it.
        QVERIFY(!l.id.isEmpty());
        QVERIFY(l.conteudo.isEmpty());
        QVERIFY(!l.atualizadaEm);
    }

    // As mensagens ficam até o próximo "Salvar e carregar", mesmo depois de corrigido o campo.
    void mensagensFicamAteAProximaVez()
    {
        FormListaModelo f;
        f.definirXtream(true);
        // With every Xtream field empty, the first save fails and sets three messages at once.
        QVERIFY(!f.salvar());
        QCOMPARE(f.erroServidor(), u"Preencha este campo"_qs);
        f.setProperty("servidor", u"srv"_qs);
        f.setProperty("usuario", u"ana"_qs);
        // Typing into the fields does not clear the old message; only the next salvar computes the
        // messages again.
        QCOMPARE(f.erroServidor(), u"Preencha este campo"_qs);
        // The second save finds servidor and usuário filled, so it clears their messages, and
        // fails only because the password is still empty.
        QVERIFY(!f.salvar());
        QCOMPARE(f.erroServidor(), QString());
        QCOMPARE(f.erroUsuario(), QString());
        QCOMPARE(f.erroSenha(), u"Preencha este campo"_qs);
        // Ids novos a cada salvamento que deu certo.
        f.setProperty("senha", u"x"_qs);
        // Two saves in a row on the same form both succeed, and each replaces resultado with a
        // list that has a new id.
        QVERIFY(f.salvar());
        const QString primeiro = f.resultado()->id;
        QVERIFY(f.salvar());
        QVERIFY(f.resultado()->id != primeiro);
    }

    // The title follows the mode, and a single change of mode emits xtreamMudou exactly once; the
    // eye toggles between hidden and shown, and the icon and tooltip change with it.
    void tituloEOlhoDaSenha()
    {
        FormListaModelo f;
        QCOMPARE(f.titulo(), u"Lista M3U por link"_qs);
        QSignalSpy titulo(&f, &FormListaModelo::xtreamMudou);
        f.definirXtream(true);
        QCOMPARE(titulo.size(), 1);
        QCOMPARE(f.titulo(), u"Conta Xtream Codes"_qs);

        QVERIFY(!f.senhaVisivel());
        QCOMPARE(f.iconeSenha(), u"visibility"_qs);
        QCOMPARE(f.dicaSenha(), u"Mostrar senha"_qs);
        f.alternarSenha();
        QVERIFY(f.senhaVisivel());
        QCOMPARE(f.iconeSenha(), u"visibility_off"_qs);
        QCOMPARE(f.dicaSenha(), u"Ocultar senha"_qs);
        f.alternarSenha();
        QVERIFY(!f.senhaVisivel());
    }

    // obrigatorio returns the message for a null or blank value and nullopt otherwise; U+FEFF and
    // a newline count as blank here.
    void obrigatorio()
    {
        QCOMPARE(FormListaModelo::obrigatorio(QString()), u"Preencha este campo"_qs);
        QCOMPARE(FormListaModelo::obrigatorio(u"\ufeff \n"), u"Preencha este campo"_qs);
        QCOMPARE(FormListaModelo::obrigatorio(u" a "), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstFormLista)
#include "tst_form_lista.moc"
