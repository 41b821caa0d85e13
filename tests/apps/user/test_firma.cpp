// "Firmar" and "Eliminar la firma" of UserQZ's main view.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/user/ConexionesServidores.h"
#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/workflow/EstadosFlujo.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/red.h"
#include "tests/support/servicio_xades_falso.h"
#include "tests/support/sumidero_smtp.h"
#include "tests/support/ventanas.h"
#include "ui/common/MainFrame.h"

using namespace qz::prueba;
using qz::ui::DeQString;
namespace fs = std::filesystem;

namespace {

class Firma : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(sumidero.Listo());
    EntornoUserQZ::EscribeCorreo(sumidero.Direccion());
    InstalacionFlujo& f = e.Flujo();
    e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")}, "ana@empresa.test");
    e.Usuario("LUIS", 0, {EntornoUserQZ::EntradaPki("luis")}, "luis@empresa.test");
    visor = f.Raiz() + "/visor_falso.sh";
    PonVisor(0);
    f.Aplicacion("NOMINAS", {.visor = InstalacionFlujo::kVisorRemesas});
    t_RelUsuarioGrupoAplicacion ana = Relacion("ANA", "", "NOMINAS", visor);
    qz::perfiles::PonTexto(ana.szSiguienteFirmante, "LUIS");
    f.Relacion(ana);
    f.Relacion(Relacion("LUIS", "", "NOMINAS"));
    datos = f.Remesa("NOMINAS", "NOMINA.TXT", 123456);
    firma = f.Firmas("NOMINAS") + "/NOMINA.TXT.ANA.p7b";
  }

  // The fake viewer: records its arguments, one a line, and ends with `codigo`.
  void PonVisor(int codigo) {
    std::ofstream(visor) << "#!/bin/bash\nprintf '%s\\n' \"$@\" > \"" << e.Flujo().Raiz() << "/argumentos\"\nexit "
                         << codigo << "\n";
    fs::permissions(visor, fs::perms::owner_all);
  }
  std::string Argumentos() {
    std::ifstream f(e.Flujo().Raiz() + "/argumentos");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // The main view logged in as ANA, "Ficheros a firmar" listed.
  void Vista(const std::string& dn = InstalacionFlujo::DN("ana"), const std::string& serie = InstalacionFlujo::Serie("ana"),
             const std::string& usuario = "ANA") {
    marco = std::make_unique<qz::ui::CMainFrame>("Usuario de Quillex/QZ");
    vista = new qz::usuario::CUserQZView(app, *marco);
    marco->setCentralWidget(vista);
    marco->resize(1000, 560);
    marco->show();
    vista->m_sUsuario = usuario;
    vista->m_sDNLogin = dn;
    vista->m_sNumeroSerieLogin = serie;
    vista->ConstruyeArbol();
  }
  int Filas() const { return vista->Lista()->model()->rowCount(); }
  // NOMINAS stored with another signature mode and attached value.
  void ModoNominas(const char* modo, int attached) {
    t_Aplicacion a{};
    CFicherosAplicacionQZ flujo;
    flujo.LeerAplicacion("NOMINAS", &a);
    a.iAttached = attached;
    qz::perfiles::PonTexto(a.szModoFirma, modo);
    e.Flujo().Guarda(a);
  }
  // ANA's files of NOMINAS listed anew, the one row chosen and "Eliminar la
  // firma" pressed: the box that says `caja` is answered with `respuesta`.
  void EliminaFirmaDeAna(const std::string& caja, int respuesta = 0) {
    vista->Arbol()->setCurrentItem(vista->m_hFicherosFirmar);
    vista->Arbol()->setCurrentItem(NodoAna());
    ASSERT_EQ(Filas(), 1);
    vista->Lista()->selectRow(0);
    GuionMensajes mensajes;
    mensajes.Espera(caja, respuesta);
    vista->Accion(qz::usuario::kEliminarFirma)->trigger();
  }
  QTreeWidgetItem* NodoAna() {
    QTreeWidgetItem* app = vista->m_hFirma->child(0);
    for (int i = 0; i < app->childCount(); ++i)
      if (DeQString(app->child(i)->text(0)) == "ANA") return app->child(i);
    return nullptr;
  }

  EntornoUserQZ e;
  SumideroSmtp sumidero;
  std::string visor, datos, firma;
  qz::usuario::CUserQZApp app;
  std::unique_ptr<qz::ui::CMainFrame> marco;
  qz::usuario::CUserQZView* vista = nullptr;
};

TEST_F(Firma, AnaSignsFromTheFilesToSignAndLuisIsTold) {
  Vista();
  ASSERT_EQ(Filas(), 1);
  vista->Lista()->selectRow(0);
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se ha enviado un correo de notificación a luis@empresa.test");
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }
  // The viewer got the data path as its one argument.
  EXPECT_EQ(Argumentos(), datos + "\n");
  ASSERT_TRUE(fs::exists(firma));
  EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(firma, datos), e.Flujo().Lee(datos));
  EXPECT_EQ(Filas(), 0);  // the row left the list
  EXPECT_TRUE(e.Flujo().Registrado("NOMINAS", "ANA ha firmado el fichero NOMINA.TXT"));
  const auto correos = sumidero.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"luis@empresa.test"});
  EXPECT_EQ(correos[0].asunto, "Notificación de Quillex/QZ para siguiente firmante.");
  EXPECT_NE(correos[0].cuerpo.find("Puede firmar ficheros de la aplicación \"NOMINAS\"."), std::string::npos);

  // Under ANA's node the file is signed, by her.
  vista->Arbol()->setCurrentItem(NodoAna());
  ASSERT_EQ(Filas(), 1);
  EXPECT_EQ(DeQString(vista->Lista()->model()->index(0, 1).data().toString()), "Fichero firmado correctamente");
  EXPECT_EQ(DeQString(vista->Lista()->model()->index(0, 3).data().toString()), "ANA");
}

TEST_F(Firma, RefusalsLeaveNoSignature) {
  struct Caso {
    const char* caso;
    std::function<void(Firma&)> prepara;  // after the list was built
    std::string mensaje;                  // "" no box
  };
  const Caso casos[] = {
      {"the viewer: not of the norm", [](Firma& t) { t.PonVisor(8); },
       "El fichero no corresponde a la norma asociada a la aplicación."},
      {"the viewer: not accepted", [](Firma& t) { t.PonVisor(1); }, ""},
      {"signatures that do not verify",
       [](Firma& t) { t.e.Flujo().Escribe(t.e.Flujo().Firmas("NOMINAS"), "NOMINA.TXT.LUIS.p7b", "no es una firma"); },
       "El fichero NOMINA.TXT tiene firmas incorrectas, no se puede firmar."},
      {"no signatures directory",
       [](Firma& t) {
         t_Aplicacion a{};
         CFicherosAplicacionQZ flujo;
         flujo.LeerAplicacion("NOMINAS", &a);
         qz::perfiles::PonTexto(a.szDirFirmas, "");
         t.e.Flujo().Guarda(a);
       },
       "No se ha configurado el directorio de firmas de la aplicación, consulte con el Administrador de Quillex/QZ."},
      {"no certificate with the login DN", [](Firma& t) { t.vista->m_sDNLogin = "CN=Nadie, O=Empresa Demo, C=ES"; },
       "No se ha encontrado el certificado con DN:\nCN=Nadie, O=Empresa Demo, C=ES\nen el almacén de certificados "
       "propios."},
      {"a stale row: the file is no longer of its norm",
       [](Firma& t) { t.e.Flujo().Escribe(t.e.Flujo().Datos("NOMINAS"), "NOMINA.TXT", "otra cosa"); },
       "No puede firmar el fichero NOMINA.TXT. Estado incompatible."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    fs::remove(firma);
    e.Flujo().Remesa("NOMINAS", "NOMINA.TXT", 123456);
    fs::remove(e.Flujo().Firmas("NOMINAS") + "/NOMINA.TXT.LUIS.p7b");
    PonVisor(0);
    Vista();
    ASSERT_EQ(Filas(), 1);
    c.prepara(*this);
    vista->Lista()->selectRow(0);
    {
      GuionMensajes mensajes;
      if (!c.mensaje.empty()) mensajes.Espera(c.mensaje);
      vista->Accion(qz::usuario::kFirmar)->trigger();
    }
    EXPECT_FALSE(fs::exists(firma));
    t_Aplicacion a{};
    CFicherosAplicacionQZ flujo;
    flujo.LeerAplicacion("NOMINAS", &a);
    qz::perfiles::PonTexto(a.szDirFirmas, e.Flujo().Firmas("NOMINAS"));
    e.Flujo().Guarda(a);
  }
  EXPECT_TRUE(sumidero.Recibidos().empty());
}

TEST_F(Firma, SignedAlreadyAndANameWithBlanksStaysOneArgument) {
  e.Flujo().Remesa("NOMINAS", "NOMINA ENERO -v-1.TXT", 5000);
  Vista();
  ASSERT_EQ(Filas(), 2);
  InstalacionFlujo::FirmaOpenssl(datos, firma, {"ana"}, false);
  // The list still shows NOMINA.TXT: its state is read again.
  for (int f = 0; f < 2; ++f) {
    if (DeQString(vista->Lista()->model()->index(f, 0).data().toString()) != "NOMINA.TXT") continue;
    vista->Lista()->selectRow(f);
    GuionMensajes mensajes;
    mensajes.Espera("Ya ha firmado el fichero NOMINA.TXT");
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }
  EXPECT_EQ(Argumentos(), "");
  for (int f = 0; f < Filas(); ++f) {
    if (DeQString(vista->Lista()->model()->index(f, 0).data().toString()) != "NOMINA ENERO -v-1.TXT") continue;
    vista->Lista()->selectRow(f);
    GuionMensajes mensajes;
    mensajes.PermiteOtros();
    vista->Accion(qz::usuario::kFirmar)->trigger();
    break;
  }
  EXPECT_EQ(Argumentos(), e.Flujo().Datos("NOMINAS") + "/NOMINA ENERO -v-1.TXT\n");
  EXPECT_TRUE(fs::exists(e.Flujo().Firmas("NOMINAS") + "/NOMINA ENERO -v-1.TXT.ANA.p7b"));
}

TEST_F(Firma, OfTwoCertificatesWithTheLoginDnTheLoginSerialSigns) {
  const std::string uno = e.CertificadoQueCaduca("doble1", "Doble Ana", 365, 0x4001);
  const std::string dos = e.CertificadoQueCaduca("doble2", "Doble Ana", 365, 0x4002);
  e.Usuario("DOBLE", 0, {EntornoUserQZ::Entrada(uno), EntornoUserQZ::Entrada(dos)});
  e.Flujo().Relacion(Relacion("DOBLE", "", "NOMINAS", "<Ninguno>"));
  firma = e.Flujo().Firmas("NOMINAS") + "/NOMINA.TXT.DOBLE.p7b";
  Vista(FilaFichero(dos, "Subject"), FilaFichero(dos, "SerialNumber"), "DOBLE");
  ASSERT_EQ(Filas(), 1);
  vista->Lista()->selectRow(0);
  {
    GuionMensajes mensajes;
    mensajes.PermiteOtros();
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }
  ASSERT_TRUE(fs::exists(firma));
  const std::string certificados = e.Flujo().Raiz() + "/firmante.pem";
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  ASSERT_EQ(qz::proceso::EjecutaArgv({"openssl", "pkcs7", "-inform", "DER", "-in", firma, "-print_certs", "-out",
                                      certificados},
                                     op)
                .codigo,
            0);
  EXPECT_EQ(FilaFichero(certificados, "SerialNumber"), FilaFichero(dos, "SerialNumber"));
}

TEST_F(Firma, RemovingOnesOwnSignature) {
  InstalacionFlujo::FirmaOpenssl(datos, firma, {"ana"}, false);
  Vista();
  vista->Arbol()->setCurrentItem(NodoAna());
  ASSERT_EQ(vista->m_iTipoSeleccion, 6);
  ASSERT_EQ(Filas(), 1);
  vista->Lista()->selectRow(0);
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se va a eliminar la firma del fichero \"NOMINA.TXT\".", qz::IDOK);
    vista->Accion(qz::usuario::kEliminarFirma)->trigger();
  }
  EXPECT_FALSE(fs::exists(firma));
  ASSERT_EQ(Filas(), 1);
  EXPECT_EQ(DeQString(vista->Lista()->model()->index(0, 1).data().toString()), "Puede firmar");
  // Nothing left to remove.
  vista->Lista()->selectRow(0);
  GuionMensajes mensajes;
  mensajes.Espera("El fichero no tiene ninguna firma asociada.");
  vista->Accion(qz::usuario::kEliminarFirma)->trigger();
}

TEST_F(Firma, RemovingIsRefusedInAnAttachedFileCoSignedOrAnEnabledApplication) {
  ModoNominas("PKCS#7_ATTACHED", qz::flujo::kAttached);
  const std::string adjunta = e.Flujo().Firmas("NOMINAS") + "/NOMINA.TXT.p7b";
  InstalacionFlujo::FirmaOpenssl(datos, adjunta, {"ana", "luis"}, true);
  Vista();
  EliminaFirmaDeAna("El fichero contiene al menos una firma de otro usuario, no se puede eliminar.");
  EXPECT_TRUE(fs::exists(adjunta));

  // Enabled (the enabling file in the signatures directory): the state refuses it.
  e.Flujo().FirmaHabilitacion("NOMINAS", "F;NOMINA.TXT\r\n");
  vista->Arbol()->setCurrentItem(vista->m_hFicherosFirmar);
  vista->Arbol()->setCurrentItem(NodoAna());
  ASSERT_GE(Filas(), 1);
  vista->Lista()->selectRow(0);
  GuionMensajes mensajes;
  mensajes.Espera("El estado de la aplicación NOMINAS no es compatible con la eliminación de las firmas.");
  vista->Accion(qz::usuario::kEliminarFirma)->trigger();
  EXPECT_TRUE(fs::exists(adjunta));
}

// An XAdES application made as the administrator's dialog makes it for the
// external detached mode (attached 0) has one signature file that ANA and
// LUIS share: ANA may not remove it with LUIS's signature in it, and removes
// it when it holds hers alone.
TEST_F(Firma, RemovingIsRefusedInASharedXadesFileOfAnApplicationStoredDetached) {
  ModoNominas("XADES_DETACHED_EXTERNA", qz::flujo::kDetached);
  const std::string xsig = e.Flujo().Firmas("NOMINAS") + "/NOMINA.TXT.xsig";
  std::ofstream(xsig) << "<Firmas/>";
  // A signature service answers at the installation's address; the console
  // program is the scripted stand-in.
  ServicioXadesFalso servicio;
  const std::string xades = e.Flujo().Instalacion().Instalacion() + "/XAdES";
  fs::create_directories(xades + "/conf");
  std::ofstream(xades + "/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << servicio.Puerto() << "\n";
  for (const char* guion : {"/qss.sh", "/qss-parar.sh"}) std::ofstream(xades + guion) << "#!/bin/bash\nexit 1\n";
  const std::string systemctl = e.Flujo().Raiz() + "/systemctl";
  std::ofstream(systemctl) << "#!/bin/bash\necho inactive\nexit 3\n";
  fs::permissions(systemctl, fs::perms::owner_all);
  qz::usuario::PonProgramaSystemctl(systemctl);
  struct Restaura {
    ~Restaura() { qz::usuario::PonProgramaSystemctl({}); }
  } restaura;
  e.Flujo().ConsolaFirmasFalsa(0, e.Flujo().Datos("NOMINAS") + "/TMP.XD",
                               "00 \nS " + InstalacionFlujo::DN("ana") + "\nS " + InstalacionFlujo::DN("luis"));
  Vista();
  EliminaFirmaDeAna("El fichero contiene al menos una firma de otro usuario, no se puede eliminar.");
  EXPECT_TRUE(fs::exists(xsig));

  // Hers alone, she removes it.
  e.Flujo().ConsolaFirmasFalsa(0, e.Flujo().Datos("NOMINAS") + "/TMP.XD", "00 \nS " + InstalacionFlujo::DN("ana"));
  EliminaFirmaDeAna("Se va a eliminar la firma del fichero \"NOMINA.TXT\".", qz::IDOK);
  EXPECT_FALSE(fs::exists(xsig));
}

}  // namespace

namespace {

// The last signature an application needs, by ANA alone.
class UltimaFirma : public Firma {
 public:
  t_Aplicacion Cobros(const OpcionesAplicacion& opciones, int habilitacion, int automatica) {
    t_Aplicacion a = e.Flujo().Aplicacion("COBROS", opciones);
    a.iHabilitacionAutomatica = automatica;
    qz::perfiles::PonTexto(a.szEmailNotificaciones, "tesoreria@empresa.test");
    e.Flujo().Guarda(a);
    t_RelUsuarioGrupoAplicacion r = Relacion("ANA", "", "COBROS", "<Ninguno>");
    r.iHabilitacion = habilitacion;
    e.Flujo().Relacion(r);
    e.Flujo().Remesa("COBROS", "REMESA.TXT", 100000);
    return a;
  }
  void FirmaRemesa() {
    Vista();
    for (int f = 0; f < Filas(); ++f)
      if (DeQString(vista->Lista()->model()->index(f, 0).data().toString()) == "REMESA.TXT") vista->Lista()->selectRow(f);
    ASSERT_EQ(vista->Lista()->TextoSeleccionado(1), "COBROS");
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }
};

TEST_F(UltimaFirma, AttachedWithoutEnablingFileMovesTheFilesToTheSendingDirectory) {
  Cobros({.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttachedSinHabilitacion,
          .visor = InstalacionFlujo::kVisorRemesas, .modoEnvio = 1},
         1, 0);
  GuionMensajes mensajes;
  FirmaRemesa();
  EXPECT_EQ(InstalacionFlujo::Nombres(e.Flujo().Envio("COBROS")),
            (std::set<std::string>{"REMESA.TXT", "REMESA.TXT.p7b"}));
  EXPECT_TRUE(InstalacionFlujo::Nombres(e.Flujo().Datos("COBROS")).empty());
}

TEST_F(UltimaFirma, ManualEnablingIsMailedToTheNoticeAddress) {
  Cobros({.visor = InstalacionFlujo::kVisorRemesas}, 1, 0);
  GuionMensajes mensajes;
  FirmaRemesa();
  const auto correos = sumidero.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"tesoreria@empresa.test"});
  EXPECT_NE(correos[0].cuerpo.find("La aplicación COBROS ya se puede habilitar para el envío."), std::string::npos);
}

TEST_F(UltimaFirma, AutomaticEnablingWithoutTheRightWarnsLogsAndMails) {
  Cobros({.visor = InstalacionFlujo::kVisorRemesas}, 0, 1);
  GuionMensajes mensajes;
  mensajes.Espera("pero la aplicación no se ha podido habilitar para el envío. Causa: no dispone del permiso necesario.");
  FirmaRemesa();
  EXPECT_TRUE(e.Flujo().Registrado("COBROS", "La aplicación no se ha podido habilitar de manera automática. Causa: el "
                                             "usuario que ha realizado la última firma necesaria no dispone del "
                                             "permiso correspondiente."));
  const auto correos = sumidero.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_NE(correos[0].cuerpo.find("La aplicación COBROS no se ha podido habilitar para el envío de manera automática."),
            std::string::npos);
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("COBROS"), qz::flujo::kAplicacionFirmada);
}

TEST_F(UltimaFirma, WithTheRightTheEnablingIsOffered) {
  Cobros({.visor = InstalacionFlujo::kVisorRemesas}, 1, 1);
  GuionMensajes mensajes;
  mensajes.Espera("Se han firmado correctamente todos los ficheros.\n¿Desea habilitar la aplicación para el envío?",
                  qz::IDYES);
  FirmaRemesa();
  // Yes enables it at once: no second confirmation.
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("COBROS"), qz::flujo::kHabilitada);
  EXPECT_TRUE(fs::exists(e.Flujo().Firmas("COBROS") + "/COBROS.p7b"));
}

}  // namespace

namespace {

// ANA also signs FACTURAS, an XAdES application: UserQZ signs through the
// real ConsolaFirmas (found in the installation directory), which talks to
// the scripted fake XML-signature service named by xades.properties.
class FirmaXades : public Firma {
 public:
  void SetUp() override {
    Firma::SetUp();
    InstalacionFlujo& f = e.Flujo();
    const std::string instalacion = f.Instalacion().Instalacion();
    ASSERT_EQ(::symlink((DirectorioProgramas() + "/ConsolaFirmas").c_str(), (instalacion + "/ConsolaFirmas").c_str()),
              0);
    const std::string xades = instalacion + "/XAdES";
    fs::create_directories(xades + "/conf");
    std::ofstream(xades + "/conf/xades.properties")
        << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << servicio.Puerto() << "\n";
    // The service answers, so the start and stop scripts only need to be there.
    for (const char* guion : {"/qss.sh", "/qss-parar.sh"}) std::ofstream(xades + guion) << "#!/bin/bash\nexit 1\n";
    const std::string systemctl = f.Raiz() + "/systemctl";
    std::ofstream(systemctl) << "#!/bin/bash\necho inactive\nexit 3\n";
    fs::permissions(systemctl, fs::perms::owner_all);
    qz::usuario::PonProgramaSystemctl(systemctl);

    f.Aplicacion("FACTURAS", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached,
                              .visor = InstalacionFlujo::kVisorRemesas});
    f.Relacion(Relacion("ANA", "", "FACTURAS", visor));
    factura = f.Remesa("FACTURAS", "FACTURA.TXT", 50000);
  }
  void TearDown() override { qz::usuario::PonProgramaSystemctl({}); }

  // The main view with "Ficheros a firmar" listed and FACTURA.TXT selected,
  // once the fake has served `conexiones` connections in all: each build of
  // the list checks the service by connecting once, each signature sends
  // one request. A script queued after that goes to the next signature.
  void VistaConFactura(std::size_t conexiones) {
    Vista();
    Espera(conexiones);
    for (int f = 0; f < Filas(); ++f)
      if (DeQString(vista->Lista()->model()->index(f, 0).data().toString()) == "FACTURA.TXT")
        vista->Lista()->selectRow(f);
    ASSERT_EQ(vista->Lista()->TextoSeleccionado(1), "FACTURAS");
  }
  // Until the fake has served `n` connections (the answer of each is taken
  // from the script when it is accepted).
  void Espera(std::size_t n) {
    for (int i = 0; i < 500 && servicio.Peticiones().size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(servicio.Peticiones().size(), n);
  }
  // The requests that carried something (the service checks only connect).
  std::vector<std::string> Firmas() const {
    std::vector<std::string> r;
    for (const std::string& p : servicio.Peticiones())
      if (!p.empty()) r.push_back(p);
    return r;
  }
  bool Listada() const {
    for (int f = 0; f < vista->Lista()->model()->rowCount(); ++f)
      if (DeQString(vista->Lista()->model()->index(f, 0).data().toString()) == "FACTURA.TXT") return true;
    return false;
  }

  ServicioXadesFalso servicio;
  std::string factura;
};

TEST_F(FirmaXades, SignsThroughTheServiceARefusalIsShownACancelIsSilent) {
  // The user cancels at the service: no box, no mail, no record, the file
  // stays to be signed.
  VistaConFactura(1);
  GuardaCaptura(*marco, "UserQZ-CMainFrame-FicherosAFirmarXades");
  servicio.Responde(RespuestaXades(
      1, 0, "Error: Error al firmar java.security.SignatureException: La acción fue cancelada por el usuario."));
  {
    GuionMensajes mensajes;
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }
  ASSERT_EQ(Firmas().size(), 1u);
  EXPECT_NE(Firmas()[0].find(factura), std::string::npos) << "the request names the data file";
  EXPECT_EQ(Argumentos(), factura + "\n");  // the viewer ran first
  EXPECT_TRUE(Listada());
  EXPECT_FALSE(e.Flujo().Registrado("FACTURAS", "ANA no ha podido firmar FACTURA.TXT"));
  EXPECT_FALSE(e.Flujo().Registrado("FACTURAS", "ANA ha firmado el fichero FACTURA.TXT"));
  EXPECT_TRUE(sumidero.Recibidos().empty());

  // Refused by the service: its reason is shown and mailed to the notice
  // address, and recorded. The reason is the control line from its first
  // blank on, that blank included.
  {
    t_Aplicacion a{};
    CFicherosAplicacionQZ flujo;
    flujo.LeerAplicacion("FACTURAS", &a);
    qz::perfiles::PonTexto(a.szEmailNotificaciones, "tesoreria@empresa.test");
    e.Flujo().Guarda(a);
  }
  VistaConFactura(4);  // the signature and the list built again after it
  servicio.Responde(RespuestaXades(3, 0, "Error: certificado revocado"));
  {
    GuionMensajes mensajes;
    mensajes.Espera("Ha habido un error firmando el fichero o la operación no está permitida. Causa:  Error: "
                    "certificado revocado");
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }
  ASSERT_EQ(Firmas().size(), 2u);
  EXPECT_TRUE(Listada());
  EXPECT_TRUE(e.Flujo().Registrado("FACTURAS", "ANA no ha podido firmar FACTURA.TXT. Causa:  Error: certificado revocado"));
  const auto correos = sumidero.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"tesoreria@empresa.test"});
  EXPECT_NE(correos[0].cuerpo.find("El usuario ANA ha obtenido el siguiente error al firmar el fichero FACTURA.TXT:  "
                                   "Error: certificado revocado"),
            std::string::npos);
  // Nothing of the refusal is left in the control directory.
  EXPECT_TRUE(InstalacionFlujo::Nombres(e.Flujo().Datos("FACTURAS") + "/TMP.XD").empty());

  // Signed at the service: recorded, and the row leaves the list.
  VistaConFactura(7);
  {
    GuionMensajes mensajes;
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }
  // The signature request, then the list built again verifies the
  // signature file the service wrote.
  ASSERT_EQ(Firmas().size(), 4u);
  EXPECT_NE(Firmas()[2].find(factura), std::string::npos);
  ASSERT_EQ(servicio.Escritos().size(), 1u);
  EXPECT_NE(Firmas()[3].find(servicio.Escritos()[0]), std::string::npos);
  EXPECT_TRUE(e.Flujo().Registrado("FACTURAS", "ANA ha firmado el fichero FACTURA.TXT"));
  EXPECT_FALSE(Listada());
}

// The XML-signature service stopped (nobody listens at the installation's
// address) while FACTURAS holds a signature: the signing applications' list
// says its signatures could not be checked, never that signatures are
// missing; the row of its file says its state could not be checked; and
// the checks leave no control directory in its data directory.
TEST_F(FirmaXades, WithTheServiceStoppedTheStatesSayTheSignaturesCouldNotBeChecked) {
  std::ofstream(e.Flujo().Firmas("FACTURAS") + "/FACTURA.TXT.xsig") << "<Firmas/>";
  std::ofstream(e.Flujo().Instalacion().Instalacion() + "/XAdES/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << PuertoCerrado() << "\n";
  GuionMensajes mensajes;
  mensajes.PermiteOtros();  // the service check at the list's building
  Vista();
  const auto fila = [&](const std::string& primera) {
    for (int f = 0; f < Filas(); ++f)
      if (DeQString(vista->Lista()->model()->index(f, 0).data().toString()) == primera) return f;
    return -1;
  };
  const auto celda = [&](int f, int c) { return DeQString(vista->Lista()->model()->index(f, c).data().toString()); };
  const auto hijo = [](QTreeWidgetItem* padre, const std::string& texto) -> QTreeWidgetItem* {
    for (int i = 0; padre != nullptr && i < padre->childCount(); ++i)
      if (DeQString(padre->child(i)->text(0)) == texto) return padre->child(i);
    return nullptr;
  };
  // ANA's files of FACTURAS.
  QTreeWidgetItem* ana = hijo(hijo(vista->m_hFirma, "FACTURAS"), "ANA");
  ASSERT_NE(ana, nullptr);
  vista->Arbol()->setCurrentItem(ana);
  const int factura = fila("FACTURA.TXT");
  ASSERT_GE(factura, 0);
  EXPECT_EQ(celda(factura, 1), TextosEstadosFichero[qz::flujo::kEstadoXadesSinComprobar]);
  GuardaCaptura(*marco, "UserQZ-CMainFrame-FicherosUsuarioSinServicioXades");

  vista->Arbol()->setCurrentItem(vista->m_hFirma);
  const int facturas = fila("FACTURAS");
  ASSERT_GE(facturas, 0);
  EXPECT_EQ(celda(facturas, 2), kTextoEstadoAplicacionSinComprobar);
  EXPECT_EQ(vista->Lista()->model()->index(facturas, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
  EXPECT_EQ(celda(fila("NOMINAS"), 2), TextosEstadosAplicacion[qz::flujo::kAplicacionSinFirmas]);
  GuardaCaptura(*marco, "UserQZ-CMainFrame-AplicacionesFirmaSinServicioXades");
  EXPECT_FALSE(fs::exists(e.Flujo().Datos("FACTURAS") + "/TMP.XD"));
}

}  // namespace
