/*
 * Verifies a certificate against the stores with OpenSSL and turns the outcome into a chain plus
 * status bits. ConstruyeCadena gathers the roots and candidate issuers and runs the verification,
 * while AnotaYSigue collects the problems through a pointer attached to the verification context
 * at gIndiceEstado. That index has to exist before the pointer is set, which the static
 * initialiser at the top of ConstruyeCadena ensures. BuscaEmisor is a separate one-step search
 * that goes by name and signature only, without dates or trust.
 */
#include "crypto/kr/Cadena.h"

#include <openssl/err.h>

#include "crypto/kr/Almacen.h"

namespace qz::kr {

namespace {

std::uint32_t BitDeError(int error) {
  switch (error) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return estado::kFueraDeFecha;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
    case X509_V_ERR_EE_KEY_TOO_SMALL:
      return estado::kFirmaNoValida;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
      return estado::kRaizNoConfiable;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return estado::kCadenaParcial;
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
      return estado::kUsoNoValido;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_INVALID_NON_CA:
      return estado::kRestriccionesBasicas;
    case X509_V_ERR_PERMITTED_VIOLATION:
    case X509_V_ERR_EXCLUDED_VIOLATION:
    case X509_V_ERR_SUBTREE_MINMAX:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
      return estado::kRestriccionesNombre;
    case X509_V_ERR_INVALID_POLICY_EXTENSION:
    case X509_V_ERR_NO_EXPLICIT_POLICY:
      return estado::kPoliticaNoValida;
    // Errors without a bit of their own still mark the chain, so no reported problem leaves the
    // status at 0.
    default:
      return estado::kExtensionNoValida;
  }
}

int gIndiceEstado = -1;

// Returning 1 makes OpenSSL carry on past the error, and the bits add up: an expired certificate
// whose issuer is missing gives 0x1 | 0x10000 = 0x10001.
int AnotaYSigue(int ok, X509_STORE_CTX* ctx) {
  if (!ok) {
    auto* e = static_cast<std::uint32_t*>(X509_STORE_CTX_get_ex_data(ctx, gIndiceEstado));
    if (e) *e |= BitDeError(X509_STORE_CTX_get_error(ctx));
  }
  return 1;
}

void AnadeCertificados(STACK_OF(X509)* pila, Almacen a) {
  if (ContenidoPtr c = AbreAlmacen(a))
    for (const auto& e : c->certificados) {
      // The stack needs its own reference, because sk_X509_pop_free later drops one per element
      // while the store's contents still hold the certificate.
      X509_up_ref(e->cert.get());
      sk_X509_push(pila, e->cert.get());
    }
}

}  // namespace

Cadena ConstruyeCadena(X509* cert) {
  static const int indice = [] {
    gIndiceEstado = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return gIndiceEstado;
  }();
  (void)indice;
  Cadena r;
  StorePtr confianza(X509_STORE_new());
  if (ContenidoPtr raices = AbreAlmacen(Almacen::ROOT))
    for (const auto& e : raices->certificados) X509_STORE_add_cert(confianza.get(), e->cert.get());
  STACK_OF(X509)* candidatos = sk_X509_new_null();
  AnadeCertificados(candidatos, Almacen::CA);
  AnadeCertificados(candidatos, Almacen::MY);
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (ctx && confianza && candidatos && X509_STORE_CTX_init(ctx.get(), confianza.get(), cert, candidatos) == 1) {
    X509_STORE_CTX_set_verify_cb(ctx.get(), AnotaYSigue);
    X509_STORE_CTX_set_ex_data(ctx.get(), gIndiceEstado, &r.estado);
    // The result is ignored because the callback accepts every error; the verdict is in r.estado.
    X509_verify_cert(ctx.get());
    if (STACK_OF(X509)* cadena = X509_STORE_CTX_get1_chain(ctx.get())) {
      // get1_chain hands over a reference to each certificate and X509Ptr adopts it, so afterwards
      // only the stack itself is freed.
      for (int i = 0; i < sk_X509_num(cadena); ++i) r.certificados.emplace_back(sk_X509_value(cadena, i));
      sk_X509_free(cadena);
    }
    // With no chain to copy, the certificate stands alone, so a built chain is never empty.
    if (r.certificados.empty()) r.certificados.push_back(Referencia(cert));
    r.construida = true;
  }
  sk_X509_pop_free(candidatos, X509_free);
  ERR_clear_error();
  return r;
}

X509Ptr BuscaEmisor(X509* cert) {
  for (Almacen a : {Almacen::CA, Almacen::ROOT}) {
    ContenidoPtr c = AbreAlmacen(a);
    if (!c) continue;
    for (const auto& e : c->certificados) {
      // A matching name is not enough: a CA that renewed its key can have two certificates with
      // one subject, so the search goes on until a key verifies the signature.
      if (X509_NAME_cmp(X509_get_subject_name(e->cert.get()), X509_get_issuer_name(cert)) != 0) continue;
      EVP_PKEY* clave = X509_get0_pubkey(e->cert.get());
      if (clave && X509_verify(cert, clave) == 1) return Referencia(e->cert.get());
    }
  }
  ERR_clear_error();
  return nullptr;
}

}  // namespace qz::kr
