// Certificate chains as the platform's chain engine builds them: the ROOT
// store holds the trust anchors; CA and MY certificates are the candidate
// issuers. Every problem found along the chain is kept as the platform's
// trust-status bit and the building goes on, so that a chain is built as far
// as it goes whatever its trust.
#pragma once

#include <cstdint>
#include <vector>

#include "crypto/kr/Ossl.h"

namespace qz::kr {

// Trust-status bits of a chain (the platform's numbers).
namespace estado {
inline constexpr std::uint32_t kFueraDeFecha = 0x1;
inline constexpr std::uint32_t kNoAnidadoEnTiempo = 0x2;
inline constexpr std::uint32_t kRevocado = 0x4;
inline constexpr std::uint32_t kFirmaNoValida = 0x8;
inline constexpr std::uint32_t kUsoNoValido = 0x10;
inline constexpr std::uint32_t kRaizNoConfiable = 0x20;
inline constexpr std::uint32_t kRevocacionDesconocida = 0x40;
inline constexpr std::uint32_t kCiclico = 0x80;
inline constexpr std::uint32_t kExtensionNoValida = 0x100;
inline constexpr std::uint32_t kPoliticaNoValida = 0x200;
inline constexpr std::uint32_t kRestriccionesBasicas = 0x400;
inline constexpr std::uint32_t kRestriccionesNombre = 0x800;
inline constexpr std::uint32_t kCadenaParcial = 0x10000;
}  // namespace estado

struct Cadena {
  bool construida = false;
  std::uint32_t estado = 0;
  std::vector<X509Ptr> certificados;  // the end certificate first
};

Cadena ConstruyeCadena(X509* cert);

// The issuer of `cert` among the CA and ROOT stores: a certificate whose
// subject is the issuer's name and whose key verifies `cert`.
X509Ptr BuscaEmisor(X509* cert);

}  // namespace qz::kr
