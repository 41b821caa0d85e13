// The emitting side's close of an exchange whose reception was accepted
// (the signed emission-reception validation file), and the reader of the
// answer files (acceptance, rejection, validation) and of signed comments.
#include <cstring>
#include <optional>

#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;
using qz::texto::FormatoC;

constexpr int kEstadoRecepcionAceptada = 5;
constexpr int kEstadoRecepcionRechazada = 6;
constexpr int kEstadoEmisionRecepcionAceptada = 8;

// The copies of a validation, in the current directory.
constexpr std::string_view kDirCopiasValidacion = "log";

std::string Con(std::string_view a, std::string_view b) {
  std::string r(a);
  r += b;
  return r;
}

// The line `n` (from 0) of a text, up to its CR LF or, for the last one,
// to the end of the text (its zero byte and what follows left out);
// nothing when the text has fewer lines.
std::optional<std::string_view> LineaN(std::string_view texto, int n) {
  texto = texto.substr(0, texto.find('\0'));
  for (int i = 0; i < n; ++i) {
    const std::size_t fin = texto.find("\r\n");
    if (fin == std::string_view::npos) return std::nullopt;
    texto.remove_prefix(fin + 2);
  }
  return texto.substr(0, texto.find("\r\n"));
}

template <std::size_t N>
bool Pon(char (&campo)[N], std::string_view texto) {
  if (texto.size() >= N) return false;
  std::memset(campo, 0, N);
  std::memcpy(campo, texto.data(), texto.size());
  return true;
}

}  // namespace

int CFicherosAplicacionQZ::ValidaEmisionRecepcion(KR_CERT_ID* firma, const char* aplicacion, int forzado) {
  t_Aplicacion a{};
  if (aplicacion == nullptr || LeerAplicacion(aplicacion, &a) != 1 || a.iSentido != qz::flujo::kSentidoEmision)
    return 1;
  const std::string app(Texto(a.szNombre));
  const int estado = DameEstadoAplicacion(app);
  if (estado == kEstadoEmisionRecepcionAceptada) return 1;
  if (!forzado && estado != kEstadoRecepcionAceptada) return 0;

  // With no data files left (they were sent) the text is its four header
  // lines; a list that an invalid signature or the size limit cut short is
  // never signed.
  std::string texto, sello;
  const int r = GeneraTextoHabilitacion(app, texto, sello, "");
  if (r < 0) {
    m_sUltimoMensajeHabilitacion =
        FormatoC(r == qz::flujo::kFirmasSinComprobar
                     ? "No se ha podido validar la Emisión-Recepción de %s: no se han podido comprobar las firmas."
                     : "No se ha podido validar la Emisión-Recepción de %s: hay firmas incorrectas.",
                 app.c_str());
    qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Stop);
    return r;
  }

  const std::string dirCopias(kDirCopiasValidacion);
  qz::perfiles::CreaDirectoriosCompartidos(dirCopias);
  qz::perfiles::EscribeCompartido(qz::ficheros::UneRuta(dirCopias, "ValEmiRec" + sello + ".txt"), texto);

  std::string firmado;
  const int n = qz::flujo::detalle::FirmaTexto(firma, texto, firmado);
  if (n <= 0) {
    qz::CuadroMensaje(std::string("Error al Firmar el fichero de Validación.\n") + ObtenerTextoError(),
                      qz::TipoMensaje::Stop);
    return n;
  }

  const std::string destino =
      qz::ficheros::UneRuta(qz::flujo::detalle::SinSeparadorFinal(Texto(a.szDirFirmas)),
                            Con(app, qz::flujo::kSufijoValidacion));
  int error = 0;
  if (!qz::perfiles::EscribeCompartido(destino, firmado, &error)) {
    m_SecureLog.slEscribeLog(("No se ha podido abrir el fichero: " + qz::proceso::TextoSistemaDesdeErrno(error)).c_str(),
                             app.c_str());
    return -20;
  }
  const std::string copia = qz::ficheros::UneRuta(dirCopias, Con(sello, qz::flujo::kSufijoValidacion));
  qz::perfiles::CopiaCompartida(destino, copia, false);
  m_SecureLog.slEscribeLog(FormatoC(forzado ? "Validada la Emisión-Recepción de forma Forzada. Fichero de "
                                              "validación: %s"
                                            : "Validada la Emisión-Recepción. Fichero de validación: %s",
                                    copia.c_str())
                               .c_str(),
                           app.c_str());
  return 1;
}

int CFicherosAplicacionQZ::DameInformacionCompletaFichValRech(const char* aplicacion, t_FicheroValRech* registro,
                                                              const char* ruta) {
  if (aplicacion == nullptr || registro == nullptr) return 0;
  std::string firmante, contenido, leida, habilitacion;
  int r;
  if (ruta != nullptr) {
    leida = ruta;
    r = DameInformacionHabilitacionFichero(leida, firmante, contenido);
    // The log copies of an answer (APP.SELLO.Rec.Acept.p7b) lie beside the
    // copy of the enabling file they answered (APP.SELLO.Hab.p7b).
    constexpr std::size_t kCola = 13;
    habilitacion = leida.substr(0, leida.size() >= kCola ? leida.size() - kCola : 0) + "Hab.p7b";
  } else {
    const int estado = DameEstadoAplicacion(aplicacion);
    r = DameInformacionHabilitacion(aplicacion, firmante, contenido, &leida, estado);
    t_Aplicacion a{};
    if (LeerAplicacion(aplicacion, &a) == 1) {
      std::string datos, busqueda, firmas;
      DirectoriosAplicacion(a, datos, busqueda, firmas);
      habilitacion = DameFicheroHabilitacion(firmas, Texto(a.szNombre));
    }
  }
  if (r < 0) return 0;
  const std::optional<std::string_view> sello = LineaN(contenido, 1);
  const std::optional<std::string_view> observaciones = LineaN(contenido, 2);
  if (!sello || !observaciones) return 0;
  const std::optional<std::string> fecha = qz::flujo::detalle::FechaDeSello(*sello);
  if (!fecha) return 0;
  t_FicheroValRech nuevo;
  if (!Pon(nuevo.szFichero, leida) || !Pon(nuevo.szHabilitacion, habilitacion) ||
      !Pon(nuevo.szAplicacion, aplicacion) || !Pon(nuevo.szFecha, *fecha) || !Pon(nuevo.szFirmante, firmante) ||
      !Pon(nuevo.szObservaciones, *observaciones))
    return 0;
  *registro = nuevo;
  return 1;
}
