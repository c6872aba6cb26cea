#pragma once
// Apoio interno da pasta webrtc (não é cabeçalho público: inclui o GStreamer). Iniciação única,
// o envio de trabalho para a thread da interface e a espera limitada de uma promessa do webrtcbin.
//
// Regra desta pasta: todo retorno do GStreamer (sinais de elementos, sondas, barramento,
// promessas) roda numa thread do GStreamer e só posta para a thread da interface com
// `naInterface`; nada do estado da sessão é tocado fora dela.
#include "tela/webrtc/falha.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <gst/gst.h>

#include <chrono>
#include <functional>
#include <memory>

namespace gstapoio {

// gst_init uma vez por processo e conferência dos elementos que a pasta usa. Lança FalhaWebrtc
// com o nome do elemento que faltar.
void iniciar();

// Roda `f` na thread da interface (a do QCoreApplication), na volta do laço de eventos. Seguro de
// qualquer thread.
void naInterface(std::function<void()> f);

// Roda `trabalho` na thread de desmontagem do GStreamer: uma só por processo, que roda os
// trabalhos um de cada vez, na ordem em que chegaram. Para as mudanças de estado e remoções de
// elementos que podem esperar pelas threads de fluxo (ramo parado num webrtcbin ainda negociando,
// threads da libnice): nenhuma delas roda na thread da interface. Quem precisa saber do fim
// posta com `naInterface`.
void emSegundoPlano(std::function<void()> trabalho);

// Apaga um QObject na thread dele: a última referência a um aviso pode cair numa thread do
// GStreamer (o dado de uma sonda ou promessa solto por ela).
struct ApagarDepois {
    void operator()(QObject *o) const
    {
        if (o) o->deleteLater();
    }
};

// Um aviso de "terminou" que a thread da interface espera com prazo.
class Aviso : public QObject {
    Q_OBJECT
public:
    void concluir()
    {
        if (m_feito) return;
        m_feito = true;
        Q_EMIT concluido();
    }
    bool feito() const { return m_feito; }
    // true se concluiu, false se o prazo venceu antes.
    QCoro::Task<bool> aguardar(std::chrono::milliseconds prazo);

Q_SIGNALS:
    void concluido();

private:
    bool m_feito = false;
    bool m_expirou = false;
};

// Resposta de uma promessa do webrtcbin: a estrutura copiada (ou nula) e o desfecho.
struct RespostaPromessa {
    GstPromiseResult resultado = GST_PROMISE_RESULT_PENDING;
    GstStructure *estrutura = nullptr;
    ~RespostaPromessa()
    {
        if (estrutura) gst_structure_free(estrutura);
    }
};

// Cria uma promessa, entrega a `emitir` (que a passa a um sinal do webrtcbin) e espera a resposta
// na thread da interface, no máximo `prazo`. Lança FalhaWebrtc(`oque` + motivo) se a promessa não
// for respondida, vier com erro ou o prazo vencer.
QCoro::Task<std::shared_ptr<RespostaPromessa>> aguardarPromessa(std::function<void(GstPromise *)> emitir, QString oque,
                                                                std::chrono::milliseconds prazo);

// Texto de um GError de mensagem do barramento (o do GStreamer vem em inglês).
QString textoErro(GstMessage *mensagem);

struct SoltarObjeto {
    void operator()(gpointer o) const
    {
        if (o) gst_object_unref(o);
    }
};

} // namespace gstapoio
