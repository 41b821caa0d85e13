/*
 * Holds the library's process-wide settings, the reference-counted certificate contexts behind
 * KR_CERT_ID, and the loading of private keys. A key request runs from ClaveDeIdentidad to
 * ClaveDeFichero or, for identities from disk, to ClaveDeDisco. In ClaveDeFichero an encrypted PEM
 * file makes OpenSSL call CallbackPem, which gets the password through PidePassword from the
 * registered callback. The settings share one mutex, which must not be held while a callback runs.
 */
#include "crypto/kr/Contexto.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>
#include <mutex>

#include "crypto/kr/Errores.h"
#include "crypto/kr/Salida.h"
#include "platform/ficheros.h"

namespace qz::kr {

namespace {

constexpr std::size_t kTamAjuste = 100;

struct Ajustes {
  std::mutex mutex;
  std::string algoritmo = "3DES_CBC";
  std::string password;
  KR_CALLBACK_PASS callback = nullptr;
  KR_CALLBACK_MOSTRAR_CERT visor = nullptr;
};

Ajustes& LosAjustes() {
  static Ajustes a;
  return a;
}

// 99 characters and the terminator exactly fill the 100-byte buffer of PidePassword, so a
// 120-character password is cut to 99. Null gives an empty string.
std::string Recorta(const char* s) {
  std::string r = s ? s : "";
  if (r.size() >= kTamAjuste) r.resize(kTamAjuste - 1);
  return r;
}

// The library's own callback, registered by setPassword.
int CallbackPasswordGuardada(char* destino) {
  Ajustes& a = LosAjustes();
  std::lock_guard<std::mutex> l(a.mutex);
  std::memcpy(destino, a.password.c_str(), a.password.size() + 1);
  // The count includes the terminator: "abc" gives 4.
  return static_cast<int>(a.password.size() + 1);
}

// Tells ClaveDeFichero why a read failed; pedida stays false if no password was ever asked for.
struct EstadoPem {
  bool pedida = false;
  Password resultado = Password::Ok;
};

int CallbackPem(char* buf, int tam, int, void* u) {
  auto* estado = static_cast<EstadoPem*>(u);
  estado->pedida = true;
  std::string pw;
  estado->resultado = PidePassword(pw);
  // A password that does not fit is refused, not cut; -1 makes the PEM read fail.
  if (estado->resultado != Password::Ok || static_cast<int>(pw.size()) > tam) {
    BorraSecreto(pw);
    return -1;
  }
  std::memcpy(buf, pw.data(), pw.size());
  const int n = static_cast<int>(pw.size());
  BorraSecreto(pw);
  return n;
}

}  // namespace

// rutaClave is left unset here, so ClaveDeFichero reports no private key for such a context unless
// a path is added.
KR_CONTEXTO_CERT* NuevoContexto(X509* cert) {
  auto* c = new KR_CONTEXTO_CERT;
  c->cert = Referencia(cert);
  return c;
}

KR_CONTEXTO_CERT* NuevoContexto(const CertificadoAlmacen& origen) {
  KR_CONTEXTO_CERT* c = NuevoContexto(origen.cert.get());
  c->rutaClave = origen.rutaClave;
  c->amigo = origen.amigo;
  c->descripcion = origen.descripcion;
  return c;
}

KR_CONTEXTO_CERT* DuplicaContexto(KR_CONTEXTO_CERT* c) {
  if (c) c->referencias.fetch_add(1, std::memory_order_relaxed);
  return c;
}

// The acquire-release order makes the other holders' writes visible to whoever drops the last
// reference and deletes.
void LiberaContexto(KR_CONTEXTO_CERT* c) {
  if (c && c->referencias.fetch_sub(1, std::memory_order_acq_rel) == 1) delete c;
}

X509* CertDe(const KR_CERT_ID* id) { return id && id->context ? id->context->cert.get() : nullptr; }

// Does not release a context already in id, so id must come in without one.
void PonIdentidad(KR_CERT_ID* id, X509* cert, int fromDisk) {
  id->context = NuevoContexto(cert);
  id->fromDisk = fromDisk;
}

std::string AlgoritmoCifrado() {
  Ajustes& a = LosAjustes();
  std::lock_guard<std::mutex> l(a.mutex);
  return a.algoritmo;
}

void PonAlgoritmoCifrado(const char* nombre) {
  Ajustes& a = LosAjustes();
  std::lock_guard<std::mutex> l(a.mutex);
  a.algoritmo = Recorta(nombre);
}

void PonPasswordGuardada(const char* password) {
  Ajustes& a = LosAjustes();
  std::lock_guard<std::mutex> l(a.mutex);
  // The old password is wiped first, as the assignment alone could leave its bytes in memory.
  BorraSecreto(a.password);
  a.password = Recorta(password);
  a.callback = CallbackPasswordGuardada;
}

KR_CALLBACK_PASS PonCallbackPassword(KR_CALLBACK_PASS cb) {
  Ajustes& a = LosAjustes();
  std::lock_guard<std::mutex> l(a.mutex);
  a.callback = cb;
  // Returns the callback just set, not the previous one.
  return cb;
}

KR_CALLBACK_MOSTRAR_CERT PonVisorCertificados(KR_CALLBACK_MOSTRAR_CERT visor) {
  Ajustes& a = LosAjustes();
  std::lock_guard<std::mutex> l(a.mutex);
  a.visor = visor;
  return visor;
}

KR_CALLBACK_MOSTRAR_CERT VisorCertificados() {
  Ajustes& a = LosAjustes();
  std::lock_guard<std::mutex> l(a.mutex);
  return a.visor;
}

Password PidePassword(std::string& password) {
  KR_CALLBACK_PASS cb;
  {
    Ajustes& a = LosAjustes();
    std::lock_guard<std::mutex> l(a.mutex);
    // Copied so that the lock is released before the call: CallbackPasswordGuardada locks the same
    // mutex, which is not recursive, and would otherwise block.
    cb = a.callback;
  }
  password.clear();
  if (!cb) return Password::SinCallback;
  char buf[kTamAjuste] = {};
  // The callback's return value is ignored; the buffer decides. Being zeroed, it reads as Vacia if
  // the callback writes nothing.
  cb(buf);
  buf[kTamAjuste - 1] = '\0';
  password = buf;
  OPENSSL_cleanse(buf, sizeof buf);
  return password.empty() ? Password::Vacia : Password::Ok;
}

void BorraSecreto(std::string& s) {
  // OPENSSL_cleanse is not optimised away, as a plain memset before clear() might be.
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

ClavePtr ClaveDeFichero(const std::string& rutaClave, X509* cert, FalloClave& fallo) {
  std::string pem;
  int e = 0;
  if (rutaClave.empty() || !qz::ficheros::LeeFichero(rutaClave, pem, &e)) {
    fallo = {"El certificado no tiene clave privada.", err::kClaveNoExiste};
    return nullptr;
  }
  BioPtr bio = BioDeMemoria(pem.data(), pem.size());
  EstadoPem estado;
  ClavePtr clave(PEM_read_bio_PrivateKey(bio.get(), nullptr, CallbackPem, &estado));
  // Wiped whether or not the read worked, since the file may hold the key unencrypted.
  OPENSSL_cleanse(pem.data(), pem.size());
  ERR_clear_error();
  if (!clave) {
    // The two cases without a usable password come first; if one was asked for and supplied and
    // the key still did not load, it counts as wrong.
    if (estado.pedida && estado.resultado == Password::SinCallback)
      fallo = {"Falta la funcion de CallBack para la clave privada del certificado.", err::kCancelado};
    else if (estado.pedida && estado.resultado == Password::Vacia)
      fallo = {"No ha introducido su clave.", err::kCancelado};
    else if (estado.pedida)
      fallo = {"Password incorrecta.", err::kPasswordIncorrecta};
    else
      fallo = {"No se ha podido leer la clave privada del certificado.", err::kClaveNoExiste};
    return nullptr;
  }
  if (!EsClaveDe(cert, clave.get())) {
    fallo = {"La clave privada no corresponde al certificado.", err::kClaveNoExiste};
    return nullptr;
  }
  return clave;
}

bool EsClaveDe(X509* cert, EVP_PKEY* clave) {
  const bool es = X509_check_private_key(cert, clave) == 1;
  ERR_clear_error();
  return es;
}

ClavePtr ClaveDeIdentidad(const KR_CERT_ID* id, FalloClave& fallo) {
  X509* cert = CertDe(id);
  if (!cert) {
    fallo = {"Argumento invalido.", err::kArgumentoInvalido};
    return nullptr;
  }
  // Only the exact value 1 selects the disk; any other value uses the key path stored in the
  // context.
  if (id->fromDisk == 1) return ClaveDeDisco(cert, fallo);
  return ClaveDeFichero(id->context->rutaClave, cert, fallo);
}

}  // namespace qz::kr
