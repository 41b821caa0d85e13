// The application dialog and the copy dialog, tried as an administrator
// would: typing, choosing, pressing "Guardar"; every refusal and "Cancelar"
// leaves the profile files as they were.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "apps/admin/CamposAplicacion.h"
#include "apps/admin/DlgAltaCopia.h"
#include "apps/admin/DlgAplicacion.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using qz::admin::CamposAplicacion;
using qz::admin::CDlgAltaCopia;
using qz::admin::CDlgAplicacion;
using qz::ui::AQString;
using qz::ui::DeQString;

class DlgAplicacionPrueba : public ::testing::Test {
 public:
  // The order matters: the snapshot in antes is taken last, once the application and the
  // configuration are written, so that later differences can only come from the test itself.
  void SetUp() override {
    CarpetasXades(f);
    envioGeneral = f.Raiz() + "/envio";
    f.Aplicacion("NOMINAS");
    Configuracion(envioGeneral);
    antes = FicherosPerfiles(f);
  }
  // Runs the dialog on `campos`; `paso` acts on it while it is up.
  int Ejecuta(CDlgAplicacion& d, const std::function<void(CDlgAplicacion&)>& paso) {
    // The script lives only for this one run. The lambda ignores the QDialog it is given and uses
    // the captured d, which already has the right type and needs no cast.
    GuionDialogos guion;
    guion.Espera("CDlgAplicacion", [&](QDialog&) { paso(d); });
    return d.Ejecuta();
  }
  std::string Plantillas() const { return f.Instalacion().Instalacion() + "/XAdES/plantillas"; }

  InstalacionFlujo f;
  std::string envioGeneral;
  // Profile files as SetUp left them. Tests compare it with a fresh reading to prove that nothing
  // was written; a test that changes the files itself must take it again.
  std::map<std::string, std::string> antes;
};

// A new signing application PAGOS typed and chosen as a user does.
void NuevaFirma(CDlgAplicacion& d, const char* modo = "PKCS#7_DETACHED") {
  Teclea(Hijo<QLineEdit>(d, "c1003"), "PAGOS");
  // The purpose has to be chosen before the mode, since the dialog refuses a mode while no purpose
  // is set.
  Elige(Hijo<QComboBox>(d, "c1007"), "Firmar");
  Elige(Hijo<QComboBox>(d, "c1169"), modo);
}

TEST_F(DlgAplicacionPrueba, ElNombreSoloAdmiteSusCaracteres) {
  struct Caso {
    const char* tecleado;
    const char* mensaje;  // empty: taken
    const char* queda;
  };
  // A refused character is dropped and the typing goes on: "AB CD" gives one message at the blank
  // and ends as "ABCD". Capital Ñ is taken but ñ and é are not, and "x" stays in lower case,
  // unlike in the copy dialog.
  const Caso casos[] = {
      {"AB CD", "no puede contener espacios entre sus caracteres.", "ABCD"},
      {"Aé", "únicamente podrá contener los caracteres:", "A"},
      {"Añ", "únicamente podrá contener los caracteres:", "A"},
      {"AÑO", "", "AÑO"},
      {"x-1.@#$!{", "", "x-1.@#$!{"},
      {"A/B", "únicamente podrá contener los caracteres:", "AB"},
  };
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  Ejecuta(d, [&](CDlgAplicacion& d) {
    QLineEdit* nombre = Hijo<QLineEdit>(d, "c1003");
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.tecleado);
      // Each case starts from an empty field, otherwise the text left by the previous one would be
      // part of the result.
      nombre->clear();
      GuionMensajes mensajes;
      // Cases with an empty message script nothing, as their characters must be taken without a
      // message.
      if (*c.mensaje) mensajes.Espera(c.mensaje);
      Teclea(nombre, c.tecleado);
      EXPECT_EQ(DeQString(nombre->text()), c.queda);
    }
    Pulsa(d, "c2");
  });
  EXPECT_EQ(FicherosPerfiles(f), antes);
}

TEST_F(DlgAplicacionPrueba, ElModoAntesQueElPropositoSeRechaza) {
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  Ejecuta(d, [](CDlgAplicacion& d) {
    GuionMensajes mensajes;
    mensajes.Espera("Por favor, defina en primer lugar el propósito de la aplicación.");
    Elige(Hijo<QComboBox>(d, "c1169"), "PKCS#7_ATTACHED");
    // After the refusal the list goes back to its first entry, so the rejected mode does not stay
    // on show.
    EXPECT_EQ(Hijo<QComboBox>(d, "c1169")->currentIndex(), 0);
    Pulsa(d, "c2");
  });
}

TEST_F(DlgAplicacionPrueba, GuardarRechazaYNoEscribeNada) {
  // campos changes the fields before the dialog opens and accion works on it while it is up.
  // mensaje is a function of the fixture because one of the texts holds a path known only at run
  // time.
  struct Caso {
    const char* que;
    std::function<void(CamposAplicacion&)> campos;
    std::function<void(CDlgAplicacion&)> accion;
    std::function<std::string(const DlgAplicacionPrueba&)> mensaje;
  };
  // Wraps a fixed text in the function type that Caso asks for. Only the pointer is captured,
  // which is enough for string literals because they last for the whole program.
  auto texto = [](const char* t) { return [t](const DlgAplicacionPrueba&) { return std::string(t); }; };
  // The cases using setText on the name skip the check made on each typed key, so they show that
  // saving checks the whole name again. ".." is refused even though the dot is an allowed
  // character, as "x-1." shows above.
  const Caso casos[] = {
      {"sin nombre", {}, [](CDlgAplicacion&) {}, texto("Por favor, complete el campo Nombre de la aplicación.")},
      {"el texto de ayuda", [](CamposAplicacion& c) { c.nombre = "introduzca un nombre..."; }, [](CDlgAplicacion&) {},
       texto("Por favor, complete el campo Nombre de la aplicación.")},
      {"un blanco pegado", {}, [](CDlgAplicacion& d) { Hijo<QLineEdit>(d, "c1003")->setText(QStringLiteral("A B")); },
       texto("no puede contener espacios entre sus caracteres.")},
      {"un nombre de directorio", {}, [](CDlgAplicacion& d) { Hijo<QLineEdit>(d, "c1003")->setText(QStringLiteral("..")); },
       texto("únicamente podrá contener los caracteres:")},
      {"nombre existente", {}, [](CDlgAplicacion& d) { Teclea(Hijo<QLineEdit>(d, "c1003"), "NOMINAS"); },
       texto("En los perfiles de configuración, ya existe una aplicación denominada \"NOMINAS\". Por favor, indique "
             "otro nombre.")},
      {"sin propósito", {}, [](CDlgAplicacion& d) { Teclea(Hijo<QLineEdit>(d, "c1003"), "PAGOS"); },
       texto("Por favor, defina el propósito de la aplicación.")},
      {"sin modo", {},
       [](CDlgAplicacion& d) {
         Teclea(Hijo<QLineEdit>(d, "c1003"), "PAGOS");
         Elige(Hijo<QComboBox>(d, "c1007"), "Firmar");
       },
       texto("Por favor, defina el modo de firma de la aplicación.")},
      {"datos en el directorio de envío", {},
       [this](CDlgAplicacion& d) {
         // The sending directory proposed for PAGOS is the general one plus "/PAGOS". Giving the
         // data page that same path makes the two directories collide.
         NuevaFirma(d);
         d.PaginaEnvio()->Datos()->click();
         d.PaginaDirectorio(0)->Ruta()->setText(AQString(envioGeneral + "/PAGOS"));
       },
       texto("El directorio de envío debe ser diferente al directorio de datos.")},
      {"firmas en el directorio de envío", {},
       [this](CDlgAplicacion& d) {
         // Same collision as for the data, now with the signatures box and directory page 1.
         NuevaFirma(d);
         d.PaginaEnvio()->Firmas()->click();
         d.PaginaDirectorio(1)->Ruta()->setText(AQString(envioGeneral + "/PAGOS"));
       },
       texto("El directorio de envío debe ser diferente al directorio de firmas.")},
      {"plantilla de otro modo", {},
       [this](CDlgAplicacion& d) {
         // The file lies in the installation's own templates folder, and there its name is held
         // against the chosen mode. The next test uses the same file name in another folder and is
         // accepted.
         NuevaFirma(d, "XADES_DETACHED_EXTERNA");
         EXPECT_EQ(d.PaginaDirectorio(4)->Ruta()->text(), QString());  // this mode has no template of its own
         d.PaginaDirectorio(4)->Ruta()->setText(AQString(Plantillas() + "/pln-di-e-BES.xml"));
       },
       [](const DlgAplicacionPrueba& p) {
         return "La plantilla\n" + p.Plantillas() + "/pln-di-e-BES.xml\nno es apropiada para el modo de firma\n"
                "XADES_DETACHED_EXTERNA";
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    CDlgAplicacion d;
    d.Campos().nueva = 1;
    // Most cases leave campos empty, and calling an empty std::function throws.
    if (c.campos) c.campos(d.Campos());
    const int r = Ejecuta(d, [&](CDlgAplicacion& d) {
      c.accion(d);
      // Scripted only after accion has run, so the expected message belongs to the press of
      // "Guardar" and not to the preparation.
      GuionMensajes mensajes;
      mensajes.Espera(c.mensaje(*this));
      Pulsa(d, "c1");
      // A refusal must leave the dialog open for correction. That is why "c2" is still needed to
      // close it, and why the result is Rejected.
      EXPECT_TRUE(d.isVisible());
      Pulsa(d, "c2");
    });
    EXPECT_EQ(r, QDialog::Rejected);
    EXPECT_EQ(FicherosPerfiles(f), antes);
  }
}

TEST_F(DlgAplicacionPrueba, UnaPlantillaDeOtraCarpetaValeParaCualquierModo) {
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  const int r = Ejecuta(d, [&](CDlgAplicacion& d) {
    NuevaFirma(d, "XADES_DETACHED_EXTERNA");
    // Same file name as in the refused case, but outside the installation's templates folder. No
    // message is scripted, and the path must come back unchanged.
    d.PaginaDirectorio(4)->Ruta()->setText(AQString(f.Raiz() + "/mias/pln-di-e-BES.xml"));
    Pulsa(d, "c1");
  });
  EXPECT_EQ(r, QDialog::Accepted);
  EXPECT_EQ(d.Campos().plantillaXades, f.Raiz() + "/mias/pln-di-e-BES.xml");
}

TEST_F(DlgAplicacionPrueba, LasPreguntasDeEnvioSiSeQuedaNoSigue) {
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  const int r = Ejecuta(d, [&](CDlgAplicacion& d) {
    NuevaFirma(d, "PKCS#7_ATTACHED");
    EXPECT_EQ(d.PaginaEnvio()->Ruta()->text(), QString());  // nothing to send yet
    // click() toggles a box, so across this test "Datos" goes on, off and on again, while "Firmas"
    // and "Habilitación" are each switched on once.
    d.PaginaEnvio()->Datos()->click();
    d.PaginaEnvio()->Firmas()->click();
    EXPECT_EQ(DeQString(d.PaginaEnvio()->Ruta()->text()), envioGeneral + "/PAGOS");
    {
      GuionMensajes mensajes;
      // IDYES means that the user wants to change the selection, so the save stops and the dialog
      // stays up. IDNO keeps the selection and lets the save go on.
      mensajes.Espera("enviar \"Datos\" y \"Firmas\" al otro extremo es innecesario.", qz::IDYES);
      Pulsa(d, "c1");
      EXPECT_TRUE(d.isVisible());
    }
    d.PaginaEnvio()->Datos()->click();
    d.PaginaEnvio()->Habilitacion()->click();
    {
      GuionMensajes mensajes;
      mensajes.Espera("desea eliminar la selección \"Habilitación\"?", qz::IDYES);
      Pulsa(d, "c1");
      EXPECT_TRUE(d.isVisible());
    }
    // With the three boxes ticked both questions come up in a single save, and both need IDNO
    // before the dialog closes.
    d.PaginaEnvio()->Datos()->click();
    GuionMensajes mensajes;
    mensajes.Espera("al otro extremo es innecesario.", qz::IDNO);
    mensajes.Espera("desea eliminar la selección \"Habilitación\"?", qz::IDNO);
    Pulsa(d, "c1");
  });
  EXPECT_EQ(r, QDialog::Accepted);
  // 5 is the value for data, signatures and authorisation together; signatures alone give 2, as a
  // later test shows.
  EXPECT_EQ(d.Campos().modoEnvio, 5);
  EXPECT_EQ(d.Campos().dirEnvio, envioGeneral + "/PAGOS");
  EXPECT_EQ(FicherosPerfiles(f), antes);  // the dialog writes nothing
}

// A name with Ñ: its sending directory is the one the rest of the system
// makes for it (the general directory, "/" and the name's cp1252 bytes),
// shown with its Ñ, kept byte for byte, and the same when the application
// is opened and saved again.
TEST_F(DlgAplicacionPrueba, ElDirectorioDeEnvioDeUnNombreConEnyeEsElDelResto) {
  const std::string esperado = envioGeneral + "/ABÑ";
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  int r = Ejecuta(d, [&](CDlgAplicacion& d) {
    Teclea(Hijo<QLineEdit>(d, "c1003"), "ABÑ");
    Elige(Hijo<QComboBox>(d, "c1007"), "Firmar");
    Elige(Hijo<QComboBox>(d, "c1169"), "PKCS#7_DETACHED");
    d.PaginaEnvio()->Datos()->click();
    d.PaginaEnvio()->Firmas()->click();
    // The two parts are converted separately: the general directory as a path, and the name as
    // program text, so that Ñ is shown as a letter.
    EXPECT_EQ(d.PaginaEnvio()->Ruta()->text(), qz::ui::RutaAQString(envioGeneral) + AQString("/ABÑ"));
    Pulsa(d, "c1");
  });
  ASSERT_EQ(r, QDialog::Accepted);
  EXPECT_EQ(d.Campos().nombre, "ABÑ");
  EXPECT_EQ(d.Campos().dirEnvio, esperado);

  CDlgAplicacion otra;
  otra.Campos() = d.Campos();
  // Reopened as an existing application, with the fields just handed back. Saving without touching
  // anything must not change a byte of the directory.
  otra.Campos().nueva = 0;
  r = Ejecuta(otra, [&](CDlgAplicacion& d) {
    Pulsa(d, "c1");
  });
  ASSERT_EQ(r, QDialog::Accepted);
  EXPECT_EQ(otra.Campos().dirEnvio, esperado);
}

TEST_F(DlgAplicacionPrueba, DatosSinFirmasEnUnModoDeHuellaPregunta) {
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  const int r = Ejecuta(d, [&](CDlgAplicacion& d) {
    NuevaFirma(d, "PKCS#7_DETACHED");
    // Only "Firmas" is ticked. In a detached mode the signature does not carry the document, so
    // the dialog asks whether the data should go too; IDNO keeps the choice and gives modoEnvio 2.
    d.PaginaEnvio()->Firmas()->click();
    GuionMensajes mensajes;
    mensajes.Espera("debería seleccionar además \"Datos\", ¿desea modificarlo?", qz::IDNO);
    Pulsa(d, "c1");
  });
  EXPECT_EQ(r, QDialog::Accepted);
  EXPECT_EQ(d.Campos().modoEnvio, 2);
}

TEST_F(DlgAplicacionPrueba, SinDirectorioGeneralDeEnvioNoSeEnviaNada) {
  // Replaces the configuration written by SetUp, and does so before the dialog is built.
  Configuracion("");
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  Ejecuta(d, [](CDlgAplicacion& d) {
    NuevaFirma(d);
    for (QCheckBox* c : {d.PaginaEnvio()->Datos(), d.PaginaEnvio()->Firmas(), d.PaginaEnvio()->Habilitacion()}) {
      EXPECT_FALSE(c->isChecked());
      // Unticked is not enough: the boxes must also be disabled, so that the user cannot ask for a
      // sending that has no directory.
      EXPECT_FALSE(c->isEnabled());
    }
    EXPECT_EQ(d.PaginaEnvio()->Ruta()->text(), QString());
    Pulsa(d, "c2");
  });
}

TEST_F(DlgAplicacionPrueba, SinConfiguracionLegibleElEnvioSinDirectorioSeRechaza) {
  // The configuration is removed altogether, which differs from the previous test, where it exists
  // but names no general directory.
  ASSERT_EQ(::unlink((f.Instalacion().Perfiles() + "/config.cfg").c_str()), 0);
  CPerfilesQZ p;
  t_Aplicacion a{};
  ASSERT_EQ(p.LeerAplicacion("NOMINAS", &a), 1);
  // Mode 3 has "Datos" ticked when the record is loaded. The boxes therefore start on although no
  // sending directory can be worked out, and saving has to refuse.
  a.iModoEnvio = 3;
  f.Guarda(a);
  // Taken again because the test has just deleted one file and rewritten a record; the snapshot
  // from SetUp would no longer match.
  antes = FicherosPerfiles(f);
  CDlgAplicacion d;
  d.Campos() = qz::admin::CamposDeAplicacion(a, d);
  Ejecuta(d, [](CDlgAplicacion& d) {
    EXPECT_TRUE(d.PaginaEnvio()->Datos()->isChecked());
    GuionMensajes mensajes;
    mensajes.Espera("No se ha indicado el directorio en la pestaña \"Envío\".\n\nEscriba un directorio o desmarque "
                    "las casillas \"Datos\" y \"Firmas\".");
    Pulsa(d, "c1");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(FicherosPerfiles(f), antes);
}

TEST_F(DlgAplicacionPrueba, UnaAplicacionDeVerificacionNoMiraElEnvio) {
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  const int r = Ejecuta(d, [&](CDlgAplicacion& d) {
    Teclea(Hijo<QLineEdit>(d, "c1003"), "RECIBIDOS");
    Elige(Hijo<QComboBox>(d, "c1007"), "Verificar firmas");
    Elige(Hijo<QComboBox>(d, "c1169"), "XADES_DETACHED_EXTERNA");
    // The one policy of the installation is proposed.
    EXPECT_EQ(DeQString(d.PaginaDirectorio(4)->Ruta()->text()), "");
    // A verifying application sends nothing, so the sending boxes are disabled and the save raises
    // no question about them. The purpose also changes the captions of the tabs.
    EXPECT_FALSE(d.PaginaEnvio()->Datos()->isEnabled());
    EXPECT_FALSE(Hijo<QLineEdit>(d, "c1011")->isEnabled());
    auto* pestanas = Hijo<QTabWidget>(d, "c1198");
    EXPECT_EQ(DeQString(pestanas->tabText(0)), "Ficheros recibidos");
    EXPECT_EQ(DeQString(pestanas->tabText(4)), "Política XAdES");
    // A signing application in this same mode is refused this very path; for verification it is
    // accepted without a message.
    d.PaginaDirectorio(4)->Ruta()->setText(AQString(f.Instalacion().Instalacion() + "/XAdES/plantillas/pln-di-e-BES.xml"));
    Pulsa(d, "c1");
  });
  EXPECT_EQ(r, QDialog::Accepted);
  EXPECT_EQ(d.Campos().proposito, "Verificar firmas");
}

TEST_F(DlgAplicacionPrueba, LaPoliticaUnicaSeProponeSiNoHayNombre) {
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  Ejecuta(d, [&](CDlgAplicacion& d) {
    Elige(Hijo<QComboBox>(d, "c1007"), "Verificar firmas");
    // With no name typed the dialog can still propose a file. For verification it is the
    // installation's policy, and for signing the template that belongs to the mode.
    Elige(Hijo<QComboBox>(d, "c1169"), "XADES_ENVELOPED");
    EXPECT_EQ(DeQString(d.PaginaDirectorio(4)->Ruta()->text()),
              f.Instalacion().Instalacion() + "/XAdES/politicas/politica-BES.xml");
    // Changing the purpose and choosing the mode again must replace the policy proposed before,
    // not keep it.
    Elige(Hijo<QComboBox>(d, "c1007"), "Firmar");
    Elige(Hijo<QComboBox>(d, "c1169"), "XADES_ENVELOPED");
    EXPECT_EQ(DeQString(d.PaginaDirectorio(4)->Ruta()->text()), Plantillas() + "/pln-envped-BES.xml");
    Pulsa(d, "c2");
  });
}

TEST_F(DlgAplicacionPrueba, ElDocumentoSinFirmaObligaAHabilitar) {
  CDlgAplicacion d;
  d.Campos().nueva = 1;
  // Starts from the value 1 to show that the mode overrides it: in the detached mode c1216 ends up
  // chosen and c1217 disabled.
  d.Campos().radioHabilitacion = 1;
  Ejecuta(d, [](CDlgAplicacion& d) {
    NuevaFirma(d, "PKCS#7_DETACHED");
    auto* documento = Hijo<QCheckBox>(d, "c1024");
    EXPECT_FALSE(documento->isChecked());
    EXPECT_EQ(DeQString(documento->text()), "El fichero de firma no contiene el documento firmado");
    EXPECT_TRUE(Hijo<QRadioButton>(d, "c1216")->isChecked());
    EXPECT_FALSE(Hijo<QRadioButton>(d, "c1217")->isEnabled());
    // The attached mode carries the document inside the signature, so the box becomes ticked and
    // c1217 can be chosen again.
    Elige(Hijo<QComboBox>(d, "c1169"), "PKCS#7_ATTACHED");
    EXPECT_TRUE(documento->isChecked());
    EXPECT_TRUE(Hijo<QRadioButton>(d, "c1217")->isEnabled());
    Pulsa(d, "c2");
  });
}

// What the dialog hands back becomes the same record again, the transfer
// code it never shows included.
TEST_F(DlgAplicacionPrueba, LosCamposDevueltosRehacenElRegistro) {
  struct Caso {
    const char* que;
    std::function<void(t_Aplicacion&)> prepara;
    // Replies to the questions that saving raises, in order; empty when the record must be saved
    // without being asked anything.
    std::vector<int> respuestas;
  };
  const Caso casos[] = {
      {"firma XAdES con envío completo",
       [this](t_Aplicacion& a) {
         perfiles::PonTexto(a.szModoFirma, "XADES_ENVELOPED");
         a.iAttached = 1;
         a.iComprimir = 1;
         a.iCifrar = 1;
         perfiles::PonTexto(a.szCertificadoCifrado, f.Raiz() + "/cifrado.cer");
         // Sending everything brings up the same two questions as in the earlier sending test,
         // hence the two IDNO replies of this case.
         a.iModoEnvio = 5;
         perfiles::PonTexto(a.szPlantillaXades, Plantillas() + "/pln-envped-BES.xml");
         perfiles::PonTexto(a.szVisualizador, "VisorPagosDomiciliados.exe");
         perfiles::PonTexto(a.szImporteMaximo, "5000");
         a.iVerificaCertificados = 3;
         a.iHabilitacionAutomatica = 1;
         a.iCoordinacionFirmantes = 1;
         perfiles::PonTexto(a.szProcesoPosterior, "posterior.sh");
       },
       {qz::IDNO, qz::IDNO}},
      {"mancomunada sin fichero de habilitación",
       [](t_Aplicacion& a) {
         perfiles::PonTexto(a.szModoFirma, "PKCS#7_ATTACHED");
         a.iAttached = 2;
         // Signatures alone in an attached mode raise no question, since the document already
         // travels inside them.
         a.iModoEnvio = 2;
         a.iVerificaCertificados = 1;
         a.iCoordinacionFirmantes = 2;
       },
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    t_Aplicacion a = qz::prueba::Aplicacion("NOMI2", 3);
    perfiles::PonTexto(a.szDirDatos, f.Datos("NOMINAS") + "/*.txt");
    perfiles::PonTexto(a.szDirFirmas, f.Firmas("NOMINAS"));
    perfiles::PonTexto(a.szDirRechazados, f.Raiz() + "/rechazados");
    perfiles::PonTexto(a.szCodigoTransferencia, "TRANSF-01");
    perfiles::PonTexto(a.szEmailNotificaciones, "tesoreria@example.com");
    c.prepara(a);
    // Set after prepara and equal to the general directory plus the name, the form the dialog
    // itself proposes for an application.
    perfiles::PonTexto(a.szDirEnvio, envioGeneral + "/NOMI2");
    CDlgAplicacion d;
    d.Campos() = qz::admin::CamposDeAplicacion(a, d);
    const int r = Ejecuta(d, [&](CDlgAplicacion& d) {
      GuionMensajes mensajes;
      for (int respuesta : c.respuestas) mensajes.Espera("", respuesta);
      Pulsa(d, "c1");
    });
    ASSERT_EQ(r, QDialog::Accepted);
    const t_Aplicacion vuelta = qz::admin::AplicacionDeCampos(d.Campos(), d, &a);
    // Checked by itself first, so that a lost code is reported as text and not just as a byte
    // position.
    EXPECT_EQ(perfiles::Texto(vuelta.szCodigoTransferencia), "TRANSF-01");
    // Compares the whole record byte by byte, including whatever follows the end of each text. The
    // first difference stops the test and gives its offset, which can be traced to a field of
    // t_Aplicacion.
    for (std::size_t i = 0; i < sizeof a; ++i)
      ASSERT_EQ(reinterpret_cast<const char*>(&vuelta)[i], reinterpret_cast<const char*>(&a)[i]) << "byte " << i;
  }
}

TEST_F(DlgAplicacionPrueba, PestanasEnPantalla) {
  t_Aplicacion a{};
  CPerfilesQZ p;
  ASSERT_EQ(p.LeerAplicacion("NOMINAS", &a), 1);
  CDlgAplicacion d;
  d.Campos() = qz::admin::CamposDeAplicacion(a, d);
  Ejecuta(d, [](CDlgAplicacion& d) {
    auto* pestanas = Hijo<QTabWidget>(d, "c1198");
    EXPECT_EQ(DeQString(pestanas->tabText(0)), "Ficheros a firmar");
    EXPECT_EQ(DeQString(pestanas->tabText(4)), "Plantilla XAdES");
    // Used to name the captures; the order must follow that of the tabs, because the index selects
    // both.
    const char* nombres[] = {"ficheros", "firmas", "envio", "mover", "xades"};
    for (int i = 0; i < 5; ++i) {
      pestanas->setCurrentIndex(i);
      // Lets Qt handle the pending events of the tab change, so that the capture shows the new
      // page.
      QApplication::processEvents();
      GuardaCaptura(d, std::string("AdminQZ-aplicacion-") + nombres[i]);
    }
    Pulsa(d, "c2");
  });
}

TEST(DlgAltaCopia, MayusculasYLaReglaDelNombre) {
  CDlgAltaCopia d;
  // Set before the dialog runs, which shows it in the label c1139.
  d.m_sEtiqueta = "Alta con copia de la aplicación 'NOMINAS'";
  GuionDialogos guion;
  guion.Espera("CDlgAltaCopia", [&](QDialog&) {
    EXPECT_EQ(DeQString(Hijo<QLabel>(d, "c1139")->text()), "Alta con copia de la aplicación 'NOMINAS'");
    auto* nombre = Hijo<QLineEdit>(d, "c1138");
    Teclea(nombre, "a");
    EXPECT_EQ(DeQString(nombre->text()), "A");
    {
      GuionMensajes mensajes;
      mensajes.Espera("no puede contener espacios entre sus caracteres.");
      Teclea(nombre, " ");
    }
    {
      GuionMensajes mensajes;
      mensajes.Espera("únicamente podrá contener los caracteres:");
      // "b" and "c" are taken and turned into capitals, while "ñ" is refused. With the "A" typed
      // before, and the blank dropped, the field holds "ABC".
      Teclea(nombre, "bcñ");
    }
    EXPECT_EQ(DeQString(nombre->text()), "ABC");
    // The text has 26 characters and the field keeps 24, so the final "IA" is lost and the name
    // ends in "COP".
    nombre->setText(QStringLiteral("NOMINAS-2024-SEGUNDA-COPIA"));  // pasted
    EXPECT_EQ(nombre->text().size(), 24);
    GuardaCaptura(d, "AdminQZ-altacopia");
    Pulsa(d, "c1");
  });
  ASSERT_EQ(d.Ejecuta(), QDialog::Accepted);
  EXPECT_EQ(d.m_sNuevoNombre, "NOMINAS-2024-SEGUNDA-COP");
}

TEST(DlgAltaCopia, CancelarNoDevuelveNada) {
  CDlgAltaCopia d;
  GuionDialogos guion;
  guion.Espera("CDlgAltaCopia", [&](QDialog&) {
    Teclea(Hijo<QLineEdit>(d, "c1138"), "X");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(d.Ejecuta(), QDialog::Rejected);
  // The "X" typed before cancelling must not reach the caller: the name is handed over only when
  // the dialog is accepted.
  EXPECT_EQ(d.m_sNuevoNombre, "");
}

}  // namespace
}  // namespace qz::prueba
