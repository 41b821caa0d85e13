// Compression and encryption of application files: the compressor run, one
// file encrypted for a certificate file, the markers of an enabling file,
// the sent forms of each sending mode, the round trip from an emission to a
// reception that decrypts and expands it back, and a received encrypted
// application from its arrival to its acceptance.
#include <gtest/gtest.h>

#include <set>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "core/workflow/EstadosFlujo.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/pki.h"

namespace qz::prueba {
namespace {

// Bank-like records: they compress well.
std::string Banco(const std::string& marca, int registros = 60) {
  // Each record carries the mark and a running number, 1000 to 1059 with the default of 60, so
  // files made with different marks have different contents. The tests rely on that: comparing a
  // result with Banco of the same mark shows that the right file came back, not just some file.
  std::string r;
  for (int i = 0; i < registros; ++i)
    r += "0268" + marca + "B12345678000 EMPRESA DEMO SL        " + std::to_string(1000 + i) + "   EUR\r\n";
  return r;
}

// Bytes with no repetition the compressor could use: it refuses them.
std::string Incompresible(std::size_t n) {
  std::string r(n, '\0');
  // The seed is fixed, so each run gives the same bytes and the compressor's status for them does
  // not vary from one run to the next. The unsigned arithmetic below wraps by definition.
  unsigned x = 12345;
  for (char& c : r) {
    x = x * 1103515245u + 12345u;
    // The byte is taken from bits 16 to 23. The low bits of such a generator repeat with short
    // periods, the lowest simply alternating between 0 and 1, and that would give the compressor
    // the repetition this function has to avoid.
    c = static_cast<char>(x >> 16);
  }
  return r;
}

std::string CertificadoDe(const std::string& usuario) { return InstalacionFlujo::Certificado(usuario); }

using Identidad = IdentidadUsuario;

// What `openssl cms -decrypt` makes of an encrypted file for a test user.
std::string DescifraOpenssl(const std::string& entrada, const std::string& usuario = "ana") {
  // The clear text is written beside the input, read back and removed before returning, so a later
  // listing of that directory does not show it.
  const std::string salida = entrada + ".openssl";
  const std::string my = PkiCompartida() + "/MY/" + usuario;
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv({"openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", entrada,
                                           "-recip", my + ".pem", "-inkey", my + ".key", "-out", salida},
                                          op);
  // An ASSERT_ macro cannot be used in a function that returns a value, so a failure is recorded
  // here with what openssl printed, and the caller still gets whatever could be read.
  EXPECT_TRUE(r.iniciado && r.codigo == 0) << r.textoError << r.salida;
  std::string claro;
  qz::ficheros::LeeFichero(salida, claro);
  std::remove(salida.c_str());
  return claro;
}

TEST(Compresor, ComprimeYExpandeCapturandoSuSalida) {
  InstalacionFlujo f;
  std::string resumen = "previo";
  // The argument works both ways. Going in it limits the length of the summary, and coming back it
  // holds the compressor's own status, 0 when it succeeded. It therefore has to be set again
  // before each call.
  unsigned long tamano = 5000;
  const std::string a = f.Escribe(f.Raiz(), "a.txt", Banco("A"));
  // Without the program there is nothing to run: the system's text.
  EXPECT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(1, a, a + ".cmp", &tamano, resumen), 0);
  // The system's text replaces "previo". The other failure with result 0, in the next test, leaves
  // the summary as it was.
  EXPECT_EQ(resumen, "El sistema no puede encontrar el archivo especificado.");

  // The compressor is installed only now because the call above needs an installation without it.
  f.ConCompresor();
  ASSERT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(1, a, a + ".cmp", &tamano, resumen), 1);
  EXPECT_EQ(tamano, 0u);
  const std::string cabecera = "Resumen de la compresión del fichero:\n\n" + a + "\n\n";
  // The heading is checked first because its length is then used to cut it off: what follows it in
  // the summary must be, byte for byte, what logcmp.txt holds.
  EXPECT_EQ(resumen.substr(0, cabecera.size()), cabecera);
  EXPECT_NE(resumen.find("Status:                  OK"), std::string::npos) << resumen;
  // "logcmp.txt" of the current directory holds what the program printed.
  EXPECT_EQ(f.Lee(f.Instalacion().Trabajo() + "/logcmp.txt"), resumen.substr(cabecera.size()));
  EXPECT_LT(qz::ficheros::BuscaFicheros(f.Raiz(), "a.txt.cmp").front().tamano, Banco("A").size());

  // A limit of 20 gives back 19 characters, "Resumen de la desco". The short limit cuts the
  // summary alone: the status is still 0 and the file is expanded whole.
  tamano = 20;
  ASSERT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(0, a + ".cmp", a + ".vuelta", &tamano, resumen), 1);
  EXPECT_EQ(tamano, 0u);
  EXPECT_EQ(resumen, std::string("Resumen de la descompresión del fichero:").substr(0, 19));
  EXPECT_EQ(f.Lee(a + ".vuelta"), Banco("A"));
}

// The result tells whether the compressor was run, not whether it did its work. Both cases of the
// table return 1, and a caller that looks at the result alone would take a refused file for a
// compressed one; the status left in tamano tells them apart.
TEST(Compresor, ElVeredictoDelCompresorVaEnElCodigo) {
  InstalacionFlujo f;
  f.ConCompresor();
  const std::string raiz = f.Raiz();
  f.Escribe(raiz, "ruido.bin", Incompresible(4000));
  const struct {
    const char* origen;
    unsigned long codigo;  // the compressor's own status
  } casos[] = {{"no-existe.txt", 2}, {"ruido.bin", 6}};
  for (const auto& c : casos) {
    // Set again on each turn, since the call overwrites it. Declared outside the loop, the second
    // case would go in with the 2 left by the first as the limit of its summary.
    unsigned long tamano = 5000;
    std::string resumen;
    EXPECT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(1, raiz + "/" + c.origen, raiz + "/salida.cmp",
                                                                &tamano, resumen),
              1)
        << c.origen;
    EXPECT_EQ(tamano, c.codigo) << c.origen;
    EXPECT_FALSE(qz::ficheros::Existe(raiz + "/salida.cmp")) << c.origen;
  }
  // Its output file cannot be made: nothing runs, the summary is untouched.
  std::remove((f.Instalacion().Trabajo() + "/logcmp.txt").c_str());
  // A directory takes the name of the file, so it cannot be opened for writing. The runs in the
  // loop above left a real file there, which has to be removed before the directory can be made.
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(f.Instalacion().Trabajo() + "/logcmp.txt"));
  unsigned long tamano = 5000;
  std::string resumen = "previo";
  EXPECT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(1, raiz + "/ruido.bin", raiz + "/x.cmp", &tamano,
                                                              resumen),
            0);
  EXPECT_EQ(resumen, "previo");
}

TEST(CifraFichero, CifraParaElCertificadoQueOpensslAbre) {
  InstalacionFlujo f;
  const std::string dir = f.Raiz() + "/cifrado";
  const std::string dato = f.Escribe(dir, "a.txt", Banco("A"));
  const std::string noCert = f.Escribe(dir, "no-cert.pem", "esto no es un certificado");
  const struct {
    std::string fichero, certificado, error;
  } errores[] = {
      {dato, "", "No se ha indicado el certificado con el que se desea cifrar."},
      {dato, dir + "/falta.pem", "El certificado " + dir + "/falta.pem con el que se desea cifrar no existe."},
      {dir + "/falta.txt", CertificadoDe("ana"), "No se ha encontrado el fichero " + dir + "/falta.txt que se desea cifrar."},
  };
  // Each case has a single fault, with the other argument valid or not reached, so the table fixes
  // the three texts but not the order in which the checks are made.
  for (const auto& c : errores) {
    std::string error;
    EXPECT_EQ(CFicherosAplicacionQZ::CifraFichero(c.fichero, "", c.certificado, error), 0) << c.error;
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  EXPECT_EQ(CFicherosAplicacionQZ::CifraFichero(dato, "", noCert, error), 0);
  EXPECT_FALSE(error.empty());
  // After four failed calls the directory holds just its two inputs. A failed encryption must not
  // leave an a.txt.cif behind, complete or partial, because later steps find encrypted files by
  // that name.
  EXPECT_EQ(f.Nombres(dir), (std::set<std::string>{"a.txt", "no-cert.pem"}));

  // With no destination given, the result goes beside the input under its name plus ".cif". The
  // call further down names its own destination and encrypts for another user, whose key then has
  // to open it.
  ASSERT_EQ(CFicherosAplicacionQZ::CifraFichero(dato, "", CertificadoDe("ana"), error), 1) << error;
  EXPECT_EQ(DescifraOpenssl(dato + ".cif"), Banco("A"));
  ASSERT_EQ(CFicherosAplicacionQZ::CifraFichero(dato, dir + "/otro", CertificadoDe("luis"), error), 1) << error;
  EXPECT_EQ(DescifraOpenssl(dir + "/otro", "luis"), Banco("A"));
}

// The result is a set of bits: 1 for encrypted, 2 for compressed, 3 for both and 0 for neither.
// The encryption mark may be followed by a colon and more text, while the compression mark has to
// be the whole line: one trailing space turns 3 into 1. Both are case sensitive.
TEST(CifradaComprimida, LasMarcasDeLasLineasTresYCuatro) {
  InstalacionFlujo f;
  const std::string ruta = f.Raiz() + "/APP.p7b";
  const struct {
    std::string linea3, linea4;
    int marcas;
  } casos[] = {
      {"---- CIFRADA ----:CN=Banco, C=ES", "---- COMPRIMIDA ----", 3},
      {"---- CIFRADA ----:CN=Banco, C=ES", "---- COMPRIMIDA ---- ", 1},
      {"---- NO CIFRADA ----", "---- COMPRIMIDA ----", 2},
      {"---- NO CIFRADA ----", "---- NO COMPRIMIDA ----", 0},
      {"---- cifrada ----", "---- comprimida ----", 0},
  };
  for (const auto& c : casos) {
    // The closing null byte is appended as a string of one character because a null inside a
    // literal would end the text there and never reach the signed content.
    f.FirmaAdjunto("APP\r\n20240131_174502\r\n" + c.linea3 + "\r\n" + c.linea4 + "\r\nF;a.txt\r\n" + std::string(1, '\0'),
                   ruta);
    EXPECT_EQ(CFicherosAplicacionQZ::AplicacionCifradaComprimida(ruta), c.marcas) << c.linea3 << c.linea4;
  }
  // Changed after signing, or missing.
  std::string bytes;
  ASSERT_TRUE(qz::ficheros::LeeFichero(ruta, bytes));
  bytes[bytes.find("F;a.txt")] = 'G';
  qz::ficheros::EscribeAtomico(ruta, bytes);
  // Nothing follows the colon here and no files are listed, yet the marks are still recognised and
  // give 3.
  f.FirmaAdjunto("APP\r\n20240131_174502\r\n---- CIFRADA ----:\r\n---- COMPRIMIDA ----\r\n", f.Raiz() + "/b.p7b");
  EXPECT_EQ(CFicherosAplicacionQZ::AplicacionCifradaComprimida(f.Raiz() + "/b.p7b"), 3);
  EXPECT_EQ(CFicherosAplicacionQZ::AplicacionCifradaComprimida(ruta), 0);
  EXPECT_EQ(CFicherosAplicacionQZ::AplicacionCifradaComprimida(f.Raiz() + "/no-existe.p7b"), 0);
}

// Sets up an emission for the compression and encryption steps. The tests call Prepara, run the
// steps in that order and compare the exact names in the signatures directory, where both steps
// leave their results. The framework builds a new fixture for each test, so tests share no files,
// but several calls of Prepara within one test do.
class Envio : public ::testing::Test {
 protected:
  // The signers of the per-signer files are users of the profiles.
  void SetUp() override {
    for (const char* u : {"ANA", "LUIS"}) f.Usuario(Usuario(u, 0));
  }
  // An emission application that compresses and encrypts; its data files
  // (a.txt, and b.txt unless `uno`), signed attached (X.p7b) or by ANA and
  // LUIS.
  t_Aplicacion Prepara(int modoEnvio, int attached, bool uno = false) {
    OpcionesAplicacion op{.attached = attached, .modoEnvio = modoEnvio};
    op.modo = attached ? "PKCS#7_ATTACHED" : "PKCS#7_DETACHED";
    t_Aplicacion a = f.Aplicacion("NOMINAS", op);
    // The two switches are set on the returned structure after the application was created, so it
    // has to be stored again; otherwise the stored profile and the copy handed to the steps would
    // differ.
    a.iComprimir = 1;
    a.iCifrar = 1;
    f.Guarda(a);
    // The signatures directory is emptied because one test prepares the same application five
    // times, and the .cmp.cif files of one mode would appear in the exact listing of the next.
    qz::prueba::BorraArbol(f.Firmas("NOMINAS"));
    for (const std::string& x : uno ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{"a.txt", "b.txt"}) {
      f.Escribe(f.Datos("NOMINAS"), x, Banco(x));
      for (const std::string& g : attached ? std::vector<std::string>{".p7b"}
                                           : std::vector<std::string>{".ANA.p7b", ".LUIS.p7b"})
        f.Escribe(f.Firmas("NOMINAS"), x + g, Banco(x + g, 20));
    }
    return a;
  }
  InstalacionFlujo f;
};

TEST_F(Envio, CadaModoComprimeYCifraLoQueEnvia) {
  f.ConCompresor();
  // These two originals are expected in the listing at each stage and in each mode, including mode
  // 1, which does not send them: neither step removes or replaces a signature file.
  const std::set<std::string> firmasDetached{"a.txt.ANA.p7b", "a.txt.LUIS.p7b"};
  const struct {
    int modo;
    bool datos, firmas;
  } casos[] = {{1, true, false}, {2, false, true}, {3, true, true}, {4, false, true}, {5, true, true}};
  for (const auto& c : casos) {
    const t_Aplicacion a = Prepara(c.modo, qz::flujo::kDetached, true);
    // The names build up step by step: a.txt gives a.txt.cmp, and that gives a.txt.cmp.cif. Mode 1
    // expects one such name, modes 2 and 4 expect two, one for each signer, and modes 3 and 5
    // expect three.
    std::set<std::string> comprimidos, cifrados;
    if (c.datos) {
      comprimidos.insert("a.txt.cmp");
      cifrados.insert("a.txt.cmp.cif");
    }
    if (c.firmas) {
      // Every signer's own file.
      for (const auto& g : firmasDetached) {
        comprimidos.insert(g + ".cmp");
        cifrados.insert(g + ".cmp.cif");
      }
    }
    CFicherosAplicacionQZ flujo;
    ASSERT_TRUE(flujo.ComprimirFicherosAplicacion(a)) << c.modo;
    // Compression adds to the originals. In mode 3 the directory then holds five names: two
    // signature files, their two .cmp forms and a.txt.cmp, which is written here although a.txt
    // lives in the data directory.
    std::set<std::string> esperados = firmasDetached;
    esperados.insert(comprimidos.begin(), comprimidos.end());
    EXPECT_EQ(f.Nombres(f.Firmas("NOMINAS")), esperados) << c.modo;

    // A new identity is made on each turn because the modes that send signature files leave its
    // context null, and such an identity is refused by the next encryption.
    Identidad ana("ana");
    ASSERT_TRUE(flujo.CifrarFicherosAplicacion(a, &ana.id)) << c.modo;
    // The expected set starts again from the originals, without the .cmp names: once encrypted,
    // the compressed forms are gone and only the .cmp.cif ones remain beside the signature files.
    esperados = firmasDetached;
    esperados.insert(cifrados.begin(), cifrados.end());
    EXPECT_EQ(f.Nombres(f.Firmas("NOMINAS")), esperados) << c.modo;
    // Only the modes that send signature files use the identity up.
    EXPECT_EQ(ana.id.context == nullptr, c.firmas) << c.modo;
  }
}

TEST_F(Envio, UnPasoQueFallaFallaLaOperacion) {
  f.ConCompresor();
  t_Aplicacion a = Prepara(3, qz::flujo::kAttached);
  // No signature file is written for c.bin. Compression takes what it finds in the data directory,
  // so being there is enough for it to be picked up and for its refusal to fail the whole
  // operation.
  f.Escribe(f.Datos("NOMINAS"), "c.bin", Incompresible(3000));
  CFicherosAplicacionQZ flujo;
  EXPECT_FALSE(flujo.ComprimirFicherosAplicacion(a));
  const std::string origen = f.Datos("NOMINAS") + "/c.bin";
  const std::string destino = f.Firmas("NOMINAS") + "/c.bin.cmp";
  EXPECT_TRUE(f.Log("NOMINAS").back().starts_with("Error al comprimir el fichero " + origen + " en " + destino +
                                                  ".\nResumen de la compresión del fichero:"))
      << f.Log("NOMINAS").back();
  EXPECT_FALSE(qz::ficheros::Existe(destino));

  // No identity: nothing is encrypted and the compressed files stay.
  std::remove(origen.c_str());
  // With the offending file gone, the same application compresses without being prepared again, so
  // a failed attempt does not block the next one.
  ASSERT_TRUE(flujo.ComprimirFicherosAplicacion(a));
  const std::set<std::string> comprimidos = f.Nombres(f.Firmas("NOMINAS"));
  EXPECT_FALSE(flujo.CifrarFicherosAplicacion(a, nullptr));
  KR_CERT_ID vacia{};
  // An identity whose context is null counts as no identity, just like a null pointer, and is
  // refused before any compressed file is replaced, which the listing below confirms.
  EXPECT_FALSE(flujo.CifrarFicherosAplicacion(a, &vacia));
  EXPECT_EQ(f.Log("NOMINAS").back(), "No se ha indicado el certificado con el que se desea cifrar.");
  EXPECT_EQ(f.Nombres(f.Firmas("NOMINAS")), comprimidos);

  // A compressed form that is not there cannot be encrypted.
  std::remove((f.Firmas("NOMINAS") + "/b.txt.cmp").c_str());
  Identidad ana("ana");
  EXPECT_FALSE(flujo.CifrarFicherosAplicacion(a, &ana.id));
  const std::string b = f.Firmas("NOMINAS") + "/b.txt.cmp";
  EXPECT_TRUE(f.Log("NOMINAS").back().starts_with("Error al cifrar el fichero " + b + " en " + b + ".cif.\n"))
      << f.Log("NOMINAS").back();
}

// Sets up the receiving side. Prepara creates the application, Habilita signs the enabling file
// that announces its files and how they came, and Marca reads COBROS.DES, the note that a complete
// decryption or expansion leaves in the data directory.
class Recepcion : public ::testing::Test {
 protected:
  t_Aplicacion Prepara(int attached) {
    return f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion,
                                   .modo = attached ? "PKCS#7_ATTACHED" : "PKCS#7_DETACHED",
                                   .attached = attached});
  }
  // The entries are passed as raw text so that each test can choose duplicates, gaps or the
  // earlier format. The file name is fixed, so a second call in the same test replaces the
  // previous enabling file.
  void Habilita(const std::string& entradas, bool cifrada, bool comprimida) {
    f.FirmaAdjunto(InstalacionFlujo::TextoHabilitacion(
                       "COBROS", entradas, cifrada ? "---- CIFRADA ----:" + CertificadoDe("ana") : "---- NO CIFRADA ----",
                       comprimida),
                   f.Firmas("COBROS") + "/COBROS.p7b");
  }
  std::string Datos(const std::string& nombre) const { return f.Datos("COBROS") + "/" + nombre; }
  std::string Marca() const { return f.Lee(Datos("COBROS.DES")); }
  InstalacionFlujo f;
};

TEST_F(Recepcion, LoQueSeComprimioYCifroVuelveIgual) {
  // The emission side makes the sent forms.
  f.ConCompresor();
  t_Aplicacion emision = f.Aplicacion("NOMINAS", {.modo = "PKCS#7_ATTACHED", .attached = 1, .modoEnvio = 3});
  emision.iComprimir = emision.iCifrar = 1;
  f.Guarda(emision);
  for (const std::string x : {"a.txt", "b.txt"}) f.Escribe(f.Datos("NOMINAS"), x, Banco(x));
  CFicherosAplicacionQZ flujo;
  ASSERT_TRUE(flujo.ComprimirFicherosAplicacion(emision));
  Identidad ana("ana");
  ASSERT_TRUE(flujo.CifrarFicherosAplicacion(emision, &ana.id));

  // What openssl decrypts is the compressed file.
  const std::string enviado = f.Firmas("NOMINAS") + "/a.txt.cmp.cif";
  // An independent program opens the encrypted file, and what comes out still has to be expanded:
  // compression is applied first and encryption wraps its result. The reception therefore undoes
  // them in the opposite order.
  f.Escribe(f.Raiz(), "openssl.cmp", DescifraOpenssl(enviado));
  unsigned long tamano = 5000;
  std::string resumen;
  ASSERT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(0, f.Raiz() + "/openssl.cmp", f.Raiz() + "/openssl",
                                                              &tamano, resumen),
            1);
  EXPECT_EQ(f.Lee(f.Raiz() + "/openssl"), Banco("a.txt"));

  // The receiving side gets the sent forms and the enabling file.
  Prepara(qz::flujo::kDetached);
  for (const std::string x : {"a.txt", "b.txt"})
    ASSERT_EQ(qz::ficheros::CopiaFichero(f.Firmas("NOMINAS") + "/" + x + ".cmp.cif", Datos(x + ".cmp.cif"), true), 0);
  const std::string dn = InstalacionFlujo::DN("ana");
  // Each file takes three entries: F with the data file, D with its signer and P with the
  // signature file. They give the plain names, without .cmp or .cif; those endings follow from the
  // two marks.
  Habilita("F;a.txt\r\nD;" + dn + "\r\nP;a.txt.ANA.p7b\r\nF;b.txt\r\nD;" + dn + "\r\nP;b.txt.ANA.p7b\r\n", true, true);
  int descifrada = 0, descomprimida = 0;
  {
    // The script lists both decryptions ahead of both expansions, so the work goes in two passes
    // over the files, not file by file.
    GuionMensajes guion;
    guion.Espera("El fichero descifrado\n\n" + Datos("a.txt.cmp") + "\n\nse ha generado correctamente a partir del "
                 "fichero\n\n" + Datos("a.txt.cmp.cif"));
    guion.Espera("El fichero descifrado\n\n" + Datos("b.txt.cmp"));
    guion.Espera("Resumen de la descompresión del fichero:\n\n" + Datos("a.txt.cmp") + "\n\n");
    guion.Espera("Resumen de la descompresión del fichero:\n\n" + Datos("b.txt.cmp") + "\n\n");
    ASSERT_EQ(flujo.DescifraDescomprimeAplicacionRec("COBROS", &descifrada, &descomprimida), 1);
  }
  // These two are flags, not counts: two files were processed and each still holds 1. The counts
  // appear in the mark and in the log.
  EXPECT_EQ(descifrada, 1);
  EXPECT_EQ(descomprimida, 1);
  for (const std::string x : {"a.txt", "b.txt"}) EXPECT_EQ(f.Lee(Datos(x)), Banco(x)) << x;
  // The inputs stay beside what was made of them.
  EXPECT_EQ(f.Nombres(f.Datos("COBROS")),
            (std::set<std::string>{"a.txt", "a.txt.cmp", "a.txt.cmp.cif", "b.txt", "b.txt.cmp", "b.txt.cmp.cif",
                                   "COBROS.DES"}));
  EXPECT_EQ(Marca(), "- Descifrados 2 ficheros de la Aplicación COBROS.\r\nCertificado utilizado para descifrar:\r\n" +
                         dn + "\r\n- Descomprimidos 2 ficheros de la Aplicación COBROS.\r\n");
  EXPECT_EQ(f.Log("COBROS").back(), "Descomprimidos y Descifrados 2 ficheros con Cert: " + dn + ".");
}

// A reception never compresses or encrypts itself: its enabling file says
// how its files came. Received compressed and encrypted, it shows so (and
// only its announced forms count: one missing or a file added is noticed),
// cannot be accepted until it is decrypted and expanded, and then is
// checked like any received application and accepted.
TEST(RecepcionCifrada, SeRecibeSeDescifraSeValidaYSeAcepta) {
  InstalacionFlujo f;
  ReglasPrueba reglas(f);
  AplicacionReglas recibos = reglas.Aplicacion("RECIBOS", {.sentido = qz::flujo::kSentidoRecepcion});
  recibos.Relacion("ANA").Relacion("REMLUIS");
  const std::string recibo = recibos.Remesa("RECIBO.TXT", 7000);
  // The clear content is kept now because receiving the file replaces it with its encrypted form
  // alone, as the listing below checks, and it is needed at the end for comparison.
  const std::string claro = f.Lee(recibo);
  f.RecibeCifradaComprimida("RECIBOS", {"RECIBO.TXT"}, "REMLUIS", "luis");
  ASSERT_EQ(f.Nombres(f.Datos("RECIBOS")), std::set<std::string>{"RECIBO.TXT.cmp.cif"});
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("RECIBOS"), qz::flujo::kHabilitadaCifrada);

  // What the enabling file announces must be there, and nothing else.
  const std::string cifrado = recibo + ".cmp.cif";
  // The renamed file stays in the same directory, so at this point one announced file is missing
  // and one unannounced file is present. The state reports the missing one, which therefore takes
  // precedence over the new one.
  ASSERT_EQ(std::rename(cifrado.c_str(), (cifrado + ".aparte").c_str()), 0);
  EXPECT_EQ(flujo.DameEstadoAplicacion("RECIBOS"), qz::flujo::kHabilitadaFaltanDatos);
  EXPECT_EQ(f.Log("RECIBOS").back(), "Falta RECIBO.TXT.cmp.cif.");
  ASSERT_EQ(std::rename((cifrado + ".aparte").c_str(), cifrado.c_str()), 0);
  f.Escribe(f.Datos("RECIBOS"), "OTRO.TXT", "añadido");
  EXPECT_EQ(flujo.DameEstadoAplicacion("RECIBOS"), qz::flujo::kHabilitadaFicheroNuevo);
  std::remove((f.Datos("RECIBOS") + "/OTRO.TXT").c_str());

  IdentidadUsuario ana("ana");
  {
    GuionMensajes guion;
    guion.Espera("¡Atencion!\nEs necesario descomprimir/descifrar");
    // Acceptance is refused with a message and result 0. The refusal does not use the identity up:
    // the same one accepts the application further down.
    EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "RECIBOS", 0, nullptr, "", 0), 0);
  }
  int descifrada = 0, descomprimida = 0;
  {
    GuionMensajes guion;
    guion.Espera("El fichero descifrado\n\n" + recibo + ".cmp").Espera("Resumen de la descompresión del fichero:");
    ASSERT_EQ(flujo.DescifraDescomprimeAplicacionRec("RECIBOS", &descifrada, &descomprimida), 1);
  }
  EXPECT_EQ(f.Lee(recibo), claro);
  // The received forms stay beside the usable file.
  EXPECT_EQ(flujo.DameEstadoAplicacion("RECIBOS"), qz::flujo::kHabilitada) << f.Log("RECIBOS").back();
  // Decryption alone does not accept the application. It takes it from kHabilitadaCifrada to
  // kHabilitada, and this call then takes it to kRecepcionAceptada.
  ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "RECIBOS", 0, nullptr, "", 0), 1) << flujo.m_sUltimoMensajeHabilitacion;
  EXPECT_EQ(flujo.DameEstadoAplicacion("RECIBOS"), qz::flujo::kRecepcionAceptada);
}

TEST_F(Recepcion, AttachedSoloComprimida) {
  f.ConCompresor();
  Prepara(qz::flujo::kAttached);
  // In an attached application the signature file carries the data; a file
  // listed twice is expanded once, one without signer is passed over.
  for (const std::string g : {"a.txt.p7b", "b.txt.p7b"}) {
    // The originals are written outside the data directory and compressed into it, so the
    // uncompressed names found there afterwards can come only from the expansion.
    f.Escribe(f.Raiz(), g, Banco(g));
    unsigned long tamano = 5000;
    std::string resumen;
    ASSERT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(1, f.Raiz() + "/" + g, Datos(g + ".cmp"), &tamano,
                                                                resumen),
              1);
  }
  // No c.txt.p7b.cmp exists, so the call could not succeed if the entry without a D line were
  // processed. The four F entries thus come down to two expansions, which is the count in the mark
  // and in the log.
  Habilita("F;a.txt\r\nD;CN=Ana\r\nP;a.txt.p7b\r\nF;a.txt\r\nD;CN=Ana\r\nP;a.txt.p7b\r\n"
           "F;b.txt\r\nD;CN=Ana\r\nP;b.txt.p7b\r\nF;c.txt\r\nP;c.txt.p7b\r\n",
           false, true);
  int descifrada = 0, descomprimida = 0;
  {
    GuionMensajes guion;
    guion.Espera(Datos("a.txt.p7b.cmp")).Espera(Datos("b.txt.p7b.cmp"));
    CFicherosAplicacionQZ flujo;
    ASSERT_EQ(flujo.DescifraDescomprimeAplicacionRec("COBROS", &descifrada, &descomprimida), 1);
  }
  EXPECT_EQ(descifrada, 0);
  EXPECT_EQ(descomprimida, 1);
  EXPECT_EQ(f.Lee(Datos("b.txt.p7b")), Banco("b.txt.p7b"));
  EXPECT_EQ(Marca(), "- Descomprimidos 2 ficheros de la Aplicación COBROS.\r\n");
  EXPECT_EQ(f.Log("COBROS").back(), "Descomprimidos 2 ficheros.");
}

TEST_F(Recepcion, UnFicheroQueFallaParaSinMarca) {
  f.ConCompresor();
  Prepara(qz::flujo::kDetached);
  CFicherosAplicacionQZ flujo;
  int descifrada = 0, descomprimida = 0;
  // No enabling file: nothing to say beyond the result.
  EXPECT_EQ(flujo.DescifraDescomprimeAplicacionRec("COBROS", &descifrada, &descomprimida), 0);

  Habilita("F;a.txt\r\nD;CN=Ana\r\nP;a.txt.ANA.p7b\r\n", true, false);
  {
    GuionMensajes guion;
    guion.Espera("El fichero\n" + Datos("a.txt.cif") + "\nno se ha podido descifrar en\n" + Datos("a.txt") +
                 ".\nError: ");
    EXPECT_EQ(flujo.DescifraDescomprimeAplicacionRec("COBROS", &descifrada, &descomprimida), 0);
  }
  // The flag is 1 although nothing could be decrypted: it tells what the enabling file announces,
  // not what was achieved. Callers need the result of the call to know that.
  EXPECT_EQ(descifrada, 1);

  // A compressed file the compressor cannot expand.
  Habilita("F;a.txt\r\nD;CN=Ana\r\nP;a.txt.ANA.p7b\r\n", false, true);
  f.Escribe(f.Datos("COBROS"), "a.txt.cmp", "esto no salió del compresor");
  {
    GuionMensajes guion;
    guion.Espera("El fichero " + Datos("a.txt.cmp") + " no se ha podido descomprimir en " + Datos("a.txt") +
                 ".\nError: Resumen de la descompresión del fichero:");
    EXPECT_EQ(flujo.DescifraDescomprimeAplicacionRec("COBROS", &descifrada, &descomprimida), 0);
  }
  // Neither a partial output nor the .DES mark may remain after a failure, since either would make
  // the application look decrypted or expanded when it is not.
  EXPECT_FALSE(qz::ficheros::Existe(Datos("a.txt")));
  EXPECT_FALSE(qz::ficheros::Existe(Datos("COBROS.DES")));
  // Nothing logged as done; reading the enabling file computes the
  // application's state, which records the announced form it finds missing.
  for (const std::string& texto : f.Log("COBROS")) EXPECT_EQ(texto, "Falta a.txt.cif.");
}

// In the earlier format the entries are bare lines, signer, data file and signature file, without
// the F, D and P prefixes. The current method returns 0 for such a file, and the one ending in Ant
// reads it and leaves the same kind of mark.
TEST_F(Recepcion, FormatoAnterior) {
  Prepara(qz::flujo::kDetached);
  std::string error;
  f.Escribe(f.Raiz(), "a.txt", Banco("a.txt"));
  ASSERT_EQ(CFicherosAplicacionQZ::CifraFichero(f.Raiz() + "/a.txt", Datos("a.txt.cif"), CertificadoDe("ana"), error),
            1)
      << error;
  Habilita("CN=Ana\r\na.txt\r\na.txt.ANA.p7b\r\n", true, false);
  CFicherosAplicacionQZ flujo;
  int descifrada = 0, descomprimida = 0;
  EXPECT_EQ(flujo.DescifraDescomprimeAplicacionRec("COBROS", &descifrada, &descomprimida), 0);
  {
    GuionMensajes guion;
    guion.Espera("Fichero descifrado " + Datos("a.txt") + " generado correctamente a partir del fichero " +
                 Datos("a.txt.cif"));
    ASSERT_EQ(flujo.DescifraDescomprimeAplicacionRecAnt("COBROS", &descifrada, &descomprimida), 1);
  }
  EXPECT_EQ(f.Lee(Datos("a.txt")), Banco("a.txt"));
  const std::string dn = InstalacionFlujo::DN("ana");
  EXPECT_EQ(Marca(), "- Descifrados 1 ficheros de la Aplicación COBROS.\r\nCertificado utilizado para descifrar:\r\n" +
                         dn + "\r\n");
  // Here no space follows "Cert:", while the current method writes one. Both texts are compared
  // whole, so they must not be unified by accident.
  EXPECT_EQ(f.Log("COBROS").back(), "Descifrados 1 ficheros con Cert:" + dn + ".");
}

}  // namespace
}  // namespace qz::prueba
