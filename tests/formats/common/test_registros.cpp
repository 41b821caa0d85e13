// Record reading, the EBCDIC table, the small file helpers and the message
// and termination services.
#include <iconv.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>

#include "formats/common/Ebcdic.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;

namespace {

// Checks the conversion table against iconv, then drives CTareasFicherosSEPA on small files
// written into a temporary installation. The reading tests let AbreFichero detect the format, then
// open a stream of their own and step through it with LeeRegistro. The message tests open nothing:
// they set ruta, interactivo or numeroRegistro by hand and look at the boxes, standard output or
// the error file under trabajo/TMP.MV. An end of the process reaches the tests as a FinProceso
// exception.
TEST(Ebcdic, TableIsCodePage284AsTheSystemConvertsIt) {
  iconv_t cd = iconv_open("ISO-8859-1", "IBM284");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0; b < 256; ++b) {
    char entrada = static_cast<char>(b);
    char salida = 0;
    char* pe = &entrada;
    char* ps = &salida;
    // iconv advances both pointers and counts both sizes down to 0, so they are set up again for
    // every byte.
    std::size_t ne = 1, ns = 1;
    ASSERT_NE(iconv(cd, &pe, &ne, &ps, &ns), static_cast<std::size_t>(-1)) << b;
    // Where char is signed, bytes from 0x80 up would compare as negative numbers without the cast.
    EXPECT_EQ(static_cast<unsigned char>(salida), qz::formatos::kEbcdic284ALatin1[b]) << "byte " << b;
  }
  iconv_close(cd);
  // The Spanish letters where the code page differs from 037.
  EXPECT_EQ(CTareasFicherosSEPA::ConvierteEbcdic("\x6A\x7B\x4A\x5A"), "ñÑ[]");
}

class Registros : public ::testing::Test {
 protected:
  InstalacionTemporal instalacion;
  // Must stay declared after instalacion: members are initialised in declaration order and this
  // one calls it.
  std::string ruta = instalacion.Ruta("datos.txt");
};

// Records of exactly the record length with CR LF, an empty line and extra
// empty lines at the end: every call returns the next record.
TEST_F(Registros, LineEndsAndEmptyLinesAreSkipped) {
  const std::string a = Registro(20, {{0, "01ORD34145001"}});
  const std::string b = Registro(20, {{0, "02"}});
  EscribeFichero(ruta, "\r\n" + a + "\r\n\n" + b + "\r\n\r\n\n");
  CTareasFicherosSEPA t;
  ASSERT_TRUE(t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, 20));
  EXPECT_EQ(t.esAscii, 1);
  // AbreFichero serves here to detect the format; reading starts from a fresh stream with the
  // count at zero.
  t.fichero = std::fopen(ruta.c_str(), "rb");
  t.numeroRegistro = 0;
  char registro[kTamanoRegistroLeido];
  EXPECT_EQ(std::string(t.LeeRegistro(registro)), a);
  EXPECT_EQ(std::string(t.LeeRegistro(registro)), b);
  // The empty lines after b are still unread, so the end shows up in the third call, which skips
  // them and finds no record.
  EXPECT_FALSE(std::feof(t.fichero));
  t.LeeRegistro(registro);
  EXPECT_TRUE(std::feof(t.fichero));
  // Two records plus the call that met the end; skipped empty lines do not count.
  EXPECT_EQ(t.numeroRegistro, 3);
  std::fclose(t.fichero);
  t.fichero = nullptr;
}

TEST_F(Registros, EbcdicRecordsAreConvertedOnReading) {
  const std::string a = Registro(600, {{0, "01ORD34145001"}, {100, "Señor Ñúñez"}});
  EscribeFichero(ruta, Fichero({a, Registro(600, {{0, "99ORD"}})}, Forma::Ebcdic));
  CTareasFicherosSEPA t;
  ASSERT_TRUE(t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, 0));
  EXPECT_EQ(t.esAscii, 0);
  // Given 0 as the length, AbreFichero settles on one more than the 600 characters of a record.
  EXPECT_EQ(t.tamanoBuffer, 601);
  t.fichero = std::fopen(ruta.c_str(), "rb");
  const RegistroLeido r = t.LeeRegistro();
  EXPECT_EQ(std::string(r.texto), a);
  std::fclose(t.fichero);
  t.fichero = nullptr;
}

TEST(CopiaCampo, BlanksTheFieldAndDropsTheLineEnd) {
  char destino[8];
  // A writable array, not a literal, because CopiaCampo cuts the line end off the source itself.
  char corto[] = "abc\r\n";
  CTareasFicherosSEPA::CopiaCampo(destino, corto, 6);
  EXPECT_EQ(std::string(destino, 6), "abc   ");
  EXPECT_STREQ(corto, "abc");
  char largo[] = "abcdefghij";
  // The filler shows that bytes 6 and 7, past the field's width, stay untouched.
  std::memset(destino, 'x', sizeof destino);
  CTareasFicherosSEPA::CopiaCampo(destino, largo, 6);
  EXPECT_EQ(std::string(destino, 8), "abcdefxx");  // no terminator written
}

TEST_F(Registros, FileHelpers) {
  EscribeFichero(ruta, "x");
  EscribeFichero(instalacion.Ruta(".oculto"), "x");
  EXPECT_EQ(CTareasFicherosSEPA::ExisteFichero(ruta.c_str()), 1);
  // A directory does not count as a file, and neither does an existing file whose name starts with
  // a dot.
  EXPECT_EQ(CTareasFicherosSEPA::ExisteFichero(instalacion.Raiz().c_str()), 0);
  EXPECT_EQ(CTareasFicherosSEPA::ExisteFichero(instalacion.Ruta(".oculto").c_str()), 0);
  EXPECT_EQ(CTareasFicherosSEPA::ExisteFichero(instalacion.Ruta("falta").c_str()), 0);
  EXPECT_STREQ(DameNombreFichero("/a/b/c.txt"), "c.txt");
  EXPECT_STREQ(DameNombreFichero("c.txt"), "c.txt");
}

TEST_F(Registros, InteractiveMessagesAreBoxesWithTheLevelsIcon) {
  GuionMensajes guion;
  guion.Espera("uno").Espera("dos").Espera("tres").Espera("cuatro").Espera("cinco");
  CTareasFicherosSEPA t;
  t.interactivo = 1;
  t.MuestraMensaje("", 3);  // nothing
  int nivel = 1;
  for (const char* texto : {"uno", "dos", "tres", "cuatro", "cinco"}) t.MuestraMensaje(texto, nivel++);
  const auto r = guion.Recibidos();
  // Asserted, since the lines below index five entries; it also proves that the empty text opened
  // no box.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].tipo, qz::TipoMensaje::Informacion);
  EXPECT_EQ(r[1].tipo, qz::TipoMensaje::Pregunta);
  EXPECT_EQ(r[2].tipo, qz::TipoMensaje::Stop);
  EXPECT_EQ(r[3].tipo, qz::TipoMensaje::Aviso);
  EXPECT_EQ(r[4].tipo, qz::TipoMensaje::Informacion);
}

TEST_F(Registros, BatchMessagesAreAppendedToTheErrorFile) {
  CTareasFicherosSEPA t;
  t.ruta = ruta;
  testing::internal::CaptureStdout();
  t.MuestraMensaje("primero\n", 3);
  t.MuestraMensaje("segundo\n", 3);
  // Standard output gets the file's base name before each text; the error file holds the bare
  // text.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "datos.txt: primero\ndatos.txt: segundo\n");
  EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/datos.txt.error")), "primero\nsegundo\n");
}

TEST_F(Registros, RecordErrorsNameTheLogicalFileFromTheSecondOn) {
  CTareasFicherosSEPA t;
  t.ruta = ruta;
  t.numeroRegistro = 7;
  // A static setting that outlives this test, so it is put back below; EXPECT_THROW lets the run
  // get there even when a check fails.
  CTareasFicherosSEPA::EstableceFamiliaSepa(true);
  EXPECT_THROW(t.ErrorRegistro("causa", 0), FinProceso);
  // The second argument counts logical files from 0: 2 is reported as 3, while 0 adds no mention.
  EXPECT_THROW(t.ErrorRegistro("causa", 2), FinProceso);
  CTareasFicherosSEPA::EstableceFamiliaSepa(false);
  EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/datos.txt.error")),
            "Error en el registro 7: causa\nError en el registro 7 (fichero lógico 3): causa\n");
}

TEST_F(Registros, AMobilityDirectoryThatCannotBeMadeIsLoggedAndEnds) {
  // A plain file already holding the directory's name makes the creation fail whatever the user's
  // permissions.
  EscribeFichero(instalacion.Ruta("trabajo/TMP.MV"), "un fichero donde iría el directorio");
  CTareasFicherosSEPA t;
  t.ruta = ruta;
  try {
    t.DameDirectorioMovilidad();
    FAIL() << "no termina";
  } catch (const FinProceso& fin) {
    EXPECT_EQ(fin.Codigo(), -1);
  }
  const std::string log = LeeTodo(instalacion.Ruta("trabajo/PeticionesMovilidad.log"));
  // rfind from position 0 matches at the start of the log or not at all; the system's own wording
  // after "causa: " is left unchecked.
  EXPECT_EQ(log.rfind("No se ha podido crear el directorio " + instalacion.Ruta("trabajo/TMP.MV") + ", causa: ", 0), 0u);
  EXPECT_NE(log.find("\r\nEl directorio debe existir para poder continuar. Consulte con el Administrador del "
                     "sistema.\n\n"),
            std::string::npos);
  // A batch message has nowhere to go either: the caller is told through
  // the same end, and no ".error" file appears.
  EXPECT_THROW(t.MuestraMensaje("x", 3), FinProceso);
}

}  // namespace
