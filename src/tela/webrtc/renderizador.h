#pragma once
// O renderizador do vídeo remoto: recebe os quadros decodificados de um fluxo remoto e guarda o
// mais recente para a vista (`VideoRemoto`, no QML) desenhar. Criado com a `Recepcao`,
// inicializado uma vez (na primeira entrada), recebe um fluxo ou nenhum, e é liberado no fim.
//
// Linhas de execução: os quadros chegam da thread de decodificação do GStreamer, que só guarda o
// último quadro (sem cópia: a imagem aponta para o buffer decodificado) e posta um aviso para a
// thread da interface; tudo o que este objeto expõe muda só na thread da interface.
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class FluxoRemoto;

class Renderizador : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("O renderizador pertence à Recepcao")
    Q_PROPERTY(bool temQuadro READ temQuadro NOTIFY quadroNovo)
    Q_PROPERTY(QSize tamanho READ tamanho NOTIFY quadroNovo)

public:
    explicit Renderizador(QObject *pai = nullptr);
    ~Renderizador() override;

    // Prepara a pilha de mídia. Lança FalhaWebrtc se ela não estiver disponível.
    QCoro::Task<void> inicializar();
    bool inicializado() const { return m_inicializado; }
    // Quantas vezes foi inicializado na vida do objeto.
    int inicializacoes() const { return m_inicializacoes; }

    // Passa a mostrar `fluxo`, ou nada (nullptr): o último quadro some na hora.
    void mostrar(std::shared_ptr<FluxoRemoto> fluxo);
    const std::shared_ptr<FluxoRemoto> &fluxo() const { return m_fluxo; }

    // Solta o fluxo e o quadro; depois disso nada mais é mostrado.
    void liberar();

    // O quadro mais recente (nulo sem fluxo). Cópia rasa: compartilha o buffer decodificado.
    QImage quadro() const { return m_quadro; }
    bool temQuadro() const { return !m_quadro.isNull(); }
    QSize tamanho() const { return m_quadro.size(); }
    // Quadros recebidos desde que o fluxo atual foi dado.
    qint64 quadros() const { return m_quadros; }

Q_SIGNALS:
    void quadroNovo();

private:
    void receber();

    bool m_inicializado = false;
    int m_inicializacoes = 0;
    std::shared_ptr<FluxoRemoto> m_fluxo;
    QMetaObject::Connection m_ligacao;
    QImage m_quadro;
    qint64 m_quadros = 0;
};
