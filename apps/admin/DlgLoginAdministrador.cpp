#include "apps/admin/DlgLoginAdministrador.h"

#include "apps/admin/Controles.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/DlgPassword.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/TextoPruebaClave.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::perfiles::Texto;
using qz::ui::AQString;

namespace {

constexpr int kMaxIdentidades = 50;

// The revocation states the platform reports when a revocation list cannot
// be consulted (no revocation support, no check made, not in the list's
// database): the administrator is warned and may go on.
bool RevocacionNoComprobable(int numero) {
  const auto n = static_cast<std::uint32_t>(numero);
  return n == 0x80092011u || n == 0x80092012u || n == 0x80092014u;
}

// The identities of a DN found in the stores, released when it ends.
struct Identidades {
  KR_CERT_ID ids[kMaxIdentidades] = {};
  int n = 0;
  ~Identidades() {
    for (int i = 0; i < n; ++i) LiberarIdentificador(&ids[i]);
  }
};

// The crypto library's password callback while the administrator signs
// the login proof (a buffer of 100 bytes), with the administrator's texts.
int PideClaveAdministrador(char* buffer) {
  return qz::ui::PidePasswordEn(buffer, 100, qz::ui::TextosPasswordAdministrador());
}

std::string ErrorBiblioteca() {
  const char* t = ObtenerTextoError();
  return t ? t : "";
}

}  // namespace

CDlgLoginAdministrador::CDlgLoginAdministrador(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgLoginAdministrador"));
  setWindowTitle(QStringLiteral("Login Administrador de Quillex/QZ"));
  auto* v = new QVBoxLayout(this);
  auto* fila = new QHBoxLayout;
  auto* icono = new QLabel(this);
  icono->setObjectName(QStringLiteral("c1169"));
  icono->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
  fila->addWidget(icono);
  auto* grupo = new QGroupBox(QStringLiteral(" ID Administrador Quillex/QZ "), this);
  auto* lGrupo = new QHBoxLayout(grupo);
  edicion_ = new QLineEdit(grupo);
  edicion_->setObjectName(QStringLiteral("c1067"));
  edicion_->setMaxLength(24);
  lGrupo->addWidget(edicion_);
  fila->addWidget(grupo, 1);
  v->addLayout(fila);
  v->addLayout(FilaBotones(this, this, "Entrar", "Salir"));
  qz::ui::CCambiaFuente::Aplica(this);
  edicion_->setFocus();
  resize(360, sizeHint().height());
}

void CDlgLoginAdministrador::accept() {
  alias_ = qz::ui::DeQString(edicion_->text());
  if (alias_.empty()) return;
  t_Usuario u{};
  if (LeerUsuario(alias_.c_str(), &u) != 1) {
    qz::CuadroMensaje("Usuario no existente", qz::TipoMensaje::Aviso);
    return;
  }
  if (!u.iAdministrador) {
    qz::CuadroMensaje("El usuario no es Administrador de Quillex/QZ.", qz::TipoMensaje::Stop);
    edicion_->clear();
    return;
  }
  if (u.iNumCertificados <= 0) {
    qz::CuadroMensaje("Debe tener al menos un certificado asociado para acceder a la aplicación",
                      qz::TipoMensaje::Stop);
    return;
  }
  const int numero = u.iNumCertificados > 3 ? 3 : u.iNumCertificados;
  int elegido = 0;
  if (numero > 1) {
    std::vector<qz::ui::CertificadoUsuario> certificados;
    for (int i = 0; i < numero; ++i)
      certificados.push_back({std::string(Texto(u.Certificados[i].szDN)), std::string(Texto(u.Certificados[i].szEmisor)),
                              std::string(Texto(u.Certificados[i].szNumeroSerie))});
    qz::ui::CDlgSeleccionCertificado seleccion(certificados, {}, this, qz::ui::FormaSeleccionAdministrador());
    if (qz::ui::EjecutaModal(seleccion) != QDialog::Accepted) return;
    elegido = -1;
    for (int i = 0; i < numero && elegido < 0; ++i)
      if (Texto(u.Certificados[i].szNumeroSerie) == seleccion.Serie()) elegido = i;
    if (elegido < 0) return;
  }
  const t_Certificado& certificado = u.Certificados[elegido];
  const std::string serie(Texto(certificado.szNumeroSerie));

  // Of the identities with that DN, the one with the certificate's own
  // serial number: another certificate of a similar DN never stands in.
  Identidades identidades;
  identidades.n = ObtenerCertID(std::string(Texto(certificado.szDN)).c_str(), identidades.ids, kMaxIdentidades);
  KR_CERT_ID* id = nullptr;
  for (int i = 0; i < identidades.n && !id; ++i) {
    const std::string s = qz::ui::FilaCertificado(&identidades.ids[i], "SerialNumber");
    if (!s.empty() && s == serie) id = &identidades.ids[i];
  }
  if (id == nullptr) {
    qz::CuadroMensaje("Certificado asociado al Administrador no encontrado.", qz::TipoMensaje::Aviso);
    InicializaError();
    return;
  }
  if (ValidarCertificadoIDCA(id) < 0) {
    qz::CuadroMensaje("Alguno de los certificados de la cadena de certificación no es válido.\n" + ErrorBiblioteca(),
                      qz::TipoMensaje::Stop);
    InicializaError();
    return;
  }
  // A number left by an earlier call must not pass for this one's.
  InicializaError();
  const int rc = ValidarCertificadoID(id);
  if (rc < 0) {
    if (RevocacionNoComprobable(ObtenerNumeroError())) {
      qz::CuadroMensaje("¡Atención!\nNo se puede verificar la CRL del certificado.\n" + ErrorBiblioteca() +
                            "\nDe todas maneras se le permitirá entrar en la Aplicación.",
                        qz::TipoMensaje::Aviso);
    } else {
      qz::CuadroMensaje("¡Atención!\nEl certificado con el que intenta entrar en la aplicación no es válido.\nCausa: " +
                            ErrorBiblioteca(),
                        qz::TipoMensaje::Stop);
      InicializaError();
      return;
    }
  }
  setCallBackPass(PideClaveAdministrador);
  const auto* prueba = reinterpret_cast<const unsigned char*>(qz::kTextoPruebaClave);
  const int longitud = static_cast<int>(qz::kLongitudPruebaClave);
  unsigned char* firma = nullptr;
  const int largo = FirmarBuffer(0, id, prueba, longitud, &firma);
  if (largo < 0) {
    if (firma) LiberarPROP(firma);
    qz::CuadroMensaje(ErrorBiblioteca(), qz::TipoMensaje::Stop);
    InicializaError();
    return;
  }
  // The key must be the certificate's: a signature that does not verify
  // keeps the door shut.
  char* sujeto = nullptr;
  const int verificada = VerificarFirmaBufferDettached(firma, largo, prueba, longitud, &sujeto, nullptr);
  LiberarPROP(firma);
  sujeto_ = sujeto ? sujeto : "";
  if (sujeto) LiberarPROP(sujeto);
  if (verificada < 1) {
    qz::CuadroMensaje(ErrorBiblioteca(), qz::TipoMensaje::Stop);
    InicializaError();
    return;
  }
  QDialog::accept();
}

bool IdentificaAdministrador(QWidget* padre, std::string& alias) {
  CDlgLoginAdministrador login(padre);
  if (qz::ui::EjecutaModal(login) != QDialog::Accepted) return false;
  alias = login.Alias();
  return true;
}

bool HayAdministradorLocal(CPerfilesQZ& perfiles, bool& ilegible) {
  ilegible = false;
  if (perfiles.LeePath() == 1 && perfiles.ConstruyePath("userqz.cfg") == 1) {
    // The store reads it so: a link, a FIFO or a hard-linked file in its
    // place cannot be read, and then nobody can tell.
    const int fd = qz::ficheros::AbreSinEnlaces(perfiles.m_szPath, O_RDONLY);
    if (fd >= 0) {
      struct stat datos {};
      ilegible = ::fstat(fd, &datos) != 0 || !S_ISREG(datos.st_mode);
      ::close(fd);
    } else if (errno != ENOENT) {
      ilegible = true;
    }
  }
  t_Usuario filtro{};
  filtro.iTipo = 4;
  t_Usuario* usuarios = nullptr;
  const int n = perfiles.LeerUsuarios(&filtro, &usuarios);
  bool hay = false;
  for (int i = 0; i < n && !hay; ++i) hay = usuarios[i].iAdministrador != 0;
  std::free(usuarios);
  return hay;
}

}  // namespace qz::admin
