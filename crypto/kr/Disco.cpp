// Keys kept on a removable disk: a configurable directory that holds the
// certificate ("StorKR.sto") and its private key ("<simple name>.pvk",
// PKCS#8 encrypted with the disk password). The password is checked by
// decrypting the key itself; an empty password opens nothing. The key lives in
// memory only for the signature that asked for it.
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "crypto/QuillexKR.h"
#include "crypto/kr/Almacen.h"
#include "crypto/kr/Contexto.h"
#include "crypto/kr/Errores.h"
#include "crypto/kr/NombreDN.h"
#include "crypto/kr/Salida.h"
#include "platform/ficheros.h"

using namespace qz::kr;

namespace {

constexpr const char* kErrorLectura = "Error al leer el fichero de claves";
constexpr const char* kErrorEscritura = "Error al crear al guardar las claves cifradas en el disquete.";

// "<disk>/<subject values>.pvk"; a '/' inside a value cannot make the name
// leave the disk directory.
std::string RutaClaveDisco(const std::string& disco, X509* cert) {
  std::string nombre = TextoNombre(X509_get_subject_name(cert), kNombreSimple);
  for (char& c : nombre)
    if (c == '/' || c == '\0') c = '_';
  return qz::ficheros::UneRuta(disco, nombre + ".pvk");
}

// Writes a file that only its owner may read, replacing it whole.
bool EscribePrivado(const std::string& ruta, std::string_view datos, int& error) {
  // The replacement keeps the mode of the file it replaces: make that 0600
  // before any byte is written.
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_WRONLY | O_CREAT, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    error = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return EscribeEntero(ruta, datos, error);
}

}  // namespace

namespace qz::kr {

ClavePtr ClaveDeDisco(X509* cert, FalloClave& fallo) {
  const std::string disco = DirectorioDisco();
  std::string pem;
  int e = 0;
  if (disco.empty() || !qz::ficheros::LeeFichero(RutaClaveDisco(disco, cert), pem, &e)) {
    fallo = {kErrorLectura, disco.empty() ? err::kRutaNoEncontrada : ErrorDesdeErrno(e)};
    return nullptr;
  }
  if (pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") == std::string::npos) {
    // A key in the clear is no disk key: nothing would check the password.
    OPENSSL_cleanse(pem.data(), pem.size());
    fallo = {"No se ha podido Importar la clave privada del disquete\n", err::kDatosIncorrectos};
    return nullptr;
  }
  std::string password;
  switch (PidePassword(password)) {
    case Password::SinCallback:
      fallo = {"Falta la funcion de CallBack para el password del disquete.", err::kNinguno};
      return nullptr;
    case Password::Vacia:
      fallo = {"No ha introducido su clave.", err::kNinguno};
      return nullptr;
    case Password::Ok:
      break;
  }
  BioPtr bio = BioDeMemoria(pem.data(), pem.size());
  ClavePtr clave(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, password.data()));
  BorraSecreto(password);
  OPENSSL_cleanse(pem.data(), pem.size());
  ERR_clear_error();
  if (!clave) {
    fallo = {"Password incorrecta.", err::kNinguno};
    return nullptr;
  }
  if (!EsClaveDe(cert, clave.get())) {
    fallo = {"No se ha podido Importar la clave privada del disquete\n", err::kClaveNoExiste};
    return nullptr;
  }
  return clave;
}

}  // namespace qz::kr

extern "C" {

KR_API int ExportaDisquete(KR_CERT_ID* id, const char* password) {
  X509* cert = CertDe(id);
  if (!cert) return Falla(-2, "No se ha podido crear un nuevo certificado.", err::kArgumentoInvalido);
  if (!password || !*password) return Falla(-4, "No ha introducido su clave.", err::kNinguno);
  const std::string disco = DirectorioDisco();
  if (disco.empty()) return Falla(-4, kErrorEscritura, err::kRutaNoEncontrada);

  FalloClave fallo;
  ClavePtr clave = ClaveDeIdentidad(id, fallo);
  if (!clave) return Falla(-4, "No se ha podido obtener la propiedad CERT_KEY_PROV_INFO_PROP_ID.", fallo.numero);
  BioPtr bio(BIO_new(BIO_s_mem()));
  const int largo = static_cast<int>(std::strlen(password));
  if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), clave.get(), EVP_aes_256_cbc(), password, largo, nullptr,
                                            nullptr) != 1) {
    ERR_clear_error();
    return Falla(-4, "Ha habido un Error al exportar la clave Privada.\n", err::kDatosIncorrectos);
  }
  BioPtr certPem(BIO_new(BIO_s_mem()));
  if (!certPem || PEM_write_bio_X509(certPem.get(), cert) != 1)
    return Falla(-6, "No se ha podido salvar el almacen de memoria en el disco.", err::kCodificacionIncorrecta);
  char* p = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &p);
  int e = 0;
  const std::string rutaClave = RutaClaveDisco(disco, cert);
  if (!EscribePrivado(rutaClave, std::string_view(p, static_cast<std::size_t>(n)), e))
    return Falla(-4, kErrorEscritura, ErrorDesdeErrno(e));

  const long m = BIO_get_mem_data(certPem.get(), &p);
  if (!EscribeEntero(qz::ficheros::UneRuta(disco, "StorKR.sto"), std::string_view(p, static_cast<std::size_t>(m)), e)) {
    // A key without its certificate is no disk key set: it goes. Only a
    // write that ran out of room or failed on the device is a store that
    // was made and could not be saved; anything else could not be made.
    qz::ficheros::BorraFichero(rutaClave);
    const bool noSalva = e == ENOSPC || e == EIO || e == EDQUOT || e == EFBIG;
    return Falla(noSalva ? -6 : -5,
                 noSalva ? "No se ha podido salvar el almacen de memoria en el disco."
                         : "No se ha podido crear el almacen en el disco.",
                 ErrorDesdeErrno(e));
  }
  return 1;
}

}  // extern "C"
