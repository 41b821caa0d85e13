// The frames of the XML-signature service as it receives and answers them:
// one request per connection (a 32-bit big-endian length, 17 header bytes,
// tagged items) and one reply (length, two status bytes, a spare byte, the
// message with its 8-bit length, 10 spare bytes, one item per signer DN).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::servicioxml {

// The largest request body accepted: the five paths and texts of a request
// and 100 signer entries fit in well under it.
inline constexpr std::size_t kMaxPeticion = 1u << 20;
// What the client accepts of a reply.
inline constexpr std::size_t kMaxRespuesta = 40000;
inline constexpr std::size_t kMaxMensaje = 254;
inline constexpr std::size_t kMaxDN = 449;
inline constexpr std::size_t kMaxFirmantes = 100;

// One signer entry (items 6 to 10).
struct FirmanteSolicitado {
  std::string dn;             // item 6, second text: the signing certificate's subject
  std::string dnContrafirma;  // item 7, second text: the signature to countersign
  std::string ciudad, provincia, codigoPostal, pais;  // item 8
  std::string rol;            // item 9
  std::string compromiso;     // item 10
};

struct Peticion {
  std::uint8_t operacion = 0;  // 0 sign, 1 verify
  std::uint8_t tipo = 0;       // signature kind 0 to 8
  std::uint8_t revocacion = 0; // 3: check the signers' certificates against the revocation lists
  std::string fichero;         // item 1
  std::string segundo;         // item 2
  std::string salida;          // item 3
  std::string texto4;          // item 4
  std::string plantilla;       // item 5
  std::vector<FirmanteSolicitado> firmantes;
};

// Decodes a request body (what follows the length field). Nothing, with the
// reason in *motivo, when the body does not hold together.
std::optional<Peticion> DecodificaPeticion(std::string_view cuerpo, std::string* motivo);

struct Respuesta {
  int estado = 0;                  // status A; 0 when all went well
  std::string mensaje;             // cut to kMaxMensaje bytes when encoded
  std::vector<std::string> dns;    // at most kMaxFirmantes, each cut to kMaxDN bytes
};

// The whole reply frame, length field included.
std::string CodificaRespuesta(const Respuesta& r);

}  // namespace qz::servicioxml
