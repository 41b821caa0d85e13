// Enabling, accepting, disabling, rejecting, validating, initialising,
// decrypting, the double click and reject/move/delete of UserQZ's main view.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/RegistrosFlujo.h"
#include "platform/ficheros.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/apps/user/usuario_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/sumidero_smtp.h"
#include "tests/support/ventanas.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/MainFrame.h"
#include "ui/common/Mensajes.h"

using namespace qz::prueba;
using qz::ui::DeQString;
namespace fs = std::filesystem;
namespace fl = qz::flujo;

namespace {

// ANA (local, enabling right 1, may move) and LUIS sign NOMINAS (PKCS#7
// detached) with two data files; ANA accepts RECIBOS, a reception whose
// file REMLUIS signed and enabled (state 4). The main view is ANA's.
class Escena {
 public:
  // Order counts here: the batches must exist before they are signed, and RECIBO.TXT.REMLUIS.p7b
  // must be there before FirmaHabilitacion signs an enabling whose text names it. NOMINAS is left
  // unsigned; tests that need signatures call FirmaTodo, Habilita or nominas.Firma.
  Escena() {
    nominas.Relacion("ANA").Relacion("LUIS");
    nominas.Remesa("NOMINA.TXT", 123456);
    nominas.Remesa("NOMINA2.TXT", 5000);
    recibos.Relacion("ANA").Relacion("REMLUIS");
    const std::string recibo = f().Remesa("RECIBOS", "RECIBO.TXT", 7000);
    InstalacionFlujo::FirmaOpenssl(recibo, f().Firmas("RECIBOS") + "/RECIBO.TXT.REMLUIS.p7b", {"luis"}, false);
    f().FirmaHabilitacion("RECIBOS", EntradaRecibo(), "luis");
    qz::ui::RegistraDialogosCertificados();
  }
  // The window goes first, while app, the installation and the records its view works with still
  // exist. Then the process leaves the installation's directory, where the fixture's SetUp put it,
  // before the member e is destroyed.
  ~Escena() {
    marco.reset();
    ::chdir(anterior_.c_str());
  }
  Escena(const Escena&) = delete;
  Escena& operator=(const Escena&) = delete;

  InstalacionFlujo& f() { return e.Flujo(); }
  // The enabling's entry for one file: F names the file, D the signer's DN and P the signature
  // file, with CRLF after each. The constructor and the two encrypted set-ups share it, so the
  // entry stays the same and only the encryption mark differs.
  static std::string EntradaRecibo() {
    return "F;RECIBO.TXT\r\nD;" + InstalacionFlujo::DN("luis") + "\r\nP;RECIBO.TXT.REMLUIS.p7b\r\n";
  }

  // A failed read is reported without stopping the test, and the caller then gets the zeroed
  // record.
  t_Aplicacion Registro(const std::string& aplicacion) {
    t_Aplicacion a{};
    CFicherosAplicacionQZ flujo;
    EXPECT_EQ(flujo.LeerAplicacion(aplicacion.c_str(), &a), 1);
    return a;
  }
  // Read, change, store: fields the callback does not touch keep their values. The tests call it
  // before Vista, so the view starts with the changed profile.
  void Cambia(const std::string& aplicacion, const std::function<void(t_Aplicacion&)>& cambio) {
    t_Aplicacion a = Registro(aplicacion);
    cambio(a);
    f().Guarda(a);
  }
  // Sets ANA's rights through the relation with the key user, group and application. With the
  // empty group it finds the relation made by the constructor and modifies it; with a group such
  // as "REVISORES", for which no relation exists yet, it adds a second one and leaves the first
  // alone.
  void RelacionAna(const std::string& aplicacion, int habilitacion, int puedeMover, const std::string& grupo = "") {
    t_RelUsuarioGrupoAplicacion r = Relacion("ANA", grupo, aplicacion);
    r.iHabilitacion = habilitacion;
    r.iPuedeMover = puedeMover;
    CPerfilesQZ p;
    // Filled by the read and passed to the modification as the record to replace. It is released
    // with free on both branches; when nothing was read it is still null, which free accepts.
    t_RelUsuarioGrupoAplicacion* antes = nullptr;
    if (p.LeerRelUsuarioGrupoAplicacion(&r, &antes) > 0)
      p.ModificarRelUsuarioGrupoAplicacion(antes, &r);
    else
      f().Relacion(r);
    std::free(antes);
  }
  // Two files by two signers, four signatures: what an enabling without force needs for NOMINAS.
  void FirmaTodo() {
    nominas.Firma("NOMINA.TXT", {"ANA", "LUIS"});
    nominas.Firma("NOMINA2.TXT", {"ANA", "LUIS"});
  }
  // Enables through the workflow class, without the view and so without its boxes. The 0 after the
  // name means without force; ARefusedEnablingSaysWhyAndMailsIt passes 1 there and gets the forced
  // state. A failed ASSERT leaves only this method, so a caller that must not go on has to check
  // HasFatalFailure.
  void Habilita() {
    FirmaTodo();
    IdentidadUsuario ana("ana");
    CFicherosAplicacionQZ flujo;
    ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "NOMINAS", 0, nullptr, nullptr, 0), 1)
        << flujo.m_sUltimoMensajeHabilitacion;
  }
  // Asks a workflow object of its own, so the answer does not depend on what the view holds.
  int Estado(const std::string& aplicacion) {
    CFicherosAplicacionQZ flujo;
    return flujo.DameEstadoAplicacion(aplicacion);
  }

  // The main view logged in as ANA, "Ficheros a firmar" listed.
  void Vista() {
    // The frame takes ownership of the view through setCentralWidget; vista is a plain pointer
    // that is valid as long as marco is.
    marco = std::make_unique<qz::ui::CMainFrame>("Usuario de Quillex/QZ");
    vista = new qz::usuario::CUserQZView(app, *marco);
    marco->setCentralWidget(vista);
    marco->resize(1000, 560);
    marco->show();
    // These three fields take the place of a login: name, DN and serial number of the same test
    // identity. They are set before ConstruyeArbol so that the tree is built with the user known.
    vista->m_sUsuario = "ANA";
    vista->m_sDNLogin = InstalacionFlujo::DN("ana");
    vista->m_sNumeroSerieLogin = InstalacionFlujo::Serie("ana");
    vista->ConstruyeArbol();
  }
  // Selects a tree node by its path of texts below "Aplicaciones".
  void Nodo(const std::vector<std::string>& camino) {
    // Walks down one level for each text. A text that is not found makes nodo null, the remaining
    // levels then do nothing and the ASSERT fails; its message shows the last text of the path,
    // even if a higher level was the one missing. The path must not be empty.
    QTreeWidgetItem* nodo = vista->m_hAplicaciones;
    for (const std::string& texto : camino) {
      QTreeWidgetItem* hijo = nullptr;
      for (int i = 0; nodo != nullptr && i < nodo->childCount() && hijo == nullptr; ++i)
        if (DeQString(nodo->child(i)->text(0)) == texto) hijo = nodo->child(i);
      nodo = hijo;
    }
    ASSERT_NE(nodo, nullptr) << camino.back();
    // Qt signals a change of current item only if the item differs, so choosing the node that is
    // already current does not make the view react again.
    vista->Arbol()->setCurrentItem(nodo);
  }
  void NodoAplicacion(const std::string& aplicacion) {
    // The parent node depends on the direction of the application; RECIBOS is the one reception of
    // the scene.
    Nodo({aplicacion == "RECIBOS" ? "De verificación de firmas" : "De firma de ficheros", aplicacion});
  }
  // Selects the list row whose first column is `texto` (and clicks it).
  void Fila(const std::string& texto) {
    auto* modelo = vista->Lista()->model();
    for (int f = 0; f < modelo->rowCount(); ++f)
      if (DeQString(modelo->index(f, 0).data().toString()) == texto) {
        // selectRow changes the selection but emits no click, so the view's click handler is
        // called by hand afterwards.
        vista->Lista()->selectRow(f);
        vista->ClickFila();
        return;
      }
    FAIL() << "no row " << texto;
  }
  // Finds the row as Fila does but does not select it. A missing row gives "(no row)" instead of a
  // failure, so the caller's comparison shows what was wrong.
  std::string Celda(const std::string& fila, int columna) {
    auto* modelo = vista->Lista()->model();
    for (int f = 0; f < modelo->rowCount(); ++f)
      if (DeQString(modelo->index(f, 0).data().toString()) == fila)
        return DeQString(modelo->index(f, columna).data().toString());
    return "(no row)";
  }
  // The action must be enabled: trigger() on a disabled QAction does nothing, and a test expecting
  // no change would then pass without having run the command. Scripts for boxes and dialogs have
  // to be in place before the call.
  void Ejecuta(int comando) {
    QAction* accion = vista->Accion(comando);
    ASSERT_TRUE(accion->isEnabled()) << comando;
    accion->trigger();
  }
  // Emits the list's signal directly, without mouse events. It acts on the current row, so Fila
  // has to come first.
  void DobleClick() {
    emit vista->Lista()->doubleClicked(vista->Lista()->currentIndex());
  }
  // RECIBO.TXT came encrypted for ANA's certificate: only its encrypted
  // form is there, and the decryption writes the plain file from it.
  void LlegaCifrado() {
    const std::string recibo = f().Datos("RECIBOS") + "/RECIBO.TXT";
    // The unmarked enabling of the constructor makes room for one of the same name that carries
    // the encryption mark with ANA's DN.
    fs::remove(f().Firmas("RECIBOS") + "/RECIBOS.p7b");
    InstalacionFlujo::FirmaAdjunto(
        InstalacionFlujo::TextoHabilitacion("RECIBOS", EntradaRecibo(),
                                            "---- CIFRADA ----:" + InstalacionFlujo::DN("ana")),
        f().Firmas("RECIBOS") + "/RECIBOS.p7b", "luis");
    std::string error;
    // ANA's certificate is used because the view is logged in as ANA.
    ASSERT_EQ(CFicherosAplicacionQZ::CifraFichero(recibo, recibo + ".cif", InstalacionFlujo::Certificado("ana"), error),
              1)
        << error;
    // Last, since the encryption reads this file. With it gone, a RECIBO.TXT found later can only
    // have been written by the decryption.
    fs::remove(recibo);
  }

  // What a refusal must leave as it was: the applications' files and the
  // profile files (the secure log aside).
  std::map<std::string, std::string> Huella() {
    // Keyed by path, so two snapshots compare as a whole: a file added, removed or changed makes
    // them differ. The filter for logs applies to the profile tree alone, not to the applications'
    // tree.
    std::map<std::string, std::string> h = Arbol(f().Raiz() + "/aplicaciones");
    for (const auto& [ruta, valor] : Arbol(e.Perfiles()))
      if (ruta.find("/log") == std::string::npos && !ruta.ends_with(".log")) h[ruta] = valor;
    return h;
  }

  // The order of these members is part of the design. The rules, the applications and the view are
  // built on e, and the view holds on to app, so both are declared before marco and outlive it
  // when the members are destroyed in reverse order.
  EntornoUserQZ e;
  ReglasPrueba r{e.Flujo()};
  AplicacionReglas nominas = r.Aplicacion("NOMINAS");
  // The constructor and RelacionAna address this application by the same name; the reception
  // direction is what puts it under the verification node.
  AplicacionReglas recibos = r.Aplicacion("RECIBOS", {.sentido = fl::kSentidoRecepcion});
  qz::usuario::CUserQZApp app;
  // Empty until Vista runs, so a test can prepare files and profiles first. The destructor copes
  // with a scene whose view was never built.
  std::unique_ptr<qz::ui::CMainFrame> marco;
  qz::usuario::CUserQZView* vista = nullptr;

 private:
  // Taken while the scene is constructed, which for the fixture is before SetUp changes directory;
  // it is therefore the directory the test started in.
  std::string anterior_ = fs::current_path().string();
};

// The boxes' own sink, as the program installs it, for its scope.
class ConCuadros {
 public:
  // Installing returns the sink that was active before, kept for the destructor. cuadros_ must be
  // declared before anterior_, since its address is used while anterior_ is initialised.
  ConCuadros() : anterior_(qz::InstalaSumideroMensajes(&cuadros_)) {}
  // Puts the former sink back while cuadros_ still exists, so the global pointer does not outlast
  // the object it points to.
  ~ConCuadros() { qz::InstalaSumideroMensajes(anterior_); }
  ConCuadros(const ConCuadros&) = delete;
  ConCuadros& operator=(const ConCuadros&) = delete;

 private:
  qz::ui::SumideroCuadros cuadros_;
  qz::SumideroMensajes* anterior_;
};

// Gives each test a fresh scene and a mail sink of its own, since GoogleTest builds a new fixture
// object per test. The sink is declared before the scene and so outlives it: mail sent while the
// scene closes still finds a listener.
class Habilitacion : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(sumidero.Listo());
    // Programs that leave their report in the current directory leave it
    // in the installation.
    ASSERT_EQ(::chdir(s.f().Raiz().c_str()), 0);
    // Sends the program's mails to the local sink, where Correos reads them.
    EntornoUserQZ::EscribeCorreo(sumidero.Direccion());
  }
  // The mails the sink got, as "subject|body".
  std::vector<std::string> Correos() const {
    // Brings the bodies to one form for comparison: carriage returns go, and so do the line feeds
    // at the end. A body "a\r\nb\r\n" under subject "S" becomes "S|a\nb".
    std::vector<std::string> r;
    for (const auto& c : sumidero.Recibidos()) {
      std::string cuerpo;
      for (char ch : c.cuerpo)
        if (ch != '\r') cuerpo += ch;
      while (cuerpo.ends_with("\n")) cuerpo.pop_back();
      r.push_back(c.asunto + "|" + cuerpo);
    }
    return r;
  }

  SumideroSmtp sumidero;
  Escena s;
};

// Runs a table of cases, each in a scene of its own: prepare, build the view, select, take the
// snapshot, run the command against the scripted boxes, compare. It is a plain TEST because the
// fixture would give one scene for the whole table. A new refusal needs just a new row, with the
// texts in the order they appear.
TEST(HabilitacionRechazos, EachRefusalIsOneBoxAndLeavesProfilesAndFilesAsTheyWere) {
  struct Caso {
    const char* caso;
    std::function<void(Escena&)> prepara;  // before the view is built
    std::function<void(Escena&)> elige;    // the selection the command runs on
    int comando;
    // Pairs of expected text and the answer given to that box; 0 stands where the box asks
    // nothing.
    std::vector<std::pair<std::string, int>> mensajes;  // the last one is the refusal
  };
  const auto nominas = [](Escena& s) { s.NodoAplicacion("NOMINAS"); };
  const auto recibos = [](Escena& s) { s.NodoAplicacion("RECIBOS"); };
  // The confirmation that comes before the later checks. Cases that list it are refused after the
  // user agreed; those without it are refused before any question.
  const std::string confirma = "Se va a habilitar para el envío la aplicación \"NOMINAS\".";
  const Caso casos[] = {
      {"signatures missing, right 1", [](Escena&) {}, nominas, qz::usuario::kHabilitar,
       {{confirma, qz::IDOK}, {"Faltan firmas. No tiene permiso para habilitar forzadamente.", 0}}},
      {"no enabling right", [](Escena& s) { s.RelacionAna("NOMINAS", 0, 1); }, nominas, qz::usuario::kHabilitar,
       {{"No tiene permiso para habilitar la aplicación.\nConsulte al administrador de Quillex/QZ.", 0}}},
      {"a wrong signature",
       [](Escena& s) {
         // All signatures are made properly first, so the text written over LUIS's file is the
         // single thing wrong. Without this the case could end as missing signatures.
         s.FirmaTodo();
         s.f().Escribe(s.f().Firmas("NOMINAS"), "NOMINA.TXT.LUIS.p7b", "no es una firma");
       },
       nominas, qz::usuario::kHabilitar,
       {{"¡Atención!\nExisten firmas incorrectas.\nNo se podrá habilitar la aplicación mientras existan firmas "
         "incorrectas.",
         0}}},
      {"enabled already", [](Escena& s) { s.Habilita(); }, nominas, qz::usuario::kHabilitar,
       {{"La aplicación \"NOMINAS\" ya está habilitada.", 0}}},
      {"no enabling file by profile",
       [](Escena& s) {
         // Both the attached mode and the signature format are set, so the profile describes
         // consistently an application that has no enabling file.
         s.Cambia("NOMINAS", [](t_Aplicacion& a) {
           a.iAttached = fl::kAttachedSinHabilitacion;
           qz::perfiles::PonTexto(a.szModoFirma, "PKCS#7_ATTACHED");
         });
       },
       nominas, qz::usuario::kHabilitar, {{"Según perfiles, la aplicación no requiere habilitación.", 0}}},
      {"cancelled at the confirmation", [](Escena& s) { s.FirmaTodo(); }, nominas, qz::usuario::kHabilitar,
       {{confirma, qz::IDCANCEL}}},
      {"an encryption certificate file that is not there",
       [](Escena& s) {
         // No signatures are made in this case, yet the expected box is about the certificate:
         // that check comes before the one for missing signatures.
         s.Cambia("NOMINAS", [](t_Aplicacion& a) {
           a.iCifrar = 1;
           qz::perfiles::PonTexto(a.szCertificadoCifrado, "/no/existe/banco.pem");
         });
       },
       nominas, qz::usuario::kHabilitar,
       {{confirma, qz::IDOK},
        {"El fichero: \"/no/existe/banco.pem\" con el que se desea cifrar los datos no existe.\nSolicite al "
         "Administrador de Quillex/QZ que modifique los perfiles  o pida el certificado (parte pública) al extremo "
         "remoto.",
         0}}},
      {"accepting a reception without right", [](Escena& s) { s.RelacionAna("RECIBOS", 0, 1); }, recibos,
       qz::usuario::kHabilitar,
       {{"Solo pueden validar la recepción los usuarios que estén asociados a la presentación y tengan permiso para "
         "ello.",
         0}}},
      {"validating state 4 with right 1", [](Escena& s) { s.Habilita(); }, nominas, qz::usuario::kValidar,
       {{"Se va a validar la emisión-recepción de la aplicación \"NOMINAS\"", qz::IDOK},
        {"El estado de la aplicación no es \"Recepción aceptada\".\n\nNo tiene permiso para validar el "
         "envío-recepción de forma forzada.",
         0}}},
      {"no may-move",
       [](Escena& s) { s.RelacionAna("NOMINAS", 1, 0); },
       [](Escena& s) {
         // One level below the application lies the user, whose list shows files; rejecting works
         // on a selected file, not on the application.
         s.Nodo({"De firma de ficheros", "NOMINAS", "ANA"});
         s.Fila("NOMINA.TXT");
       },
       qz::usuario::kRechazar, {{"No tiene permiso para mover/rechazar/eliminar ficheros.", 0}}},
      {"disabling with the files in the sending directory",
       [](Escena& s) {
         // The sending directory has to be in the profile before the files are moved, because the
         // move works from the record read back below.
         s.Cambia("NOMINAS", [&](t_Aplicacion& a) {
           qz::perfiles::PonTexto(a.szDirEnvio, s.f().Envio("NOMINAS"));
           a.iModoEnvio = 3;
         });
         s.Habilita();
         t_Aplicacion a = s.Registro("NOMINAS");
         CFicherosAplicacionQZ flujo;
         // Something must really have been moved. With zero files the scene would be that of the
         // next case, where the disabling goes on to its question.
         ASSERT_GT(flujo.MovFichsHabilitados(&a, 'A'), 0);
       },
       nominas, qz::usuario::kDeshabilitar,
       {{"Los ficheros de la aplicación ya están en el directorio de envío, la aplicación no se puede "
         "deshabilitar.",
         0}}},
      // Enabled elsewhere (as AceptaQZ once left it) with nothing moved: the
      // refusal would be untrue, the disabling goes on to its question.
      {"disabling with a sending directory that holds nothing",
       [](Escena& s) {
         // The same profile as in the case above, but without the move. Answering the question
         // with Cancel keeps the final comparison valid, as nothing may change.
         s.Cambia("NOMINAS", [&](t_Aplicacion& a) {
           qz::perfiles::PonTexto(a.szDirEnvio, s.f().Envio("NOMINAS"));
           a.iModoEnvio = 3;
         });
         s.Habilita();
       },
       nominas, qz::usuario::kDeshabilitar,
       {{"Se va a deshabilitar el envío de la aplicación \"NOMINAS\".", qz::IDCANCEL}}},
      {"enabling what the reception rejected",
       [](Escena& s) {
         s.Habilita();
         // The remote party's rejection, signed by luis: application, time, observations and a
         // closing NUL. The NUL is appended as a one-character string because a literal passed as
         // a C string would end before it.
         InstalacionFlujo::FirmaAdjunto("NOMINAS\r\n20240131_174502\r\nmal\r\n" + std::string(1, '\0'),
                                        s.f().Firmas("NOMINAS") + "/NOMINAS.Rec.Recha.p7b", "luis");
       },
       nominas, qz::usuario::kHabilitar, {{"Estado de la aplicación incompatible con esta operación.", 0}}},
      {"disabling what is not enabled", [](Escena&) {}, nominas, qz::usuario::kDeshabilitar,
       {{"Estado de la aplicación incompatible con esta operación.", 0}}},
      {"rejecting a reception without right", [](Escena& s) { s.RelacionAna("RECIBOS", 0, 1); }, recibos,
       qz::usuario::kDeshabilitar,
       {{"Sólo pueden rechazar la recepción los usuarios que estén asociados a la aplicación y que tengan el "
         "permiso adecuado.",
         0}}},
      {"initialising without right", [](Escena& s) { s.RelacionAna("NOMINAS", 0, 1); }, nominas,
       qz::usuario::kInicializar,
       {{"No tiene permiso para inicializar la aplicación (habilitar el envío).\nConsulte con el Administrador de "
         "Quillex/QZ.",
         0}}},
      {"failed decryption",
       [](Escena& s) {
         // Marked encrypted; what comes is no encrypted message.
         fs::remove(s.f().Firmas("RECIBOS") + "/RECIBOS.p7b");
         // The same marked enabling as LlegaCifrado makes. That method cannot be used here, as it
         // leaves an encrypted file that decrypts correctly.
         InstalacionFlujo::FirmaAdjunto(
             InstalacionFlujo::TextoHabilitacion("RECIBOS", Escena::EntradaRecibo(),
                                                 "---- CIFRADA ----:" + InstalacionFlujo::DN("ana")),
             s.f().Firmas("RECIBOS") + "/RECIBOS.p7b", "luis");
         fs::remove(s.f().Datos("RECIBOS") + "/RECIBO.TXT");
         // With the plain file removed, this text is all the decryption has to work on, so it must
         // fail; the snapshot then shows whether it left a partial RECIBO.TXT behind.
         s.f().Escribe(s.f().Datos("RECIBOS"), "RECIBO.TXT.cif", "esto no va cifrado");
       },
       [](Escena& s) {
         // Decryption is run from the list of receptions, with the application chosen as a row
         // rather than as a tree node.
         s.vista->Arbol()->setCurrentItem(s.vista->m_hVerificacion);
         s.Fila("RECIBOS");
       },
       qz::usuario::kDescifrar,
       {{"Se van a descifrar y/o descomprimir los datos de la aplicación \"RECIBOS\"", qz::IDOK},
        {"Error al descifrar y/o descomprimir los datos de la aplicación de recepción.", 0}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    // A sink per case, so a mail from one row cannot be counted in another. It is declared before
    // the scene in order to outlive it.
    SumideroSmtp sumidero;
    Escena s;
    EntornoUserQZ::EscribeCorreo(sumidero.Direccion());
    // A notice address is set on purpose: without one, finding no mail would prove nothing about
    // the refusal.
    s.Cambia("NOMINAS", [](t_Aplicacion& a) { qz::perfiles::PonTexto(a.szEmailNotificaciones, "t@empresa.test"); });
    c.prepara(s);
    // An ASSERT that fails inside prepara leaves only that lambda. Going on would test the command
    // on a half-prepared scene.
    if (::testing::Test::HasFatalFailure()) return;
    s.Vista();
    c.elige(s);
    // Taken after the view and the selection, so whatever these write is not blamed on the
    // command.
    const auto antes = s.Huella();
    {
      GuionMensajes mensajes;
      // This case alone tolerates boxes beyond the listed ones; in the others the script holds
      // just the boxes of the row.
      if (std::string(c.caso) == "failed decryption") mensajes.PermiteOtros();
      for (const auto& [texto, respuesta] : c.mensajes) mensajes.Espera(texto, respuesta);
      s.Ejecuta(c.comando);
    }
    EXPECT_EQ(s.Huella(), antes);
    EXPECT_TRUE(sumidero.Recibidos().empty());
  }
}

// Calls the check as a static method, without a view. With checks at 0 the expired certificate
// passes unasked; with 3 the revoked one is refused outright, while one expired or not yet valid
// leads to a question whose answer decides: IDOK gives 1, IDCANCEL gives 0.
TEST(CompruebaCertificadoFirma, AnUnusableCertificateStopsOneOutOfItsDatesMayBeUsedAllTheSame) {
  struct Caso {
    const char* usuario;    // of the test PKI
    int comprobaciones;     // the application's certificate checks
    int respuesta;          // to the question, when asked
    int resultado;
    const char* mensaje;    // the last box ("" none)
  };
  const Caso casos[] = {
      {"caducado", 0, 0, 1, ""},
      {"ana", 3, 0, 1, ""},
      {"revocado", 3, 0, 0, "Certificado no válido para generar una firma."},
      {"caducado", 3, qz::IDOK, 1, "¿Desea generar una firma de todos modos?"},
      {"caducado", 3, qz::IDCANCEL, 0, "¿Desea generar una firma de todos modos?"},
      {"futuro", 3, qz::IDOK, 1, "¿Desea generar una firma de todos modos?"},
  };
  EntornoUserQZ e;  // the test PKI's stores
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.usuario) + " " + std::to_string(c.comprobaciones) + " " + std::to_string(c.respuesta));
    t_Aplicacion a{};
    a.iVerificaCertificados = c.comprobaciones;
    IdentidadUsuario id(c.usuario);
    GuionMensajes mensajes;
    // A row names just its last box, so explanatory ones before it are let through.
    mensajes.PermiteOtros();
    if (*c.mensaje != '\0') mensajes.Espera(c.mensaje, c.respuesta);
    EXPECT_EQ(qz::usuario::CUserQZView::CompruebaCertificadoFirma(&id.id, a), c.resultado);
    // PermiteOtros would hide an unwanted box, so rows without a message check explicitly that
    // none came.
    if (*c.mensaje == '\0') {
      EXPECT_TRUE(mensajes.Recibidos().empty());
    }
  }
}

// Follows one reception through acceptance, repeated acceptance, rejection and repeated rejection.
// The steps build on each other: the rejection has to replace the acceptance stored before it.
TEST_F(Habilitacion, AcceptingWithObservationsThenRejecting) {
  s.Cambia("RECIBOS", [](t_Aplicacion& a) { qz::perfiles::PonTexto(a.szEmailNotificaciones, "t@empresa.test"); });
  // The scene must start enabled and unanswered; otherwise the first command would meet a
  // different box.
  ASSERT_EQ(s.Estado("RECIBOS"), fl::kHabilitada);
  s.Vista();
  s.NodoAplicacion("RECIBOS");
  const std::string base = s.f().Firmas("RECIBOS") + "/RECIBOS";
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se van a aceptar los datos de recepción de la aplicación \"RECIBOS\".", qz::IDOK);
    GuionDialogos dialogos;
    dialogos.Espera("CDlgObservaciones", [](QDialog& d) {
      // c1024 is the text field, c1 confirms the dialog and c2, used further down, cancels it.
      d.findChild<QPlainTextEdit*>(QStringLiteral("c1024"))->setPlainText(QStringLiteral("Importes revisados"));
      GuardaCaptura(d, "UserQZ-CDlgObservaciones-Aceptacion");
      Pulsa(d, "c1");
    });
    s.Ejecuta(qz::usuario::kHabilitar);
  }
  const std::string aceptacion = InstalacionFlujo::VerificaOpenssl(base + ".Rec.Acept.p7b");
  // The second line changes from run to run, so it is taken from the answer itself and put back
  // into the expected text. Everything else, the closing NUL included, must match exactly.
  EXPECT_EQ(InstalacionFlujo::Lineas({"RECIBOS", InstalacionFlujo::SegundaLinea(aceptacion), "Importes revisados"}) +
                std::string(1, '\0'),
            aceptacion);
  EXPECT_EQ(s.Estado("RECIBOS"), fl::kRecepcionAceptada);

  // The same command again: accepted already.
  {
    // One notice and no observations dialog: the command stops before it reaches that step.
    GuionMensajes mensajes;
    mensajes.Espera("La aplicación \"RECIBOS\" ya está aceptada.");
    s.Ejecuta(qz::usuario::kHabilitar);
  }

  // Rejecting, with observations cancelled: none.
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se va a rechazar la recepción de la aplicación \"RECIBOS\"", qz::IDOK);
    GuionDialogos dialogos;
    // Cancelling the observations does not cancel the rejection. It is stored with the fixed text
    // "- SIN OBSERVACIONES -", which the comparison below expects.
    dialogos.Espera("CDlgObservaciones", [](QDialog& d) { Pulsa(d, "c2"); });
    s.Ejecuta(qz::usuario::kDeshabilitar);
  }
  // An application holds one answer at a time, so the acceptance must be gone once the rejection
  // is there.
  EXPECT_FALSE(fs::exists(base + ".Rec.Acept.p7b"));
  const std::string rechazo = InstalacionFlujo::VerificaOpenssl(base + ".Rec.Recha.p7b");
  EXPECT_EQ(InstalacionFlujo::Lineas({"RECIBOS", InstalacionFlujo::SegundaLinea(rechazo), "- SIN OBSERVACIONES -"}) +
                std::string(1, '\0'),
            rechazo);
  // Exactly two mails: the repeated acceptance in between must not have sent one.
  EXPECT_EQ(Correos(), (std::vector<std::string>{
                           "Notificación automática de Quillex/QZ: habilitación/aceptación.|Se ha aceptado la "
                           "aplicación de recepción \"RECIBOS\".",
                           "Notificación automática de Quillex/QZ: deshabilitación/rechazo.|Se ha rechazado la "
                           "aplicación de recepción \"RECIBOS\".",
                       }));
  {
    GuionMensajes mensajes;
    mensajes.Espera("La aplicación ya está rechazada.");
    s.Ejecuta(qz::usuario::kDeshabilitar);
  }
}

// Observations longer than the answer record holds are cut to fit it: the
// rejection is made and stored, never refused for their length.
TEST_F(Habilitacion, LongObservationsAreCutToTheRecord) {
  s.Vista();
  s.NodoAplicacion("RECIBOS");
  const std::string base = s.f().Firmas("RECIBOS") + "/RECIBOS";
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se va a rechazar la recepción de la aplicación \"RECIBOS\"", qz::IDOK);
    GuionDialogos dialogos;
    dialogos.Espera("CDlgObservaciones", [](QDialog& d) {
      // 2500 characters, more than kMaxObservaciones. The letter takes one byte in the usual
      // encodings, so the cut falls at the same place whether characters or bytes are counted.
      d.findChild<QPlainTextEdit*>(QStringLiteral("c1024"))->setPlainText(QString(2500, QLatin1Char('o')));
      GuardaCaptura(d, "UserQZ-CDlgObservaciones-Largas");
      Pulsa(d, "c1");
    });
    s.Ejecuta(qz::usuario::kDeshabilitar);
  }
  const std::string rechazo = InstalacionFlujo::VerificaOpenssl(base + ".Rec.Recha.p7b");
  // The expected text has exactly kMaxObservaciones letters and then the usual ending: the cut
  // must not eat the line end or the NUL that follow the observations.
  EXPECT_EQ(InstalacionFlujo::Lineas({"RECIBOS", InstalacionFlujo::SegundaLinea(rechazo),
                                      std::string(qz::flujo::kMaxObservaciones, 'o')}) +
                std::string(1, '\0'),
            rechazo);
  EXPECT_EQ(s.Estado("RECIBOS"), fl::kRecepcionRechazada);
}

// The normal end of an emission: enabled here, accepted by the receiver, validated by ANA. Having
// right 1 is enough, because the state is the one the validation requires.
TEST_F(Habilitacion, ValidatingAnAcceptedEmission) {
  s.Habilita();
  // The receiver's acceptance is written directly, as it would arrive from the other side, with
  // the closing NUL added separately.
  InstalacionFlujo::FirmaAdjunto("NOMINAS\r\n20240131_174502\r\n- SIN OBSERVACIONES -\r\n" + std::string(1, '\0'),
                                 s.f().Firmas("NOMINAS") + "/NOMINAS.Rec.Acept.p7b", "luis");
  // Guards the premise: in another state the command would take the forced path or be refused.
  ASSERT_EQ(s.Estado("NOMINAS"), fl::kRecepcionAceptada);
  s.Vista();
  s.NodoAplicacion("NOMINAS");
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se va a validar la emisión-recepción de la aplicación \"NOMINAS\"", qz::IDOK);
    s.Ejecuta(qz::usuario::kValidar);
  }
  const std::string validacion = InstalacionFlujo::VerificaOpenssl(s.f().Firmas("NOMINAS") + "/NOMINAS.ValEmiRec.p7b");
  EXPECT_TRUE(validacion.starts_with("NOMINAS\r\n")) << validacion;
  // The validation lists the files it covers, so the application's name alone would not be enough.
  EXPECT_NE(validacion.find("F;NOMINA.TXT\r\n"), std::string::npos);
  EXPECT_EQ(s.Estado("NOMINAS"), fl::kEmisionRecepcionAceptada);
}

// The counterpart of the table's case "validating state 4 with right 1". State and first question
// are the same, but right 2 brings a second question in place of the refusal.
TEST_F(Habilitacion, ForcedValidationNeedsRightTwo) {
  s.Habilita();
  // Raised after the enabling, which was done with right 1, so the validation is the step that
  // depends on it.
  s.RelacionAna("NOMINAS", 2, 1);
  s.Vista();
  s.NodoAplicacion("NOMINAS");
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se va a validar la emisión-recepción de la aplicación \"NOMINAS\"", qz::IDOK);
    mensajes.Espera("¿Desea validar el envío-recepción de forma forzada?", qz::IDOK);
    s.Ejecuta(qz::usuario::kValidar);
  }
  EXPECT_TRUE(fs::exists(s.f().Firmas("NOMINAS") + "/NOMINAS.ValEmiRec.p7b"));
}

// Initialising takes the application back to its beginning: signatures and enabling go, the data
// files stay, and the log records who did it.
TEST_F(Habilitacion, InitialisingRemovesTheSignaturesAndIsLogged) {
  s.Habilita();
  s.Vista();
  s.NodoAplicacion("NOMINAS");
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se va a inicializar la aplicación \"NOMINAS\"\n\n¡Atención! La inicialización de la aplicación "
                    "provoca la eliminación de todas las firmas.",
                    qz::IDOK);
    s.Ejecuta(qz::usuario::kInicializar);
  }
  // Empty means the enabling file NOMINAS.p7b went too, along with the four signatures.
  EXPECT_TRUE(InstalacionFlujo::Nombres(s.f().Firmas("NOMINAS")).empty());
  EXPECT_EQ(InstalacionFlujo::Nombres(s.f().Datos("NOMINAS")), (std::set<std::string>{"NOMINA.TXT", "NOMINA2.TXT"}));
  EXPECT_TRUE(s.f().Registrado("NOMINAS", "El usuario ANA ha inicializado la aplicación."));
  // The state follows from the files present, so with the signatures gone it returns to that of an
  // unsigned application.
  EXPECT_EQ(s.Estado("NOMINAS"), fl::kAplicacionSinFirmas);
}

TEST_F(Habilitacion, InitialisingWhatLiesInTheSendingDirectoryWarns) {
  // The sending directory and mode are what bring the initialising to the transmission warning
  // instead of its usual question.
  s.Cambia("NOMINAS", [&](t_Aplicacion& a) {
    qz::perfiles::PonTexto(a.szDirEnvio, s.f().Envio("NOMINAS"));
    a.iModoEnvio = 3;
  });
  s.Habilita();
  s.Vista();
  s.NodoAplicacion("NOMINAS");
  GuionMensajes mensajes;
  mensajes.Espera("\n\nLos ficheros de la aplicación ya están en el directorio de envío y podrían estar "
                  "transmitiéndose, ¿desea continuar de todos modos?",
                  qz::IDCANCEL);
  s.Ejecuta(qz::usuario::kInicializar);
  // One box in all: the warning takes the place of the ordinary confirmation rather than following
  // it.
  ASSERT_EQ(mensajes.Recibidos().size(), 1u);
  EXPECT_EQ(mensajes.Recibidos()[0].tipo, qz::TipoMensaje::Pregunta);
  // After Cancel the enabling must still be there, since a transmission under way would depend on
  // it.
  EXPECT_TRUE(fs::exists(s.f().Firmas("NOMINAS") + "/NOMINAS.p7b"));
}

TEST_F(Habilitacion, DecryptingAReceivedApplication) {
  const std::string recibo = s.f().Datos("RECIBOS") + "/RECIBO.TXT";
  // Read before LlegaCifrado removes the plain file, to compare with what the decryption writes.
  const std::string claro = s.f().Lee(recibo);
  s.LlegaCifrado();
  if (HasFatalFailure()) return;
  s.Vista();
  s.vista->Arbol()->setCurrentItem(s.vista->m_hVerificacion);
  // The marked enabling alone gives this text. Checking it first shows that the view has noticed
  // the encryption before the command is run.
  ASSERT_EQ(s.Celda("RECIBOS", 2), "Habilitado el envío. Cifrada y/o comprimida");
  s.Fila("RECIBOS");
  {
    GuionMensajes mensajes;
    // First the question, then a notice for the file, then the closing one; the scene has a single
    // encrypted file, hence one notice in the middle.
    mensajes.Espera("Los datos de la aplicación RECIBOS han llegado cifrados y/o comprimidos.", qz::IDOK);
    mensajes.Espera("El fichero descifrado");
    mensajes.Espera("Los datos han sido descifrados y descomprimidos.");
    s.Ejecuta(qz::usuario::kDescifrar);
  }
  EXPECT_EQ(s.f().Lee(recibo), claro);
  // RECIBOS.DES appears beside the data after a successful decryption, so success leaves more than
  // the plain file.
  EXPECT_TRUE(fs::exists(s.f().Datos("RECIBOS") + "/RECIBOS.DES"));
  EXPECT_TRUE(s.f().Registrado("RECIBOS", "Descifrados 1 ficheros con Cert: " + InstalacionFlujo::DN("ana") + "."))
      << s.f().Log("RECIBOS").back();
}

// The questions before initialising and before decrypting are plain boxes,
// without an icon, as the program draws them (the boxes' own sink, not the
// script); Cancel leaves everything as it was.
TEST_F(Habilitacion, TheInitialiseAndDecryptQuestionsArePlainBoxes) {
  // Both preparations come before the view, so that one scene serves both questions: NOMINAS has
  // signatures to lose and RECIBOS has data to decrypt.
  s.Habilita();
  s.LlegaCifrado();
  if (HasFatalFailure()) return;
  s.Vista();
  const std::string firmas = s.f().Firmas("NOMINAS"), datosRecibos = s.f().Datos("RECIBOS");
  // File names before any question, compared at the end: Cancel may neither remove a signature nor
  // add a decrypted file.
  const auto antesFirmas = InstalacionFlujo::Nombres(firmas);
  const auto antesRecibos = InstalacionFlujo::Nombres(datosRecibos);
  const struct {
    const char* nombre;
    std::function<void()> elige;
    int comando;
    std::string texto;
  } casos[] = {
      {"userqz-inicializar-pregunta", [&] { s.NodoAplicacion("NOMINAS"); }, qz::usuario::kInicializar,
       "Se va a inicializar la aplicación \"NOMINAS\"\n\n¡Atención! La inicialización de la aplicación provoca la "
       "eliminación de todas las firmas."},
      {"userqz-descifrar-pregunta",
       [&] {
         s.vista->Arbol()->setCurrentItem(s.vista->m_hVerificacion);
         s.Fila("RECIBOS");
       },
       qz::usuario::kDescifrar,
       "Los datos de la aplicación RECIBOS han llegado cifrados y/o comprimidos.\nPara descifrar los datos es "
       "imprescindible que la clave privada del certificado usado para cifrar los datos esté disponible en este "
       "momento en el sistema.\n\nSe van a descifrar y/o descomprimir los datos de la aplicación \"RECIBOS\""},
  };
  // From here on the messages become real QMessageBox windows, which the dialog script can
  // inspect. With GuionMensajes no widget would exist to look at.
  const ConCuadros cuadros;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    GuionDialogos dialogos;
    c.elige();
    dialogos.Espera("QMessageBox", [&](QDialog& d) {
      // The cast relies on the script having been asked for the class name "QMessageBox".
      auto& caja = static_cast<QMessageBox&>(d);
      EXPECT_EQ(caja.icon(), QMessageBox::NoIcon);
      EXPECT_EQ(DeQString(caja.text()), c.texto);
      QStringList botones;
      for (QAbstractButton* b : caja.buttons()) botones << b->text();
      // Sorted because the test is about which buttons exist, not about their order.
      botones.sort();
      EXPECT_EQ(botones, (QStringList{QStringLiteral("Aceptar"), QStringLiteral("Cancelar")}));
      GuardaCaptura(caja, c.nombre);
      // Cancel is pressed last: it closes the box, and the checks and the capture need it open.
      for (QAbstractButton* b : caja.buttons())
        if (b->text() == QStringLiteral("Cancelar")) QTest::mouseClick(b, Qt::LeftButton);
    });
    s.Ejecuta(c.comando);
    // The checks above sit inside the callback. If no box came they would not run, and this count
    // would reveal it.
    EXPECT_EQ(dialogos.Pendientes(), 0u);
  }
  EXPECT_EQ(InstalacionFlujo::Nombres(firmas), antesFirmas);
  EXPECT_EQ(InstalacionFlujo::Nombres(datosRecibos), antesRecibos);
}

// NOMINA2.TXT has both signatures and NOMINA.TXT only ANA's. Rejecting NOMINA.TXT takes away the
// one incomplete file, so what is left is fully signed and the program offers to enable it.
TEST_F(Habilitacion, RejectingAFileMovesItAndOffersTheEnabling) {
  // Turns on the offer to enable once nothing is left to sign.
  s.Cambia("NOMINAS", [](t_Aplicacion& a) { a.iHabilitacionAutomatica = 1; });
  s.nominas.Firma("NOMINA2.TXT", {"ANA", "LUIS"});
  s.nominas.Firma("NOMINA.TXT", {"ANA"});
  s.Vista();
  s.Nodo({"De firma de ficheros", "NOMINAS", "ANA"});
  s.Fila("NOMINA.TXT");
  const std::string datos = s.f().Datos("NOMINAS");
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se va a mover el fichero \"NOMINA.TXT\" de la aplicación \"NOMINAS\" al directorio \"" + datos +
                        "/Rechazados\".",
                    qz::IDOK);
    // ANA's signature loses its file with the move, so it is deleted and announced before the
    // enabling is offered.
    mensajes.Espera("Se ha eliminado el fichero de firma \"" + s.f().Firmas("NOMINAS") + "/NOMINA.TXT.ANA.p7b\"");
    mensajes.Espera("Se han firmado correctamente todos los ficheros.\n¿Desea habilitar la aplicación para el envío?",
                    qz::IDYES);
    GuionDialogos dialogos;
    // c1050 chooses moving the file; the deletion test presses c1049 in the same dialog.
    dialogos.Espera("CDlgRechazaMueve", [](QDialog& d) { Pulsa(d, "c1050"); });
    s.Ejecuta(qz::usuario::kRechazar);
  }
  EXPECT_EQ(InstalacionFlujo::Nombres(datos + "/Rechazados"), std::set<std::string>{"NOMINA.TXT"});
  EXPECT_FALSE(fs::exists(s.f().Firmas("NOMINAS") + "/NOMINA.TXT.ANA.p7b"));
  EXPECT_TRUE(s.f().Registrado("NOMINAS", "El usuario \"ANA\" ha rechazado el fichero \"NOMINA.TXT\". Se ha movido a \"" +
                                              datos + "/Rechazados/NOMINA.TXT\"."));
  // Enabled with known state 3: no confirmation was asked.
  EXPECT_EQ(s.Estado("NOMINAS"), fl::kHabilitada);
}

TEST_F(Habilitacion, DeletingAFileTakesItsSignaturesAndOnlyItsOwnComments) {
  s.nominas.Firma("NOMINA2.TXT", {"ANA"});
  std::string perfiles = s.e.Perfiles();
  const std::string comentarios = perfiles + "/log/Comentarios";
  fs::create_directories(comentarios);
  // Three comments that tell the matching apart. "NOMINA2.TXT.OLD" also begins with
  // "NOMINA2.TXT.", so a bare comparison of prefixes would wrongly delete its comment as well.
  for (const char* n : {"NOMINA2.TXT.ANA.20240131_174502.com.p7b", "NOMINA.TXT.ANA.20240131_174502.com.p7b",
                        "NOMINA2.TXT.OLD.ANA.20240131_174502.com.p7b"})
    s.f().Escribe(comentarios, n, "comentario");
  // A second relation through a group may move even though the first may not.
  s.RelacionAna("NOMINAS", 1, 0);
  // The group makes this a separate relation, so ANA then has one that forbids moving and one that
  // allows it; the permission of either must be enough.
  s.RelacionAna("NOMINAS", 1, 1, "REVISORES");
  s.Vista();
  s.Nodo({"De firma de ficheros", "NOMINAS", "ANA"});
  s.Fila("NOMINA2.TXT");
  {
    GuionMensajes mensajes;
    // Notices about the removed signature and comment may also appear; the test names just the
    // question it has to answer.
    mensajes.PermiteOtros();
    mensajes.Espera("Se va a borrar el fichero \"" + s.f().Datos("NOMINAS") + "/NOMINA2.TXT\", ¿desea continuar?",
                    qz::IDYES);
    GuionDialogos dialogos;
    dialogos.Espera("CDlgRechazaMueve", [](QDialog& d) { Pulsa(d, "c1049"); });
    s.Ejecuta(qz::usuario::kRechazar);
  }
  EXPECT_EQ(InstalacionFlujo::Nombres(s.f().Datos("NOMINAS")), std::set<std::string>{"NOMINA.TXT"});
  EXPECT_TRUE(InstalacionFlujo::Nombres(s.f().Firmas("NOMINAS")).empty());
  // One of the three is gone. Both the other file's comment and that of the longer name must
  // survive.
  EXPECT_EQ(InstalacionFlujo::Nombres(comentarios),
            (std::set<std::string>{"NOMINA.TXT.ANA.20240131_174502.com.p7b",
                                   "NOMINA2.TXT.OLD.ANA.20240131_174502.com.p7b"}));
}

// NOMINA.TXT has both signatures and NOMINA2.TXT none. The forced enabling therefore goes ahead
// with the first and sets the second apart in NoFirma, using an external program.
TEST_F(Habilitacion, ForcedEnablingMovesTheUnsignedFilesAsideAndTheCommentsMayGo) {
  const std::string programa = DirectorioProgramas() + "/RetiraNoFirmados";
  ASSERT_TRUE(fs::exists(programa)) << "build RetiraNoFirmados";
  // The program is expected inside the installation, so a link to the built one is placed there. A
  // failing link is fatal, as the files would then stay where they are.
  ASSERT_EQ(::symlink(programa.c_str(), (s.f().Instalacion().Instalacion() + "/RetiraNoFirmados").c_str()), 0);
  // Right 2 turns the refusal "Faltan firmas. No tiene permiso..." of the table into a question.
  s.RelacionAna("NOMINAS", 2, 1);
  s.nominas.Firma("NOMINA.TXT", {"ANA", "LUIS"});
  const std::string comentarios = s.e.Perfiles() + "/log/Comentarios";
  s.f().Escribe(comentarios, "NOMINA.TXT.LUIS.20240131_174502.com.p7b", "comentario");
  s.Vista();
  s.NodoAplicacion("NOMINAS");
  {
    // The order matters: confirm, force, move unsigned files, delete comments, and finally the
    // notice with the number deleted, 1 here.
    GuionMensajes mensajes;
    mensajes.Espera("Se va a habilitar para el envío la aplicación \"NOMINAS\".", qz::IDOK);
    mensajes.Espera("Faltan firmas.\n¿Desea habilitar el envío de forma forzada?", qz::IDYES);
    mensajes.Espera("¿Desea mover a otra carpeta los ficheros que no estén parcial o totalmente firmados?", qz::IDYES);
    mensajes.Espera("¿Desea eliminar los comentarios existentes sobre los ficheros de la aplicación?", qz::IDYES);
    mensajes.Espera("Se han eliminado 1 comentarios de la aplicación \"NOMINAS\"");
    s.Ejecuta(qz::usuario::kHabilitar);
  }
  EXPECT_EQ(InstalacionFlujo::Nombres(s.f().Datos("NOMINAS") + "/NoFirma"), std::set<std::string>{"NOMINA2.TXT"});
  // The listing of the data directory covers its files and not the new subfolder NoFirma.
  EXPECT_EQ(InstalacionFlujo::Nombres(s.f().Datos("NOMINAS")), std::set<std::string>{"NOMINA.TXT"});
  EXPECT_TRUE(fs::exists(s.f().Firmas("NOMINAS") + "/NOMINAS.p7b"));
  EXPECT_TRUE(InstalacionFlujo::Nombres(comentarios).empty());
  // The list of its node shows the new state.
  s.vista->Arbol()->setCurrentItem(s.vista->m_hFirma);
  EXPECT_EQ(s.Celda("NOMINAS", 2), "Habilitado el envío");
}

TEST_F(Habilitacion, ARefusedEnablingSaysWhyAndMailsIt) {
  // Enabled by force (state 9): an enabling without force is refused by
  // the workflow, and the user and the notice address learn why.
  s.Cambia("NOMINAS", [](t_Aplicacion& a) { qz::perfiles::PonTexto(a.szEmailNotificaciones, "t@empresa.test"); });
  // NOMINA2.TXT stays unsigned, so the enabling below needs force and ends in the forced state.
  s.nominas.Firma("NOMINA.TXT", {"ANA", "LUIS"});
  {
    IdentidadUsuario ana("ana");
    CFicherosAplicacionQZ flujo;
    ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "NOMINAS", 1, nullptr, nullptr, 0), 1);
  }
  ASSERT_EQ(s.Estado("NOMINAS"), fl::kHabilitadaForzada);
  // Kept as bytes, to prove at the end that the refused attempt did not rewrite the enabling.
  const std::string habilitacion = s.f().Lee(s.f().Firmas("NOMINAS") + "/NOMINAS.p7b");
  s.Vista();
  s.NodoAplicacion("NOMINAS");
  GuionMensajes mensajes;
  mensajes.Espera("Se va a habilitar para el envío la aplicación \"NOMINAS\".", qz::IDOK);
  // The cause is worded by the workflow and not fixed here. Any further box is let through, then
  // counted and read: two in all, the second being the refusal.
  mensajes.PermiteOtros();
  s.Ejecuta(qz::usuario::kHabilitar);
  ASSERT_EQ(mensajes.Recibidos().size(), 2u);
  const std::string causa = mensajes.Recibidos()[1].texto;
  EXPECT_FALSE(causa.empty());
  EXPECT_EQ(mensajes.Recibidos()[1].tipo, qz::TipoMensaje::Stop);
  // The mail must end with the very text shown in the box, so user and notice address get the same
  // reason.
  EXPECT_EQ(Correos(), std::vector<std::string>{"Notificación automática de Quillex/QZ: habilitación/aceptación.|La "
                                                "aplicación de emisión \"NOMINAS\" no se ha podido habilitar para el "
                                                "envío.\nCausa: " + causa});
  EXPECT_EQ(s.f().Lee(s.f().Firmas("NOMINAS") + "/NOMINAS.p7b"), habilitacion);
}

TEST_F(Habilitacion, DoubleClickShowsTheCertificateBehindARow) {
  s.FirmaTodo();
  // Added after the signing, so it is the one file without signatures and keeps the application
  // from being complete.
  s.nominas.Remesa("NOMINA3.TXT", 100);
  s.Vista();
  std::vector<std::string> titulos;
  // Used for the viewers that open: notes the title, then closes the dialog so the double click
  // can return.
  auto visor = [&](QDialog& d) {
    titulos.push_back(DeQString(d.windowTitle()));
    Pulsa(d, "c1");
  };
  // Files: one LUIS did not sign, one ANA signed.
  s.Nodo({"De firma de ficheros", "NOMINAS", "LUIS"});
  s.Fila("NOMINA3.TXT");
  {
    GuionMensajes mensajes;
    // Without a signature there is no certificate to show, so a message takes the viewer's place.
    mensajes.Espera("El usuario LUIS no ha firmado el fichero NOMINA3.TXT de la aplicacion NOMINAS");
    s.DobleClick();
  }
  s.Nodo({"De firma de ficheros", "NOMINAS", "ANA"});
  s.Fila("NOMINA.TXT");
  {
    GuionDialogos dialogos;
    dialogos.Espera("CDlgVerCertificado", visor);
    s.DobleClick();
  }
  // An application that is not enabled: its state.
  s.vista->Arbol()->setCurrentItem(s.vista->m_hAplicaciones);
  s.Fila("NOMINAS");
  // In the list of all applications the state is in column 3; in the lists of one direction, used
  // in other tests, it is in column 2.
  EXPECT_EQ(s.Celda("NOMINAS", 3), "Faltan firmas");
  {
    GuionMensajes mensajes;
    mensajes.Espera("Faltan firmas");
    s.DobleClick();
  }
  // Enabled ones: the enabling certificate.
  fs::remove(s.f().Datos("NOMINAS") + "/NOMINA3.TXT");
  // With NOMINA3.TXT gone the signatures are complete again, so the enabling without force
  // succeeds.
  s.Habilita();
  // m_hAplicaciones is already the current node. Going to another one and back makes the view fill
  // its list again with the new state.
  s.vista->Arbol()->setCurrentItem(s.vista->m_hFirma);
  s.vista->Arbol()->setCurrentItem(s.vista->m_hAplicaciones);
  for (const char* aplicacion : {"NOMINAS", "RECIBOS"}) {
    s.Fila(aplicacion);
    ASSERT_EQ(s.Celda(aplicacion, 3), "Habilitado el envío");
    GuionDialogos dialogos;
    dialogos.Espera("CDlgVerCertificado", [&](QDialog& d) {
      // One title has been noted so far, from NOMINA.TXT, so the size is 1 for NOMINAS and 2 for
      // RECIBOS: the capture is taken once. The check must come before visor, which adds a title.
      if (titulos.size() == 1) GuardaCaptura(d, "UserQZ-CDlgVerCertificado-Habilitacion");
      visor(d);
    });
    s.DobleClick();
  }
  // Three titles in the order of the double clicks. The first names file and signer, the other two
  // the enabled application; the clicks that gave only a message add none.
  EXPECT_EQ(titulos, (std::vector<std::string>{"ANA en NOMINAS. Fichero:NOMINA.TXT",
                                               "Certificado que ha habilitado la Aplicación NOMINAS.",
                                               "Certificado que ha habilitado la Aplicación RECIBOS."}));
}

}  // namespace
