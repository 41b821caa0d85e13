// AEB 68 payment files for the tests, written from the record layout
// (100-character records): a logical file is described by its header
// fields, its beneficiaries with their detail records and, when a test
// wants them wrong, the totals it declares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/formats/common/ficheros_prueba.h"

namespace qz::prueba {

struct DetalleAeb68 {
  std::int64_t centimos = 0;
  char signo = 'H';
  std::string referencia = "FRA000000001";
  std::string fecha = "01032024";
  std::string concepto = "FACTURA DE MARZO";
};

struct BeneficiarioAeb68 {
  std::string referencia = "BEN000000001";
  std::string nombre = "PROVEEDORES DEL NORTE SL";
  std::string domicilio = "CALLE MAYOR 1";
  std::string cp = "28001";
  std::string plaza = "MADRID";
  std::string codigo = "B87654321";
  std::string provincia = "MADRID";
  std::string pais = "ESPAÑA";
  std::string numeroPago = "00000001";
  std::string fechaPago = "15032024";
  std::int64_t importe = 0;
  std::string indicador = "0";
  std::string iso = "ES";
  std::string estadistico = "123456";
  std::vector<DetalleAeb68> detalles;
};

// A beneficiary paid `centimos` by one credit detail record of that amount.
inline BeneficiarioAeb68 BeneficiarioPagado(std::string referencia, std::string nombre, std::int64_t centimos) {
  BeneficiarioAeb68 b;
  b.referencia = std::move(referencia);
  b.nombre = std::move(nombre);
  b.importe = centimos;
  b.detalles.push_back({centimos});
  return b;
}

struct LogicoAeb68 {
  std::string nif = "A12345678";
  std::string sufijo = "000";
  std::string fecha = "150324";  // DDMMYY
  std::string iban = "ES9121000418450200051332";
  std::vector<BeneficiarioAeb68> beneficiarios;
  std::optional<std::int64_t> total;  // declared; by default the sum of the amounts
  std::optional<long> registros;      // declared; by default the records written

  std::vector<std::string> Escribe() const {
    std::vector<std::string> r;
    auto pon = [&](std::vector<std::pair<int, std::string>> campos) { r.push_back(Registro(100, std::move(campos))); };
    pon({{0, "0359"}, {4, nif}, {13, sufijo}, {28, "001"}, {31, fecha}, {46, iban}});
    std::int64_t suma = 0;
    for (const BeneficiarioAeb68& b : beneficiarios) {
      auto fijo = [&](const char* dato, std::vector<std::pair<int, std::string>> campos) {
        campos.insert(campos.begin(), {{0, "0659"}, {4, nif}, {13, sufijo}, {16, b.referencia}, {28, dato}});
        pon(std::move(campos));
      };
      fijo("010", {{31, b.nombre}});
      fijo("011", {{31, b.domicilio}});
      fijo("012", {{31, b.cp}, {36, b.plaza}});
      fijo("013", {{31, b.codigo}, {40, b.provincia}, {70, b.pais}});
      fijo("014", {{31, b.numeroPago},
                   {39, b.fechaPago},
                   {47, Importe(b.importe, 12)},
                   {59, b.indicador},
                   {60, b.iso},
                   {62, b.estadistico}});
      int dato = 15;
      for (const DetalleAeb68& d : b.detalles) {
        fijo(dato < 100 ? ("0" + std::to_string(dato)).c_str() : "044",
             {{31, b.numeroPago},
              {39, d.referencia},
              {51, d.fecha},
              {59, Importe(d.centimos, 12)},
              {71, std::string(1, d.signo)},
              {72, d.concepto}});
        if (dato < 44) ++dato;
      }
      suma += b.importe;
    }
    const long n = static_cast<long>(r.size()) + 1;
    pon({{0, "0859"}, {4, nif}, {13, sufijo}, {31, Importe(total.value_or(suma), 12)},
         {43, Importe(registros.value_or(n), 10)}});
    return r;
  }
};

// A correct logical file with two beneficiaries: one paid 1.234,56 by a
// credit of 1.300,00 and a debit of 65,44; one paid 250,00 by one credit.
inline LogicoAeb68 LogicoAeb68Correcto() {
  LogicoAeb68 l;
  BeneficiarioAeb68 a;
  a.referencia = "BEN000000001";
  a.nombre = "PROVEEDORES DEL NORTE SL";
  a.importe = 123456;
  a.detalles = {{130000, 'H', "FRA000000001", "01032024", "FACTURA DE MARZO"},
                {6544, 'D', "ABO000000001", "05032024", "ABONO POR DEVOLUCION"}};
  l.beneficiarios.push_back(a);
  BeneficiarioAeb68 b = BeneficiarioPagado("BEN000000002", "TALLERES GARCÍA Y HERMANOS SA", 25000);
  b.provincia = "VALENCIA";
  b.numeroPago = "00000002";
  b.indicador = "1";
  l.beneficiarios.push_back(b);
  return l;
}

}  // namespace qz::prueba
