// Slots of the earlier versions' profile layouts, built byte by byte at
// their offsets (not through the structs under test).
#pragma once

#include <cstdint>
#include <string>

#include "tests/core/profiles/perfiles_prueba.h"

namespace qz::prueba {

// Record bytes on disk of each earlier layout.
constexpr std::size_t kUsuarioAntiguo = 1133;
// The last integer starts at 1389 and takes 4 bytes, which gives 1393. The later layouts keep
// these fields in place and append theirs from that offset.
constexpr std::size_t kAplicacionAntigua = 1393;
constexpr std::size_t kAplicacion510 = 1718;
// Differs from the 1718 layout only in the room for the last text, which starts at 1458: 225 bytes
// here, 260 there.
constexpr std::size_t kAplicacionError510 = 1683;
constexpr std::size_t kRelacionAntigua = 2108;
constexpr std::size_t kRelacion510 = 2250;

// Offsets are packed, with no alignment gaps: the alias fills 0 to 24, so the first integer sits
// at 25. The last one, at 1129, ends the 1133-byte record.
inline std::string UsuarioAntiguo(const std::string& alias, std::int32_t tipo, const std::string& dn,
                                  const std::string& email = "", std::int32_t administrador = 0, char estado = 'A') {
  return RanuraCruda(kUsuarioAntiguo, estado)
      .Texto(0, alias)
      .Entero(25, tipo)
      .Texto(29, dn)
      .Texto(1029, email)
      .Entero(1129, administrador)
      .Bytes();
}

// The defaults let a test set just the fields it cares about. The last three texts are written
// only for records longer than 1393 bytes, and are silently left out otherwise.
struct AplicacionVieja {
  std::string nombre{};
  std::int32_t sentido = 3;
  std::string datos = "/datos";
  std::string firmas = "/firmas";
  std::string visor = "VisorEmbargos.exe";
  std::string importe = "1000.00";
  std::string email{};
  std::string certificado{};
  std::string proceso{};
  std::int32_t coordinacion = 0;
  std::int32_t habilitacion = 0;
  std::int32_t attached = 0;
  std::int32_t comprimir = 0;
  std::int32_t cifrar = 0;
  std::int32_t verifica = 0;
  // From 5.1.0 on only:
  std::string codigo{};
  std::string modoXades{};
  std::string plantilla{};
};

// `registro`: 1393 (before 5.1.0), 1683 (5.1.0) or 1718 (5.1.1) bytes.
inline std::string AplicacionAntigua(const AplicacionVieja& a, std::size_t registro, char estado = 'A') {
  RanuraCruda r(registro, estado);
  r.Texto(0, a.nombre)
      .Entero(25, a.sentido)
      .Texto(29, a.datos)
      .Texto(289, a.firmas)
      .Texto(549, a.visor)
      .Texto(809, a.importe)
      .Texto(909, a.email)
      .Texto(1009, a.certificado)
      .Texto(1269, a.proceso)
      .Entero(1369, a.coordinacion)
      .Entero(1373, a.habilitacion)
      .Entero(1377, a.attached)
      .Entero(1381, a.comprimir)
      .Entero(1385, a.cifrar)
      .Entero(1389, a.verifica);
  // In the shortest layout these offsets lie past the end of the record.
  if (registro > kAplicacionAntigua) {
    r.Texto(1393, a.codigo).Texto(1428, a.modoXades);
    // Cuts the text at the end of the record, to 225 or 260 characters. The subtraction is
    // unsigned, so a size that enters this branch must be at least 1458.
    r.Texto(1458, a.plantilla.substr(0, registro - 1458));
  }
  return r.Bytes();
}

struct RelacionVieja {
  std::string usuario{};
  std::string grupo{};
  std::string aplicacion{};
  std::string visor = "VisorEmbargos.exe";
  std::string importe = "500.00";
  std::int32_t nivel = 1;
  std::int32_t habilitacion = 0;
  std::string siguiente{};
};

// `registro`: 2108 (before 5.1.0) or 2250 (5.1.x) bytes.
inline std::string RelacionAntigua(const RelacionVieja& r, std::size_t registro, char estado = 'A') {
  // The named fields end at 2108 in both layouts. The longer one adds 142 bytes, of which the
  // first 100 get a visible filler, so a reader that strays into them shows it.
  RanuraCruda s(registro, estado);
  s.Texto(0, r.usuario)
      .Texto(25, r.grupo)
      .Texto(50, r.aplicacion)
      .Texto(75, r.visor)
      .Texto(1075, r.importe)
      .Entero(2075, r.nivel)
      .Entero(2079, r.habilitacion)
      .Texto(2083, r.siguiente);
  // The 5.1.x tail that nothing reads.
  if (registro > kRelacionAntigua) s.Texto(2108, std::string(100, 'z'));
  return s.Bytes();
}

// A current link of "aplicquillex.cfg".
inline std::string Enlace(const std::string& aplicacion, const std::string& codigo, char estado = 'A') {
  // The code takes the last 35 of the 60 bytes, the same width it has in the longer application
  // records (1393 to 1428).
  return RanuraCruda(60, estado).Texto(0, aplicacion).Texto(25, codigo).Bytes();
}

}  // namespace qz::prueba
