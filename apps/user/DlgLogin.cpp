/*
 * Turns a user id into a proven login in stages, each able to stop it with the dialog left open
 * for another try. Entra connects the servers, reads the user's record, checks its certificates,
 * lets the user pick one and hands it to PruebaCertificado, which signs a fixed text and verifies
 * the signature. Only then are the result members filled and the dialog accepted. The expiry
 * check, MarcaAvisoCaducidad, keeps its memory in two places: a marker file per certificate, whose
 * time is that of the last notice, and two process-wide statics that outlive the dialog.
 */
#include "apps/user/DlgLogin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <cstdlib>

#include "apps/user/AyudasUsuario.h"
#include "apps/user/ConexionesServidores.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/CorreoAvisos.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ImagenesRecurso.h"
#include "ui/common/Texto.h"
#include "ui/common/TextoPruebaClave.h"

namespace qz::usuario {

namespace {

// The error codes for which PruebaCertificado only warns and goes on to the signature. The
// comparison is made unsigned because these codes have the top bit set and arrive as negative
// ints.
bool CodigoCrlBlando(int numero) {
  const auto n = static_cast<std::uint32_t>(numero);
  return n == 0x80092011u || n == 0x80092012u || n == 0x80092014u;
}

// Today's midnight in local time. With tm_isdst at -1, mktime works out for itself whether summer
// time applied at midnight, which on the day of a clock change can differ from the present moment.
std::time_t MedianocheHoy() {
  const std::time_t ahora = std::time(nullptr);
  std::tm t{};
  localtime_r(&ahora, &t);
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The busy cursor for the life of a scope.
struct CursorOcupado {
  // Qt keeps override cursors on a stack, so the one push here needs exactly one pop; the
  // destructor gives it on early returns too.
  CursorOcupado() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Counts calendar days, not hours: the time after the date plays no part. With today at 27/02 of a
// common year, "01/03/..." gives 2; a date already past gives a negative number.
std::optional<int> DiasHastaCaducidad(const std::string& noDespues, const std::tm& hoy) {
  using namespace std::chrono;
  // Reads a run of digits at a fixed position; a text too short or a character other than a digit
  // yields nothing, which makes the whole date yield nothing.
  auto numero = [&](std::size_t desde, std::size_t largo) -> std::optional<int> {
    if (noDespues.size() < desde + largo) return std::nullopt;
    int n = 0;
    for (std::size_t i = desde; i < desde + largo; ++i) {
      if (noDespues[i] < '0' || noDespues[i] > '9') return std::nullopt;
      n = n * 10 + (noDespues[i] - '0');
    }
    return n;
  };
  const auto d = numero(0, 2), m = numero(3, 2), a = numero(6, 4);
  if (!d || !m || !a) return std::nullopt;
  const year_month_day fin{year(*a), month(static_cast<unsigned>(*m)), day(static_cast<unsigned>(*d))};
  // std::tm counts years from 1900 and months from 0, hence the two additions.
  const year_month_day desde{year(hoy.tm_year + 1900), month(static_cast<unsigned>(hoy.tm_mon + 1)),
                             day(static_cast<unsigned>(hoy.tm_mday))};
  // Rejects dates that don't exist, such as 31/02, before the subtraction, which would otherwise
  // count from a shifted day.
  if (!fin.ok() || !desde.ok()) return std::nullopt;
  return static_cast<int>((sys_days(fin) - sys_days(desde)).count());
}

// The marker must be strictly older than midnight less 2,592,000 seconds. One stamped at 10:00
// thirty days ago is still later than that limit, so no notice is due today, but it is tomorrow.
// fechaMarcador is ignored when there is no marker.
bool AvisoCaducidadDebido(int dias, bool hayMarcador, std::time_t fechaMarcador, std::time_t medianocheHoy) {
  if (dias > 90) return false;
  if (!hayMarcador) return true;
  return fechaMarcador < medianocheHoy - 30 * 24 * 3600;
}

// The same text serves the box and the mail. Days 0 and 1 have their own wording; the rest state
// the number.
std::string TextoAvisoCaducidad(int dias, const std::string& sujeto, const std::string& emisor,
                                const std::string& serie) {
  const std::string cabeza = "Su certificado\n\n" + sujeto + "\n" + emisor + "\n" + serie + "\n\n";
  if (dias == 0) return cabeza + "caduca hoy.";
  if (dias == 1) return cabeza + "caducará mañana.";
  return cabeza + qz::texto::FormatoC("caducará en %d días.", dias);
}

// Where a member's certificate-expiry markers lie, in the profiles directory.
constexpr const char* kDirectorioAvisos = "avisos";

// Looks the certificate up, validates it, works out the days left and consults the marker, in that
// order. The marker is renewed only after the notice has been shown, so returning at an earlier
// step leaves it as it was.
void MarcaAvisoCaducidad(CFicherosAplicacionQZ& flujo, const std::string& dn, const std::string& emisor,
                         const std::string& serie, const std::string& email, std::vector<std::string>& inutiles) {
  if (email.empty()) return;
  const std::string entrada = emisor + "***" + serie;
  // The id found below points into this object's array, so the object has to live as long as id is
  // used.
  qz::ui::IdentidadesDN encontradas(dn);
  KR_CERT_ID* id = nullptr;
  // One DN can bring several certificates, and a serial number is unique only within its issuer,
  // so both are compared.
  for (int i = 0; i < encontradas.n && id == nullptr; ++i)
    if (qz::ui::FilaCertificado(&encontradas.ids[i], "SerialNumber") == serie &&
        qz::ui::FilaCertificado(&encontradas.ids[i], "Issuer") == emisor)
      id = &encontradas.ids[i];
  if (id == nullptr || ValidarCertificadoID(id) < 0) {
    inutiles.push_back(entrada);
    InicializaError();
    return;
  }
  std::tm hoy{};
  const std::time_t ahora = std::time(nullptr);
  localtime_r(&ahora, &hoy);
  const auto dias = DiasHastaCaducidad(qz::ui::FilaCertificado(id, "Not After"), hoy);
  // Without a readable date, or with more than 90 days left, the function ends before the markers'
  // directory is created or opened.
  if (!dias || *dias > 90) return;

  // The member's own markers lie in the profiles' "avisos" directory, which
  // every member may write; the profiles directory itself only root, the
  // services' account and the administrators may.
  flujo.ConstruyePath(kDirectorioAvisos);
  const std::string directorio = flujo.m_szPath;
  qz::perfiles::CreaDirectoriosCompartidos(directorio);
  // Every member writes there: the marker is looked at, removed and made
  // relative to the directory, and a link or anything else another member
  // put at its name is neither followed nor replaced.
  int error = 0;
  const qz::ficheros::Directorio avisos = qz::ficheros::Directorio::Abre(directorio, &error);
  const std::string marcador = serie + ".aviso";
  struct stat st{};
  // If the directory was opened, the reason for a failure is in errno, which must be read before
  // another call changes it; if not, it is the one Abre left in error. ENOENT is the ordinary
  // first time: no marker yet, so the notice can go out.
  const bool hay = avisos.Estado(marcador, st);
  if (!hay && (avisos.Abierto() ? errno : error) != ENOENT) return;  // a marker whose status cannot be read: no notice
  if (!AvisoCaducidadDebido(*dias, hay, hay ? st.st_mtime : 0, MedianocheHoy())) return;

  const std::string texto = TextoAvisoCaducidad(*dias, qz::ui::FilaCertificado(id, "Subject"),
                                                qz::ui::FilaCertificado(id, "Issuer"), serie);
  // A mail that fails is reported but doesn't undo the notice: the marker is still renewed below,
  // so the next attempt waits for the usual interval.
  CuadroMensaje(texto, TipoMensaje::Informacion);
  if (EnviaCorreoPuestoFirmante(email, "Notificación automática de Quillex/QZ", texto, "", nullptr, nullptr) != 1)
    CuadroMensaje("Error al enviar el correo de notificación a " + email, TipoMensaje::Stop);

  // The marker's time is the last notice: made anew, stamped now.
  if (hay) avisos.Borra(marcador);
  // If this fails the old marker is already gone, so the next check finds none and gives the
  // notice again. The user sees nothing of it; it only goes to the log.
  const int fd = avisos.Crea(marcador, O_WRONLY, 0644);
  if (fd < 0) {
    CSecureLogQZ log;
    log.slEscribeLog(qz::texto::FormatoC("No se ha podido crear el fichero de aviso para %s.", serie.c_str()).c_str(),
                     "");
    return;
  }
  // UTIME_NOW in the nanoseconds field makes futimens take the current time and ignore the
  // seconds. The second entry is the modification time, the one AvisoCaducidadDebido is given at
  // the next check.
  const timespec ahoraTs[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  if (::futimens(fd, ahoraTs) != 0) {
    CSecureLogQZ log;
    log.slEscribeLog(
        qz::texto::FormatoC("No se ha podido cambiar la fecha de creaccion del fichero de aviso para %s.", serie.c_str())
            .c_str(),
        "");
  }
  ::close(fd);
}

// A function-local static is built on the first call and lasts until the process ends, so the
// reference stays valid after the dialog is destroyed.
std::vector<std::string>& CDlgLogin::Inutiles() {
  static std::vector<std::string> inutiles;
  return inutiles;
}

// Entra sets it once its loop over the certificates has finished; later logins in the process then
// skip that loop and use the list already gathered.
bool& CDlgLogin::CertificadosComprobados() {
  static bool comprobados = false;
  return comprobados;
}

CDlgLogin::CDlgLogin(CFicherosAplicacionQZ& flujo, QWidget* padre)
    : QDialog(padre, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), flujo_(flujo) {
  setObjectName(QStringLiteral("CDlgLogin"));
  setWindowTitle(QStringLiteral("UserQZ"));
  setWindowIcon(qz::ui::IconoRecurso(100, 16));
  // The positions and sizes below are in dialog units, which u converts for the widgets.
  const qz::ui::UnidadesDialogo u = qz::ui::UnidadesDialogo::Estandar();
  setFixedSize(u.Tamano(186, 66));
  auto* grupo = new QGroupBox(qz::ui::AQString(" ID Usuario Quillex/QZ "), this);
  grupo->setGeometry(u.Rect(7, 4, 172, 32));
  usuario_ = new QLineEdit(this);
  usuario_->setObjectName(QStringLiteral("c1001"));
  usuario_->setGeometry(u.Rect(16, 16, 154, 13));
  usuario_->setMaxLength(24);
  auto* entrar = new QPushButton(QStringLiteral("Entrar"), this);
  entrar->setObjectName(QStringLiteral("c1"));
  entrar->setGeometry(u.Rect(40, 44, 50, 14));
  entrar->setDefault(true);
  auto* salir = new QPushButton(QStringLiteral("Salir"), this);
  salir->setObjectName(QStringLiteral("c2"));
  salir->setGeometry(u.Rect(96, 44, 50, 14));
  // Push buttons in a QDialog are auto-default, so with the focus here Enter would press this one;
  // switching that off leaves Enter to "Entrar".
  salir->setAutoDefault(false);
  connect(entrar, &QPushButton::clicked, this, &CDlgLogin::Entra);
  connect(salir, &QPushButton::clicked, this, &QDialog::reject);
  qz::ui::CCambiaFuente::Aplica(this);
  usuario_->setFocus();
  setCallBackPass(qz::ui::PideClaveDisquete);
}

// Every early return leaves the dialog open with the result members untouched and the wait window
// hidden, so the user can correct the id and press again.
void CDlgLogin::Entra() {
  const std::string id = qz::ui::DeQString(usuario_->text());
  if (id.empty()) return;

  trabajando_.MuestraTrabajando("Conectando con el servidor...", 1, 287);
  const bool conectado = ConectaServidores(id);
  trabajando_.OcultaTrabajando();
  if (!conectado) return;

  t_Usuario u{};
  if (flujo_.LeerUsuario(id.c_str(), &u) != 1) {
    // The second query only chooses the message: a count above 0 means this id is the one missing,
    // otherwise there are no local users at all. The list itself is freed unread.
    t_Usuario filtro{};
    filtro.iTipo = 4;
    t_Usuario* locales = nullptr;
    const int n = flujo_.LeerUsuarios(&filtro, &locales);
    std::free(locales);
    CuadroMensaje((n > 0 ? "El usuario *" + id + "* no existe.\n\n"
                         : std::string("El sistema no tiene ningún usuario de tipo local.\n\n")) +
                      "Consulte con el Administrador de Quillex/QZ.",
                  TipoMensaje::Stop);
    usuario_->clear();
    return;
  }
  if (u.iTipo != 0 && u.iTipo != 3) {
    CuadroMensaje("El usuario \"" + id +
                      "\" es de tipo remoto.\n\nLos usuarios remotos no pueden entrar en la aplicación UserQZ.",
                  TipoMensaje::Stop);
    return;
  }

  trabajando_.MuestraTrabajando("Buscando certificados del usuario...", 9, 192);
  InicializaError();
  // Bounds the loops that index Certificados, whatever count the record holds: 7 is taken as 3,
  // and a negative number as 0, which is refused just below.
  const int certificados = std::clamp(static_cast<int>(u.iNumCertificados), 0, 3);
  if (certificados == 0) {
    trabajando_.OcultaTrabajando();
    CuadroMensaje("Debe tener al menos un certificado asociado para acceder a la aplicación", TipoMensaje::Stop);
    return;
  }
  if (!CertificadosComprobados()) {
    for (int i = 0; i < certificados; ++i) {
      const t_Certificado& c = u.Certificados[i];
      MarcaAvisoCaducidad(flujo_, Texto(c.szDN), Texto(c.szEmisor), Texto(c.szNumeroSerie), Texto(u.szEmail),
                          Inutiles());
      trabajando_.AvanzaTrabajando();
    }
    CertificadosComprobados() = true;
  }

  // With a single certificate there is no choice dialog and entry 0 is used, even if the check
  // above listed it as unusable; PruebaCertificado validates it again anyway.
  int elegido = 0;
  if (certificados > 1) {
    std::vector<qz::ui::CertificadoUsuario> filas;
    for (int i = 0; i < certificados; ++i)
      filas.push_back({Texto(u.Certificados[i].szDN), Texto(u.Certificados[i].szEmisor),
                       Texto(u.Certificados[i].szNumeroSerie)});
    qz::ui::CDlgSeleccionCertificado seleccion(filas, Inutiles());
    seleccion.verCertificado = qz::ui::MuestraCertificadoDN;
    if (qz::ui::EjecutaModal(seleccion) != QDialog::Accepted) {
      trabajando_.OcultaTrabajando();
      return;
    }
    // The dialog hands back a serial number, not a row, so the entry is searched for; -1 stands
    // for no match and ends the attempt.
    elegido = -1;
    for (int i = 0; i < certificados && elegido < 0; ++i)
      if (Texto(u.Certificados[i].szNumeroSerie) == seleccion.Serie()) elegido = i;
    if (elegido < 0) {
      trabajando_.OcultaTrabajando();
      return;
    }
  }
  // Nothing here hides this window afterwards: PruebaCertificado does so on each of its paths.
  trabajando_.MuestraTrabajando("Comprobando el certificado...", 0, 0);
  const t_Certificado& c = u.Certificados[elegido];
  if (EntraConCertificado(Texto(c.szDN), Texto(c.szNumeroSerie))) {
    m_sUsuario = id;
    accept();
  }
}

// The members change only on success, and the DN stored is the one read from the verified
// signature, not the one in the user's record.
bool CDlgLogin::EntraConCertificado(const std::string& dn, const std::string& serie) {
  std::string sujeto;
  if (!PruebaCertificado(dn, serie, trabajando_, sujeto)) return false;
  m_sDNCertificado = sujeto;
  m_sDN = sujeto;
  m_sNumeroSerie = serie;
  return true;
}

// Validation comes first, so no signature is asked for with a certificate that is refused. sujeto
// may already be filled when the final verification fails, so it counts only with a true result.
bool PruebaCertificado(const std::string& dn, const std::string& serie, qz::ui::Trabajando& trabajando,
                       std::string& sujeto) {
  qz::ui::IdentidadesDN encontradas(dn);
  KR_CERT_ID* id = nullptr;
  for (int i = 0; i < encontradas.n && id == nullptr; ++i)
    if (qz::ui::FilaCertificado(&encontradas.ids[i], "SerialNumber") == serie) id = &encontradas.ids[i];
  if (id == nullptr) {
    trabajando.OcultaTrabajando();
    CuadroMensaje("Certificado asociado al usuario no encontrado.", TipoMensaje::Stop);
    InicializaError();
    return false;
  }
  if (ValidarCertificadoID(id) < 0) {
    // The text can be null, which std::string must not be built from. It is read before
    // InicializaError is called on the refusing path.
    const std::string causa = ObtenerTextoError() != nullptr ? ObtenerTextoError() : "";
    if (CodigoCrlBlando(ObtenerNumeroError())) {
      CuadroMensaje("¡Atención!\nNo se puede verificar la CRL del certificado.\n" + causa +
                        "\nDe todas maneras se le permitirá entrar en la Aplicación.",
                    TipoMensaje::Aviso);
    } else {
      trabajando.OcultaTrabajando();
      CuadroMensaje("¡Atención!\nEl certificado con el que intenta entrar en la aplicación no es válido.\nCausa: " +
                        causa,
                    TipoMensaje::Stop);
      InicializaError();
      return false;
    }
  }
  trabajando.OcultaTrabajando();

  {
    // The block bounds the busy cursor, which goes back both at its end and on the two failing
    // returns inside it.
    CursorOcupado ocupado;
    const auto* texto = reinterpret_cast<const unsigned char*>(qz::kTextoPruebaClave);
    const int largo = static_cast<int>(qz::kLongitudPruebaClave);
    unsigned char* firma = nullptr;
    const int n = FirmarBuffer(0, id, texto, largo, &firma);
    if (n <= 0 || firma == nullptr) {
      // A buffer may have been handed over even though the length says failure, so it is released
      // here as well.
      if (firma != nullptr) LiberarPROP(firma);
      const std::string error = ObtenerTextoError() != nullptr ? ObtenerTextoError() : "";
      InicializaError();
      CuadroMensaje(error, TipoMensaje::Stop);
      return false;
    }
    char* firmante = nullptr;
    // The signature is detached, so the signed text has to be supplied again to verify it.
    const int r = VerificarFirmaBufferDettached(firma, n, texto, largo, &firmante, nullptr);
    LiberarPROP(firma);
    if (firmante != nullptr) {
      // Copied before the library's string is released with its own function.
      sujeto = firmante;
      LiberarSzDN(firmante);
    }
    if (r < 1) {
      const std::string error = ObtenerTextoError() != nullptr ? ObtenerTextoError() : "";
      InicializaError();
      CuadroMensaje(error, TipoMensaje::Informacion);
      return false;
    }
  }
  return true;
}

}  // namespace qz::usuario
