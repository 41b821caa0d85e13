// The framework's pieces that every reader relies on: the "%s" formats of
// the column bindings and report lines, rows that move with their marks,
// cells made again from the file, and the progress of a read.
#include <array>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "formats/aeb/RegistrosVisorPagosDomiciliados.h"
#include "formats/lectores/Lector.h"
#include "platform/texto.h"
#include "tests/formats/aeb/aeb68_prueba.h"
#include "tests/formats/common/informes_prueba.h"

using namespace qz::lectores;
using namespace qz::prueba;

namespace {

TEST(FormateaTextos, FormatsOfTheParts) {
  struct Caso {
    const char* formato;
    std::vector<std::string> textos;
    std::string resultado;
  } casos[] = {
      {"%9.9s - %3.3s", {"A12345678", "000"}, "A12345678 - 000"},
      {"%5.5s", {"Versión"}, "Versi"},
      {"%13.13s,%2.2s", {"1.234", "56"}, "        1.234,56"},
      {"%-13.13s|", {"Nº Registros"}, "Nº Registros |"},
      {"%-.13s|", {"1.234.567.890.123"}, "1.234.567.890|"},
      {"%-30s|", {"Nombre"}, "Nombre                        |"},
      {"%s%%%s", {"a", "b"}, "a%b"},
      // Fewer texts than conversions: the rest are empty.
      {"[%3s]", {}, "[   ]"},
  };
  for (const Caso& c : casos) EXPECT_EQ(FormateaTextos(c.formato, c.textos), c.resultado) << c.formato;
  EXPECT_THROW(FormateaTextos("%d", {}), std::invalid_argument);
  // A table of titles ends at its first null: the conversions after it are
  // blank.
  constexpr std::array<const char*, 4> kTitulos{"Nombre", "P", nullptr, "oculto"};
  EXPECT_EQ(FormateaTextos("%-7s|%2s|%3s|%s", kTitulos), "Nombre | P|   |");
}

TEST(FormateaTextos, TemplatesTakeTheirFieldsFromTheRowsRecords) {
  const std::string a = "0123456789";
  const std::string b = "0000123456";
  const std::string_view registros[] = {a, b};
  constexpr Plantilla p("%3.3s|%s,%s|%s", {C(2, 3), En(1, C(0, 8, Miles)), En(1, C(8, 2)), En(2, C(0, 2))});
  // A slot without a record (an optional record the row lacks) gives
  // empty fields, which a width still pads; a cell made only of such
  // fields is empty.
  EXPECT_EQ(p.Aplica(registros), "234|1.234,56|");
  constexpr Plantilla ausente("%2.2s/%2.2s|%.6s", {En(2, C(0, 2)), En(2, C(2, 2)), En(3, C(0, 6, Miles))});
  EXPECT_EQ(ausente.Aplica(registros), "  /  |");
  EXPECT_EQ(ausente.Celda(registros), "");
  EXPECT_EQ(p.Celda(registros), p.Aplica(registros));
  EXPECT_EQ(SinBlancosDerecha("AB  C   "), "AB  C");
  EXPECT_EQ(Miles("-000001234"), "-1234");
  EXPECT_EQ(Miles("9223372036854775807"), "9.223.372.036.854.775.807");
  EXPECT_EQ(ImporteMiles("000012345678"), "123.456,78");
  EXPECT_EQ(ImporteMiles("5"), "0,5");
  EXPECT_EQ(FechaAaaammdd("20240229"), "29/02/2024");
  EXPECT_EQ(FechaAaaammdd("        "), "");
  EXPECT_TRUE(EsUnoDe("EUR", {"USD", "EUR"}));
  EXPECT_FALSE(EsUnoDe("EU", {"USD", "EUR"}));
  EXPECT_EQ(ConSigno(true, "1.234,56"), "-1.234,56");
  EXPECT_TRUE(SoloDigitos("0123456789"));
  EXPECT_FALSE(SoloDigitos("01234 6789"));
  EXPECT_EQ(ConSigno(false, "1.234,56"), "1.234,56");
}

// A record layout gives an amount the width of its digits; grouped, the
// same digits take more room. The precision of a conversion cuts a field's
// own characters, never the text a transformation made of them: that is
// shown whole, and what follows it moves on.
TEST(FormateaTextos, WhatATransformationMakesIsNeverCut) {
  const std::string registro = "123456789012345|20240229|ABCDEFGHIJ";
  const struct {
    Plantilla plantilla;
    std::string resultado;
  } casos[] = {
      // 13 whole digits are 17 characters grouped.
      {Plantilla("%.13s,%2.2s|", {C(0, 13, Miles), C(13, 2)}), "1.234.567.890.123,45|"},
      {Plantilla("[%13.13s]", {C(0, 12, Miles)}), "[123.456.789.012]"},
      {Plantilla("[%-14.14s]", {C(0, 15, ImporteMiles)}), "[1.234.567.890.123,45]"},
      {Plantilla("[%5.5s]", {C(16, 8, FechaAaaammdd)}), "[29/02/2024]"},
      // A width still pads what is shorter.
      {Plantilla("[%17.17s]", {C(5, 10, Miles)}), "[    6.789.012.345]"},
      // The field's own characters are cut to the layout's width.
      {Plantilla("[%5.5s|%-3.3s]", {C(25, 10), C(0, 15)}), "[ABCDE|123]"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.plantilla.Aplica(registro), c.resultado) << c.plantilla.Formato();
}

// Miles reads a field as atol does and groups it as the file tasks'
// FormateaNumeroMiles does, whatever the field holds.
TEST(FormateaTextos, MilesIsAtolGroupedByTheFileTasks) {
  const char* campos[] = {"", "0", "000000000", "7", "999", "0001000", "1234567", "  +12345", "\t\n 42x", "-0000",
                          "-000123", "-1234567", "00000000012345678901", "9223372036854775807",
                          "9223372036854775808", "99999999999999999999999", "-9223372036854775808",
                          "-9223372036854775809", "-", "+", "AB12", " 1 2", "000000000000000000000000001000"};
  for (const char* c : campos)
    EXPECT_EQ(Miles(c), CTareasFicherosSEPA::FormateaNumeroMiles(qz::texto::AtolC(c))) << '"' << c << '"';
}

TEST(InformeTexto, HeadsRunToTheirWidthAfterTheLineFeed) {
  InformeTexto informe;
  informe.CabeceraHasta("--- ORDENANTE ", 20);
  informe.CabeceraHasta("\n--- B ", 10);
  EXPECT_EQ(informe.Texto(), "\n--- ORDENANTE ------\n\n--- B ----");
}

TEST(Lista, RowsInsertedAboveMoveMarksAndTextsDown) {
  static constexpr Columna kColumnas[] = {ColTexto("Texto"), ColMarcador("")};
  Lista l(1, kColumnas);
  l.InsertaFila();
  l.PonTexto(0, 0, "primera");
  l.PonMarcador(0);
  l.Marca(0, 0);
  l.InsertaFila(0);
  l.PonTexto(0, 0, "segunda");
  EXPECT_EQ(l.Volcado(), "segunda | \nprimera | +\n");
  EXPECT_EQ(l.Marcas(), (std::vector<Marca>{{1, 0}}));
  EXPECT_TRUE(l.Marcada(1, 0));
  EXPECT_FALSE(l.Marcada(0, 0));
  l.Vacia();
  EXPECT_EQ(l.Filas(), 0);
  EXPECT_TRUE(l.Marcas().empty());
}

TEST(Lista, CellsOutsideTheListAreNeverKept) {
  static constexpr Columna kTres[] = {ColTexto("A"), ColTexto("B"), ColTexto("C")};
  Lista l(1, kTres);
  l.InsertaFila();
  for (auto [fila, columna] : {std::pair{0, 3}, {0, -1}, {1, 0}, {-1, 0}}) {
    l.Marca(fila, columna);
    l.PonTexto(fila, columna, "fuera");
  }
  EXPECT_TRUE(l.Marcas().empty());
  EXPECT_EQ(l.Volcado(), " |  | \n");

  // Fewer columns for the same rows: what the dropped ones held goes.
  l.PonTexto(0, 0, "a");
  l.PonTexto(0, 2, "c");
  l.Marca(0, 0);
  l.Marca(0, 2);
  l.PonColumnas(std::span<const Columna>(kTres).first(2));
  EXPECT_EQ(l.Marcas(), (std::vector<Marca>{{0, 0}}));
  l.PonColumnas(kTres);
  EXPECT_EQ(l.Volcado(), "a |  | \n");
}

TEST(Lista, AColumnOfAnAbsentRecordIsEmpty) {
  // Slot 1 is an optional record; its field is never blanks of its width.
  static constexpr Columna kColumnas[] = {Col("Uno", "%3.3s", {C(0, 3)}), Col("Otro", "%2.2s|", {En(1, C(0, 2))}),
                                          Col("Ambos", "%s-%s", {C(0, 1), En(1, C(0, 1))})};
  Lista l(1, kColumnas, 2);
  l.AnadeFila({-1});
  EXPECT_EQ(l.Volcado(), " |  | \n");
}

TEST(Lista, TitlesSetOnReadingStay) {
  static constexpr Columna kColumnas[] = {ColTexto("A"), ColTexto("B")};
  Lista l(1, kColumnas);
  l.InsertaFila();
  l.PonTitulo(0, "NIF");
  l.PonTitulo(7, "fuera");
  l.Vacia();
  EXPECT_EQ(l.Titulo(0), "NIF");
  EXPECT_EQ(l.Titulo(1), "B");
  EXPECT_EQ(l.Titulo(7), "");
}

TEST(InformeTexto, HeadsToAWidthAndOncePerRun) {
  InformeTexto t;
  t.CabeceraHasta("--- A ", 10);
  t.CabeceraApartado(1, "\n--- B ", 10);
  t.CabeceraApartado(1, "\n--- B ", 10);
  t.CabeceraApartado(2, "\n--- C ", 10);
  t.CabeceraApartado(1, "\n--- B ", 10);
  EXPECT_EQ(t.Texto(), "\n--- A ----\n\n--- B ----\n\n--- C ----\n\n--- B ----");
  // A new body starts with no section written.
  t.Toma();
  t.CabeceraApartado(1, "--- B ", 8);
  EXPECT_EQ(t.Texto(), "\n--- B --");
}

class Esqueleto : public PruebaLector {
 protected:
  Esqueleto() : PruebaLector("pagos.txt") {}
};

TEST_F(Esqueleto, ProgressAndCellsReadAgainFromTheFile) {
  Escribe(LogicoAeb68Correcto().Escribe(), Forma::Ebcdic);
  CRegistrosVisorPagosDomiciliados lector;
  std::vector<long> progreso;
  lector.PonProgreso([&](long leidos) { progreso.push_back(leidos); });
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  lector.LeeFicheroLogico(ruta, 0);
  ASSERT_EQ(progreso.size(), 15u);
  EXPECT_EQ(progreso.front(), 1);
  EXPECT_EQ(progreso.back(), 15);

  // The rows keep offsets: their cells come from the file that was read,
  // also after it has been replaced by another.
  const Lista& beneficiarios = lector.Modelo().ListaId(CRegistrosVisorPagosDomiciliados::kListaBeneficiarios);
  const std::string antes = beneficiarios.Volcado();
  EXPECT_NE(antes.find("TALLERES GARCÍA Y HERMANOS SA"), std::string::npos);
  Escribe({Registro(100, {{0, "otra cosa"}})});
  EXPECT_EQ(beneficiarios.Volcado(), antes);
}

// Fingerprints by blocks of the file, seen through the stream a reading
// reads with and the source that reads records back: 600-character records
// with CR LF, so that some run from one 64 KiB block into the next. A block
// changed anywhere (a byte no record shows, an end of line) or cut off
// gives none of its records back, and a record that runs into a changed
// block is refused as well; the other blocks read as they were read, and a
// block written back as it was reads again.
class Bloques : public Esqueleto {
 protected:
  static constexpr int kRegistros = 400;  // about 3.7 blocks
  static constexpr off_t kLinea = 602;
  static std::string Texto(int n) { return Registro(600, {{0, "REGISTRO " + std::to_string(n)}, {599, "#"}}); }
  static off_t Posicion(int n) { return n * kLinea; }
  void SetUp() override {
    std::vector<std::string> registros;
    for (int n = 0; n < kRegistros; ++n) registros.push_back(Texto(n));
    Escribe(registros);
    datos = LeeTodo(ruta);
  }
  // Reads the whole file through a fingerprinting stream, as a reading
  // does (from `desde`, going back to `atras` once it has read half of it
  // when that is set).
  std::shared_ptr<HuellasRegistros> Lee(off_t desde = 0, off_t atras = -1) {
    auto huellas = std::make_shared<HuellasRegistros>(ruta);
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    FILE* f = HuellasRegistros::AbreLectura(huellas, fd, desde, buffer.data(), buffer.size());
    EXPECT_NE(f, nullptr);
    char linea[700];
    for (int n = 0; std::fgets(linea, sizeof linea, f) != nullptr; ++n)
      if (atras >= 0 && n == kRegistros / 2) std::fseek(f, atras, SEEK_SET);
    std::fclose(f);
    return huellas;
  }
  FuenteRegistros Fuente(const std::shared_ptr<HuellasRegistros>& huellas) const {
    return FuenteRegistros(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC), 601, true, huellas);
  }
  std::string datos;
  std::array<char, 8192> buffer{};
};

TEST_F(Bloques, ABlockChangedAnywhereGivesNoneOfItsRecordsBack) {
  const std::shared_ptr<HuellasRegistros> huellas = Lee();
  EXPECT_EQ(huellas->Fin(), static_cast<off_t>(datos.size()));
  // The records around the end of the first block: 108 runs into the second.
  const int primero = 107, cruza = 108, segundo = 109;
  ASSERT_LT(Posicion(cruza), HuellasRegistros::kBloque);
  ASSERT_GT(Posicion(cruza) + 600, HuellasRegistros::kBloque);
  std::vector<std::string> avisos;
  HuellasRegistros::AlCambiar([&](const std::string& texto) { avisos.push_back(texto); });
  for (int n : {0, primero, cruza, segundo, kRegistros - 1}) EXPECT_EQ(Fuente(huellas).Lee(Posicion(n)), Texto(n)) << n;

  struct Caso {
    const char* nombre;
    off_t donde;  // a byte of the second block
    std::string bytes;
  } casos[] = {
      {"a byte of a record none reads back", Posicion(150) + 300, "X"},
      {"an end of line", Posicion(150) - 2, "  "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_TRUE(EscribeEnSitio(ruta, c.donde, c.bytes));
    for (int n : {cruza, segundo, 200}) {
      EXPECT_TRUE(Fuente(huellas).Lee(Posicion(n)).empty()) << n;
      EXPECT_TRUE(Fuente(huellas).LeeEnOrden(Posicion(n)).empty()) << n;
    }
    for (int n : {0, primero, 300}) EXPECT_EQ(Fuente(huellas).Lee(Posicion(n)), Texto(n)) << n;
    ASSERT_TRUE(EscribeEnSitio(ruta, 0, datos));
    EXPECT_EQ(Fuente(huellas).Lee(Posicion(cruza)), Texto(cruza));
  }
  // Cut off in the third block: from there on nothing, before it all.
  ASSERT_TRUE(CortaEnSitio(ruta, Posicion(250)));
  EXPECT_TRUE(Fuente(huellas).Lee(Posicion(230)).empty());
  EXPECT_EQ(Fuente(huellas).Lee(Posicion(cruza)), Texto(cruza));
  // The change was told once.
  EXPECT_EQ(avisos.size(), 1u);
  HuellasRegistros::AlCambiar({});
}

TEST_F(Bloques, OnlyWhatTheReadingReadAndAsItReadItIsTrusted) {
  // A reading from the middle of the file: what lies before it was never read.
  const std::shared_ptr<HuellasRegistros> desdeMedio = Lee(Posicion(200));
  EXPECT_EQ(desdeMedio->Inicio(), Posicion(200));
  EXPECT_EQ(Fuente(desdeMedio).Lee(Posicion(250)), Texto(250));
  EXPECT_TRUE(Fuente(desdeMedio).Lee(Posicion(10)).empty());
  // A reading that goes back over what it read starts over there: only what
  // it reads from then on is trusted.
  // (The stream reads again from its buffer's boundary below the record.)
  const std::shared_ptr<HuellasRegistros> atras = Lee(0, Posicion(150));
  EXPECT_LE(atras->Inicio(), Posicion(150));
  EXPECT_GT(atras->Inicio(), Posicion(10));
  EXPECT_TRUE(Fuente(atras).Lee(Posicion(10)).empty());
  EXPECT_EQ(Fuente(atras).Lee(Posicion(150)), Texto(150));
  EXPECT_EQ(Fuente(atras).Lee(Posicion(300)), Texto(300));
  // A source keeps the last records it read: one changed in place since is
  // compared with the block in hand, and refused.
  const std::shared_ptr<HuellasRegistros> huellas = Lee();
  FuenteRegistros fuente = Fuente(huellas);
  EXPECT_EQ(fuente.LeeEnOrden(Posicion(20)), Texto(20));
  ASSERT_TRUE(EscribeEnSitio(ruta, Posicion(21) + 10, "CAMBIADO"));
  EXPECT_TRUE(fuente.Lee(Posicion(21)).empty());
  EXPECT_EQ(fuente.Lee(Posicion(20)), Texto(20));
}

// A reading's records read back: as they were read, or (changed in place
// since, or cut off) empty, never their new text; the change is told once,
// with the notice that names the file, and what did not change still reads.
TEST_F(Esqueleto, ARecordChangedInPlaceOrCutAfterTheReadingIsNeverShown) {
  for (Forma forma : {Forma::TextoCrLf, Forma::Ebcdic}) {
    SCOPED_TRACE(static_cast<int>(forma));
    Escribe(LogicoAeb68Correcto().Escribe(), forma);
    std::vector<std::string> avisos;
    HuellasRegistros::AlCambiar([&](const std::string& texto) { avisos.push_back(texto); });
    CRegistrosVisorPagosDomiciliados lector;
    ASSERT_EQ(lector.Abre(ruta, false), 1);
    lector.LeeFicheroLogico(ruta, 0);
    const Lista& beneficiarios = lector.Modelo().ListaId(CRegistrosVisorPagosDomiciliados::kListaBeneficiarios);
    ASSERT_EQ(beneficiarios.Filas(), 2);
    // A cell of a record read as empty: only its format's blanks and marks.
    const auto sinDatos = [](const std::string& t) { return t.find_first_not_of(" |-/,.\n") == std::string::npos; };
    const std::string primera = beneficiarios.Celda(0, 1);
    EXPECT_NE(primera.find("PROVEEDORES DEL NORTE SL"), std::string::npos);
    EXPECT_TRUE(avisos.empty());

    // The second beneficiary's name (not drawn yet) changed where the file
    // lies: its cell is empty; the first's is as it was read.
    const std::string datos = LeeTodo(ruta);
    const auto bytes = [forma](const std::string& t) { return forma == Forma::Ebcdic ? ALatin1AEbcdic(t) : t; };
    const std::size_t donde = datos.find(bytes("TALLERES"));
    ASSERT_NE(donde, std::string::npos);
    ASSERT_TRUE(EscribeEnSitio(ruta, static_cast<off_t>(donde), bytes("OTRA COS")));
    EXPECT_TRUE(sinDatos(beneficiarios.Celda(1, 1))) << beneficiarios.Celda(1, 1);
    EXPECT_EQ(beneficiarios.Celda(0, 1), primera);
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "Atención, el fichero \"" + ruta +
                             "\" ha sido modificado o eliminado desde que se leyó.\nVuelva a abrirlo para revisarlo "
                             "de nuevo.");

    // Cut off: nothing it had not read back yet reads any more (the
    // header's list is all empty), and nothing is told again.
    ASSERT_TRUE(CortaEnSitio(ruta, 0));
    const std::string cabecera = lector.Modelo().ListaId(CRegistrosVisorPagosDomiciliados::kListaCabecera).Volcado();
    EXPECT_TRUE(sinDatos(cabecera)) << cabecera;
    EXPECT_TRUE(sinDatos(beneficiarios.Celda(1, 1)));
    EXPECT_EQ(avisos.size(), 1u);
    HuellasRegistros::AlCambiar({});
  }
}

// A check declared once, shown by every column that names it: the detail's
// marks come from the records, the reading's from the check that failed.
bool EsAoB(std::string_view v) { return v == "A" || v == "B"; }
constexpr Comprobacion kTipo{C(0, 1), EsAoB, "Error en el registro %d: tipo (%1.1s) no permitido.\n"};
constexpr Comprobacion kOtra{C(1, 1), EsAoB, "Error en el registro %d: otra (%1.1s).\n"};

TEST_F(Esqueleto, AChecksColumnsAreRedWhereverItFindsTheFieldWrong) {
  Escribe({"A1", "X2", "B3"});
  static constexpr Columna kLista[] = {Col("Tipo", "%1.1s", {C(0, 1)}).Comprueba(kTipo), Col("N", "%1.1s", {C(1, 1)}),
                                       Col("Tipo otra vez", "%s", {C(0, 2)}).Comprueba(kTipo)};
  Lista l(1, kLista);
  l.PonFuente(std::make_shared<FuenteRegistros>(::open(ruta.c_str(), O_RDONLY), 4, true));
  // The last row's record can no longer be read (beyond the file's end):
  // nothing in it is wrong.
  for (off_t p : {0, 4, 8, 400}) l.AnadeFila({p});
  for (int f = 0; f < l.Filas(); ++f) l.MarcaComprobaciones(f);
  EXPECT_EQ(l.Marcas(), (std::vector<Marca>{{1, 0}, {1, 2}}));
  // The reading's mark of a failed check, in the same columns.
  l.MarcaColumnas(2, kTipo);
  l.MarcaColumnas(2, kOtra);  // no column of this list shows it
  EXPECT_EQ(l.Marcas(), (std::vector<Marca>{{1, 0}, {1, 2}, {2, 0}, {2, 2}}));
}

// A check that applies only when another field of the record has a value
// (an account checked as an IBAN only when its type says it is one): a row
// of another type is never red, whatever its field holds; a record too
// short to hold the condition is of no type.
bool EsDigito(std::string_view v) { return v.size() == 1 && v[0] >= '0' && v[0] <= '9'; }
constexpr Comprobacion kSiA = Comprobacion{C(1, 1), EsDigito, "Error en el registro %d: (%1.1s).\n"}.Si(C(0, 1), "A");

TEST_F(Esqueleto, AConditionalCheckMarksOnlyTheRowsItAppliesTo) {
  Escribe({"AX", "BX", "A1", "", "AY"});
  static constexpr Columna kLista[] = {Col("Tipo", "%1.1s", {C(0, 1)}), Col("Cuenta", "%1.1s", {C(1, 1)}).Comprueba(kSiA)};
  Lista l(1, kLista);
  l.PonFuente(std::make_shared<FuenteRegistros>(::open(ruta.c_str(), O_RDONLY), 4, true));
  for (off_t p : {0, 4, 8, 12, 14}) l.AnadeFila({p});
  for (int f = 0; f < l.Filas(); ++f) l.MarcaComprobaciones(f);
  EXPECT_EQ(l.Marcas(), (std::vector<Marca>{{0, 1}, {4, 1}}));
  EXPECT_TRUE(kSiA.Aplica("A"));
  EXPECT_FALSE(kSiA.Aplica("B"));
  EXPECT_FALSE(kSiA.Aplica(""));
  EXPECT_TRUE(kTipo.Aplica(""));  // a check with no condition always applies
}

// A field with two checks (its own form, and one that applies only on a
// condition): its cell is red by either.
constexpr Comprobacion kNoC{C(0, 1), [](std::string_view v) { return v != "C"; }, nullptr};

TEST_F(Esqueleto, AColumnIsRedByEitherOfItsTwoChecks) {
  Escribe({"A1", "AX", "BX", "C1"});
  static constexpr Columna kLista[] = {Col("Todo", "%s", {C(0, 2)}).Comprueba(kNoC).Comprueba(kSiA)};
  Lista l(1, kLista);
  l.PonFuente(std::make_shared<FuenteRegistros>(::open(ruta.c_str(), O_RDONLY), 4, true));
  for (off_t p : {0, 4, 8, 12}) l.AnadeFila({p});
  for (int f = 0; f < l.Filas(); ++f) l.MarcaComprobaciones(f);
  EXPECT_EQ(l.Marcas(), (std::vector<Marca>{{1, 0}, {3, 0}}));
  l.MarcaColumnas(0, kSiA);
  EXPECT_TRUE(l.Marcada(0, 0));
}

// A mandatory field's check declared on its column only places its line
// among the record's: its column is never red.
constexpr Comprobacion kSoloLinea = Comprobacion{C(0, 1), EsAoB, "(%1.1s)\n"}.SoloLinea();

TEST_F(Esqueleto, ALineOnlyCheckPaintsNoCell) {
  Escribe({"X1", "A1"});
  static constexpr Columna kLista[] = {Col("Tipo", "%1.1s", {C(0, 1)}).Comprueba(kSoloLinea)};
  Lista l(1, kLista);
  l.PonFuente(std::make_shared<FuenteRegistros>(::open(ruta.c_str(), O_RDONLY), 4, true));
  for (off_t p : {0, 4}) l.AnadeFila({p});
  for (int f = 0; f < l.Filas(); ++f) l.MarcaComprobaciones(f);
  l.MarcaColumnas(0, kSoloLinea);
  EXPECT_TRUE(l.Marcas().empty());
  EXPECT_TRUE(kSoloLinea.Falla("X1"));
  EXPECT_EQ(l.Comprobaciones(0).size(), 1u);
}

}  // namespace
