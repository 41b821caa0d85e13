// The periodic worker of servidorqz, run as a real process on a workflow
// installation: the automatic signer of the test PKI, an SMTP sink.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/profiles/ParametrosXadesBes.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/core/workflow/intrusion_prueba.h"
#include "tests/server/trabajador_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/proceso_fondo.h"
#include "crypto/QuillexKR.h"
#include "tests/support/pki.h"
#include "tests/support/red.h"

namespace qz::prueba {
namespace {

TEST_F(Trabajador, TheAutomaticSignerSignsEnablesAndTellsTheApplication) {
  f_.Remesa("AUTO", "R1.TXT", 10000);
  f_.Remesa("AUTO", "R2.TXT", 25050);
  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("- Se ha habilitado para el envio.")) << servidor->Salida();
  ASSERT_TRUE(EsperaHasta([&] { return !smtp_.Recibidos().empty(); })) << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string salida = servidor->Salida();
  EXPECT_NE(salida.find("Activada la realizacion de primera firma automatica.\n"), std::string::npos) << salida;
  for (const char* f : {"R1.TXT", "R2.TXT"}) {
    EXPECT_NE(salida.find(std::string("ROBOT ha firmado el fichero ") + f + " de la aplicacion AUTO.\n"),
              std::string::npos)
        << salida;
    EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("AUTO", f), std::vector<std::string>{"ROBOT"});
  }
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("AUTO"), 4);
  const auto correos = smtp_.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"tesoreria@empresa.test"});
  EXPECT_EQ(correos[0].asunto, "Notificación automática de Quillex/QZ");
  EXPECT_NE(correos[0].cuerpo.find("AUTO:"), std::string::npos) << correos[0].cuerpo;
  EXPECT_NE(correos[0].cuerpo.find("- Se ha habilitado para el envio."), std::string::npos) << correos[0].cuerpo;
}

// A member names a data file so that its name holds a line break and the
// start of a log line of its own. No program of the system names a file
// so: it is no file of the application, and the worker never signs it (the
// plain file beside it is signed). No line of the log begins where the
// member wanted one, and the secure log says once that it was left out,
// with its control characters as \xNN.
TEST_F(Trabajador, AFileNameWithAControlCharacterIsNoFileOfTheApplication) {
  const std::string nombre = "F1\r\n2099-01-01 00:00:00 000  FORJADO.TXT";
  f_.Remesa("AUTO", nombre, 10000);
  f_.Remesa("AUTO", "R1.TXT", 10000);
  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("ROBOT ha firmado el fichero R1.TXT de la aplicacion AUTO.\n"))
      << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string salida = servidor->Salida();
  EXPECT_EQ(salida.find("FORJADO"), std::string::npos) << salida;
  for (std::size_t i = 0; i != std::string::npos && i < salida.size(); i = salida.find('\n', i)) {
    if (salida[i] == '\n') ++i;
    EXPECT_NE(salida.compare(i, 10, "2099-01-01"), 0) << salida.substr(i, 80);
  }
  EXPECT_TRUE(InstalacionFlujo::UsuariosFirmantes("AUTO", nombre).empty());
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("AUTO", "R1.TXT"), std::vector<std::string>{"ROBOT"});

  int dichos = 0;
  for (const std::string& texto : f_.Log("AUTO")) {
    EXPECT_EQ(texto.find("F1\r"), std::string::npos) << texto;
    if (texto.find("caracteres de control), no se tienen en cuenta: F1\\x0d\\x0a2099-01-01 00:00:00 000  "
                   "FORJADO.TXT") != std::string::npos)
      ++dichos;
  }
  EXPECT_EQ(dichos, 1);
}

// Links to files the member may not read and a FIFO, put beside an ordinary
// file of an application that compresses on enabling: the worker signs the
// ordinary file and enables the application; the links are never signed,
// compressed or moved, the FIFO holds nobody up, and nothing the worker
// writes carries the targets' bytes.
TEST_F(Trabajador, WhatAMemberPutsBesideTheFilesIsNeitherSignedNorCompressed) {
  // Sent through its sending directory, where its files go compressed.
  a_ = f_.Aplicacion("AUTO", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                              .visor = InstalacionFlujo::kVisorRemesas, .modoEnvio = 5});
  a_.iHabilitacionAutomatica = 1;
  a_.iComprimir = 1;
  f_.Guarda(a_);
  f_.ConCompresor();
  f_.Remesa("AUTO", "NORMAL.TXT", 10000);
  const Intrusion intrusion(f_, "AUTO");
  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("- Se ha habilitado para el envio.")) << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string salida = servidor->Salida();
  EXPECT_NE(salida.find("ROBOT ha firmado el fichero NORMAL.TXT de la aplicacion AUTO.\n"), std::string::npos)
      << salida;
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("AUTO", "NORMAL.TXT"), std::vector<std::string>{"ROBOT"});
  EXPECT_TRUE(InstalacionFlujo::Nombres(f_.Envio("AUTO")).count("NORMAL.TXT.cmp")) << salida;
  EXPECT_EQ(intrusion.Rastros(), std::vector<std::string>{});
}

// A data row of a certificate file ("Subject", "SerialNumber").
std::string FilaDeFichero(const std::string& ruta, std::string_view fila) {
  KR_CERT_ID id{};
  if (ObtenerCertID(("FILE:" + ruta).c_str(), &id, 1) != 1) {
    ADD_FAILURE() << ruta << ": " << ObtenerTextoError();
    return {};
  }
  t_PropiedadCertificado* filas = nullptr;
  std::string valor;
  const int n = ObtenerDatosCertID(&id, &filas);
  for (int i = 0; i < n; ++i) {
    if (fila == filas[i].nombre) valor = filas[i].valor;
  }
  if (filas != nullptr) LiberarPROP(filas);
  LiberarIdentificador(&id);
  return valor;
}

// A renewal that kept the DN: the old, expired certificate comes first in
// the store. The automatic signer signs with the profile's serial number
// and enables with that same identity, not with the first one of the DN.
TEST_F(Trabajador, AutomaticEnablingUsesTheIdentityThatSigned) {
  const std::string almacen = f_.Instalacion().Raiz() + "/almacen";
  std::filesystem::copy(PkiCompartida(), almacen, std::filesystem::copy_options::recursive);
  for (const char* n : {"1", "2"}) {
    for (const char* ext : {".pem", ".key"}) {
      std::filesystem::copy_file(almacen + "/renovado/" + n + ext, almacen + "/MY/renovado" + n + ext);
    }
  }
  ::setenv("QUILLEXQZ_CERTSTORE", almacen.c_str(), 1);
  const std::string nuevo = almacen + "/renovado/2.pem";
  ASSERT_EQ(FilaDeFichero(almacen + "/renovado/1.pem", "Subject"), FilaDeFichero(nuevo, "Subject"));
  t_Aplicacion a = f_.Aplicacion("RENUEVA", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                                             .visor = InstalacionFlujo::kVisorRemesas});
  a.iHabilitacionAutomatica = 1;
  f_.Guarda(a);
  f_.Usuario(Usuario("RENOVADO", 3, FilaDeFichero(nuevo, "Subject"), FilaDeFichero(nuevo, "SerialNumber")));
  f_.Relacion(Relacion("RENOVADO", "", "RENUEVA"));
  f_.Remesa("RENUEVA", "R1.TXT", 10000);
  auto servidor = Arranca();
  ASSERT_TRUE(EsperaHasta([&] {
    const std::string s = servidor->Salida();
    return s.find("RENUEVA:\n- Se ha habilitado") != std::string::npos ||
           s.find("RENUEVA no se ha podido habilitar") != std::string::npos;
  })) << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string salida = servidor->Salida();
  EXPECT_NE(salida.find("RENOVADO ha firmado el fichero R1.TXT de la aplicacion RENUEVA.\n"), std::string::npos)
      << salida;
  EXPECT_NE(salida.find("RENUEVA:\n- Se ha habilitado para el envio."), std::string::npos) << salida;
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("RENUEVA"), 4);
}

TEST_F(Trabajador, ALocalSignerGetsOneNoticeUntilANewerFileComes) {
  f_.Usuario(Usuario("LUIS", 0, InstalacionFlujo::DN("luis"), InstalacionFlujo::Serie("luis")));
  t_Usuario sinCorreo = Usuario("MARTA", 0, InstalacionFlujo::DN("marta"));
  sinCorreo.szEmail[0] = '\0';
  f_.Usuario(sinCorreo);
  f_.Usuario(Usuario("REMOTO", 1, InstalacionFlujo::DN("marta")));
  // A local signer related too: nothing is signed automatically here.
  f_.Aplicacion("MANUAL", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                           .visor = InstalacionFlujo::kVisorRemesas});
  for (const char* u : {"LUIS", "MARTA", "REMOTO"}) f_.Relacion(Relacion(u, "", "MANUAL"));
  f_.Remesa("MANUAL", "M1.TXT", 10000);
  auto servidor = Arranca();
  ASSERT_TRUE(EsperaHasta([&] { return smtp_.Recibidos().size() >= 1; })) << servidor->Salida();
  // Several cycles later: still one mail.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto correos = smtp_.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"LUIS@empresa.test"});
  EXPECT_EQ(correos[0].cuerpo.substr(0, correos[0].cuerpo.find_last_not_of("\r\n") + 1),
            "LUIS, tiene nuevos ficheros pendientes de firma.");
  EXPECT_TRUE(qz::ficheros::Existe(f_.Instalacion().Perfiles() + "/LUIS.aviso"));
  // A file newer than the marker: one more notice.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  f_.Remesa("MANUAL", "M2.TXT", 20000);
  ASSERT_TRUE(EsperaHasta([&] { return smtp_.Recibidos().size() >= 2; })) << servidor->Salida();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(smtp_.Recibidos().size(), 2u);
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  EXPECT_EQ(servidor->Salida().find("ha firmado"), std::string::npos);
}

constexpr const char* kAsuntoError = "Notificación error de Quillex/QZ";

// A failure outside the signing library (the signatures directory cannot
// be made: a file stands where its parent should be): the worker's line
// and mail give the workflow's own reason, never an empty "Causa: .".
TEST_F(Trabajador, AFailureOutsideTheSigningLibraryGivesTheWorkflowsReason) {
  t_Aplicacion sepa = f_.Aplicacion("SEPA", {.visor = InstalacionFlujo::kVisorRemesas});
  const std::string obstaculo = f_.Firmas("SEPA") + "/fichero", firmas = obstaculo + "/firmas";
  std::ofstream(obstaculo) << "no es un directorio\n";
  PonTexto(sepa.szDirFirmas, firmas);
  PonTexto(sepa.szEmailNotificaciones, "tesoreria@empresa.test");
  f_.Guarda(sepa);
  f_.Relacion(Relacion("ROBOT", "", "SEPA"));
  f_.Remesa("SEPA", "R1.TXT", 10000);
  auto servidor = Arranca();
  ASSERT_TRUE(EsperaHasta([&] { return !Correos(kAsuntoError).empty(); })) << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string linea = "ROBOT no ha podido firmar el fichero R1.TXT de la aplicacion SEPA. Causa: el directorio "
                            "de firmas " + firmas + " no es un directorio que se pueda crear ni usar.";
  EXPECT_NE(servidor->Salida().find(linea), std::string::npos) << servidor->Salida();
  EXPECT_EQ(Correos(kAsuntoError)[0].cuerpo.rfind(linea, 0), 0u) << Correos(kAsuntoError)[0].cuerpo;
}

// A detached application whose signature for one file cannot be written
// (a directory stands where it goes): the signer's failure on that file is
// mailed once, not every cycle; a success clears it, so a later failure of
// the same file is mailed again.
TEST_F(Trabajador, OneErrorMailPerFailingFileAndAgainAfterASuccess) {
  t_Aplicacion sepa = f_.Aplicacion("SEPA", {.visor = InstalacionFlujo::kVisorRemesas});
  PonTexto(sepa.szEmailNotificaciones, "tesoreria@empresa.test");
  f_.Guarda(sepa);
  f_.Relacion(Relacion("ROBOT", "", "SEPA"));
  for (const char* n : {"D1.TXT", "D2.TXT", "D3.TXT"}) f_.Remesa("SEPA", n, 10000);
  const auto firma = [&](const std::string& n) { return f_.Firmas("SEPA") + "/" + n + ".ROBOT.p7b"; };
  const auto marca = [&](const std::string& n) { return f_.Instalacion().Perfiles() + "/SEPA_" + n + ".aviso"; };
  std::filesystem::create_directories(firma("D1.TXT"));
  std::filesystem::create_directories(firma("D2.TXT"));

  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("ROBOT ha firmado el fichero D3.TXT de la aplicacion SEPA.")) << servidor->Salida();
  ASSERT_TRUE(EsperaHasta([&] { return Correos(kAsuntoError).size() >= 2; })) << servidor->Salida();
  // Several cycles later, still one mail per file.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto errores = Correos(kAsuntoError);
  ASSERT_EQ(errores.size(), 2u) << servidor->Salida();
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string n = i == 0 ? "D1.TXT" : "D2.TXT";
    EXPECT_EQ(errores[i].destinatarios, std::vector<std::string>{"tesoreria@empresa.test"});
    EXPECT_EQ(errores[i].cuerpo.rfind("ROBOT no ha podido firmar el fichero " + n + " de la aplicacion SEPA. Causa: ", 0),
              0u)
        << errores[i].cuerpo;
    EXPECT_TRUE(qz::ficheros::Existe(marca(n))) << n;
  }
  EXPECT_NE(servidor->Salida().find("ROBOT no ha podido firmar el fichero D1.TXT de la aplicacion SEPA. Causa: "),
            std::string::npos);

  // D1 can be signed now: its marker goes.
  std::filesystem::remove(firma("D1.TXT"));
  ASSERT_TRUE(servidor->EsperaSalida("ROBOT ha firmado el fichero D1.TXT de la aplicacion SEPA.")) << servidor->Salida();
  ASSERT_TRUE(EsperaHasta([&] { return !qz::ficheros::Existe(marca("D1.TXT")); }));
  EXPECT_TRUE(qz::ficheros::Existe(marca("D2.TXT")));
  // Its signature withdrawn and the same obstacle back: mailed again.
  std::filesystem::remove(firma("D1.TXT"));
  std::filesystem::create_directories(firma("D1.TXT"));
  ASSERT_TRUE(EsperaHasta([&] { return Correos(kAsuntoError).size() >= 3; })) << servidor->Salida();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  errores = Correos(kAsuntoError);
  ASSERT_EQ(errores.size(), 3u);
  EXPECT_EQ(errores[2].cuerpo.rfind("ROBOT no ha podido firmar el fichero D1.TXT ", 0), 0u) << errores[2].cuerpo;
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
}

// The signature service down for good (nothing listens at its address, its
// start script cannot start it): the first cycle says so and leaves the
// XAdES applications alone; later cycles try them again.
TEST_F(Trabajador, WithoutTheSignatureServiceTheFirstCycleSkipsXades) {
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CicloServidor", "4000"));
  std::filesystem::create_directories(f_.Instalacion().Instalacion() + "/XAdES/conf");
  CParametrosXadesBes x;
  x.m_sLineaDireccion = "ipQuillexXades=127.0.0.1";
  x.m_sLineaPuerto = "puertoQuillexXades=" + std::to_string(PuertoCerrado());
  ASSERT_EQ(x.GrabaConfiguracionXADESBESQZ(), 1) << x.m_sMensaje;
  const std::string script = f_.Instalacion().Instalacion() + "/XAdES/qss.sh";
  std::ofstream(script) << "#!/bin/sh\necho False > \"$1\"\n";
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);

  f_.Aplicacion("XAPP", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached,
                         .visor = InstalacionFlujo::kVisorRemesas});
  f_.Relacion(Relacion("ROBOT", "", "XAPP"));
  f_.Remesa("XAPP", "X1.TXT", 10000);
  f_.Remesa("AUTO", "P1.TXT", 10000);
  // A local signer's notice closes each cycle.
  f_.Aplicacion("MANUAL", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                           .visor = InstalacionFlujo::kVisorRemesas});
  f_.Usuario(Usuario("LUIS", 0, InstalacionFlujo::DN("luis"), InstalacionFlujo::Serie("luis")));
  f_.Relacion(Relacion("LUIS", "", "MANUAL"));
  f_.Remesa("MANUAL", "M1.TXT", 10000);

  auto servidor = Arranca();
  ASSERT_TRUE(EsperaHasta([&] {
    for (const auto& c : smtp_.Recibidos())
      if (c.destinatarios == std::vector<std::string>{"LUIS@empresa.test"}) return true;
    return false;
  })) << servidor->Salida();
  // The first cycle is over (the notice is its last step), the next one
  // is seconds away.
  const std::string primero = servidor->Salida();
  const std::size_t aviso = primero.find("Quillex Signature Services no esta arrancado!\n");
  const std::size_t firmado = primero.find("ROBOT ha firmado el fichero P1.TXT de la aplicacion AUTO.\n");
  EXPECT_NE(aviso, std::string::npos) << primero;
  EXPECT_NE(firmado, std::string::npos) << primero;
  EXPECT_LT(aviso, firmado) << primero;
  EXPECT_EQ(primero.find("X1.TXT"), std::string::npos) << primero;
  // The next cycle looks at the XAdES application again, and does not say
  // it again.
  ASSERT_TRUE(servidor->EsperaSalida("el fichero X1.TXT de la aplicacion XAPP")) << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string salida = servidor->Salida();
  EXPECT_EQ(salida.find("Quillex Signature Services no esta arrancado!", aviso + 1), std::string::npos) << salida;
}

// Profiles a member could write (the profiles directory laid out as an
// earlier version did, writable by the group): the worker says why and signs
// nothing; laid out again so that only the account writes them, the next
// cycles sign.
TEST_F(Trabajador, ProfilesAMemberCouldWriteAreNotActedOn) {
  f_.Remesa("AUTO", "R1.TXT", 10000);
  const std::string perfiles = f_.Instalacion().Perfiles();
  struct stat antes {};
  ASSERT_EQ(::stat(perfiles.c_str(), &antes), 0);
  ASSERT_EQ(::chmod(perfiles.c_str(), 02770), 0);
  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("no son de confianza: los miembros del grupo ")) << servidor->Salida();
  // Said in the secure log too; the cycle that said it signed nothing.
  bool registrado = false;
  for (const std::string& r : f_.Log("")) registrado = registrado || r.find("no son de confianza") != std::string::npos;
  EXPECT_TRUE(registrado);
  EXPECT_FALSE(qz::ficheros::Existe(f_.Firmas("AUTO") + "/R1.TXT.p7b"));
  ASSERT_EQ(::chmod(perfiles.c_str(), antes.st_mode & 07777), 0);
  ASSERT_TRUE(servidor->EsperaSalida("ROBOT ha firmado el fichero R1.TXT de la aplicacion AUTO.")) << servidor->Salida();
  const std::string salida = servidor->Salida();
  // Said once, not at every cycle.
  const std::size_t primera = salida.find("no son de confianza");
  EXPECT_EQ(salida.find("no son de confianza", primera + 1), std::string::npos) << salida;
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
}

// The installation directory as an earlier version laid it out (root's,
// the members' group, 1775), the server started in it: a member makes a
// link "systemctl" there to a script of root's that leaves a mark. Asking whether the signature service runs, the server runs
// the system's systemctl by its absolute path, never the member's; its own
// start script still runs, and the automatic signer signs.
TEST_F(Trabajador, AMembersSystemctlInTheInstallationIsNeverRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member plants the link";
  CuentaTemporal miembro("qzsct");
  ASSERT_TRUE(miembro.Creada());
  const std::string inst = f_.Instalacion().Instalacion();
  std::filesystem::create_directories(inst + "/XAdES/conf");
  CParametrosXadesBes x;
  x.m_sLineaDireccion = "ipQuillexXades=127.0.0.1";
  x.m_sLineaPuerto = "puertoQuillexXades=" + std::to_string(PuertoCerrado());
  ASSERT_EQ(x.GrabaConfiguracionXADESBESQZ(), 1) << x.m_sMensaje;
  const std::string llamadas = f_.Raiz() + "/qss-llamadas";
  std::ofstream(inst + "/XAdES/qss.sh") << "#!/bin/sh\necho qss >> " << llamadas << "\necho False > \"$1\"\n";
  ASSERT_EQ(::chmod((inst + "/XAdES/qss.sh").c_str(), 0755), 0);
  f_.Aplicacion("XAPP", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached,
                         .visor = InstalacionFlujo::kVisorRemesas});
  f_.Relacion(Relacion("ROBOT", "", "XAPP"));
  f_.Remesa("XAPP", "X1.TXT", 10000);
  f_.Remesa("AUTO", "P1.TXT", 10000);

  ASSERT_EQ(::chmod(f_.Raiz().c_str(), 0755), 0);
  const std::string marca = f_.Raiz() + "/marca";
  ASSERT_TRUE(SystemctlDeMiembro(miembro, inst, marca));
  ProcesoFondo servidor({DirectorioProgramas() + "/servidorqz"}, inst);
  ASSERT_TRUE(servidor.EsperaSalida("Quillex Signature Services no esta arrancado!")) << servidor.Salida();
  ASSERT_TRUE(servidor.EsperaSalida("ROBOT ha firmado el fichero P1.TXT de la aplicacion AUTO.")) << servidor.Salida();
  servidor.Senal(SIGINT);
  EXPECT_EQ(servidor.Espera(), 0);
  EXPECT_FALSE(qz::ficheros::Existe(marca)) << servidor.Salida();
  EXPECT_TRUE(f_.Lee(llamadas).starts_with("qss\n")) << f_.Lee(llamadas);  // once a cycle
}

// The profiles directory in one the members' group may write (where a
// member could swap it for another directory): the worker says which
// directory and what root changes, and signs nothing; with the sticky bit
// on that directory the profiles are trusted and the next cycles sign.
TEST_F(Trabajador, ProfilesInADirectoryTheGroupWritesAreNotActedOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the directory is given to a temporary member's group";
  CuentaTemporal miembro("qzgrp");
  ASSERT_TRUE(miembro.Creada());
  f_.Remesa("AUTO", "R1.TXT", 10000);
  const std::string raiz = f_.Raiz();
  f_.RegistroAparte();
  ASSERT_EQ(::chown(raiz.c_str(), 0, miembro.Gid()), 0);
  ASSERT_EQ(::chmod(raiz.c_str(), 02775), 0);
  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("no son de confianza: los miembros del grupo " + miembro.Nombre() +
                                     " pueden escribir en \"" + raiz + "\" (root lo corrige con: chmod g-w " +
                                     *qz::texto::PalabraShell(raiz)))
      << servidor->Salida();
  EXPECT_FALSE(qz::ficheros::Existe(f_.Firmas("AUTO") + "/R1.TXT.p7b"));
  ASSERT_EQ(::chmod(raiz.c_str(), 01775), 0);
  ASSERT_TRUE(servidor->EsperaSalida("ROBOT ha firmado el fichero R1.TXT de la aplicacion AUTO.")) << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
}

// A post-enabling command that never ends is stopped at the server's time
// limit for the programs it starts; the cycle goes on with the next file.
// A server that runs as root (the test installation's account is whoever
// runs the suite) runs no command at all: it says so, and goes on too.
TEST_F(Trabajador, AHungPostEnablingCommandIsKilledAndTheCycleGoesOn) {
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "LimiteProcesosServidor", "1"));
  PonTexto(a_.szProcesoPosterior, "sleep 60");
  f_.Guarda(a_);
  f_.Remesa("AUTO", "R1.TXT", 10000);
  f_.Aplicacion("OTRA", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                         .visor = InstalacionFlujo::kVisorRemesas});
  f_.Relacion(Relacion("ROBOT", "", "OTRA"));
  f_.Remesa("OTRA", "O1.TXT", 10000);

  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("ROBOT ha firmado el fichero O1.TXT de la aplicacion OTRA.")) << servidor->Salida();
  const std::string salida = servidor->Salida();
  const bool root = ::geteuid() == 0;
  const std::string linea = root ? "- Error al ejecutar el proceso posterior a la habilitacion sleep 60. Causa: un "
                                   "proceso posterior a la habilitaci"
                                 : "- Proceso posterior a la habilitacion, sleep 60, ejecutado pero no finalizado "
                                   "correctamente.";
  const std::size_t posterior = salida.find(linea);
  EXPECT_NE(posterior, std::string::npos) << salida;
  EXPECT_LT(posterior, salida.find("ROBOT ha firmado el fichero O1.TXT")) << salida;
  ASSERT_TRUE(EsperaHasta([&] { return !smtp_.Recibidos().empty(); }));
  EXPECT_NE(smtp_.Recibidos()[0].cuerpo.find(root ? "nunca se ejecuta como root"
                                                  : "sleep 60, ejecutado pero no finalizado correctamente."),
            std::string::npos);
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
}

}  // namespace
}  // namespace qz::prueba
