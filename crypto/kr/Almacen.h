// The certificate stores: directories below the store root.
//
// The root is the environment variable QUILLEXQZ_CERTSTORE, else the registry
// value "CertStore" of the installation key. Each store is a subdirectory
// (MY, ADDRESSBOOK, CA, ROOT, TRUST, USERDS); a missing subdirectory is an
// empty store, a missing or unconfigured root a store that cannot be opened.
// Every file of a store is read by one loader (DER, PEM with any number of
// blocks, certificates-only PKCS#7, CRLs); NAME.key (the private key of the
// first certificate of NAME.*, MY only) and NAME.props (its friendly name and
// description) are companions, not certificates. Files whose name starts with
// a dot are left out. Stores are cached per directory and read again when a
// file changes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/kr/Ossl.h"

namespace qz::kr {

enum class Almacen { MY, ADDRESSBOOK, CA, ROOT, TRUST, USERDS };

struct CertificadoAlmacen {
  X509Ptr cert;
  std::string rutaClave;    // the key file of a MY certificate, else empty
  std::string amigo;        // friendly name (cp1252)
  std::string descripcion;  // description (cp1252)
};

struct ContenidoAlmacen {
  std::vector<std::shared_ptr<const CertificadoAlmacen>> certificados;  // enumeration order
  std::vector<std::shared_ptr<X509_CRL>> crls;
};
using ContenidoPtr = std::shared_ptr<const ContenidoAlmacen>;

std::string RaizAlmacenes();
// The removable-disk directory (QUILLEXQZ_DISQUETE, else the registry value
// "DirectorioDisquete"); empty when none is configured.
std::string DirectorioDisco();

// The store's contents; null when the store cannot be opened.
ContenidoPtr AbreAlmacen(Almacen almacen);

// Certificates and CRLs in the bytes of one file; false when the bytes hold
// nothing the loader recognises.
bool CargaObjetos(std::string_view bytes, std::vector<X509Ptr>* certs, std::vector<CrlPtr>* crls);
// The certificates of a file; false (with errno in *errorNo, 0 when the file
// was read but holds no certificate data) when it cannot be used.
bool LeeFicheroCertificados(const std::string& ruta, std::vector<X509Ptr>& certs, int* errorNo);

}  // namespace qz::kr
