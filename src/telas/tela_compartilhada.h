#pragma once
// O lado C++ da seção "Tela" (TelaCompartilhada.qml) e do seletor de fonte (EscolherFonte.qml):
// as duas sessões da página, o texto do campo de código com o seu filtro, os textos que aparecem
// em cada estado, a cópia do código com o aviso e a tela cheia da vista de quem assiste.
//
// Linha de execução: tudo na thread da interface.
//
// Vida útil: o modelo da página é dono de uma `Transmissao` e de uma `Recepcao`, criadas com ele e
// soltas quando ele morre (a página morre com a casca, que a mantém viva entre as seções). Ao
// morrer: começa a parar a transmissão sem esperar (ela vive até a parada terminar), solta os
// ouvintes dela e descarta a recepção.
#include "tela/recepcao.h"
#include "tela/transmissao.h"
#include "tela/webrtc/fontes.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace compartilhada {

// Seis dígitos e um espaço.
constexpr int maximoCodigo = 7;
// Quanto tempo o aviso "Código copiado" fica à mostra.
constexpr int duracaoAvisoMs = 4000;

struct EdicaoCodigo {
    QString texto;
    int cursor = 0;
};

// O campo de código depois de uma edição: de `novo` (o texto já editado, com o cursor em
// `cursor`) ficam só os dígitos e o espaço; passando de 7 caracteres, uma inserção num campo
// que já estava cheio é recusada (volta `anterior`) e qualquer outra edição é cortada nos 7.
EdicaoCodigo editarCodigo(const QString &anterior, const QString &novo, int cursor);

// O texto de situação da vista de quem assiste; vazio quando nada aparece.
QString textoSituacao(QStringView situacao);
QString textoEspectadores(int espectadores);

// As linhas do seletor: título (o nome, ou o tipo quando o nome é vazio), subtítulo e ícone.
QString tituloFonte(TipoFonte tipo, const QString &nome);
QString subtituloFonte(TipoFonte tipo);
QString iconeFonte(TipoFonte tipo);

} // namespace compartilhada

class TelaCompartilhadaModelo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Transmissao *transmissao READ transmissao CONSTANT)
    Q_PROPERTY(Recepcao *recepcao READ recepcao CONSTANT)
    Q_PROPERTY(QString campoCodigo READ campoCodigo NOTIFY campoCodigoMudou)
    // Qualquer situação da recepção além de "parado": a vista de quem assiste ocupa a seção.
    Q_PROPERTY(bool assistindo READ assistindo NOTIFY mudou)
    Q_PROPERTY(bool temCodigo READ temCodigo NOTIFY mudou)
    Q_PROPERTY(QString codigo READ codigo NOTIFY mudou)
    Q_PROPERTY(QString textoEspectadores READ textoEspectadores NOTIFY mudou)
    Q_PROPERTY(QString erroTransmissao READ erroTransmissao NOTIFY mudou)
    Q_PROPERTY(QString erroRecepcao READ erroRecepcao NOTIFY mudou)
    Q_PROPERTY(QString textoSituacao READ textoSituacao NOTIFY mudou)
    Q_PROPERTY(QString aviso READ aviso NOTIFY avisoMudou)
    Q_PROPERTY(bool telaCheia READ telaCheia NOTIFY telaCheiaMudou)
    // A janela da página, para a tela cheia.
    Q_PROPERTY(QQuickWindow *janela READ janela WRITE definirJanela NOTIFY janelaMudou)
    // A página está à vista (é a seção atual). Na primeira vez, começa o preparo das conexões:
    // quem abre a seção vai compartilhar ou assistir; quem nunca abre não paga por ele.
    Q_PROPERTY(bool visivel READ visivel WRITE definirVisivel NOTIFY visivelMudou)

public:
    explicit TelaCompartilhadaModelo(QObject *pai = nullptr);
    ~TelaCompartilhadaModelo() override;

    Transmissao *transmissao() const { return m_transmissao; }
    Recepcao *recepcao() const { return m_recepcao; }
    QString campoCodigo() const { return m_campoCodigo; }
    bool assistindo() const;
    bool temCodigo() const;
    QString codigo() const;
    QString textoEspectadores() const;
    QString erroTransmissao() const;
    QString erroRecepcao() const;
    QString textoSituacao() const;
    QString aviso() const { return m_aviso; }
    bool telaCheia() const { return m_telaCheia; }
    QQuickWindow *janela() const { return m_janela; }
    void definirJanela(QQuickWindow *janela);
    bool visivel() const { return m_visivel; }
    void definirVisivel(bool visivel);

    // O campo mudou pelo usuário (digitação, colagem): guarda o texto filtrado e devolve onde o
    // cursor fica. O QML põe `campoCodigo` de volta no campo quando ele difere do digitado.
    Q_INVOKABLE int editarCodigo(const QString &novo, int cursor);

    // Começa a transmitir a fonte que o seletor devolveu.
    Q_INVOKABLE void iniciar(const QString &fonte);
    Q_INVOKABLE void parar();
    // Entra com o texto do campo como está; a limpeza do código é da recepção.
    Q_INVOKABLE void entrar();
    Q_INVOKABLE void sair();
    // Põe o código de agora na área de transferência e mostra "Código copiado".
    Q_INVOKABLE void copiarCodigo();

    Q_INVOKABLE void alternarTelaCheia();
    Q_INVOKABLE void sairTelaCheia();

Q_SIGNALS:
    void mudou();
    void campoCodigoMudou();
    void avisoMudou();
    void telaCheiaMudou();
    void janelaMudou();
    void visivelMudou();

private:
    void sessaoMudou();
    void definirTelaCheia(bool sim);

    Transmissao *m_transmissao;
    Recepcao *m_recepcao;
    QString m_campoCodigo;
    QString m_aviso;
    QTimer m_fimAviso;
    bool m_telaCheia = false;
    QPointer<QQuickWindow> m_janela;
    Qt::WindowStates m_estadoJanelaAntes;
    bool m_visivel = false;
};

// O estado do seletor de fonte: `fontes` ausente (carregando) enquanto a lista é pedida, depois
// vazia ou com uma linha por fonte, na ordem em que a pilha as deu. Cada abertura pede de novo;
// uma resposta que chega depois de fechar (ou de uma abertura anterior) é descartada.
class EscolherFonteModelo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool carregando READ carregando NOTIFY mudou)
    Q_PROPERTY(bool vazio READ vazio NOTIFY mudou)
    // Mapas {id, titulo, subtitulo, icone}.
    Q_PROPERTY(QVariantList fontes READ fontes NOTIFY mudou)

public:
    using Listador = std::function<QCoro::Task<QList<FonteCaptura>>()>;

    explicit EscolherFonteModelo(QObject *pai = nullptr);

    bool carregando() const { return m_carregando; }
    bool vazio() const { return !m_carregando && m_fontes.isEmpty(); }
    QVariantList fontes() const { return m_fontes; }

    // O diálogo abriu: pede as fontes (telas e janelas) uma vez.
    Q_INVOKABLE void abrir();
    // O diálogo fechou: o que ainda chegar é ignorado.
    Q_INVOKABLE void fechar();

    // Quem lista as fontes (para os testes controlarem o tempo e o resultado); vazio volta à
    // pilha de captura (`listarFontes`). Vale para o processo todo.
    static void definirListador(Listador listador);

Q_SIGNALS:
    void mudou();

private:
    QCoro::Task<void> pedir(int geracao);

    bool m_aberto = false;
    bool m_carregando = true;
    QVariantList m_fontes;
    int m_geracao = 0;
};
