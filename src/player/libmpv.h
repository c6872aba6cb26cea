#pragma once
// A libmpv é carregada em tempo de execução, uma vez, na partida (nunca ligada na compilação):
// o caminho em LIBMPV_LIBRARY_PATH quando definido; senão os nomes da plataforma. Os cabeçalhos
// da libmpv servem só para os tipos; toda chamada passa pela tabela `mpv::api()`.
#include <QString>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace mpv {

struct Api {
#define CORVANA_MPV_FUNCOES(X)                                                                                         \
    X(mpv_client_api_version)                                                                                          \
    X(mpv_error_string) X(mpv_free) X(mpv_create) X(mpv_initialize) X(mpv_destroy) X(mpv_terminate_destroy)            \
        X(mpv_set_option) X(mpv_set_option_string) X(mpv_command) X(mpv_command_async) X(mpv_command_string)           \
            X(mpv_set_property) X(mpv_set_property_string) X(mpv_set_property_async) X(mpv_get_property)               \
                X(mpv_get_property_string) X(mpv_observe_property) X(mpv_unobserve_property)                           \
                    X(mpv_request_log_messages) X(mpv_wait_event) X(mpv_wakeup) X(mpv_set_wakeup_callback)             \
                        X(mpv_hook_add) X(mpv_hook_continue) X(mpv_free_node_contents) X(mpv_event_name)               \
                            X(mpv_render_context_create) X(mpv_render_context_set_update_callback)                     \
                                X(mpv_render_context_update) X(mpv_render_context_render)                              \
                                    X(mpv_render_context_report_swap) X(mpv_render_context_free)
#define CORVANA_MPV_CAMPO(nome) decltype(&::nome) nome = nullptr;
    CORVANA_MPV_FUNCOES(CORVANA_MPV_CAMPO)
#undef CORVANA_MPV_CAMPO
};

// Nomes tentados, em ordem, quando LIBMPV_LIBRARY_PATH não está definida.
QStringList nomesDaBiblioteca();

// Localiza e carrega a biblioteca. Idempotente: depois do primeiro sucesso só devolve true.
// Em falha devolve false e põe em `erro` uma frase em português para a janela de aviso.
bool carregar(QString *erro = nullptr);
bool carregada();

// A tabela de funções; só pode ser usada depois de `carregar()` ter dado certo.
const Api &api();

} // namespace mpv
