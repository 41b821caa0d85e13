// EUROCONFIRMING BBVA files for the tests, written from the record layout
// (150-character records, record code at 0 and data code at 3; every record
// repeats its ordering party's NIF at 6 and suffix at 31). A logical file is
// described by its presenter, its ordering parties with their beneficiaries
// and payments, the optional records each has and, when a test wants them
// wrong, the totals its records declare.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/formats/common/ficheros_prueba.h"

namespace qz::prueba {

// Turns a nested description into the records of a logical file: payments sit in beneficiaries,
// beneficiaries in ordering parties, and those in LogicoEuro, whose Escribe walks the tree in
// order and returns one string per record. Counts and sums are worked out during that walk, unless
// an optional override replaces what a totals record declares. LogicoEuroCorrecto builds a filled
// tree, with PagoEuroDe making its payments, and fields can be changed in it before Escribe is
// called.
struct PagoEuro {
  bool conPrimero = true;  // 040/010
  std::string referencia = "ORDEN0000000000001";
  std::string factura = "FRA-2024-0001";
  std::string fechaFactura = "01032024";
  std::string vencimiento = "30042024";
  std::string signo = "+";
  std::int64_t centimos = 0;
  std::string divisa = "EUR";
  bool conImportador = false;  // 040/030
  std::string estadistico = "12345678";
  std::string nifImportador = "B11111111";
  std::string paisImportador = "PORTUGAL";
  std::string codigoPais = "PT";
  std::string refProveedor = "PROV000001";
  bool conDescripcion = false;  // 040/040
  std::string descripcion1 = "MATERIAL";
  std::string descripcion2 = "DE OFICINA";
};

// Shared by the place records 020/031, 030/021, 030/031 and 030/061, which put these five fields
// at the same offsets.
struct PlazaEuro {
  std::string cp = "28001";
  std::string poblacion = "MADRID";
  std::string provincia = "MADRID";
  std::string pais = "ESPAÑA";
  std::string codigo = "ES";
};

struct BeneficiarioEuro {
  std::string nif = "B87654321";
  std::string sufijo = "000";
  std::string nombre = "PROVEEDORES DEL NORTE SL";
  std::string clasificacion = "1";
  std::string domicilio = "CALLE MAYOR 1";
  PlazaEuro plaza;
  // Each optional or flag decides one record by itself, so 030/031 can be written without 030/030.
  // A set but empty string still writes its record, because Escribe only asks whether the optional
  // holds a value.
  std::optional<std::string> domicilioPostal;  // 030/030
  std::optional<PlazaEuro> plazaPostal;        // 030/031
  bool conContacto = false;                    // 030/040
  std::string telefono = "911234567", fax = "911234568", email = "pagos@proveedores.example";
  // Without an IBAN the whole 030/050 record is left out, and `bic` is not written.
  std::optional<std::string> iban;  // 030/050
  std::string bic = "BBVAESMMXXX";
  bool conBanco = false;  // 030/060
  std::string banco = "BANCO DE PRUEBAS", direccionBanco = "PLAZA DEL BANCO 1";
  std::optional<PlazaEuro> plazaBanco;  // 030/061
  std::vector<PagoEuro> pagos;
};

struct OrdenanteEuro {
  std::string nif = "A12345678";
  std::string sufijo = "001";
  std::string fechaEnvio = "15032024";
  std::string fechaRemesa = "18032024";
  std::string iban = "ES9121000418450200051332";
  std::string referencia = "REF00001";
  std::string referenciaRemesa = "REM0000001";
  std::string nombre = "EMPRESA ORDENANTE SA";
  std::optional<std::string> domicilio;  // 020/030
  std::optional<PlazaEuro> plaza;        // 020/031
  std::vector<BeneficiarioEuro> beneficiarios;
  // Declared by 050/090; by default what the block holds.
  std::optional<long> registros;
  // In cents, each set independently. A value given here also enters the file's default sums, so
  // 050/099 goes on agreeing with what this block declares.
  std::optional<std::int64_t> positivos, negativos;
};

struct LogicoEuro {
  std::string nif = "A12345678";
  std::string sufijo = "000";
  std::string fechaEnvio = "15032024";
  std::string banco = "0182";
  std::string nombre = "EMPRESA PRESENTADORA SA";
  std::string referencia = "FICH000001";
  std::vector<OrdenanteEuro> ordenantes;
  // Declared by 050/099; by default the records and the blocks' sums.
  std::optional<long> registros;
  std::optional<std::int64_t> positivos, negativos;

  // Builds a new vector on each call and leaves the description untouched, so the same tree can be
  // changed and written again.
  std::vector<std::string> Escribe() const {
    std::vector<std::string> r;
    std::string nifActual = nif, sufijoActual = sufijo;
    // The NIF and suffix are captured by reference and read when a record is written, so they must
    // be switched before the first record of each block.
    auto pon = [&](const char* registro, const char* dato, std::vector<std::pair<int, std::string>> campos) {
      campos.insert(campos.begin(), {{0, registro}, {3, dato}, {6, nifActual}, {31, sufijoActual}});
      r.push_back(Registro(150, std::move(campos)));
    };
    auto plaza = [&](const char* registro, const char* dato, const PlazaEuro& p) {
      pon(registro, dato, {{40, p.cp}, {47, p.poblacion}, {75, p.provincia}, {95, p.pais}, {115, p.codigo}});
    };
    pon("010", "010", {{40, fechaEnvio}, {48, banco}, {52, nombre}, {112, referencia}});
    std::int64_t positivosFichero = 0, negativosFichero = 0;
    for (const OrdenanteEuro& o : ordenantes) {
      nifActual = o.nif;
      sufijoActual = o.sufijo;
      // Taken before the block's first record, so that 020/010 enters the block's count.
      const std::size_t inicio = r.size();
      pon("020", "010", {{40, o.fechaEnvio}, {48, o.fechaRemesa}, {56, o.iban}, {90, o.referencia},
                         {98, o.referenciaRemesa}});
      pon("020", "020", {{40, o.nombre}});
      if (o.domicilio) pon("020", "030", {{40, *o.domicilio}});
      if (o.plaza) plaza("020", "031", *o.plaza);
      std::int64_t positivos = 0, negativos = 0;
      for (const BeneficiarioEuro& b : o.beneficiarios) {
        pon("030", "010", {{40, b.nif}, {65, b.sufijo}, {68, b.nombre}, {128, b.clasificacion}});
        pon("030", "020", {{40, b.domicilio}});
        plaza("030", "021", b.plaza);
        if (b.domicilioPostal) pon("030", "030", {{40, *b.domicilioPostal}});
        if (b.plazaPostal) plaza("030", "031", *b.plazaPostal);
        if (b.conContacto) pon("030", "040", {{40, b.telefono}, {55, b.fax}, {70, b.email}});
        if (b.iban) pon("030", "050", {{40, *b.iban}, {74, b.bic}});
        if (b.conBanco) pon("030", "060", {{40, b.banco}, {70, b.direccionBanco}});
        if (b.plazaBanco) plaza("030", "061", *b.plazaBanco);
        for (const PagoEuro& p : b.pagos) {
          // Leaving out 040/010 lowers the record counts by one but not the sums, since the amount
          // travels in 040/020.
          if (p.conPrimero) pon("040", "010", {});
          pon("040", "020", {{40, p.referencia},
                             {58, p.factura},
                             {78, p.fechaFactura},
                             {86, p.vencimiento},
                             {94, p.signo},
                             {95, Importe(p.centimos, 15)},
                             {110, p.divisa}});
          if (p.conImportador)
            pon("040", "030", {{74, p.estadistico}, {82, p.nifImportador}, {107, p.paisImportador},
                               {127, p.codigoPais}, {129, p.refProveedor}});
          if (p.conDescripcion) pon("040", "040", {{58, p.descripcion1}, {69, p.descripcion2}});
          // The sign has its own field, so `centimos` is given as a magnitude: 123456 with "-"
          // adds 123456 to the negatives. A blank sign counts as positive; a sign other than these
          // three is still written but adds to neither sum.
          if (p.signo == "+" || p.signo == " ") positivos += p.centimos;
          if (p.signo == "-") negativos += p.centimos;
        }
      }
      // The extra one is the 050/090 record itself, not yet written. In LogicoEuroCorrecto the
      // block has 4 records of its own, 15 for the first beneficiary and 6 for the second, so 25 +
      // 1 = 26.
      const long n = static_cast<long>(r.size() - inicio) + 1;
      const std::int64_t pos = o.positivos.value_or(positivos), neg = o.negativos.value_or(negativos);
      pon("050", "090", {{40, Importe(o.registros.value_or(n), 6)}, {46, Importe(pos, 18)}, {64, Importe(neg, 18)}});
      // Adds the declared sums, not the ones computed from the payments, so a wrong block total
      // does not also make the file total disagree with its blocks.
      positivosFichero += pos;
      negativosFichero += neg;
    }
    // The closing record belongs to the presenter; without this it would carry the last ordering
    // party's identity.
    nifActual = nif;
    sufijoActual = sufijo;
    // Counts the records really written, whatever the blocks declare, plus this one: 1 + 26 + 1 =
    // 28 for LogicoEuroCorrecto.
    const long n = static_cast<long>(r.size()) + 1;
    pon("050", "099", {{40, Importe(registros.value_or(n), 6)},
                       {46, Importe(positivos.value_or(positivosFichero), 18)},
                       {64, Importe(negativos.value_or(negativosFichero), 18)}});
    return r;
  }
};

// Everything else keeps its default, including the invoice number, so payments made here share it
// until a caller sets another.
inline PagoEuro PagoEuroDe(std::string referencia, std::string signo, std::int64_t centimos) {
  PagoEuro p;
  p.referencia = std::move(referencia);
  p.signo = std::move(signo);
  p.centimos = centimos;
  return p;
}

// A correct logical file: one ordering party with an address and two
// beneficiaries, the first with every optional record and two payments
// (one with its importer and description records), the second with none
// and one payment of each sign.
inline LogicoEuro LogicoEuroCorrecto() {
  LogicoEuro l;
  OrdenanteEuro o;
  o.domicilio = "PASEO DE LA CASTELLANA 100";
  // Default values, but the optional is now set, and that is what makes Escribe write 020/031.
  o.plaza = PlazaEuro{};
  BeneficiarioEuro a;
  a.domicilioPostal = "APARTADO DE CORREOS 55";
  a.plazaPostal = PlazaEuro{"08001", "BARCELONA", "BARCELONA", "ESPAÑA", "ES"};
  a.conContacto = true;
  a.iban = "ES7921000813610123456789";
  a.conBanco = true;
  a.plazaBanco = PlazaEuro{"46001", "VALENCIA", "VALENCIA", "ESPAÑA", "ES"};
  PagoEuro p1 = PagoEuroDe("ORDEN0000000000001", "+", 123456);
  p1.conImportador = true;
  p1.conDescripcion = true;
  a.pagos = {p1, PagoEuroDe("ORDEN0000000000002", " ", 50000)};
  BeneficiarioEuro b;
  b.nif = "X1234567L";
  b.sufijo = "";
  b.nombre = "MARÍA NÚÑEZ";
  b.clasificacion = "2";
  PagoEuro p3 = PagoEuroDe("ORDEN0000000000003", "+", 99999999);
  p3.conPrimero = false;
  p3.factura = "FRA-2024-0003";
  // By default the file declares 123456 + 50000 + 99999999 = 100173455 cents of positives and
  // 123456 of negatives.
  b.pagos = {p3, PagoEuroDe("ORDEN0000000000004", "-", 123456)};
  o.beneficiarios = {a, b};
  l.ordenantes.push_back(o);
  return l;
}

}  // namespace qz::prueba
