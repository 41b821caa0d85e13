// Distinguished names as text, in the form the profiles store and compare:
// the X.500 form with the last RDN first ("E=ana@x.es, CN=Ana Gil, O=Empresa,
// C=ES"), short attribute names, multi-valued RDNs joined with " + ", values
// with special characters in double quotes, cp1252 text.
#pragma once

#include <openssl/x509.h>

#include <string>
#include <string_view>

namespace qz::kr {

enum FormatoNombre : unsigned {
  kNombreX500 = 0,       // TYPE=value
  kNombreSimple = 1,     // values only
  kNombreInverso = 2,    // last RDN first
  kNombreSinMas = 4,     // attributes of one RDN joined by a blank, not " + "
};

std::string TextoNombre(const X509_NAME* nombre, unsigned formato);

// The subject as the data rows and the verifiers give it.
inline std::string SujetoX500(const X509* c) {
  return TextoNombre(X509_get_subject_name(c), kNombreX500 | kNombreInverso);
}

// The values of a DN text, each followed by '*' (at most 449 characters of
// input and of output); the DN is cut at '=' and ',' alternately, empty
// pieces skipped, quotes not special.
std::string ValoresDNTexto(std::string_view dn);

}  // namespace qz::kr
