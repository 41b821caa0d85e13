// AEB 63 embargo files for the tests, written from the record layout
// (650-character records): a logical file is described by its header, its
// debtors with their accounts and, when a test wants them wrong, the totals
// its records declare. Each record holds only the fields its phase reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/formats/common/ficheros_prueba.h"

namespace qz::prueba {

struct CuentaAeb63 {
  std::string iban = "ES9121000418450200051332";
  std::string codigo = "01";
  std::int64_t retenido = 0;   // phases 4 to 6
  std::int64_t levantado = 0;  // phases 5 and 6: released, or net seized
  std::string codigoLevantado = "1";
  std::string clave = "CLAVE0000001";
};

struct DeudorAeb63 {
  std::string nif = "12345678Z";
  std::string nombre = "GARCÍA PÉREZ, JUAN";
  std::string domicilio = "CALLE MAYOR 1";
  std::string municipio = "MADRID";
  std::string cp = "28001";
  std::string idDeuda = "DEUDA00000001";
  std::string codigoDeuda = "00000001";
  std::int64_t embargar = 0;  // phases 3 to 6
  std::string fechaEjecucion = "20240320";
  std::vector<CuentaAeb63> cuentas;  // up to six
  // Declared totals; by default what the accounts add up to.
  std::optional<std::int64_t> retenido, levantar, neto;
  std::string codigoLevantar = "1";
  std::optional<std::array<std::string, 3>> texto;  // the "7" after it (phase 3)

  std::int64_t Retenido() const {
    if (retenido) return *retenido;
    std::int64_t s = 0;
    for (const CuentaAeb63& c : cuentas) s += c.retenido;
    return s;
  }
  std::int64_t Levantar() const {
    if (levantar) return *levantar;
    std::int64_t s = 0;
    for (const CuentaAeb63& c : cuentas) s += c.levantado;
    return s;
  }
  std::int64_t Neto() const { return neto.value_or(Retenido() - Levantar()); }
};

struct LogicoAeb63 {
  int fase = 1;
  std::string faseTexto;  // the phase character as written; by default the phase
  std::string nrbe = "2100";
  std::string fecha1 = "20240301";
  std::string fecha2 = "20240305";
  std::string nif = "Q2826000H";
  std::string ine = "280796";
  std::string nombre = "AYUNTAMIENTO DE VILLAMEDIA";
  std::string version = "63033";
  bool con5 = false;  // a record "5" after the header
  std::vector<DeudorAeb63> deudores;
  // The trailer; by default what the file holds.
  std::optional<long> registros;
  std::optional<std::int64_t> total1, total2;
  std::optional<std::string> nifFinal, ineFinal, nombreFinal;

  std::vector<std::string> Escribe() const {
    std::vector<std::string> r;
    auto pon = [&](std::vector<std::pair<int, std::string>> campos) { r.push_back(Registro(650, std::move(campos))); };
    pon({{0, "4"},
         {3, nrbe},
         {23, faseTexto.empty() ? std::to_string(fase) : faseTexto},
         {24, fecha1},
         {32, fecha2},
         {56, nif},
         {65, ine},
         {71, nombre},
         {111, version}});
    if (con5) pon({{0, "5"}, {3, nrbe}});
    std::int64_t embargar = 0, retenido = 0, levantar = 0, neto = 0;
    for (const DeudorAeb63& d : deudores) {
      std::vector<std::pair<int, std::string>> c = {{0, "6"},          {1, d.nif},        {10, d.nombre},
                                                    {50, d.domicilio}, {89, d.municipio}, {101, d.cp},
                                                    {106, d.idDeuda},  {134, d.codigoDeuda}};
      if (fase >= 3) c.push_back({119, Importe(d.embargar, 15)});
      if (fase >= 4) {
        c.push_back({142, Importe(d.Retenido(), 15)});
        c.push_back({158, d.fechaEjecucion});
      }
      for (std::size_t k = 0; k < d.cuentas.size() && fase >= 2; ++k) {
        const CuentaAeb63& a = d.cuentas[k];
        const int cuenta = 174 + 41 * static_cast<int>(k);
        c.push_back({cuenta, a.iban});
        c.push_back({426 + 12 * static_cast<int>(k), a.clave});
        if (fase >= 4) {
          c.push_back({cuenta + 24, a.codigo});
          c.push_back({cuenta + 26, Importe(a.retenido, 15)});
        }
        if (fase >= 5) {
          c.push_back({511 + 13 * static_cast<int>(k), Importe(a.levantado, 12)});
          c.push_back({523 + 13 * static_cast<int>(k), a.codigoLevantado});
        }
      }
      if (fase >= 5) {
        c.push_back({498, Importe(d.Levantar(), 12)});
        c.push_back({510, d.codigoLevantar});
      }
      if (fase >= 6) c.push_back({589, Importe(d.Neto(), 12)});
      pon(std::move(c));
      if (d.texto) pon({{0, "7"}, {134, (*d.texto)[0]}, {184, (*d.texto)[1]}, {234, (*d.texto)[2]}});
      embargar += d.embargar;
      retenido += d.Retenido();
      levantar += d.Levantar();
      neto += d.Neto();
    }
    const long n = static_cast<long>(r.size()) + 1;
    std::vector<std::pair<int, std::string>> c = {{0, "8"},
                                                  {7, Importe(registros.value_or(n), 8)},
                                                  {53, nifFinal.value_or(nif)},
                                                  {62, ineFinal.value_or(ine)},
                                                  {68, nombreFinal.value_or(nombre)}};
    if (fase == 3 || fase == 4) c.push_back({23, Importe(total1.value_or(embargar), 15)});
    if (fase == 5 || fase == 6) c.push_back({23, Importe(total1.value_or(levantar), 15)});
    if (fase == 4) c.push_back({38, Importe(total2.value_or(retenido), 15)});
    if (fase == 6) c.push_back({38, Importe(total2.value_or(neto), 15)});
    pon(std::move(c));
    return r;
  }
};

// A debtor with an account in each of its first `cuentas` slots, each
// retaining `retenido` and releasing (or net seizing) `levantado` cents.
inline DeudorAeb63 DeudorAeb63Con(std::string nif, std::string nombre, std::int64_t embargar, int cuentas,
                                  std::int64_t retenido, std::int64_t levantado) {
  DeudorAeb63 d;
  d.nif = std::move(nif);
  d.nombre = std::move(nombre);
  d.embargar = embargar;
  const char* ibanes[] = {"ES9121000418450200051332", "ES7921000813610123456789", "ES6000491500051234567892"};
  for (int k = 0; k < cuentas; ++k) {
    CuentaAeb63 c;
    c.iban = ibanes[k % 3];
    c.codigo = "0" + std::to_string(k + 1);
    c.clave = "CLAVE00000" + std::to_string(10 + k);
    c.retenido = retenido;
    c.levantado = levantado;
    d.cuentas.push_back(c);
  }
  return d;
}

// A correct logical file of the phase with two debtors: one with two
// accounts, one with one.
inline LogicoAeb63 LogicoAeb63Correcto(int fase) {
  LogicoAeb63 l;
  l.fase = fase;
  l.deudores.push_back(DeudorAeb63Con("12345678Z", "GARCÍA PÉREZ, JUAN ANTONIO DE LA SANTÍSIMA TRINIDAD", 150000, 2,
                                      40000, 10000));
  DeudorAeb63 b = DeudorAeb63Con("X1234567L", "TALLERES LÓPEZ SL", 250050, 1, 250050, 50);
  b.domicilio = "AVENIDA DE LA CONSTITUCIÓN 123";
  b.municipio = "VILLAMEDIA";
  b.cp = "45100";
  b.idDeuda = "DEUDA00000002";
  b.codigoDeuda = "00000002";
  b.fechaEjecucion = "20240321";
  l.deudores.push_back(b);
  return l;
}

}  // namespace qz::prueba
