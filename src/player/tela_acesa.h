#pragma once
// Mantém a tela acesa enquanto algum pedido estiver ativo no processo. No Linux pelo serviço
// org.freedesktop.ScreenSaver da sessão (Inhibit/UnInhibit); no Windows pelo estado de execução
// da thread da interface. Só a thread da interface usa.
#include <QObject>

namespace player {

class TelaAcesa {
public:
    TelaAcesa() = default;
    ~TelaAcesa() { ativar(false); }
    TelaAcesa(const TelaAcesa &) = delete;
    TelaAcesa &operator=(const TelaAcesa &) = delete;

    void ativar(bool sim);
    bool ativo() const { return m_ativo; }

private:
    bool m_ativo = false;
};

} // namespace player
