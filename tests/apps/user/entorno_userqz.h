// The installation the UserQZ tests run on: the workflow fixture, with the
// server settings written (no servers unless a test names them), users of
// the test PKI, and helpers to drive the login dialog.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apps/user/DlgLogin.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "crypto/QuillexKR.h"
#include "platform/proceso.h"
#include "platform/recursos.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/pki.h"
#include "tests/support/ventanas.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Texto.h"

namespace qz::prueba {

// A data row of a certificate file.
inline std::string FilaFichero(const std::string& fichero, const char* fila) {
  KR_CERT_ID id{};
  const std::string busqueda = "FILE:" + fichero;
  if (ObtenerCertID(busqueda.c_str(), &id, 1) != 1) {
    ADD_FAILURE() << busqueda << ": " << ObtenerTextoError();
    return {};
  }
  std::string valor = qz::ui::FilaCertificado(&id, fila);
  LiberarIdentificador(&id);
  return valor;
}

class EntornoUserQZ {
 public:
  EntornoUserQZ() {
    EscribeServidores("", "", "", "");
    qz::usuario::CDlgLogin::CertificadosComprobados() = false;
    qz::usuario::CDlgLogin::Inutiles().clear();
  }
  ~EntornoUserQZ() {
    qz::recursos::PonTablaMontajes({});
    if (!almacen_.empty()) {
      ::setenv("QUILLEXQZ_CERTSTORE", PkiCompartida().c_str(), 1);
      BorraArbol(almacen_);
    }
  }
  EntornoUserQZ(const EntornoUserQZ&) = delete;
  EntornoUserQZ& operator=(const EntornoUserQZ&) = delete;

  InstalacionFlujo& Flujo() { return f_; }
  std::string Perfiles() const { return f_.Instalacion().Perfiles(); }

  // "cnx.cfg" with the profile and file servers' address and share.
  static void EscribeServidores(const std::string& ipPerfiles, const std::string& recursoPerfiles,
                                const std::string& ipFicheros, const std::string& recursoFicheros) {
    CParametrosConfiguracion c;
    c.m_sIpServidorPerfiles = ipPerfiles;
    c.m_sRecursoServidorPerfiles = recursoPerfiles;
    c.m_sDominioServidorPerfiles = ipPerfiles.empty() ? "" : "EMPRESA";
    c.m_sUsuarioServidorPerfiles = ipPerfiles.empty() ? "" : "quillex";
    c.m_sPasswordServidorPerfiles = ipPerfiles.empty() ? "" : "clave-recurso";
    c.m_sIpServidorFicheros = ipFicheros;
    c.m_sRecursoServidorFicheros = recursoFicheros;
    ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1) << c.m_sMensaje;
  }

  // "config.cfg" with the SMTP account of a sink (the signing posts mail
  // by SMTP).
  static void EscribeCorreo(const std::string& servidor) {
    CParametrosConfiguracion p;
    p.m_sPuertoServQZ = "8300";
    p.m_iPuestosFirmantesCorreo = 1;
    p.m_iCorreoSmtp = 1;
    p.m_sServidorSMTP = servidor;
    p.m_sEmailFrom = "quillex@empresa.test";
    testing::internal::CaptureStdout();
    ASSERT_EQ(p.GrabaConfiguracionQZ(), 1) << p.m_sMensaje;
    testing::internal::GetCapturedStdout();
  }

  // A store of our own (a copy of the test PKI) that a test may change.
  const std::string& AlmacenPropio() {
    if (almacen_.empty()) {
      almacen_ = CreaDirectorioTemporal("qzalmacen");
      std::filesystem::copy(PkiCompartida(), almacen_, std::filesystem::copy_options::recursive);
      ::setenv("QUILLEXQZ_CERTSTORE", almacen_.c_str(), 1);
    }
    return almacen_;
  }

  // A certificate of the intermediate CA for `nombre` ("CN=<cn>") valid for
  // `dias` days from now, with ana's key, into our own store's MY.
  std::string CertificadoQueCaduca(const std::string& nombre, const std::string& cn, int dias, int serie) {
    const std::string a = AlmacenPropio();
    auto openssl = [&](std::vector<std::string> argv) {
      argv.insert(argv.begin(), "openssl");
      qz::proceso::OpcionesEjecucion op;
      op.directorio = a;
      op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
      const auto r = qz::proceso::EjecutaArgv(argv, op);
      EXPECT_TRUE(r.iniciado && r.codigo == 0) << r.salida;
    };
    ::setenv("QZ_CA_DIR", "pki/intermedia", 1);  // the CA configuration names its directory by it
    std::filesystem::copy_file(a + "/MY/ana.key", a + "/MY/" + nombre + ".key");
    openssl({"req", "-new", "-key", "MY/ana.key", "-subj", "/C=ES/O=Empresa Demo/CN=" + cn, "-out",
             "pki/req/" + nombre + ".csr"});
    openssl({"x509", "-req", "-in", "pki/req/" + nombre + ".csr", "-CA", "pki/intermedia/ca.pem", "-CAkey",
             "pki/intermedia/ca.key", "-set_serial", std::to_string(serie), "-days", std::to_string(dias), "-sha256",
             "-extfile", "pki/openssl.cnf", "-extensions", "ext_usuario", "-out", "MY/" + nombre + ".pem"});
    return a + "/MY/" + nombre + ".pem";
  }

  // A profile certificate entry for a certificate file, as the
  // administrator stores it: its subject DN, issuer and serial number.
  static t_Certificado Entrada(const std::string& fichero) {
    t_Certificado c{};
    qz::perfiles::PonTexto(c.szDN, FilaFichero(fichero, "Subject"));
    qz::perfiles::PonTexto(c.szEmisor, FilaFichero(fichero, "Issuer"));
    qz::perfiles::PonTexto(c.szNumeroSerie, FilaFichero(fichero, "SerialNumber"));
    return c;
  }
  static t_Certificado EntradaPki(const std::string& usuarioPki) {
    return Entrada(InstalacionFlujo::Certificado(usuarioPki));
  }

  // A user of the profiles with these certificate entries.
  void Usuario(const std::string& alias, int tipo, const std::vector<t_Certificado>& certificados,
               const std::string& email = "") {
    t_Usuario u = qz::prueba::Usuario(alias, tipo);
    u.iNumCertificados = static_cast<std::int32_t>(certificados.size());
    for (std::size_t i = 0; i < certificados.size() && i < 3; ++i) u.Certificados[i] = certificados[i];
    qz::perfiles::PonTexto(u.szEmail, email);
    f_.Usuario(u);
  }

 private:
  InstalacionFlujo f_;
  std::string almacen_;
};

// What a login attempt left.
struct ResultadoLogin {
  bool entrado = false;
  std::string edicion;  // the user id edit after the attempt
  std::string usuario, dn, serie;
};

// Opens the login dialog, types `id`, presses "Entrar"; `anidados` adds the
// script of the dialogs the attempt opens. When the attempt leaves the
// dialog open, "Salir" closes it.
inline ResultadoLogin IntentaLogin(CFicherosAplicacionQZ& flujo, const std::string& id,
                                   const std::function<void(GuionDialogos&)>& anidados = {},
                                   const char* captura = nullptr) {
  ResultadoLogin r;
  GuionDialogos guion;
  guion.Espera("CDlgLogin", [&](QDialog& d) {
    auto* edicion = d.findChild<QLineEdit*>(QStringLiteral("c1001"));
    ASSERT_NE(edicion, nullptr);
    edicion->setText(qz::ui::AQString(id));
    if (captura != nullptr) GuardaCaptura(d, captura);
    Pulsa(d, "c1");
    r.edicion = qz::ui::DeQString(edicion->text());
    if (d.isVisible()) Pulsa(d, "c2");
  });
  if (anidados) anidados(guion);
  qz::usuario::CDlgLogin login(flujo);
  r.entrado = qz::ui::EjecutaModal(login) == QDialog::Accepted;
  r.usuario = login.m_sUsuario;
  r.dn = login.m_sDN;
  r.serie = login.m_sNumeroSerie;
  return r;
}

}  // namespace qz::prueba
