// Around a transfer of the sending directory: what each preparation sends,
// withdraws and refuses, what the post-send moves into the history, and the
// small helpers they share. The signature checks are a table of ours
// (qz::flujo::ComprobacionFirmasEnvio), so each case says exactly which
// signers a file has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/FirmasEnvio.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

using Lista = std::vector<std::string>;
using Nombres = std::set<std::string>;

// One row of the signer table. The count is kept apart from the two lists so that a test can set a
// negative one, the failure result, without naming any signer.
struct FirmantesDe {
  int cuenta = 0;
  Lista usuarios, sujetos;
  std::string importe;
};

// Signers by data-file name (none for a name not in the table); a file is
// complete when ANA and LUIS signed it.
class FirmasDePrueba : public qz::flujo::ComprobacionFirmasEnvio {
 public:
  // Appends to the caller's lists instead of replacing them. A file without a row returns 0 and
  // leaves `importe` as the caller had it. A negative count also leaves a message in the flow
  // object, which the XAdES test expects to find in the log as the cause.
  int Firmantes(CFicherosAplicacionQZ& flujo, const std::string& fichero, const t_Aplicacion&, Lista& usuarios,
                Lista& sujetos, std::string& importe) override {
    const auto it = porFichero.find(fichero);
    if (it == porFichero.end()) return 0;
    usuarios.insert(usuarios.end(), it->second.usuarios.begin(), it->second.usuarios.end());
    sujetos.insert(sujetos.end(), it->second.sujetos.begin(), it->second.sujetos.end());
    importe = it->second.importe;
    if (it->second.cuenta < 0) flujo.m_sUltimoMensajeFirma = "la firma XAdES no es válida";
    return it->second.cuenta;
  }
  // The amount is noted before answering, so `importes` shows which files got as far as this
  // check, in what order and with what total. The answer depends on the names alone: {"ANA",
  // "LUIS", "MARTA"} is complete, {"ANA"} is not.
  std::optional<int> Completo(CFicherosAplicacionQZ&, double importe, const t_Aplicacion&,
                              const Lista& usuarios) override {
    importes.push_back(importe);
    const auto firmo = [&](const char* u) { return std::find(usuarios.begin(), usuarios.end(), u) != usuarios.end(); };
    return firmo("ANA") && firmo("LUIS") ? 1 : 0;
  }
  std::map<std::string, FirmantesDe> porFichero;
  std::vector<double> importes;
};

// A test normally calls Enviada to fill the sending directory, Firmado to say who signed each
// file, and Registro to read the enabling record that the preparation receives. The preparation
// leaves the report NOMINAS.quillex in that directory, and PostEnvio works from that report, so it
// has to run after a preparation on the same directory.
class PreparacionEnvio : public ::testing::Test {
 public:
  // The installed table is a member of this fixture, so TearDown has to put the previous one back
  // before the fixture is destroyed; otherwise the global pointer would dangle in the next test.
  // This still holds when a test installs null halfway, because `anterior` keeps the first value.
  void SetUp() override { anterior = qz::flujo::InstalaComprobacionFirmasEnvio(&firmas); }
  void TearDown() override { qz::flujo::InstalaComprobacionFirmasEnvio(anterior); }

  // With these defaults both the data files and their signatures are sent, in plain form. The
  // cases about compression, encryption or attached signatures change only the fields they need.
  struct Opciones {
    int modoEnvio = 3;
    int attached = qz::flujo::kDetached;
    std::string modo = "PKCS#7_DETACHED";
    bool comprime = false, cifra = false;
  };
  // NOMINAS with its files already in its sending directory: `ficheros`
  // there, and an enabling file there listing `entradas`.
  t_Aplicacion Enviada(const Opciones& o, const Lista& ficheros, const std::string& entradas) {
    t_Aplicacion a = f.Aplicacion("NOMINAS", {.modo = o.modo, .attached = o.attached, .modoEnvio = o.modoEnvio});
    a.iComprimir = o.comprime;
    a.iCifrar = o.cifra;
    f.Guarda(a);
    // Signature names get the same plain text as data files, so a .p7b written here is not a real
    // signature. That is enough while the table answers for the signers; a test using the real
    // checks must sign with openssl.
    for (const std::string& n : ficheros) f.Escribe(Envio(), n, "contenido de " + n);
    // Empty `entradas` means no enabling file at all, which is what the tests of applications
    // without enabling and of the post-send alone start from.
    if (!entradas.empty())
      f.FirmaAdjunto(InstalacionFlujo::TextoHabilitacion("NOMINAS", entradas), Envio() + "/NOMINAS.p7b");
    return a;
  }
  // The enabling record read from the sending directory.
  t_FicheroHabilitacion* Registro() {
    // Reads with its own object, so the flow under test takes no part in it. The result points at
    // the fixture's single record: each call overwrites it, and the preparation frees its entries,
    // so every preparation needs a new call. The check is an EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    CFicherosAplicacionQZ lector;
    EXPECT_EQ(lector.DameInformacionCompletaFichHabilitacion("NOMINAS", &registro, (Envio() + "/NOMINAS.p7b").c_str(), -1), 1);
    return &registro;
  }
  // Two data files signed by ANA and LUIS (detached), as enabled.
  static std::string Entradas(const Lista& datos, const Lista& usuarios = {"ana", "luis"}) {
    // Entradas({"a.txt"}, {"ana"}) gives three lines ended by CR LF: "F;a.txt", "D;" with the DN
    // of ana, and "P;a.txt.ANA.p7b". Users are given in lower case, as the DN helper takes them,
    // and raised only for the file name.
    std::string e;
    for (const std::string& x : datos) {
      e += "F;" + x + "\r\n";
      for (const std::string& u : usuarios) {
        e += "D;" + InstalacionFlujo::DN(u) + "\r\n";
        e += "P;" + x + "." + qz::texto::MayusculasCp1252(u) + ".p7b\r\n";
      }
    }
    return e;
  }
  // Replaces any earlier row for the file, and the count follows the list: {"ana", "luis"} gives
  // 2, users ANA and LUIS, and their two DNs. The default amount is one that can be read; a test
  // of an unreadable total passes an empty text.
  void Firmado(const std::string& fichero, const Lista& usuarios, const std::string& importe = "10.00") {
    FirmantesDe d{static_cast<int>(usuarios.size()), {}, {}, importe};
    for (const std::string& u : usuarios) {
      d.usuarios.push_back(qz::texto::MayusculasCp1252(u));
      d.sujetos.push_back(InstalacionFlujo::DN(u));
    }
    firmas.porFichero[fichero] = d;
  }

  // The record's entries were freed (a packed field: read it by value).
  bool Liberado() const {
    const t_FicheroDatosHabilitacion* p = registro.pFicheros;
    return p == nullptr && registro.iNumFicheros == 0;
  }

  std::string Envio() const { return f.Envio("NOMINAS"); }
  // The one subdirectory of a directory (a time-stamped withdrawal or
  // history directory); the files of every one of them.
  static std::string UnicoSubdirectorio(const std::string& dir) {
    // Empty when there is no subdirectory. A second one fails the test but does not stop it, and
    // the last one found is returned.
    std::string r;
    for (const auto& e : qz::ficheros::BuscaFicheros(dir, "*.*")) {
      if (!e.esDirectorio) continue;
      EXPECT_TRUE(r.empty()) << dir;
      r = dir + "/" + e.nombre;
    }
    return r;
  }
  // Names are merged into a set, so the same name in two directories counts once. It serves where
  // two withdrawals may have made one or two time-stamped directories, depending on the clock.
  static Nombres EnSubdirectorios(const std::string& dir) {
    Nombres r;
    for (const auto& e : qz::ficheros::BuscaFicheros(dir, "*.*"))
      if (e.esDirectorio) r.merge(InstalacionFlujo::Nombres(dir + "/" + e.nombre));
    return r;
  }
  // Counts back from the end: with three records, `atras` 0 gives the third and 1 the second. The
  // size is compared first because the subtraction is unsigned and would wrap on a short log.
  std::string UltimoLog(std::size_t atras = 0) const {
    const auto l = f.Log("NOMINAS");
    return l.size() <= atras ? std::string() : l[l.size() - 1 - atras];
  }

  InstalacionFlujo f;
  FirmasDePrueba firmas;
  qz::flujo::ComprobacionFirmasEnvio* anterior = nullptr;
  t_FicheroHabilitacion registro{};
  // The same object serves all the calls of a test, so a preparation that follows a refused one
  // also shows that the refusal left nothing behind that changes the result.
  CFicherosAplicacionQZ flujo;
};

TEST_F(PreparacionEnvio, HabilitadaRetiraLoQueNoMencionaYEnviaTrasElHistorico) {
  const Lista planos{"a.txt", "a.txt.ANA.p7b", "a.txt.LUIS.p7b", "b.txt", "b.txt.ANA.p7b", "b.txt.LUIS.p7b"};
  Lista ficheros = planos;
  ficheros.push_back("suelto.txt");
  ficheros.push_back(".oculto");
  t_Aplicacion a = Enviada({}, ficheros, Entradas({"a.txt", "b.txt"}));
  // Neither this subdirectory nor the hidden file counts as unmentioned: the log record below
  // speaks of 1 withdrawn file, which is suelto.txt.
  qz::ficheros::CreaDirectorios(Envio() + "/sub");
  Firmado("a.txt", {"ana", "luis"});
  Firmado("b.txt", {"ana", "luis"});

  Lista enviados;
  ASSERT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 6);
  EXPECT_TRUE(Liberado());
  // The order is part of the result: first the data files as enabled, then the signatures grouped
  // by data file. That makes 2 + 4 = 6, the count returned.
  EXPECT_EQ(enviados, (Lista{"a.txt", "b.txt", "a.txt.ANA.p7b", "a.txt.LUIS.p7b", "b.txt.ANA.p7b", "b.txt.LUIS.p7b"}));
  const std::string retirados = UnicoSubdirectorio(Envio() + "/RetiradosQuillex");
  EXPECT_EQ(InstalacionFlujo::Nombres(retirados), Nombres{"suelto.txt"});
  Nombres quedan(planos.begin(), planos.end());
  // The enabling file stays although it is not sent. The report names it among the associated
  // files not sent, and so the post-send moves it to the history with the rest.
  quedan.insert({"NOMINAS.p7b", "NOMINAS.quillex"});
  EXPECT_EQ(f.Nombres(Envio()), quedan);
  EXPECT_TRUE(qz::ficheros::Existe(Envio() + "/.oculto"));
  EXPECT_EQ(UltimoLog(1), "Se han retirado 1 ficheros del directorio de envío a:\n\n" + retirados +
                              "\n\nCausa: los ficheros no están mencionados en el fichero de habilitación.");
  EXPECT_EQ(UltimoLog(), "Quillex va a comenzar la emisión de los ficheros.");
  const std::string informe = f.Lee(Envio() + "/NOMINAS.quillex");
  EXPECT_NE(informe.find("\n--- Asociados no enviados ---\nNOMINAS.p7b\n--- Fin ---\n"), std::string::npos) << informe;

  // After the transfer: everything reported and the report go to the
  // history; a file that came in meanwhile is withdrawn.
  f.Escribe(Envio(), "tarde.txt", "x");
  std::string historico = "sin cambiar";
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(historico, UnicoSubdirectorio(Envio() + "/EnviadosQuillex"));
  quedan.erase("suelto.txt");
  EXPECT_EQ(f.Nombres(historico), quedan);
  EXPECT_TRUE(f.Nombres(Envio()).empty());
  // The late withdrawal may fall in a new time-stamped directory or in the first one, so all of
  // them are read together.
  EXPECT_EQ(EnSubdirectorios(Envio() + "/RetiradosQuillex"), (Nombres{"suelto.txt", "tarde.txt"}));
  EXPECT_EQ(UltimoLog(1).rfind("Se han retirado 1 ficheros del directorio de envío a:", 0), 0u) << UltimoLog(1);
  EXPECT_EQ(UltimoLog(), "La emisión por Quillex ha finalizado. Se han movido los ficheros al directorio de histórico.");

  // Nothing left to finish: no report, nothing moved, the history path
  // untouched.
  historico = "sin cambiar";
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(historico, "sin cambiar");
}

TEST_F(PreparacionEnvio, HabilitadaRechazadaNoMueveNada) {
  const Lista ficheros{"a.txt", "a.txt.ANA.p7b", "a.txt.LUIS.p7b", "suelto.txt"};
  const std::string dir = f.Envio("NOMINAS");
  // The enabling file names ANA and LUIS for a.txt, and the first three cases differ from it in
  // one way each: 3 signers against 2 is a later signature, 1 against 2 is a missing one, and 2
  // against 2 with MARTA in place of LUIS is a mismatch.
  const struct {
    const char* caso;
    std::function<void(PreparacionEnvio&)> prepara;
    // A function and not a string, because ObtenerTextoError() has to be asked after the
    // preparation has failed; a text built with the table would be the one from before.
    std::function<std::string()> log;
  } casos[] = {
      {"una firma hecha después de habilitar",
       [](PreparacionEnvio& t) { t.Firmado("a.txt", {"ana", "luis", "marta"}); },
       [] { return std::string("Error validando las firmas de la aplicación. Causa: alguna firma del fichero a.txt se "
                               "realizó después de haber habilitado la aplicación."); }},
      {"una firma menos", [](PreparacionEnvio& t) { t.Firmado("a.txt", {"ana"}); },
       [] { return std::string("Error validando las firmas de la aplicación. Causa: el fichero a.txt tiene menos firmas "
                               "que cuando se habilitó la aplicación."); }},
      {"otro firmante", [](PreparacionEnvio& t) { t.Firmado("a.txt", {"ana", "marta"}); },
       [] { return std::string("Error validando las firmas de la aplicación. Causa: los firmantes reales del fichero "
                               "a.txt no coinciden con los mencionados en el fichero de habilitación."); }},
      {"una firma que no verifica", [](PreparacionEnvio& t) { t.firmas.porFichero["a.txt"].cuenta = -11; },
       [] { return "Error validando las firmas del fichero a.txt. Causa: " + std::string(ObtenerTextoError()) + "."; }},
      {"falta un fichero de datos",
       [dir](PreparacionEnvio& t) {
         // The signers are set as enabled, so the missing data file is the only reason left to
         // refuse.
         t.Firmado("a.txt", {"ana", "luis"});
         std::remove((dir + "/a.txt").c_str());
       },
       [dir] { return "Error obteniendo los ficheros a enviar de la aplicación. Causa: no se ha encontrado el fichero " +
                      dir + "/a.txt."; }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    qz::prueba::BorraArbol(dir);
    firmas.porFichero.clear();
    t_Aplicacion a = Enviada({}, ficheros, Entradas({"a.txt"}));
    c.prepara(*this);
    // Taken after `prepara`, since the last case itself deletes a.txt. Comparing with it
    // afterwards shows that a refusal writes no report and leaves suelto.txt in place, although an
    // accepted preparation would withdraw it.
    const Nombres antes = f.Nombres(dir);
    Lista enviados;
    EXPECT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 0);
    EXPECT_TRUE(Liberado());
    EXPECT_TRUE(enviados.empty());
    EXPECT_EQ(f.Nombres(dir), antes);
    EXPECT_FALSE(qz::ficheros::Existe(dir + "/RetiradosQuillex"));
    EXPECT_EQ(UltimoLog(), c.log());
  }

  // Files that are not in the sending directory yet: nothing to say.
  qz::prueba::BorraArbol(dir);
  t_Aplicacion a = Enviada({}, {}, "");
  f.Escribe(f.Datos("NOMINAS"), "a.txt", "x");
  const std::size_t registros = f.Log("NOMINAS").size();
  Lista enviados;
  // A null record is accepted here, with the sending directory empty. Both preparations return 0
  // and the size of the log shows that neither adds a record.
  EXPECT_EQ(flujo.FicherosAEnviarHabilitacion(a, nullptr, enviados), 0);
  EXPECT_EQ(flujo.FicherosAEnviarNoHabilitacion(a, enviados), 0);
  EXPECT_EQ(f.Log("NOMINAS").size(), registros);
}

TEST_F(PreparacionEnvio, ConLasComprobacionesDelFlujo) {
  // With null installed, the signers come from the signature files themselves. The table is empty
  // in this test, so it would have reported no signers at all.
  qz::flujo::InstalaComprobacionFirmasEnvio(nullptr);
  // The signers are users of the profiles (none related to the
  // application yet: each signature stands for "¿?").
  f.Usuario(qz::prueba::Usuario("ANA", 1, InstalacionFlujo::DN("ana")));
  for (const char* u : {"LUIS", "MARTA"}) f.Usuario(Usuario(u, 0));
  t_Aplicacion a = Enviada({}, {"a.txt"}, Entradas({"a.txt"}));
  for (const std::string u : {"ana", "luis"})
    f.FirmaOpenssl(Envio() + "/a.txt", Envio() + "/a.txt." + qz::texto::MayusculasCp1252(u) + ".p7b", {u}, false);
  Lista enviados;
  ASSERT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 3) << UltimoLog();
  EXPECT_EQ(enviados, (Lista{"a.txt", "a.txt.ANA.p7b", "a.txt.LUIS.p7b"}));

  // A third signature file made after the enabling: nothing is sent.
  std::remove((Envio() + "/NOMINAS.quillex").c_str());
  f.FirmaOpenssl(Envio() + "/a.txt", Envio() + "/a.txt.MARTA.p7b", {"marta"}, false);
  // The report of the accepted preparation was deleted just before, so equal names afterwards also
  // prove that the refused one wrote none.
  const Nombres antes = f.Nombres(Envio());
  enviados.clear();
  EXPECT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 0);
  EXPECT_TRUE(enviados.empty());
  EXPECT_EQ(f.Nombres(Envio()), antes);
  EXPECT_EQ(UltimoLog(), "Error validando las firmas de la aplicación. Causa: alguna firma del fichero a.txt se "
                         "realizó después de haber habilitado la aplicación.");

  // Without enabling file a signed file goes only when it carries every
  // signature its application asks for: ANA's alone is not enough while she
  // takes no part in the application's signing.
  a = Enviada({.attached = qz::flujo::kAttachedSinHabilitacion, .modo = "PKCS#7_ATTACHED"}, {"b.txt"}, "");
  // The directory still holds the files of the earlier steps. That is why the withdrawn names are
  // looked up one by one below instead of being compared as a whole set.
  f.FirmaOpenssl(Envio() + "/b.txt", Envio() + "/b.txt.p7b", {"ana"}, true);
  EXPECT_EQ(flujo.FicherosAEnviarNoHabilitacion(a, enviados), 0) << UltimoLog();
  EXPECT_TRUE(enviados.empty());
  const Nombres retirados = EnSubdirectorios(Envio() + "/RetiradosQuillex");
  EXPECT_TRUE(retirados.count("b.txt") && retirados.count("b.txt.p7b"));

  // Once she signs for it, her signature completes the file and it goes.
  f.Relacion(qz::prueba::Relacion("ANA", "", "NOMINAS"));
  // A new file is needed because b.txt has already been withdrawn; relating ANA to the application
  // does not bring it back.
  f.Escribe(Envio(), "c.txt", "contenido de c.txt");
  f.FirmaOpenssl(Envio() + "/c.txt", Envio() + "/c.txt.p7b", {"ana"}, true);
  EXPECT_EQ(flujo.FicherosAEnviarNoHabilitacion(a, enviados), 2) << UltimoLog();
  EXPECT_EQ(enviados, (Lista{"c.txt", "c.txt.p7b"}));
}

TEST_F(PreparacionEnvio, XadesDaLaCausaDeLaConsola) {
  t_Aplicacion a = Enviada({.attached = qz::flujo::kAttached, .modo = "XADES_BES"}, {"a.txt", "a.txt.xsig"},
                           "F;a.txt\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;a.txt.xsig\r\n");
  // Only the count is set, and the cause in the log is the message that the check left in the flow
  // object. The PKCS#7 case with a failed signature takes its cause from ObtenerTextoError()
  // instead.
  firmas.porFichero["a.txt"].cuenta = -1;
  Lista enviados;
  EXPECT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 0);
  EXPECT_EQ(UltimoLog(), "Error validando las firmas del fichero a.txt. Causa: la firma XAdES no es válida.");

  // Signed as enabled: the data file and its signature go (sending mode 3).
  Firmado("a.txt", {"ana"});
  EXPECT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 2);
  EXPECT_EQ(enviados, (Lista{"a.txt", "a.txt.xsig"}));
}

TEST_F(PreparacionEnvio, ComprimidaYCifradaEnviaSoloSusFormas) {
  // The enabling file names only the plain forms. What is sent is each of those names with .cmp
  // for compression and then .cif for encryption added, so a.txt goes as a.txt.cmp.cif.
  const Lista ficheros{"a.txt", "a.txt.cmp.cif", "a.txt.ANA.p7b", "a.txt.ANA.p7b.cmp.cif"};
  t_Aplicacion a = Enviada({.comprime = true, .cifra = true}, ficheros, Entradas({"a.txt"}, {"ana"}));
  Firmado("a.txt", {"ana"});
  Lista enviados;
  ASSERT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 2);
  EXPECT_EQ(enviados, (Lista{"a.txt.cmp.cif", "a.txt.ANA.p7b.cmp.cif"}));
  // The plain forms are not sent but are not withdrawn either, since the enabling file mentions
  // them.
  EXPECT_FALSE(qz::ficheros::Existe(Envio() + "/RetiradosQuillex"));

  // Each sent form the sending mode asks for must be there.
  std::remove((Envio() + "/a.txt.ANA.p7b.cmp.cif").c_str());
  enviados.clear();
  // The data file's form is still there, yet nothing goes: one missing form refuses the whole
  // preparation.
  EXPECT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 0);
  EXPECT_EQ(UltimoLog(), "Error obteniendo los ficheros a enviar de la aplicación. Causa: no se ha encontrado el fichero " +
                             Envio() + "/a.txt.ANA.p7b.cmp.cif.");
}

TEST_F(PreparacionEnvio, ListaDeHuellasEnviaSusFicheros) {
  t_Aplicacion a = Enviada({.attached = qz::flujo::kAttached, .modo = "PKCS#7_ATTACHED"}, {"NOMINAS.hash.p7b"},
                           "F;NOMINAS.hash\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;NOMINAS.hash.p7b\r\n");
  PonTexto(a.szVisualizador, "VisorHuellas.exe");
  f.Guarda(a);
  for (const std::string n : {"f1.txt", "f2.txt"}) f.Escribe(f.Datos("NOMINAS"), n, "datos de " + n);
  f.ListaHuellas("NOMINAS", {"f1.txt", "f2.txt"});
  // The list is made while the files are in the data directory, and all three are then moved, so
  // the hashes in it match the contents in the sending directory.
  for (const std::string n : {"f1.txt", "f2.txt", "NOMINAS.hash"})
    ASSERT_EQ(qz::ficheros::MueveFichero(f.Datos("NOMINAS") + "/" + n, Envio() + "/" + n, false), 0);
  // Only the list is signed and enabled. f1.txt and f2.txt have no signers of their own and are
  // sent because the list names them, which gives 4 files: the list, its two files and the list's
  // signature.
  Firmado("NOMINAS.hash", {"ana"});

  Lista enviados;
  ASSERT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 4);
  EXPECT_EQ(enviados, (Lista{"NOMINAS.hash", "f1.txt", "f2.txt", "NOMINAS.hash.p7b"}));

  // The list's signature still counts as good, so the refusal can only come from comparing f2.txt
  // with its hash.
  f.Escribe(Envio(), "f2.txt", "cambiado");
  enviados.clear();
  EXPECT_EQ(flujo.FicherosAEnviarHabilitacion(a, Registro(), enviados), 0);
  EXPECT_EQ(UltimoLog(), "Error comprobando los ficheros de la aplicación (visualizador VisorHuellas). Causa: el hash de "
                         "algún fichero no coincide con el informado en NOMINAS.hash.");
}

TEST_F(PreparacionEnvio, SinHabilitacionCadaFicheroPorSusFirmas) {
  t_Aplicacion a = Enviada({.attached = qz::flujo::kAttachedSinHabilitacion, .modo = "PKCS#7_ATTACHED"},
                           {"ok.txt", "ok.txt.p7b", "sinfirma.txt", "mala.txt", "mala.txt.p7b", "incompleta.txt",
                            "incompleta.txt.p7b", "sintotal.txt", "sintotal.txt.p7b", "huerfana.txt.p7b"},
                           "");
  // AEB 68 cannot read these files: their total is -1.
  PonTexto(a.szVisualizador, "VisorPagosDomiciliados.exe");
  f.Guarda(a);
  // Of the ten files only this pair goes. incompleta.txt lacks LUIS, sintotal.txt has both signers
  // but no amount from the signatures or the viewer, mala.txt fails its check, sinfirma.txt has no
  // signers, and huerfana.txt.p7b has no data file. Only incompleta.txt and ok.txt reach Completo,
  // with 3 and 10.5.
  Firmado("ok.txt", {"ana", "luis"}, "10.50");
  Firmado("incompleta.txt", {"ana"}, "3");
  Firmado("sintotal.txt", {"ana", "luis"}, "");
  firmas.porFichero["mala.txt"].cuenta = -1;

  Lista enviados;
  ASSERT_EQ(flujo.FicherosAEnviarNoHabilitacion(a, enviados), 2);
  EXPECT_EQ(enviados, (Lista{"ok.txt", "ok.txt.p7b"}));
  // In directory order.
  EXPECT_EQ(firmas.importes, (std::vector<double>{3, 10.5}));
  const std::string retirados = UnicoSubdirectorio(Envio() + "/RetiradosQuillex");
  EXPECT_EQ(f.Nombres(retirados), (Nombres{"sinfirma.txt", "mala.txt", "mala.txt.p7b", "incompleta.txt",
                                           "incompleta.txt.p7b", "sintotal.txt", "sintotal.txt.p7b",
                                           "huerfana.txt.p7b"}));
  // A secure-log record holds the beginning of a long text; the mail
  // carries all of it.
  const std::string aviso = "Se han retirado 8 ficheros del directorio de envío a:\n\n" + retirados +
                            "\n\nCausa: los ficheros no tienen firmas suficientes, tienen firmas incorrectas o no "
                            "corresponden al tipo de ficheros o de firmas propios de la aplicacíón.";
  const std::string registrado = UltimoLog(1);
  // An empty record would also be a beginning of the text, so the record must reach as far as the
  // cause.
  EXPECT_TRUE(aviso.starts_with(registrado) && registrado.find("\n\nCausa: ") != std::string::npos) << registrado;
  EXPECT_EQ(f.Nombres(Envio()), (Nombres{"ok.txt", "ok.txt.p7b", "NOMINAS.quillex"}));

  std::string historico;
  f.Escribe(Envio(), "tarde.txt", "x");
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(f.Nombres(historico), (Nombres{"ok.txt", "ok.txt.p7b", "NOMINAS.quillex"}));
  EXPECT_NE(UltimoLog(1).find("Causa: los ficheros no tienen firmas suficientes"), std::string::npos) << UltimoLog(1);
}

TEST_F(PreparacionEnvio, PostEnvioQueNoPuedeTerminar) {
  t_Aplicacion a = Enviada({}, {"a.txt"}, "");
  // Writes a report directly, without the checks of a preparation, so that it can name files that
  // are missing or outside the directory. Each call leaves a fresh report, which undoes the
  // alteration made in an earlier step.
  const auto informe = [&](const Lista& datos) {
    Lista enviados;
    ASSERT_TRUE(flujo.FinalizaPreparacionEnvio(a, Envio(), "c", datos, {}, {}, enviados));
  };

  // A report changed after it was written: nothing moves.
  informe({"a.txt"});
  f.Escribe(Envio(), "NOMINAS.quillex", f.Lee(Envio() + "/NOMINAS.quillex") + "0");
  std::string historico = "sin cambiar";
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(historico, "sin cambiar");
  EXPECT_EQ(f.Nombres(Envio()), (Nombres{"a.txt", "NOMINAS.quillex"}));
  EXPECT_FALSE(qz::ficheros::Existe(Envio() + "/EnviadosQuillex"));

  // A report naming a file outside the sending directory: nothing moves.
  const std::string fuera = f.Escribe(f.Raiz() + "/aplicaciones/NOMINAS", "fuera.txt", "x");
  // a.txt could be moved, but it stays too: the names in the report are checked before the first
  // move, not one at a time.
  informe({"a.txt", "../fuera.txt"});
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(historico, "sin cambiar");
  EXPECT_TRUE(qz::ficheros::Existe(fuera));
  EXPECT_EQ(f.Nombres(Envio()), (Nombres{"a.txt", "NOMINAS.quillex"}));

  // A reported file that is gone stops the moves at it.
  informe({"a.txt", "falta.txt"});
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(historico, "sin cambiar");
  const std::string enviados = UnicoSubdirectorio(Envio() + "/EnviadosQuillex");
  // a.txt went before the failure and is not brought back, and the report does not reach the
  // history. The caller's path stays unchanged even though a history directory was made.
  EXPECT_EQ(f.Nombres(enviados), Nombres{"a.txt"});
  EXPECT_EQ(UltimoLog(1).rfind("No se ha podido mover el fichero falta.txt hasta " + enviados + "/falta.txt. Causa; ", 0),
            0u)
      << UltimoLog(1);
  EXPECT_EQ(UltimoLog(), "Error realizando las tareas posteriores al envío por Quillex. Causa: no se ha podido mover el "
                         "fichero falta.txt a " +
                             enviados + ".");

  // No history directory can be made.
  qz::prueba::BorraArbol(Envio() + "/EnviadosQuillex");
  // A plain file with the history's name makes it impossible to create the directory. a.txt is
  // written again because the previous step moved it.
  f.Escribe(Envio(), "EnviadosQuillex", "un fichero");
  f.Escribe(Envio(), "a.txt", "x");
  informe({"a.txt"});
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(historico, "sin cambiar");
  EXPECT_EQ(UltimoLog(), "Error realizando las tareas posteriores al envío por Quillex. Causa: no se ha podido crear el "
                         "directorio " +
                             Envio() + "/EnviadosQuillex.");
}

// A member swaps the history directory for a link to a directory of the
// account's: nothing is made or moved there, and the files wait in the
// sending directory until the history can be made.
TEST_F(PreparacionEnvio, UnHistoricoCambiadoPorUnEnlaceNoRecibeNada) {
  t_Aplicacion a = Enviada({}, {"a.txt"}, "");
  const std::string privado = f.Raiz() + "/privado";
  f.Escribe(privado, "clave.txt", "SECRETO");
  ASSERT_EQ(::chmod(privado.c_str(), 0700), 0);
  // The sending directory is writable by its group, so a member can replace entries in it, while
  // the target of the link is open only to its owner.
  ASSERT_EQ(::chmod(Envio().c_str(), 02770), 0);
  const std::string enlace = Envio() + "/EnviadosQuillex";
  ASSERT_EQ(::symlink(privado.c_str(), enlace.c_str()), 0);
  Lista enviados;
  ASSERT_TRUE(flujo.FinalizaPreparacionEnvio(a, Envio(), "c", {"a.txt"}, {}, {}, enviados));
  std::string historico = "sin cambiar";
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(historico, "sin cambiar");
  std::set<std::string> listado;
  // Lists every entry, subdirectories and hidden files included, so a history directory made
  // through the link would show up here; f.Nombres leaves such entries out.
  for (const auto& e : std::filesystem::directory_iterator(privado)) listado.insert(e.path().filename().string());
  EXPECT_EQ(listado, (Nombres{"clave.txt"}));
  EXPECT_EQ(f.Lee(privado + "/clave.txt"), "SECRETO");
  EXPECT_EQ(f.Nombres(Envio()), (Nombres{"a.txt", "NOMINAS.quillex"}));
  EXPECT_EQ(UltimoLog(), "Error realizando las tareas posteriores al envío por Quillex. Causa: no se ha podido crear el "
                         "directorio " +
                             enlace + ".");
  // The link gone, the history is made and the files go into it.
  ASSERT_EQ(::unlink(enlace.c_str()), 0);
  // No new preparation is needed: the failed attempt left both the report and a.txt in place, and
  // the same report now serves to finish.
  flujo.PostEnvio(a, historico);
  EXPECT_EQ(historico, UnicoSubdirectorio(enlace));
  EXPECT_EQ(f.Nombres(historico), (Nombres{"a.txt", "NOMINAS.quillex"}));
}

TEST_F(PreparacionEnvio, Ayudas) {
  t_Aplicacion a = f.Aplicacion("NOMINAS");
  const std::string dir = f.Raiz() + "/d";

  // Moving onto a file of the same name replaces it.
  f.Escribe(dir + "/destino", "x.txt", "viejo");
  f.Escribe(dir, "x.txt", "nuevo");
  EXPECT_TRUE(flujo.MueveFichero(a, dir + "/x.txt", dir + "/destino"));
  EXPECT_EQ(f.Lee(dir + "/destino/x.txt"), "nuevo");
  EXPECT_FALSE(qz::ficheros::Existe(dir + "/x.txt"));

  // Whether a directory holds a file.
  qz::ficheros::CreaDirectorios(dir + "/vacio/sub");
  f.Escribe(dir + "/vacio", ".oculto", "x");
  // A directory holding only a subdirectory and a hidden file counts as having no files, and an
  // empty or nonexistent path gives false.
  const struct {
    std::string dir;
    bool tiene;
  } dirs[] = {{"", false}, {dir + "/no-existe", false}, {dir + "/vacio", false}, {dir + "/destino", true}};
  for (const auto& c : dirs) EXPECT_EQ(CFicherosAplicacionQZ::CompruebaDirTieneFichs(c.dir), c.tiene) << c.dir;

  // The signature files of a data file.
  const std::string g = f.Firmas("NOMINAS");
  for (const std::string n : {"X.ANA.p7b", "X.MARTA.p7b", "X.p7b", "X.xsig"}) f.Escribe(g, n, "firma");
  // Detached signatures are looked up per user, in the order given: LUIS has no file and is left
  // out, and the second ANA adds nothing. The other two modes have one file for all signers, so
  // the users do not matter, and the signature mode decides between .p7b and .xsig.
  const struct {
    int attached;
    std::string modo;
    Lista usuarios, rutas;
  } casos[] = {
      {qz::flujo::kDetached, "PKCS#7_DETACHED", {"ANA", "LUIS", "MARTA", "ANA"}, {g + "/X.ANA.p7b", g + "/X.MARTA.p7b"}},
      {qz::flujo::kAttached, "PKCS#7_ATTACHED", {"ANA"}, {g + "/X.p7b"}},
      {qz::flujo::kAttachedSinHabilitacion, "XADES_BES", {}, {g + "/X.xsig"}},
  };
  for (const auto& c : casos) {
    a.iAttached = c.attached;
    PonTexto(a.szModoFirma, c.modo);
    Lista rutas;
    flujo.FirmasAsociadasAFichero(a, "X", c.usuarios, rutas);
    EXPECT_EQ(rutas, c.rutas) << c.modo;
  }
  Lista rutas;
  flujo.FirmasAsociadasAFichero(a, "Y", {}, rutas);
  EXPECT_TRUE(rutas.empty());
}

}  // namespace
}  // namespace qz::prueba
