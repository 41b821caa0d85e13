// The encryption-certificate exchange dialogs: the receiving side signs a
// list of applications that openssl verifies; the sending side reads it,
// stores the signer's certificate and turns encryption on in its emission
// applications only, refusing a path the record cannot hold and a signer
// whose certificate does not validate unless the administrator insists.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstring>

#include "apps/admin/DlgCifrado.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"
#include "ui/common/CertificadosKR.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::AQString;
using qz::ui::DeQString;

// Two dialogs are driven by scripted presses against an installation that each test builds afresh
// in `f`. Steps for a dialog are registered first and run once Ejecuta opens it, so whatever they
// capture must outlive that call. The signing test hands its output to openssl; the two receiving
// tests start from a list signed in Lista and compare the bytes of aplicqz.cfg before and after.
// SetUp creates NOMINAS first, because its fields are later read at offsets counted from the start
// of that file.
class DlgCifrado : public ::testing::Test {
 public:
  void SetUp() override {
    f.Aplicacion("NOMINAS");
    f.Aplicacion("RECIBE", {.sentido = 4});
    f.Usuario(qz::prueba::Usuario("ANA", 0, InstalacionFlujo::DN("ana"), InstalacionFlujo::Serie("ana")));
    // Neither the automatic signer nor a remote user is offered.
    f.Usuario(qz::prueba::Usuario("AUTO", 3, InstalacionFlujo::DN("luis"), InstalacionFlujo::Serie("luis")));
    f.Usuario(qz::prueba::Usuario("REMO", 1, InstalacionFlujo::DN("marta"), InstalacionFlujo::Serie("marta")));
  }
  std::string Ruta(const std::string& nombre) const { return f.Raiz() + "/" + nombre; }
  std::string Aplicaciones() const { return f.Lee(f.Instalacion().Perfiles() + "/aplicqz.cfg"); }
  // A signed list of names made at the other side by a PKI user.
  std::string Lista(const std::string& firmante, const std::vector<std::string>& nombres) {
    IdentidadUsuario id(firmante);
    CCertCifDes c;
    const std::string ruta = Ruta(firmante + ".p7b");
    // EXPECT is used because an ASSERT does not compile in a function that returns a value; after
    // a failed signature the path is still returned. The file takes the signer's name, so two
    // lists by one signer in the same test would share a path.
    EXPECT_EQ(c.GeneraFirmaDescifrar(&id.id, ruta, nombres), 1) << c.DameError();
    return ruta;
  }
  InstalacionFlujo f;
};

// The user clicks a row: the list takes the focus from wherever it was
// (told directly: an offscreen window is not always the active one).
void Elige(qz::ui::CListaGestionada* lista, const std::string& nombre) {
  const int fila = lista->Filas().Busca(nombre);
  // A missing name gives a negative row. The ASSERT leaves just this helper, and the caller's
  // steps carry on after it.
  ASSERT_GE(fila, 0) << nombre;
  QFocusEvent foco(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(lista, &foco);
  lista->selectRow(fila);
}

TEST_F(DlgCifrado, LaFirmaDeLaListaVerificaConOpenssl) {
  const std::string destino = Ruta("cifrado.p7b");
  CDlgFirmaCifrado dlg;
  for (const char* a : {"A", "B", "C"}) dlg.AnadeAplicacion(a);
  GuionDialogos guion;
  guion.Espera("CDlgFirmaCifrado", [&](QDialog& d) {
    auto* recepcion = dlg.Recepcion();
    auto* cifradas = dlg.Cifradas();
    EXPECT_EQ(recepcion->Filas().Filas(), 3);
    {
      GuionMensajes m;
      m.Espera("Debe seleccionar al menos una aplicación.");
      Pulsa(d, "c1");
    }
    // "<<" twice on A leaves it once.
    for (const char* a : {"A", "A", "B"}) {
      Elige(recepcion, a);
      EXPECT_TRUE(Hijo<QPushButton>(d, "c1106")->isEnabled());
      Pulsa(d, "c1106");
    }
    // The second A adds nothing and C is not chosen, so two rows remain and openssl later reads
    // "A;B;".
    EXPECT_EQ(cifradas->Filas().Filas(), 2);
    {
      GuionMensajes m;
      m.Espera("Por favor, especifique un path de destino para el fichero de firma...");
      Pulsa(d, "c1");
    }
    Hijo<QLineEdit>(d, "c1093")->setText(AQString(destino));
    GuardaCaptura(d, "AdminQZ-firma-cifrado");
    GuionMensajes m;
    m.Espera("Fichero " + destino + " generado correctamente.");
    // The certificate choice opens from inside the press of c1 further down, so its steps and the
    // final message must be registered before that press.
    guion.Espera("CDlgSeleccionCertificado", [](QDialog& s) {
      // The administrator's form of the choice, not the workstation's.
      EXPECT_EQ(DeQString(s.windowTitle()), "Selección de certificados");
      auto* indicacion = s.findChild<QLabel*>(QStringLiteral("indicacion"));
      ASSERT_NE(indicacion, nullptr);
      EXPECT_EQ(DeQString(indicacion->text()), "Seleccione el certificado con el que desea acceder:");
      // isVisibleTo looks at hiding relative to the dialog, so the check does not depend on the
      // dialog itself being on screen.
      EXPECT_FALSE(s.findChild<QWidget*>(QStringLiteral("c1077"))->isVisibleTo(&s));
      auto* lista = s.findChild<qz::ui::CListaGestionada*>(QStringLiteral("c1017"));
      ASSERT_NE(lista, nullptr);
      ASSERT_EQ(lista->Filas().Filas(), 1);  // ANA's only: the local users of type 0
      EXPECT_EQ(lista->Filas().Celda(0, 0), InstalacionFlujo::DN("ana"));
      // Qt keeps the selection and the current row apart; both are dropped so that the press finds
      // no row chosen.
      lista->clearSelection();
      lista->setCurrentIndex(QModelIndex());
      {
        GuionMensajes nada;
        nada.Espera("Por favor, seleccione un certificado en la lista.");
        Pulsa(s, "c1");
      }
      lista->selectRow(0);
      GuardaCaptura(s, "AdminQZ-firma-cifrado-seleccion");
      Pulsa(s, "c1");
    });
    Pulsa(d, "c1");
  });
  EXPECT_EQ(dlg.Ejecuta(), QDialog::Accepted);
  EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(destino), "A;B;");
}

TEST_F(DlgCifrado, InsertarActivaElCifradoDeLasDeEmision) {
  // One name for each outcome: NOMINAS emits, RECIBE has another direction and NOEXISTE is not in
  // the store.
  const std::string lista = Lista("ana", {"NOMINAS", "RECIBE", "NOEXISTE"});
  const std::string antes = Aplicaciones();
  const std::string cer = Ruta("cifrar.cer");
  CDlgCertificadoCifrado dlg;
  dlg.AnadeAplicacion("NOMINAS");
  GuionDialogos guion;
  guion.Espera("CDlgCertificadoCifrado", [&](QDialog& d) {
    EXPECT_FALSE(Hijo<QPushButton>(d, "c1")->isEnabled());
    {
      GuionMensajes m;
      m.Espera("Por favor, rellene el campo \"Path de la firma\".");
      Pulsa(d, "c1105");
    }
    Hijo<QLineEdit>(d, "c1095")->setText(AQString(lista));
    Pulsa(d, "c1105");
    EXPECT_FALSE(Hijo<QPushButton>(d, "c1105")->isEnabled());
    EXPECT_FALSE(Hijo<QLineEdit>(d, "c1095")->isEnabled());
    // AnadeAplicacion was called for one application, so the three rows follow the names in the
    // signed list.
    EXPECT_EQ(dlg.Cifrar()->Filas().Filas(), 3);
    {
      GuionMensajes m;
      m.Espera("Por favor, rellene el path de destino del certificado.");
      Pulsa(d, "c1");
    }
    {  // the record holds 259 characters: nothing written
      GuionMensajes m;
      m.Espera("La ruta del certificado no puede superar 259 caracteres.");
      // The 260 letters alone exceed the limit, whatever the length of the root.
      Hijo<QLineEdit>(d, "c1098")->setText(AQString(f.Raiz() + "/" + std::string(260, 'x')));
      Pulsa(d, "c1");
    }
    EXPECT_EQ(Aplicaciones(), antes);
    Hijo<QLineEdit>(d, "c1098")->setText(AQString(cer));
    GuardaCaptura(d, "AdminQZ-certificado-cifrado");
    GuionMensajes m;
    m.Espera("Aplicación NOMINAS modificada.")
        .Espera("¡La Aplicación RECIBE no es de Emisión.!\nNo se modifican los datos de la Aplicación.")
        .Espera("¡Aplicación NOEXISTE no existente!");
    Pulsa(d, "c1");
  });
  EXPECT_EQ(dlg.Ejecuta(), QDialog::Accepted);

  const std::string despues = Aplicaciones();
  ASSERT_EQ(despues.size(), antes.size());
  std::int32_t cifrar = 0;
  // Offset 87 is not a multiple of four, so the integer is copied out rather than read through a
  // cast pointer.
  std::memcpy(&cifrar, despues.data() + 87, 4);
  EXPECT_EQ(cifrar, 1);
  EXPECT_EQ(std::string(despues.c_str() + 1135), cer);
  // Only those two fields of NOMINAS change; RECIBE is untouched.
  std::string esperado = antes;
  // Bytes 87 to 90 and 1135 to 1394 are taken from the new file because their values were checked
  // just above; every byte outside them must then match the old file. The 260 bytes hold a path of
  // up to 259 characters and its terminator.
  esperado.replace(87, 4, despues.substr(87, 4));
  esperado.replace(1135, 260, despues.substr(1135, 260));
  EXPECT_EQ(despues, esperado);
  // The signer's certificate in DER.
  const std::string der = f.Lee(cer);
  KR_CERT_ID id{};
  ASSERT_EQ(CrearCertID(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()), &id), 1);
  EXPECT_EQ(qz::ui::FilaCertificado(&id, "SerialNumber"), InstalacionFlujo::Serie("ana"));
  LiberarIdentificador(&id);
  // 0x30 is the ASN.1 SEQUENCE tag that opens a DER certificate; PEM text would start with a dash.
  EXPECT_EQ(static_cast<unsigned char>(der[0]), 0x30);
}

TEST_F(DlgCifrado, UnFirmanteNoValidoSoloSiSeConfirma) {
  const std::string lista = Lista("caducado", {"NOMINAS"});
  const std::string antes = Aplicaciones();
  const std::string cer = Ruta("cifrar.cer");
  // IDNO has to come first: it leaves the certificate file absent and the store as it was, which
  // the checks inside the step require. After an IDYES both would already have changed.
  for (const int respuesta : {IDNO, IDYES}) {
    SCOPED_TRACE(respuesta);
    CDlgCertificadoCifrado dlg;
    GuionDialogos guion;
    guion.Espera("CDlgCertificadoCifrado", [&](QDialog& d) {
      Hijo<QLineEdit>(d, "c1095")->setText(AQString(lista));
      {
        GuionMensajes m;
        m.PermiteOtros();
        Pulsa(d, "c1105");
      }
      ASSERT_EQ(dlg.Cifrar()->Filas().Filas(), 1);
      Hijo<QLineEdit>(d, "c1098")->setText(AQString(cer));
      GuionMensajes m;
      m.Espera("¿Desea incorporar el certificado de todos modos?", respuesta);
      if (respuesta == IDYES) m.Espera("Aplicación NOMINAS modificada.");
      Pulsa(d, "c1");
      // A refusal keeps the dialog open, so the step has to cancel it for Ejecuta to return.
      if (respuesta == IDNO) {
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(qz::ficheros::Existe(cer));
        EXPECT_EQ(Aplicaciones(), antes);
        Pulsa(d, "c2");
      }
    });
    dlg.Ejecuta();
  }
  EXPECT_TRUE(qz::ficheros::Existe(cer));
  EXPECT_NE(Aplicaciones(), antes);
}

}  // namespace
}  // namespace qz::prueba
