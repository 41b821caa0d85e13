/*
 * Mails the workflow's notices and works out which files a user can still sign. The senders that
 * do their own work load the configuration into a local object and pass it to EnviaConCuenta; the
 * Resultado that comes back decides the return value and the failure text. They differ mainly in
 * where a failure is told: the secure log, standard output, an output file or a message box.
 * FicherosDisponibles is apart from the mail: it filters the applications of a user's group
 * relations and then their files, and fills two vectors that run in parallel.
 */
#include "core/workflow/CorreoAvisos.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/MuestraMensaje.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/ParametrosConfiguracionComun.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/correo.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

namespace {

const char* const kNoConfigurado =
    "No se han configurado los parametros para las actuaciones automáticas en AdminQZ.exe.";
const char* const kSinSmtp = "Configure en AdminQZ.exe los parametros para envio de emails mediante SMTP.";
const char* const kNoConfiguradoPuesto = "No se han configurado los parametros para el envio del emails en AdminQZ.exe.";

// The failure records: the server refused or could not be reached (with its
// cause), the mail could not be prepared (with or without a cause), and the
// header record of EnviaCorreo; each in the general and the notice wording.
struct Textos {
  // For a failure that is not local. Recipient first, then cause: TextoFallo fills the %s by
  // position, so both wordings must keep this order.
  const char* servidor;
  const char* local;
  // Takes the recipient alone; used for a local failure whose cause is empty.
  const char* sinCausa;
  // Takes the recipient alone, because EnviaCorreo writes the cause in records of its own after
  // it.
  const char* cabecera;
};
constexpr Textos kTextosGenerales = {
    "Error SMTP enviando email a %s. Causa: %s",
    "Error SMTP enviando email a %s. Causa: %s.",
    "Error SMTP enviando email a %s. Causa no identificada.",
    "Error SMTP enviando email a %s.\n",
};
constexpr Textos kTextosAvisos = {
    "Error SMTP enviando email de notificacion de ficheros disponibles a %s. Causa: %s",
    "Error SMTP enviando email de notificacion de ficheros disponibles a %s. Causa: %s.",
    "Error SMTP enviando email de notificacion de ficheros disponibles a %s. Causa no identificada.",
    "Error SMTP enviando email de notificacion de ficheros disponibles a %s.\n",
};

// In bytes, applied after Informa has added the application name.
constexpr std::size_t kMaxAsunto = 500;

// Building a std::string from a null pointer is undefined, and most text parameters here may be
// null.
std::string Texto(const char* s) { return s ? s : ""; }

// Compares the name taken from the path, so the directory of the output file does not matter. A
// null path gets the general wording.
const Textos& TextosDe(const char* fichero) {
  return fichero && qz::ficheros::NombreDeRuta(fichero) == kSalidaAvisosDisponibles ? kTextosAvisos
                                                                                     : kTextosGenerales;
}

// A secure-log record, also printed on standard output when `imprime`.
void Anota(const std::string& texto, const std::string& aplicacion, bool imprime) {
  MuestraMensaje(texto, aplicacion, 'L');
  if (imprime) qz::texto::EscribeConsola(stdout, texto + "\n");
}

// Reads the SMTP account of "config.cfg" and the recipient (the sender when
// none is given); false (and the reason recorded) when there is no account.
bool LeeCuenta(CParametrosConfiguracion& p, const char* destinatario, std::string& para) {
  // An unreadable configuration and one without server or sender are recorded with different
  // texts. Both go under an empty application name, as this helper is given none.
  if (!p.LeeConfiguracionQZ(false)) {
    Anota(kNoConfigurado, "", true);
    return false;
  }
  // User and password are not required here: an account without them goes on to the sender.
  if (p.m_sServidorSMTP.empty() || p.m_sEmailFrom.empty()) {
    Anota(kSinSmtp, "", true);
    return false;
  }
  para = destinatario && *destinatario ? destinatario : p.m_sEmailFrom;
  return true;
}

// Expects `p` to have been read already, with server and sender checked by the caller. A null
// `adjuntos` means no attachments.
qz::correo::Resultado EnviaConCuenta(const CParametrosConfiguracion& p, const std::string& destinatarios,
                                     const std::string& asunto, const std::string& cuerpo,
                                     const std::vector<std::string>* adjuntos) {
  qz::correo::Servidor s;
  s.direccion = p.m_sServidorSMTP;
  s.usuario = p.m_sUsuarioAutenticacion;
  s.password = p.m_sPasswordAutenticacion;
  // Runs after the configuration's values are in place, so that whatever it sets in `s` has the
  // last word.
  qz::correo::AplicaAjustesRegistro(s);
  qz::correo::Correo c;
  c.remitente = p.m_sEmailFrom;
  c.destinatarios = destinatarios;
  c.asunto = asunto;
  c.cuerpo = cuerpo;
  if (adjuntos != nullptr) c.adjuntos = *adjuntos;
  return qz::correo::Envia(s, c);
}

// The record of a mail that was not sent.
std::string TextoFallo(const Textos& t, const std::string& destinatario, const qz::correo::Resultado& r) {
  // Only a local failure is split by whether it has a cause; any other uses `servidor` even with
  // an empty one. A local failure with cause "x" for recipient "y" gives "Error SMTP enviando
  // email a y. Causa: x."
  if (!r.Local()) return qz::texto::FormatoC(t.servidor, destinatario.c_str(), r.causa.c_str());
  if (r.causa.empty()) return qz::texto::FormatoC(t.sinCausa, destinatario.c_str());
  return qz::texto::FormatoC(t.local, destinatario.c_str(), r.causa.c_str());
}

// Local time as 19 characters, 20 bytes with the terminator, which the 32 of the buffer hold.
std::string Momento() {
  const std::time_t t = std::time(nullptr);
  struct tm tm{};
  localtime_r(&t, &tm);
  char r[32];
  std::strftime(r, sizeof r, "%Y-%m-%d %H:%M:%S", &tm);
  return r;
}

// Best effort: a log that cannot be opened or written does not change the outcome of the mail, so
// nothing is returned.
void AnadeLinea(const std::string& fichero, const std::string& linea) {
  // O_APPEND puts each write at the current end of the file, so that processes sharing the log do
  // not overwrite each other's lines.
  const int fd = qz::ficheros::AbreSinEnlaces(fichero, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return;
  // Made by one member, appended to by the others.
  qz::perfiles::DaDerechosGrupo(fd, qz::ficheros::DirectorioDeRuta(fichero));
  // A write may take fewer bytes than asked. If the first takes 40 of 60, `hecho` is 40 and the
  // next pass writes the remaining 20.
  for (std::size_t hecho = 0; hecho < linea.size();) {
    const ssize_t w = ::write(fd, linea.data() + hecho, linea.size() - hecho);
    // Interrupted by a signal before anything was written: the same bytes are tried again.
    if (w < 0 && errno == EINTR) continue;
    // Any other error, or no progress, gives up the rest of the line instead of looping for ever.
    if (w <= 0) break;
    hecho += static_cast<std::size_t>(w);
  }
  ::close(fd);
}

// One message box for a failure of the signing posts' mail client.
int MuestraErrorCorreo(const char* paso, const std::string& causa, long codigo) {
  // Returns 0 so that callers can show the box and report "not sent" in one statement. The code is
  // printed in hexadecimal: 255 appears as ff.
  qz::CuadroMensaje(qz::texto::FormatoC("Error %s: %s (%lx)\n", paso, causa.c_str(), codigo), qz::TipoMensaje::Stop);
  return 0;
}

}  // namespace

bool EnviaCorreoCMail(const char* destinatario, const char* asunto, const char* cuerpo, const char* aplicacion,
                      const char* ficheroSalida) {
  CParametrosConfiguracion p;
  std::string para;
  if (!LeeCuenta(p, destinatario, para)) return false;
  const std::string salida = Texto(ficheroSalida);
  // A cause left by an earlier attempt must not be read as the result of this one.
  if (!salida.empty()) qz::ficheros::BorraFichero(salida);

  std::string texto = Texto(cuerpo);
  // Affects the whole body, not just paths: "C:\d\a.txt" arrives as "C:/d/a.txt".
  std::replace(texto.begin(), texto.end(), '\\', '/');
  const qz::correo::Resultado r = EnviaConCuenta(p, para, Texto(asunto), texto, nullptr);
  if (r.enviado) return true;

  Anota(TextoFallo(TextosDe(ficheroSalida), para, r), Texto(aplicacion), true);
  // The output file keeps the cause, for whoever is told to look there.
  if (!salida.empty()) qz::perfiles::EscribeCompartido(salida, r.causa + "\n");
  return false;
}

void Informa(const char* aplicacion, const char* destinatario, const char* asunto, const char* texto) {
  const std::string app = Texto(aplicacion);
  // Logged before the checks below, so the warning is recorded even when there is nobody to mail
  // it to.
  MuestraMensaje(Texto(texto), app, 'L');
  if (app.empty() || !destinatario || !*destinatario || !asunto || !*asunto) return;
  std::string titulo = asunto;
  // A case-sensitive substring search: "Aviso" for application ABC becomes "Aviso (ABC)", while
  // "Aviso de ABC" stays as it is.
  if (titulo.find(app) == std::string::npos) titulo += " (" + app + ")";
  // Cut after the suffix, so the suffix goes first: 495 bytes plus " (ABC)" make 501, and the
  // closing parenthesis is dropped.
  if (titulo.size() > kMaxAsunto) titulo.resize(kMaxAsunto);
  // The result is not needed here, since EnviaCorreoCMail records its own failures.
  EnviaCorreoCMail(destinatario, titulo.c_str(), texto, aplicacion, kSalidaInforma);
}

bool EnviaCorreo(const char* destinatario, const char* asunto, const char* cuerpo, const char* aplicacion,
                 const char* ficheroLog) {
  CParametrosConfiguracion p;
  std::string para;
  if (!LeeCuenta(p, destinatario, para)) return false;
  const std::string log = Texto(ficheroLog);
  const std::string app = Texto(aplicacion);

  const qz::correo::Resultado r = EnviaConCuenta(p, para, Texto(asunto), Texto(cuerpo), nullptr);
  // Written for success and failure alike, before the return, so each attempt that reached the
  // sender adds its line.
  if (!log.empty())
    AnadeLinea(log, Momento() + " " + (r.enviado ? "Correo enviado a " + para + "." : "ERROR => " + r.causa) + "\n");
  if (r.enviado) return true;

  const Textos& t = TextosDe(ficheroLog);
  // A local failure fits in one record. Any other cause may span several lines and is split below:
  // a header record, then one record for each line that is not empty.
  if (r.Local()) {
    Anota(TextoFallo(t, para, r), app, false);
    return false;
  }
  Anota(qz::texto::FormatoC(t.cabecera, para.c_str()), app, false);
  for (const std::string& linea : qz::configuracion::Lineas(r.causa))
    if (!linea.empty()) Anota(linea, app, false);
  return false;
}

// An empty `destinatarios` sends the mail to the configured sender, through the rule in LeeCuenta.
int EnviaCorreoSMTPPuesto(const std::string& destinatarios, const std::string& asunto, const std::string& cuerpo,
                          const std::string& aplicacion, const char* ficheroSalida) {
  return EnviaCorreoCMail(destinatarios.c_str(), asunto.c_str(), cuerpo.c_str(), aplicacion.c_str(), ficheroSalida)
             ? 1
             : 0;
}

// Does not use LeeCuenta, which would write to the log and standard output; here the reasons go to
// the message box. Recipients are passed on as given, with no fallback to the sender address.
int EnviaCorreoOutlook(const std::string& asunto, const std::string& cuerpo, const std::string& destinatarios,
                       const std::vector<std::string>* adjuntos) {
  CParametrosConfiguracion p;
  if (!p.LeeConfiguracionQZ(false)) return MuestraErrorCorreo("Outlook.Application", p.m_sMensaje, 0);
  if (p.m_sServidorSMTP.empty() || p.m_sEmailFrom.empty()) return MuestraErrorCorreo("Outlook.Application", kSinSmtp, 0);
  const qz::correo::Resultado r = EnviaConCuenta(p, destinatarios, asunto, cuerpo, adjuntos);
  if (r.enviado) return 1;
  // Names the step that failed for the message box; any kind other than Adjunto or Datos counts as
  // "Send".
  const char* paso = r.fallo == qz::correo::Fallo::Adjunto ? "Invoke Attachments.Add"
                     : r.fallo == qz::correo::Fallo::Datos  ? "Recipients"
                                                            : "Send";
  return MuestraErrorCorreo(paso, r.causa, r.codigo);
}

// Reads the configuration only to choose the route; the chosen sender reads it again for itself.
int EnviaCorreoPuestoFirmante(const std::string& destinatarios, const std::string& asunto, const std::string& cuerpo,
                              const std::string& aplicacion, const char* ficheroSalida,
                              const std::vector<std::string>* adjuntos) {
  CParametrosConfiguracion p;
  if (!p.LeeConfiguracionQZ(false)) {
    MuestraMensaje(kNoConfiguradoPuesto, aplicacion, 'L');
    return 0;
  }
  // A successful read can still leave a message; it is logged and stops the mail.
  if (!p.m_sMensaje.empty()) {
    MuestraMensaje(p.m_sMensaje, aplicacion, 'L');
    return 0;
  }
  // Only the value 1 selects SMTP. This route takes no attachments, and the other one takes no
  // output file.
  if (p.m_iCorreoSmtp == 1) return EnviaCorreoSMTPPuesto(destinatarios, asunto, cuerpo, aplicacion, ficheroSalida);
  return EnviaCorreoOutlook(asunto, cuerpo, destinatarios, adjuntos);
}

// --- Available files -----------------------------------------------------------

namespace {

// An enabled, answered or validated application: its files wait for no
// signature.
bool ConRespuesta(const std::string& firmas, const std::string& aplicacion) {
  // One of the four files is enough. Only its existence is tested; its signature is not checked
  // here.
  for (const std::string_view sufijo : {qz::flujo::kSufijoPkcs7, qz::flujo::kSufijoAceptacion,
                                        qz::flujo::kSufijoRechazo, qz::flujo::kSufijoValidacion})
    if (CFicherosAplicacionQZ::ExisteFichero(qz::ficheros::UneRuta(firmas, aplicacion + std::string(sufijo))))
      return true;
  return false;
}

}  // namespace

// `ficheros[i]` belongs to `aplicaciones[i]`, so both must be filled together. The result is their
// common size.
int CFicherosAplicacionQZ::FicherosDisponibles(const std::string& usuario, std::vector<std::string>& ficheros,
                                               std::vector<std::string>& aplicaciones, char modo) {
  ficheros.clear();
  aplicaciones.clear();
  for (const t_RelUsuarioGrupoAplicacion& relacion : qz::perfiles::RelacionesDe(*this, usuario, "")) {
    t_Aplicacion a{};
    if (LeerAplicacion(std::string(qz::perfiles::Texto(relacion.szAplicacion)).c_str(), &a) != 1) continue;
    if (a.iSentido != qz::flujo::kSentidoEmision) continue;
    const bool xades = EsModoFirmaXades(std::string(qz::perfiles::Texto(a.szModoFirma)).c_str());
    // Mode 'P' leaves out the XAdES applications; any other mode keeps them.
    if (modo == 'P' && xades) continue;
    const std::string app(qz::perfiles::Texto(a.szNombre));
    std::string datos, busqueda, firmas;
    // 'E' means that the files already lie in the sending directory. This call also fills
    // `firmas`, which the next check needs.
    if (DirectoriosAplicacion(a, datos, busqueda, firmas) == 'E') continue;
    if (ConRespuesta(firmas, app)) continue;

    t_FicheroAplicacion* lista = nullptr;
    // The list comes back through the pointer and is released with std::free after the loop, so
    // the loop body must not return early. Starting from null keeps the free valid when no list
    // was made.
    const int n = DameFicherosAplicacionQZ(app.c_str(), &lista);
    for (int i = 0; i < n; ++i) {
      const std::string fichero(qz::perfiles::Texto(lista[i].szDatos));
      std::vector<std::string> firmantes, sujetos;
      std::string textoImporte;
      // A file whose signatures fail or could not be checked is logged and left out; the
      // application's other files are still looked at.
      if (const int r = DameFirmantesFichero(fichero, app, firmantes, sujetos, textoImporte); r < 0) {
        const std::string texto =
            r == qz::flujo::kFirmasSinComprobar
                ? qz::texto::FormatoC("No se han podido validar las firmas del fichero %s. Causa: %s", fichero.c_str(),
                                      m_sUltimoMensajeFirma.c_str())
                : qz::texto::FormatoC("El fichero %s tiene firmas incorrectas o no se han podido validar.",
                                      fichero.c_str());
        m_SecureLog.slEscribeLog(texto.c_str(), app.c_str());
        continue;
      }
      std::string ruta;
      // The path is looked up only when the signatures gave no amount text; otherwise
      // ImporteFichero gets an empty path.
      if (textoImporte.empty()) FicheroDatos(app, fichero, ruta);
      const double importe = ImporteFichero(a, textoImporte, ruta);
      // Judged with this relation and the signers so far, so the answer holds for this user in
      // this group.
      if (DameEstadoFicheroUsuario(importe, a, relacion, firmantes) != qz::flujo::kPuedeFirmar) continue;
      ficheros.push_back(fichero);
      aplicaciones.push_back(app);
    }
    std::free(lista);
  }
  return static_cast<int>(ficheros.size());
}

int CFicherosAplicacionQZ::DameFicherosDisponibles(const std::string&, std::vector<std::string>& ficheros,
                                                   std::vector<std::string>& aplicaciones) {
  ficheros.clear();
  aplicaciones.clear();
  return 0;
}
