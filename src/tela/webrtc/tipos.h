#pragma once
// Dados simples que passam entre as sessões e a pilha WebRTC: descrição de sessão e candidato ICE,
// nas formas do protocolo do relay (os campos têm os nomes das mensagens).
#include <QJsonObject>
#include <QString>

#include <optional>

// Descrição de sessão (SDP) exatamente como a pilha a produziu: `tipo` é "offer" ou "answer".
struct DescricaoSessao {
    QString tipo;
    QString sdp;

    // {"sdp": ..., "type": ...}. `deJson` lança std::invalid_argument se faltar um campo de texto.
    QJsonObject paraJson() const;
    static DescricaoSessao deJson(const QJsonObject &objeto);
};

// Um candidato ICE. `candidate` vazio é o fim dos candidatos.
struct CandidatoIce {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    // {"candidate", "sdpMid", "sdpMLineIndex"}, com null nos ausentes. `deJson` lança
    // std::invalid_argument se `candidate` não for texto ou os outros tiverem tipo errado.
    QJsonObject paraJson() const;
    static CandidatoIce deJson(const QJsonObject &objeto);
};
