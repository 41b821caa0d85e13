// Owning pointers for the OpenSSL objects the library handles, and the
// buffers it hands to callers.
#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace qz::kr {

template <typename T, void (*Libera)(T*)>
struct Liberador {
  void operator()(T* p) const { Libera(p); }
};

using X509Ptr = std::unique_ptr<X509, Liberador<X509, X509_free>>;
using CrlPtr = std::unique_ptr<X509_CRL, Liberador<X509_CRL, X509_CRL_free>>;
using ClavePtr = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Liberador<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Liberador<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Liberador<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Liberador<X509_STORE_CTX, X509_STORE_CTX_free>>;

inline X509Ptr Referencia(X509* c) {
  if (c) X509_up_ref(c);
  return X509Ptr(c);
}

// A read-only memory BIO over bytes that stay the caller's (no copy).
inline BioPtr BioDeMemoria(const void* datos, std::size_t n) {
  return BioPtr(BIO_new_mem_buf(n ? datos : "", static_cast<int>(n)));
}

// Buffers handed to callers come from the OpenSSL allocator, so that one
// release function (LiberarPROP) frees them all, also the ones OpenSSL
// itself allocated.
inline unsigned char* CopiaParaLlamador(const void* datos, std::size_t n) {
  auto* p = static_cast<unsigned char*>(OPENSSL_malloc(n ? n : 1));
  if (p && n) std::memcpy(p, datos, n);
  return p;
}

inline char* TextoParaLlamador(std::string_view s) {
  auto* p = static_cast<char*>(OPENSSL_malloc(s.size() + 1));
  if (!p) return nullptr;
  std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

}  // namespace qz::kr
