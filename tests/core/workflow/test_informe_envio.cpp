// The send report: the text hash, what the writer lists under each section
// for each kind of application and sending mode, and what the checker and
// the reader make of reports written, tampered with or made by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

using Lista = std::vector<std::string>;

// Hash() always mixes in this key, so a test that compares with it or writes a report by hand must
// call ConClave() first. Otherwise the workflow works with another key and the hash lines differ.
constexpr const char* kClave = "clave-de-prueba";

// Holds one application in sending mode 3 and one workflow object that a test uses for all its
// calls. Tests that need other settings work on a copy of the application or change the member.
class InformeEnvio : public ::testing::Test {
 protected:
  void SetUp() override { a = f.Aplicacion("NOMINAS", {.modoEnvio = 3}); }
  // The report key of the tests that write reports by hand.
  static void ConClave(const char* clave = kClave) {
    // A failed ASSERT leaves only this helper and not the calling test, which goes on and fails at
    // its own checks.
    ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "ClaveInformeEnvio", clave));
  }
  std::string Ruta() const { return f.Envio("NOMINAS") + "/NOMINAS.quillex"; }
  // The hash line of the lines of a report (each ended by LF).
  std::string Hash(const std::string& lineas) const {
    std::string h;
    // The hash covers the report lines, then the application's name, then the key. The name and
    // the key are added for the hash only, so a report cannot pass for another application or
    // under another key. EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_EQ(CFicherosAplicacionQZ::HashTexto(lineas + "NOMINAS" + kClave, qz::flujo::kCalgSha256,
                                               qz::flujo::kFormatoHexadecimal, a, h),
              0u);
    return h;
  }
  // Writes a report by hand with a matching hash line.
  void EscribeFirmado(const std::string& lineas) const { f.Escribe(f.Envio("NOMINAS"), "NOMINAS.quillex", lineas + Hash(lineas)); }
  std::string UltimoLog() const {
    const auto l = f.Log("NOMINAS");
    // With no records the result is an empty string, so a comparison fails normally where back()
    // on an empty vector would be undefined.
    return l.empty() ? std::string() : l.back();
  }

  InstalacionFlujo f;
  t_Aplicacion a{};
  CFicherosAplicacionQZ flujo;
};

// Text hashes follow the same rules as file hashes: hexadecimal in blank-separated pairs, Base64
// without blanks, and an empty result with return value 0 for an unsupported algorithm or format.
TEST_F(InformeEnvio, HashDeTexto) {
  const struct {
    std::string texto;
    unsigned algoritmo;
    std::string formato, huella;
  } casos[] = {
      {"", qz::flujo::kCalgSha256, "Hexadecimal",
       "e3 b0 c4 42 98 fc 1c 14 9a fb f4 c8 99 6f b9 24 27 ae 41 e4 64 9b 93 4c a4 95 99 1b 78 52 b8 55"},
      {"", qz::flujo::kCalgSha256, "Base64", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
      {"abc", qz::flujo::kCalgSha1, "Hexadecimal", "a9 99 3e 36 47 06 81 6a ba 3e 25 71 78 50 c2 6c 9c d0 d8 9d"},
      // The text ends at its zero byte.
      {std::string("abc\0def", 7), qz::flujo::kCalgSha1, "Hexadecimal",
       "a9 99 3e 36 47 06 81 6a ba 3e 25 71 78 50 c2 6c 9c d0 d8 9d"},
      {"abc", qz::flujo::kCalgSha384, "Base64",
       "ywB1P0WjXou1oD1pmsZQBycsMqsO3tFjGotgWkP/W+2AhgcroefMI1i67KE0yCWn"},
      {"abc", qz::flujo::kCalgSha512, "Hexadecimal",
       "dd af 35 a1 93 61 7a ba cc 41 73 49 ae 20 41 31 12 e6 fa 4e 89 a9 7e a2 0a 9e ee e6 4b 55 d3 9a 21 92 99 2a 27 "
       "4f c1 a8 36 ba 3c 23 a3 fe eb bd 45 4d 44 23 64 3c e8 0e 2a 9a c9 4f a5 4c a4 9f"},
      // MD5 and unknown formats give no text.
      {"abc", 32771, "Hexadecimal", ""},
      {"abc", qz::flujo::kCalgSha256, "hexadecimal", ""},
  };
  for (const auto& c : casos) {
    // Old text in the output shows that the unsupported cases clear it and do not just leave it
    // alone.
    std::string h = "antes";
    EXPECT_EQ(CFicherosAplicacionQZ::HashTexto(c.texto, c.algoritmo, c.formato, a, h), 0u) << c.algoritmo;
    EXPECT_EQ(h, c.huella) << c.algoritmo << " " << c.formato;
  }
}

TEST_F(InformeEnvio, LoQueSeEnviaPorModoYTipoDeAplicacion) {
  ConClave();
  // Datos, firmas and listaHuellas are what the writer is given; enviados and asociados are what
  // it must put under each section. In the first case only X.cmp.cif has the compressed and
  // encrypted form, so it alone is sent, and plain X and both signatures are listed as associated.
  // In the mode 2 case the suffix .CIF in capitals counts as encrypted too.
  const struct {
    const char* caso;
    int modoEnvio, attached;
    bool comprime, cifra, huellas;
    Lista datos, firmas, listaHuellas;
    Lista enviados, asociados;
  } casos[] = {
      {"comprimida y cifrada, modo 1", 1, qz::flujo::kDetached, true, true, false,
       {"X", "X.cmp.cif"}, {"X.ANA.p7b", "NOMINAS.p7b"}, {},
       {"X.cmp.cif"}, {"X", "X.ANA.p7b", "NOMINAS.p7b"}},
      {"detached, modo 4: la habilitación una vez, tras las firmas", 4, qz::flujo::kDetached, false, false, false,
       {"X"}, {"X.ANA.p7b", "NOMINAS.p7b", "X.LUIS.p7b"}, {},
       {"X.ANA.p7b", "X.LUIS.p7b", "NOMINAS.p7b"}, {"X"}},
      {"modo 3 sin habilitación en el envío", 3, qz::flujo::kAttached, false, false, false,
       {"X", "Y"}, {"X.p7b", "Y.p7b", "NOMINAS.p7b"}, {},
       {"X", "Y", "X.p7b", "Y.p7b"}, {"NOMINAS.p7b"}},
      {"attached sin fichero de habilitación: sus firmas sin excepción", 5, qz::flujo::kAttachedSinHabilitacion, false,
       false, false, {"X"}, {"X.p7b", "NOMINAS.p7b"}, {},
       {"X", "X.p7b", "NOMINAS.p7b"}, {}},
      {"solo cifrada, modo 2", 2, qz::flujo::kDetached, false, true, false,
       {"X"}, {"X.ANA.p7b", "X.ANA.p7b.CIF", "NOMINAS.p7b"}, {},
       {"X.ANA.p7b.CIF"}, {"X", "X.ANA.p7b", "NOMINAS.p7b"}},
      {"lista de huellas: la lista y sus ficheros, cada nombre una vez", 3, qz::flujo::kAttached, false, false, true,
       {"NOMINAS.hash"}, {"NOMINAS.hash.p7b", "NOMINAS.p7b"}, {"f1.txt", "f2.txt"},
       {"NOMINAS.hash", "f1.txt", "f2.txt", "NOMINAS.hash.p7b"}, {"NOMINAS.p7b"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Each case changes a fresh copy, so no flag or mode carries over to the next one.
    t_Aplicacion b = a;
    b.iModoEnvio = c.modoEnvio;
    b.iAttached = c.attached;
    b.iComprimir = c.comprime;
    b.iCifrar = c.cifra;
    PonTexto(b.szVisualizador, c.huellas ? "VisorHuellas.exe" : "VisorEmbargos.exe");
    // The name already in the list must survive: the writer appends to the caller's list and does
    // not replace it.
    Lista enviados{"previo"};
    ASSERT_TRUE(flujo.FinalizaPreparacionEnvio(b, f.Envio("NOMINAS"), "20240131_174502", c.datos, c.firmas,
                                               c.listaHuellas, enviados));
    Lista esperados{"previo"};
    esperados.insert(esperados.end(), c.enviados.begin(), c.enviados.end());
    EXPECT_EQ(enviados, esperados);

    // Builds the expected report line by line: header, sent names, associated names, end line. All
    // cases write to the same path, so comparing the whole file also shows that a new report
    // replaces the old one.
    std::string lineas = "20240131_174502\n--- Enviados ---\n";
    for (const std::string& n : c.enviados) lineas += n + "\n";
    lineas += "--- Asociados no enviados ---\n";
    for (const std::string& n : c.asociados) lineas += n + "\n";
    lineas += "--- Fin ---\n";
    // The hash covers everything up to and including the line break after the end line. The hash
    // line itself comes last and has no line break.
    EXPECT_EQ(f.Lee(Ruta()), lineas + Hash(lineas));

    Lista nombres{"previo"};
    // Reads the report back with the same application, as its name is part of the hash. The reader
    // also appends, first the sent names and then the associated ones.
    EXPECT_TRUE(flujo.ObtenFicherosDeInforme(Ruta(), b, nombres));
    Lista todos{"previo"};
    todos.insert(todos.end(), c.enviados.begin(), c.enviados.end());
    todos.insert(todos.end(), c.asociados.begin(), c.asociados.end());
    EXPECT_EQ(nombres, todos);
  }
}

TEST_F(InformeEnvio, SinNadaQueEnviarNoHayInforme) {
  // With compression on, only compressed forms can be sent, and plain X is none. Having nothing to
  // send counts as success, and no report is written.
  a.iComprimir = 1;
  Lista enviados;
  EXPECT_TRUE(flujo.FinalizaPreparacionEnvio(a, f.Envio("NOMINAS"), "cabecera", {"X"}, {"X.ANA.p7b"}, {}, enviados));
  EXPECT_TRUE(enviados.empty());
  EXPECT_FALSE(qz::ficheros::Existe(Ruta()));

  // A report that cannot be written: the caller gets no names to send.
  const std::string fichero = f.Escribe(f.Raiz(), "fichero", "x");
  // A regular file stands where a directory is needed, so the report cannot be created. X.cmp
  // gives the writer something to send, without which it would succeed without trying to write.
  EXPECT_FALSE(flujo.FinalizaPreparacionEnvio(a, fichero + "/envio", "cabecera", {"X.cmp"}, {}, {}, enviados));
  EXPECT_TRUE(enviados.empty());
  // Calling rfind with position 0 tests for a prefix. What follows the path is the cause of the
  // failure, which is left open here.
  EXPECT_EQ(UltimoLog().rfind("Error preparando los ficheros de la aplicación para el envío por Quillex. Causa: " +
                                  fichero + "/envio/NOMINAS.quillex: ",
                              0),
            0u)
      << UltimoLog();
}

TEST_F(InformeEnvio, UnInformeCambiadoSeRechaza) {
  ConClave();
  Lista enviados;
  ASSERT_TRUE(flujo.FinalizaPreparacionEnvio(a, f.Envio("NOMINAS"), "20240131_174502", {"a.txt", "b.txt"},
                                             {"a.txt.p7b", "NOMINAS.p7b"}, {}, enviados));
  const std::string escrito = f.Lee(Ruta());
  EXPECT_TRUE(flujo.CompruebaInforme(Ruta(), a));

  // One character changed in any line above the hash line.
  const std::string manipulado = "No se ha podido comprobar el hash del informe NOMINAS.quillex. Causa: el informe ha sido manipulado.";
  // The hash line has no line break after it, so the last one in the file marks where it begins.
  const std::size_t hash = escrito.rfind('\n') + 1;
  // Takes every seventh position, which samples the header, the section lines and the names
  // without a run for each character.
  for (std::size_t i = 0; i < hash; i += 7) {
    // Overwriting a line break would join two lines and alter the layout, which is a different
    // case from a changed character.
    if (escrito[i] == '\n') continue;
    std::string cambiado = escrito;
    // Writes x, or y where an x already stands, so the text is sure to differ.
    cambiado[i] = cambiado[i] == 'x' ? 'y' : 'x';
    f.Escribe(f.Envio("NOMINAS"), "NOMINAS.quillex", cambiado);
    Lista nombres{"previo"};
    EXPECT_FALSE(flujo.ObtenFicherosDeInforme(Ruta(), a, nombres)) << i;
    // A rejected report adds no names, and what the caller had in the list stays.
    EXPECT_EQ(nombres, Lista{"previo"});
    EXPECT_EQ(UltimoLog(), manipulado) << i;
  }

  // Another application's name, another key, a hash line changed.
  f.Escribe(f.Envio("NOMINAS"), "NOMINAS.quillex", escrito);
  // The file is the intact one and only the name differs, which is enough to change the hash.
  t_Aplicacion otra = a;
  PonTexto(otra.szNombre, "PAGOS");
  EXPECT_FALSE(flujo.CompruebaInforme(Ruta(), otra));
  // The same workflow object sees the new key at once, so the key is looked up for each check and
  // not kept from an earlier one.
  ConClave("otra-clave");
  EXPECT_FALSE(flujo.CompruebaInforme(Ruta(), a));
  EXPECT_EQ(UltimoLog(), manipulado);
  ConClave();
  // Putting the first key back makes the same file valid again, so the failure before it came from
  // the key alone.
  EXPECT_TRUE(flujo.CompruebaInforme(Ruta(), a));
  f.Escribe(f.Envio("NOMINAS"), "NOMINAS.quillex", escrito.substr(0, escrito.size() - 1) + "0");
  EXPECT_FALSE(flujo.CompruebaInforme(Ruta(), a));
}

TEST_F(InformeEnvio, SinClaveEnElRegistroEscritorYLectorCoinciden) {
  Lista enviados;
  // No key has been set at this point. Writer and reader must then fall back on the same value, or
  // the check that follows would fail.
  ASSERT_TRUE(flujo.FinalizaPreparacionEnvio(a, f.Envio("NOMINAS"), "cabecera", {"a.txt"}, {}, {}, enviados));
  EXPECT_TRUE(flujo.CompruebaInforme(Ruta(), a));
  // Setting a key of one's own makes the reports written before fail.
  ConClave();
  EXPECT_FALSE(flujo.CompruebaInforme(Ruta(), a));
}

TEST_F(InformeEnvio, InformesHechosAMano) {
  ConClave();
  const std::string cuerpo = "cabecera\n--- Enviados ---\na.txt\n--- Asociados no enviados ---\nb.txt\n--- Fin ---\n";
  const std::string prefijo = "No se ha podido comprobar el hash del informe NOMINAS.quillex. Causa: ";
  const std::string formato = "No se han podido obtener los ficheros del informe Quillex. Causa: ";
  // The hash is checked before the sections are read, and the two log prefixes tell the stages
  // apart. The CR LF case carries the hash of the LF text, so the CR is dropped before hashing. A
  // report without its end line is refused with no log record. The cases with a missing section or
  // a name outside the directory have a matching hash and still fail, so a valid hash does not
  // excuse bad content.
  const struct {
    const char* caso;
    std::string contenido;
    bool leido;
    Lista nombres;
    std::string log;  // the last record; empty: none written
  } casos[] = {
      {"válido", cuerpo + Hash(cuerpo), true, {"a.txt", "b.txt"}, ""},
      {"secciones en otras letras", "c\n--- ENVIADOS ---\na.txt\n--- asociados NO enviados ---\n--- fin ---\n" +
                                        Hash("c\n--- ENVIADOS ---\na.txt\n--- asociados NO enviados ---\n--- fin ---\n"),
       true, {"a.txt"}, ""},
      {"líneas con CR LF", "cabecera\r\n--- Enviados ---\r\na.txt\r\n--- Asociados no enviados ---\r\nb.txt\r\n--- Fin ---\r\n" +
                               Hash(cuerpo),
       true, {"a.txt", "b.txt"}, ""},
      {"nada tras el fin", cuerpo, false, {}, prefijo + "no se ha encontrado el hash."},
      {"sin línea de fin", "cabecera\n--- Enviados ---\na.txt\n", false, {}, ""},
      {"sin sección de asociados", "c\n--- Enviados ---\na.txt\n--- Fin ---\n" + Hash("c\n--- Enviados ---\na.txt\n--- Fin ---\n"),
       false, {}, formato + "el fichero del informe no tiene el formato adecuado."},
      {"un nombre fuera del directorio",
       "c\n--- Enviados ---\n../a.txt\n--- Asociados no enviados ---\n--- Fin ---\n" +
           Hash("c\n--- Enviados ---\n../a.txt\n--- Asociados no enviados ---\n--- Fin ---\n"),
       false, {}, formato + "el informe nombra \"../a.txt\", que no es un fichero del directorio de envío."},
      {"un nombre con separador",
       "c\n--- Enviados ---\n--- Asociados no enviados ---\nsub\\a.txt\n--- Fin ---\n" +
           Hash("c\n--- Enviados ---\n--- Asociados no enviados ---\nsub\\a.txt\n--- Fin ---\n"),
       false, {}, formato + "el informe nombra \"sub\\a.txt\", que no es un fichero del directorio de envío."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    f.Escribe(f.Envio("NOMINAS"), "NOMINAS.quillex", c.contenido);
    // The log grows from case to case. Where no record is expected the count has to stay the same,
    // because the last record would be one from an earlier case.
    const std::size_t registros = f.Log("NOMINAS").size();
    Lista nombres;
    EXPECT_EQ(flujo.ObtenFicherosDeInforme(Ruta(), a, nombres), c.leido);
    EXPECT_EQ(nombres, c.nombres);
    if (c.log.empty()) {
      EXPECT_EQ(f.Log("NOMINAS").size(), registros);
    } else {
      EXPECT_EQ(UltimoLog(), c.log);
    }
  }

  std::remove(Ruta().c_str());
  Lista nombres;
  EXPECT_FALSE(flujo.ObtenFicherosDeInforme(Ruta(), a, nombres));
  // A missing report already fails at the hash check, hence that prefix, and the cause gives the
  // full path where the other messages give only the file name.
  EXPECT_EQ(UltimoLog(), prefijo + Ruta() + ": no se pudo encontrar el archivo.");
}

}  // namespace
}  // namespace qz::prueba
