/*
 * Turns X.509 names into cp1252 text and reduces such text to its bare values for comparison.
 * TextoNombre groups the entries into RDNs, chooses their order and separators from the format
 * bits, and builds each piece from a type name and a value that is converted first and quoted
 * afterwards. ValoresDNTexto works the other way, on text alone, and knows nothing of that
 * quoting. No state is kept between calls, but stored DN texts are compared with this output, so a
 * change in names, separators or quoting changes which certificates are found.
 */
#include "crypto/kr/NombreDN.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <cstring>
#include <vector>

#include "platform/texto.h"

namespace qz::kr {

namespace {

struct NombreCorto {
  const char* oid;
  const char* nombre;
};

// The short names of the X.500 form; any other type shows as "OID.<dotted>".
constexpr NombreCorto kNombres[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.4", "SN"},
    {"2.5.4.5", "SERIALNUMBER"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "S"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.12", "T"},
    {"2.5.4.13", "Description"},
    {"2.5.4.17", "PostalCode"},
    {"2.5.4.18", "POBox"},
    {"2.5.4.20", "Phone"},
    {"2.5.4.42", "G"},
    {"2.5.4.43", "I"},
    {"2.5.4.46", "dnQualifier"},
    {"1.2.840.113549.1.9.1", "E"},
    {"0.9.2342.19200300.100.1.25", "DC"},
};

std::string NombreTipo(const ASN1_OBJECT* obj) {
  char oid[128];
  // The last argument asks for the dotted number, so the result does not depend on OpenSSL's own
  // names. The return value is the full length needed; one that does not fit would be a cut
  // number, and gives a bare "OID." instead.
  const int n = OBJ_obj2txt(oid, sizeof oid, obj, 1);
  if (n <= 0 || n >= static_cast<int>(sizeof oid)) return "OID.";
  for (const auto& t : kNombres)
    if (std::strcmp(t.oid, oid) == 0) return t.nombre;
  return std::string("OID.") + oid;
}

std::string ValorCp1252(const ASN1_STRING* valor) {
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, valor);
  if (n < 0) {
    // Not a string type: its bytes in hexadecimal, as the platform shows them.
    static const char kHex[] = "0123456789ABCDEF";
    // The bytes 05 00 become #0500, and since '#' is a character that calls for quotes, AnadeValor
    // then puts the text in quotes.
    std::string s = "#";
    const unsigned char* d = ASN1_STRING_get0_data(valor);
    for (int i = 0; i < ASN1_STRING_length(valor); ++i) {
      s += kHex[d[i] >> 4];
      s += kHex[d[i] & 15];
    }
    return s;
  }
  std::string r = qz::texto::Utf8ACp1252(std::string_view(reinterpret_cast<char*>(utf8), static_cast<size_t>(n)));
  OPENSSL_free(utf8);
  return r;
}

bool EsCaracterCitable(char c) {
  switch (c) {
    case '+': case ',': case '"': case '=': case '<': case '>': case ';': case '#': case '\n':
      return true;
    default:
      return false;
  }
}

// A value in double quotes when it holds a separator or starts or ends with a
// blank; quotes inside are doubled.
void AnadeValor(std::string& out, const std::string& v) {
  // The value Gil "Ana" is written as "Gil ""Ana""".
  bool citar = !v.empty() && (v.front() == ' ' || v.back() == ' ');
  for (char c : v) citar = citar || EsCaracterCitable(c);
  if (!citar) {
    out += v;
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string TextoNombre(const X509_NAME* nombre, unsigned formato) {
  // Entries grouped into RDNs (entries of one RDN share their set number).
  std::vector<std::vector<const X509_NAME_ENTRY*>> rdns;
  const int n = X509_NAME_entry_count(nombre);
  int conjuntoAnterior = -1;
  for (int i = 0; i < n; ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(nombre, i);
    const int conjunto = X509_NAME_ENTRY_set(e);
    // Entries of one RDN are adjacent, so a change of set number is enough to begin a new group.
    if (rdns.empty() || conjunto != conjuntoAnterior) rdns.emplace_back();
    rdns.back().push_back(e);
    conjuntoAnterior = conjunto;
  }
  const bool inverso = formato & kNombreInverso;
  const char* sepAtributos = (formato & kNombreSinMas) ? " " : " + ";
  std::string out;
  for (std::size_t i = 0; i < rdns.size(); ++i) {
    // Only the order of the RDNs is reversed; attributes inside one keep theirs. With C, O and CN
    // stored, index 3 - 1 - 0 = 2 puts CN first.
    const auto& rdn = rdns[inverso ? rdns.size() - 1 - i : i];
    if (i) out += ", ";
    for (std::size_t j = 0; j < rdn.size(); ++j) {
      if (j) out += sepAtributos;
      if (!(formato & kNombreSimple)) {
        out += NombreTipo(X509_NAME_ENTRY_get_object(rdn[j]));
        out += '=';
      }
      AnadeValor(out, ValorCp1252(X509_NAME_ENTRY_get_data(rdn[j])));
    }
  }
  return out;
}

std::string ValoresDNTexto(std::string_view dn) {
  constexpr std::size_t kMax = 449;
  std::string trabajo(dn.substr(0, kMax));
  trabajo = trabajo.c_str();  // a NUL inside ends the text, as in C
  std::string out;
  char* resto = nullptr;
  // "CN=Ana Gil, O=Empresa" gives "Ana Gil*Empresa*". A comma inside quotes still cuts: O="Gil,
  // SA" gives "Gil* with its opening quote, and the rest is dropped as a type without a value.
  char* tipo = strtok_r(trabajo.data(), "=", &resto);
  while (tipo) {
    char* valor = strtok_r(nullptr, ",", &resto);
    if (!valor) break;
    out += valor;
    out += '*';
    tipo = strtok_r(nullptr, "=", &resto);
  }
  if (out.size() > kMax) out.resize(kMax);
  return out;
}

}  // namespace qz::kr
