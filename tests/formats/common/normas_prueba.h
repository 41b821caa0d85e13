// One logical file of every norm the file tasks know, written from the
// record layouts: the boundary records and, where the norm has them, the
// creation date and the total at their columns.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/formats/common/ficheros_prueba.h"

namespace qz::prueba {

using Registros = std::vector<std::string>;
// One logical file of a norm, given its creation date (in the norm's
// layout) and its total in cents.
using FicheroLogico = std::function<Registros(const std::string& fecha, std::int64_t centimos)>;

struct NormaPrueba {
  const char* nombre;
  int longitud;
  int tipoFecha;
  bool conTotal;
  FicheroLogico logico;
};

inline std::string FechaEnFormato(int tipo, const char* aaaammdd) {
  const std::string f = aaaammdd;
  switch (tipo) {
    case 1: return f.substr(2, 6);
    case 2: return f.substr(6, 2) + f.substr(4, 2) + f.substr(2, 2);
    case 3: return f;
    default: return f.substr(6, 2) + f.substr(4, 2) + f.substr(0, 4);
  }
}

// A SEPA 19 logical file of the kind its header code names: "01"
// presentation, "11" rejections, "21" returns, "31" reversals.
inline FicheroLogico LogicoSepa19(std::string codigo) {
  return [codigo](const std::string& f, std::int64_t c) -> Registros {
    return {Registro(600, {{0, codigo + "19143001"}, {115, f}}), Registro(600, {{0, codigo.substr(0, 1) + "319143003"}}),
            Registro(600, {{0, "99"}, {2, Importe(c, 17)}})};
  };
}

inline const NormaPrueba kNormasPrueba[] = {
    {"SEPA 34-14", 600, 3, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(600, {{0, "01ORD34145001"}, {25, f}}), Registro(600, {{0, "02SCT34145002"}}),
               Registro(600, {{0, "99ORD"}, {5, Importe(c, 17)}})};
     }},
    {"SEPA 19-", 600, 3, true, LogicoSepa19("01")},
    {"VisorEmbargos", 650, 3, false,
     [](const std::string& f, std::int64_t) -> Registros {
       return {Registro(650, {{0, "4"}, {23, "1"}, {24, f}}), Registro(650, {{0, "5"}}), Registro(650, {{0, "8"}})};
     }},
    {"VisorPagosDomiciliados", 100, 2, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(100, {{0, "0359"}, {28, "001"}, {31, f}}), Registro(100, {{0, "0659"}, {28, "002"}}),
               Registro(100, {{0, "0859"}, {31, Importe(c, 12)}})};
     }},
    {"Confirming Santander", 577, 3, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(577, {{0, "1"}, {82, f}}), Registro(577, {{0, "2"}}), Registro(577, {{0, "3"}, {7, Importe(c, 15)}})};
     }},
    {"Confirming Sabadell", 300, 3, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(300, {{0, "1"}, {43, f}}), Registro(300, {{0, "2"}}), Registro(300, {{0, "5"}, {17, Importe(c, 14)}})};
     }},
    {"Confirming Unico", 250, 3, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(250, {{0, "1"}, {74, f}, {170, "FU"}}), Registro(250, {{0, "2"}}),
               Registro(250, {{0, "7"}, {13, Importe(c, 15)}})};
     }},
    {"Confirming BNP", 72, 2, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(72, {{0, "0362"}, {28, "001"}, {37, f}}), Registro(72, {{0, "0462"}, {28, "002"}}),
               Registro(72, {{0, "0962"}, {31, Importe(c, 12)}})};
     }},
    {"EUROCONFIRMING BBVA", 150, 4, false,
     [](const std::string& f, std::int64_t) -> Registros {
       return {Registro(150, {{0, "010010"}, {40, f}}), Registro(150, {{0, "020010"}}), Registro(150, {{0, "050099"}})};
     }},
    {"Confirming CaixaBank", 72, 2, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(72, {{0, "0156"}, {26, "001"}, {29, f}}), Registro(72, {{0, "0256"}, {26, "002"}}),
               Registro(72, {{0, "0856"}, {29, Importe(c, 12)}})};
     }},
    {"Confirming Bankinter", 72, 1, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(72, {{0, "0356"}, {26, "001"}, {35, f}}), Registro(72, {{0, "0456"}, {26, "002"}}),
               Registro(72, {{0, "0856"}, {29, Importe(c, 12)}})};
     }},
    {"Confirming 34_1", 72, 2, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(72, {{0, "0362"}, {28, "001"}, {37, f}}), Registro(72, {{0, "0462"}, {28, "002"}}),
               Registro(72, {{0, "0962"}, {31, Importe(c, 12)}})};
     }},
    {"Consignaciones Judiciales", 72, 4, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(72, {{0, "0166"}, {29, f}}), Registro(72, {{0, "0266"}}),
               Registro(72, {{0, "9966"}, {21, Importe(c, 15)}})};
     }},
    {"Confirming Bankia", 300, 1, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(300, {{30, "A"}, {31, f}}), Registro(300, {{30, "B"}}),
               Registro(300, {{30, "Z"}, {46, Importe(c, 15)}})};
     }},
    {"Confirming Banesto", 110, 4, true,
     [](const std::string& f, std::int64_t c) -> Registros {
       return {Registro(110, {{0, "001"}}), Registro(110, {{0, "002"}, {25, f}}),
               Registro(110, {{0, "099"}, {25, Importe(c, 12)}})};
     }},
};

// The BBVA import confirming norm, whose whole file is one logical file
// told by its record length: the header carries the date and the total.
inline const NormaPrueba kImportBbvaPrueba = {
    "Confirming Importacion BBVA", 407, 3, true, [](const std::string& f, std::int64_t c) -> Registros {
      return {Registro(407, {{0, "01"}, {15, f}, {23, Importe(c, 13)}}), Registro(407, {{0, "02"}, {23, Importe(99, 13)}})};
    }};

// The national BBVA confirming norm: one logical file of 210-character
// records (opened with the import norm's 407), its total in the first record.
inline const NormaPrueba kBbvaNacionalPrueba = {
    "Confirming BBVA", 407, 3, true, [](const std::string& f, std::int64_t c) -> Registros {
      return {Registro(210, {{0, "01"}, {15, f}, {23, Importe(c, 13)}}), Registro(210, {{0, "02"}, {23, Importe(7, 13)}})};
    }};

inline const NormaPrueba& NormaPruebaLlamada(std::string_view nombre) {
  for (const NormaPrueba& n : kNormasPrueba)
    if (nombre == n.nombre) return n;
  if (nombre != kImportBbvaPrueba.nombre) throw std::invalid_argument("no test norm " + std::string(nombre));
  return kImportBbvaPrueba;
}

// Two logical files: 15 March 2024 for 100.00 and 1 December 2024 for 250.50
// unless other totals are given.
inline Registros DosFicherosLogicos(const NormaPrueba& n, std::int64_t primero = 10000, std::int64_t segundo = 25050) {
  Registros r = n.logico(FechaEnFormato(n.tipoFecha, "20240315"), primero);
  const Registros otro = n.logico(FechaEnFormato(n.tipoFecha, "20241201"), segundo);
  r.insert(r.end(), otro.begin(), otro.end());
  return r;
}

}  // namespace qz::prueba
