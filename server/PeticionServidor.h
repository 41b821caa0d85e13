// One request being answered: its fields in order, and its replies to the
// sender (full, without text, short, end message).
#pragma once

#include <cstdint>
#include <string>

#include "platform/colas.h"
#include "server/FunDistrSrv.h"

class PeticionServidor {
 public:
  // The formatting buffer of a request (2500 bytes) and the signing
  // report's (1000), each with its NUL: no reply outgrows a message.
  static constexpr std::size_t kMaxTexto = 2499;
  static constexpr std::size_t kMaxInforme = 999;

  PeticionServidor(int tipo, const char* cuerpo, int longitud, const DireccionCola& remitente)
      : tipo_(tipo), pos_(cuerpo), fin_(cuerpo + longitud), remitente_(remitente) {}

  bool Campo(std::string& texto) { return LeeCampoPeticion(pos_, fin_, texto); }
  // A name field (application, presentation, user): an empty name would
  // match any record, so it is as unreadable as a missing field.
  bool Nombre(std::string& texto) { return Campo(texto) && !texto.empty(); }

  void Responde(int resultado, std::string texto, std::size_t maximo = kMaxTexto) {
    if (texto.size() > maximo) texto.resize(maximo);
    const auto cuerpo = GeneraRespuesta(resultado, texto.c_str(), static_cast<int>(texto.size()) + 1);
    Envia(cuerpo.data(), static_cast<int>(cuerpo.size()));
  }
  void RespondeSinTexto(int resultado) {
    const auto cuerpo = GeneraRespuesta(resultado, nullptr, 0);
    Envia(cuerpo.data(), static_cast<int>(cuerpo.size()));
  }
  void RespondeCorto(int resultado) {
    const std::int32_t r = resultado;
    Envia(&r, 4);
  }
  void Fin() { Envia(nullptr, 0); }

 private:
  // Once a reply could not be delivered (the client ended, or its queue
  // stays full) the rest of the answer is dropped without trying: the
  // client cannot make sense of it, and the next request must not wait for
  // the retries of every remaining reply.
  void Envia(const void* cuerpo, int longitud) {
    if (perdida_) return;
    perdida_ = SendMsgQueue(tipo_, cuerpo, longitud, remitente_.clase, remitente_.instancia) < 0;
  }
  int tipo_;
  const char* pos_;
  const char* fin_;
  DireccionCola remitente_;
  bool perdida_ = false;
};


// Functions 250 to 253 (PeticionesQuillex.cpp).
void QZ_ConsultaAplicaciones(PeticionServidor& p);
void QZ_FicherosPendientes(PeticionServidor& p);
void QZ_ConsultaFicheros(PeticionServidor& p);
void QZ_PostEnvio(PeticionServidor& p);
