/*
 * Gives the workflow its path building, name checks, signing and verifying of texts, time stamps
 * and choice of signing certificate. A signed file goes from disk through LeeTextoFirmado to
 * VerificaFirmado, which hands out copies and releases the library's buffers; FirmaTexto goes the
 * other way. BorraOMueve reports failures through errno, and BorraOMueveAvisando adds a console
 * notice and remembers the first failure per thread. To learn how one batch went, call
 * OlvidaFallosMovimiento before it and PrimerFalloMovimiento after it, on the same thread.
 */
#include "core/workflow/AyudasFlujo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/FicheroHuellas.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/RegistrosFlujo.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::flujo::detalle {

std::string_view SinSeparadorFinal(std::string_view ruta) {
  // The result is a view into the caller's characters, so it must not outlive them. Only one
  // separator goes: "dir//" becomes "dir/".
  if (ruta.size() > 1 && EsSeparador(ruta.back())) ruta.remove_suffix(1);
  return ruta;
}

std::string HabilitacionEn(std::string_view directorio, const t_Aplicacion& aplicacion) {
  return CFicherosAplicacionQZ::DameFicheroHabilitacion(directorio, qz::perfiles::Texto(aplicacion.szNombre));
}

std::string HabilitacionConfigurada(const t_Aplicacion& aplicacion) {
  return HabilitacionEn(qz::perfiles::Texto(aplicacion.szDirFirmas), aplicacion);
}

bool NombreSimple(std::string_view nombre) {
  if (nombre.empty() || nombre.size() >= kLongitudRuta || nombre == "." || nombre == "..") return false;
  // A NUL is refused because a C path ends there, so the file opened would not be the one the full
  // name says. The backslash is refused as well as the slash, in line with EsSeparador.
  return nombre.find_first_of("/\\") == std::string_view::npos && nombre.find('\0') == std::string_view::npos;
}

std::vector<t_FicheroAplicacion> FicherosDe(CFicherosAplicacionQZ& flujo, const std::string& aplicacion) {
  t_FicheroAplicacion* lista = nullptr;
  const int n = flujo.DameFicherosAplicacionQZ(aplicacion.c_str(), &lista);
  return qz::perfiles::ComoVector(lista, n);
}

bool HayFicheroVisible(const std::string& patron) {
  for (const auto& e : qz::ficheros::BuscaRuta(patron)) {
    if (!e.oculto && !e.esDirectorio) return true;
  }
  return false;
}

int VerificaFirmado(std::string_view firmado, std::string& contenido, std::string& firmante, KR_CERT_ID* id) {
  KR_CONTENIDO c{};
  unsigned largo = 0;
  char* sujeto = nullptr;
  const int r = VerificarFirmaBufferAttached(reinterpret_cast<const unsigned char*>(firmado.data()),
                                             static_cast<int>(firmado.size()), &c, &largo, &sujeto, id);
  // On failure contenido, firmante and the output pointers are left alone, so callers must test
  // the result before using either string.
  if (r < 0) return r;
  // The length is forced to 0 when there is no data, so nothing is read through a null pointer.
  // Both strings are copied before the library's buffers are released below.
  contenido.assign(reinterpret_cast<const char*>(c.datos), c.datos ? largo : 0);
  firmante = sujeto ? sujeto : "";
  LiberarPROP(c.datos);
  LiberarSzDN(sujeto);
  return 0;
}

int FirmaTexto(KR_CERT_ID* id, const std::string& texto, std::string& firmado) {
  unsigned char* salida = nullptr;
  // The + 1 signs the terminating zero too: "abc" is signed as 4 bytes, and verifying gives those
  // 4 bytes back. LineasCompletas cuts at that zero.
  const int n = FirmarBuffer(1, id, reinterpret_cast<const unsigned char*>(texto.c_str()),
                             static_cast<int>(texto.size() + 1), &salida);
  // firmado keeps its earlier value when signing gives nothing, so the returned number decides
  // whether it may be used.
  if (n > 0 && salida != nullptr) firmado.assign(reinterpret_cast<const char*>(salida), static_cast<std::size_t>(n));
  LiberarPROP(salida);
  return n;
}

bool LeeTextoFirmado(const std::string& ruta, std::string& contenido, std::string& firmante) {
  std::string firmado;
  if (!qz::ficheros::LeeFichero(ruta, firmado)) return false;
  return VerificaFirmado(firmado, contenido, firmante) == 0;
}

std::vector<std::string> NombresListaHuellas(const std::string& directorio, std::string_view aplicacion) {
  ListaHuellas lista;
  std::vector<std::string> nombres;
  const std::string ruta = qz::ficheros::UneRuta(directorio, std::string(aplicacion) + std::string(kSufijoHuellas));
  // A list that cannot be read and one without entries both give an empty vector; a caller cannot
  // tell them apart from the result.
  if (LeeFicheroHuellas(ruta, lista) != LecturaHuellas::Leida) return nombres;
  for (const EntradaHuellas& e : lista.entradas) {
    if (NombreSimple(e.nombre)) nombres.push_back(e.nombre);
  }
  return nombres;
}

std::vector<std::string> NombresDatos(CFicherosAplicacionQZ& flujo, const std::string& aplicacion) {
  std::vector<std::string> nombres;
  // The records live only as long as this loop, so each name is copied into a string of its own.
  for (const t_FicheroAplicacion& f : FicherosDe(flujo, aplicacion))
    nombres.emplace_back(qz::perfiles::Texto(f.szDatos));
  return nombres;
}

bool BorraOMueve(const std::string& ruta, const char* destino) {
  if (destino == nullptr) {
    // Only a file of the application goes: a link or a hard link a member
    // put at its name stays, and so does what it points at.
    const int error = qz::ficheros::BorraFichero(ruta);
    if (error != 0) errno = error;
    return error == 0;
  }
  // The last component is kept as the new name: "/a/b/x.p7b" moved to "/c" becomes "/c/x.p7b".
  const std::size_t separador = ruta.find_last_of("/\\");
  if (separador == std::string::npos) return false;
  const int error =
      qz::ficheros::MueveFichero(ruta, qz::ficheros::UneRuta(destino, ruta.substr(separador + 1)), false, true);
  // Callers report the reason of a failed move from errno, as of a delete.
  if (error != 0) errno = error;
  return error == 0;
}

namespace {

// Each thread has its own value, so batches running in parallel do not mix their failures.
thread_local int t_primerFallo = 0;

}  // namespace

bool BorraOMueveAvisando(const std::string& ruta, const char* destino) {
  if (BorraOMueve(ruta, destino)) return true;
  // Saved at once, since the existence check and the console output below may change errno; it is
  // put back before returning. ENOENT alone does not prove the file is gone, as a move can also
  // give it for a missing destination directory, hence the second look at the source.
  const int error = errno;
  // A file that is not there is no failure: callers try every name an
  // application may have left.
  if (error == ENOENT && !qz::ficheros::Existe(ruta)) {
    errno = error;
    return false;
  }
  const std::string visible = qz::texto::NombreMostrable(ruta);
  if (error == EEXIST) {
    qz::texto::EscribeConsola(stdout, qz::texto::FormatoC("No se ha movido %s: en %s ya hay un fichero con ese "
                                                          "nombre.\n",
                                                          visible.c_str(), destino));
  } else if (destino != nullptr) {
    qz::texto::EscribeConsola(stdout, qz::texto::FormatoC("No se ha movido %s a %s: %s.\n", visible.c_str(), destino,
                                                          qz::texto::TextoErrno(error).c_str()));
  } else {
    qz::texto::EscribeConsola(stdout, qz::texto::FormatoC("No se ha borrado %s: %s.\n", visible.c_str(),
                                                          qz::texto::TextoErrno(error).c_str()));
  }
  // Later failures do not replace the first one; it stays until OlvidaFallosMovimiento sets it
  // back to 0.
  if (t_primerFallo == 0) t_primerFallo = error;
  errno = error;
  return false;
}

int PrimerFalloMovimiento() { return t_primerFallo; }

void OlvidaFallosMovimiento() { t_primerFallo = 0; }

std::vector<std::string_view> LineasCompletas(std::string_view texto) {
  // Without a NUL, find gives npos and substr keeps the whole text. The lines returned are views
  // into the caller's text, which must outlive them.
  texto = texto.substr(0, texto.find('\0'));
  std::vector<std::string_view> lineas;
  std::size_t i = 0;
  // For "a\r\nb\r\nc", i goes 0, 3, 6 and the lines are "a" and "b". Two CR LF in a row give an
  // empty line, so positions in the vector match line numbers.
  for (std::size_t fin; (fin = texto.find("\r\n", i)) != std::string_view::npos; i = fin + 2)
    lineas.push_back(texto.substr(i, fin - i));
  return lineas;
}

std::string SelloAhora() {
  const std::time_t t = std::time(nullptr);
  struct tm tm{};
  localtime_r(&t, &tm);
  char sello[32];
  // strftime returns 0 when the text does not fit, which makes the stamp empty instead of reading
  // an undefined buffer.
  const std::size_t n = std::strftime(sello, sizeof sello, kFormatoSello, &tm);
  return std::string(sello, n);
}

std::optional<std::string> FechaDeSello(std::string_view d) {
  // This length keeps every substr below in range, so none can throw. The characters are not
  // checked to be digits, and the one at position 8 is skipped whatever it is.
  if (d.size() < 15) return std::nullopt;
  std::string r;
  r.reserve(21);
  r.append(d.substr(0, 4)).append("/").append(d.substr(4, 2)).append("/").append(d.substr(6, 2));
  r.append(" - ").append(d.substr(9, 2)).append(":").append(d.substr(11, 2)).append(":");
  r.append(d.substr(d.size() - 2));
  return r;
}

int IdentidadFirmante(const t_Usuario& usuario, KR_CERT_ID* id, const std::string& dn) {
  int r = 0;
  // The bound of 3 holds even if the profile's count is larger. The loop goes on only while r is
  // 0, so a store error (-1) ends the search just as a match does.
  for (int i = 0; i < usuario.iNumCertificados && i < 3 && r == 0; ++i) {
    const t_Certificado& c = usuario.Certificados[i];
    const std::string dnPerfil(qz::perfiles::Texto(c.szDN));
    if (dnPerfil.empty()) continue;
    // A given dn matches by identical text or, failing that, by ComparaValoresDNArrBisBis on this
    // one certificate. The search below uses the profile's spelling of the DN, not the caller's.
    if (!dn.empty() && dn != dnPerfil && !CPerfilesQZ::ComparaValoresDNArrBisBis(dn.c_str(), 1, &c)) continue;
    r = ObtenerCertIDFirmante(dnPerfil.c_str(), std::string(qz::perfiles::Texto(c.szNumeroSerie)).c_str(), id);
  }
  if (r == 0) ObtenerCertIDFirmante("", "", id);  // the library's "not found" text
  return r;
}

}  // namespace qz::flujo::detalle
