/*
 * Turns configuration values into the text stored in the files and back. A plain value goes
 * through RC4 and then base64, with the key chosen by the caller; reading undoes the two steps in
 * reverse. Other helpers split a file into lines, compute its check value and word the message for
 * a failed write, and keep no state between calls. ValorProtegido is the exception, as it
 * remembers the last protected form of one member.
 */
#include "core/profiles/ParametrosConfiguracionComun.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/profiles/Ayudas.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/TextoErrorFichero.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace qz::configuracion {

namespace {

// Settings of the installation key; the defaults are the texts every
// installation used before the keys became settings, so files written with
// them stay readable.
constexpr const char* kValorClaveDatos = "ClaveConfiguracionDatos";
constexpr const char* kValorClavePasswords = "ClaveConfiguracionPasswords";
constexpr const char* kValorClaveAnterior = "ClaveConfiguracionAnterior";

// A deciphered value is taken as a text of at most this many bytes.
constexpr std::size_t kMaxValor = 999;

// Serves both directions, since applying RC4 twice with the same key gives back the input; `datos`
// is a copy, so the caller's text stays intact.
std::string Rc4(std::string datos, const std::string& clave) {
  CifrarRC4(datos.data(), static_cast<unsigned>(datos.size()), clave.data(), static_cast<int>(clave.size()));
  return datos;
}

std::string ABase64(const std::string& bytes) {
  // Four characters for every three bytes begun, plus one: 10 bytes give 4 * 4 + 1 = 17. The
  // resize below cuts it to the length reported.
  std::string salida(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int largo = 0;
  CodificaBase64(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                 salida.data(), static_cast<unsigned>(salida.size()), &largo);
  salida.resize(static_cast<std::size_t>(largo));
  return salida;
}

bool DeBase64(const char* texto, std::size_t longitud, std::string& bytes) {
  // 16 characters hold up to 12 bytes, so 13 are reserved; the extra one also gives an empty input
  // a buffer.
  std::vector<unsigned char> buffer(3 * (longitud / 4) + 1, 0);
  int largo = 0;
  if (DecodificaBase64(texto, static_cast<unsigned>(longitud), buffer.data(), &largo) != 0) return false;
  bytes.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(largo));
  return true;
}

}  // namespace

const char* TextoPuestos(int correo, int smtp) {
  if (correo == 0) return "Ninguno";
  return smtp != 0 ? "SMTP" : "Outlook";
}

std::string RutaPerfiles(const char* nombre) {
  CPerfilesQZ perfiles;
  perfiles.ConstruyePath(nombre);
  return perfiles.m_szPath;
}

std::string ClaveDatos() {
  return qz::registro::LeeAjuste(qz::registro::kClaveQuillexQZ, kValorClaveDatos,
                                 "ZorgalumbreVestinaPocloMirtaJulven");
}

std::string ClavePasswords() {
  return qz::registro::LeeAjuste(qz::registro::kClaveQuillexQZ, kValorClavePasswords,
                                 "TremolinaCusparoVelmaDorintoQuesalbaRo");
}

std::string ClaveAnterior() {
  return qz::registro::LeeAjuste(qz::registro::kClaveQuillexQZ, kValorClaveAnterior,
                                 "BaltuzaMirogenPlandiscoVerutaJosmilKaf");
}

// Blank lines are kept, and a "\r" at the end of a last line without "\n" stays: "a\r\n\nb\r"
// gives "a", "" and "b\r".
std::vector<std::string> Lineas(const std::string& datos) {
  std::vector<std::string> r;
  std::size_t ini = 0;
  while (ini < datos.size()) {
    std::size_t fin = datos.find('\n', ini);
    const bool conFin = fin != std::string::npos;
    if (!conFin) fin = datos.size();
    std::size_t largo = fin - ini;
    if (conFin && largo > 0 && datos[fin - 1] == '\r') --largo;
    r.emplace_back(datos, ini, largo);
    ini = conFin ? fin + 1 : fin;
  }
  return r;
}

bool LeeFicheroTexto(const std::string& ruta, std::string& datos, int& causa) {
  int error = 0;
  if (qz::ficheros::LeeFichero(ruta, datos, &error)) {
    causa = 0;
    return true;
  }
  causa = qz::ficheros::CausaDesdeErrno(error);
  return false;
}

bool EscribeFicheroTexto(const std::string& ruta, const std::string& datos, int& error) {
  error = 0;
  return qz::ficheros::EscribeAtomico(ruta, datos, &error);
}

std::string MensajeNoCreado(const std::string& ruta, int error) {
  // A full disk or a device error is the file's own failure, not a matter
  // of permissions.
  if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO)
    return TextoErrorFichero(ruta.c_str(), qz::ficheros::CausaDesdeErrno(error));
  return "No se ha podido crear el fichero:" + ruta + "\nConsulte los permisos del fichero.";
}

std::string Protege(const std::string& claro, const std::string& clave) {
  return ABase64(Rc4(claro, clave));
}

std::string Desprotege(const std::string& protegido, const std::string& clave) {
  std::string cifrado;
  if (!DeBase64(protegido.data(), protegido.size(), cifrado)) return {};
  const std::string claro = Rc4(cifrado, clave);
  // The text ends at the first NUL or at kMaxValor bytes, whichever comes first; a wrong key is
  // not reported here and just gives other characters.
  return std::string(claro.c_str(), strnlen(claro.c_str(), std::min(claro.size(), kMaxValor)));
}

std::string ProtegeCorreo(const std::string& claro) {
  const std::string cifrado = Rc4(claro, ClaveAnterior());
  // The length 3 is needed because the literal starts with NUL and would otherwise be read as an
  // empty set.
  if (cifrado.find_first_of(std::string("\0\r\n", 3)) == std::string::npos) return cifrado;
  std::string escrito(1, '\0');
  escrito += ABase64(cifrado);
  return escrito;
}

std::string DesprotegeCorreo(const std::string& valor) {
  std::string cifrado;
  // A leading NUL marks the base64 form of ProtegeCorreo; the rest of the value is decoded from
  // the second character on.
  if (!valor.empty() && valor[0] == '\0') {
    if (!DeBase64(valor.data() + 1, valor.size() - 1, cifrado)) return {};
  } else {
    cifrado.assign(valor.c_str());
  }
  return std::string(Rc4(cifrado, ClaveAnterior()).c_str());
}

std::string ValorControl(const std::string& textoControl, const char* nombreFichero) {
  // The name is part of the hash, so the same lines under the other file's name give a different
  // value.
  const std::string texto = textoControl + nombreFichero;
  unsigned char resumen[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  if (EVP_Digest(texto.data(), texto.size(), resumen, &largo, EVP_sha256(), nullptr) != 1) return {};
  return qz::texto::HexadecimalHash(resumen, largo);
}

std::string ValorDeLinea(const std::string& linea) {
  // Splitting at the first "=" keeps later ones in the value, such as base64 padding: "clave=ab=="
  // gives "ab==".
  const std::size_t igual = linea.find('=');
  return igual == std::string::npos ? std::string() : linea.substr(igual + 1);
}

bool EmpiezaPor(const std::string& linea, const char* clave) { return linea.rfind(clave, 0) == 0; }

std::string SinSeparadorFinal(std::string dir) {
  // Just one goes: "a//" gives "a/", and "/" alone becomes empty.
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

std::string ValorProtegido::ParaEscribir(const std::string& miembro,
                                        const std::function<std::string(const std::string&)>& protege) {
  // The first test keeps an empty member from matching the initial empty state and skipping
  // `protege`.
  if (!protegido.empty() && miembro == protegido) return protegido;
  protegido = protege(miembro);
  return protegido;
}

}  // namespace qz::configuracion
