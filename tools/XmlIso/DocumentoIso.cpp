/*
 * Parses one ISO 20022 XML file with libxml2 and reduces it to totals in cents, one per payment
 * block and one for the file. LeeDocumentoIso works from the outside in: file, message element,
 * group header, then the blocks and their transactions. The first check that fails ends the
 * reading through Falla. The lookup helpers accept a null node, so a missing element arrives at
 * the format checks as an empty text and is refused there.
 */
#include "tools/XmlIso/DocumentoIso.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::xmliso {

namespace {

using qz::texto::FormatoC;

// Ceiling for the total of a file, well under the int64 maximum of about 9.2e18. The largest
// amount LeeImporte lets through is 99999999999999999 cents: ten of those fit and leave room for 9
// cents, an eleventh is refused.
constexpr std::int64_t kTopeCentimos = 999999999999999999;  // 18 digits

// Frees the tree on each early return of LeeDocumentoIso. The xmlNode pointers used here point
// into that tree and must not outlive it.
struct LiberaDocumento {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// libxml2 keeps prefix and namespace apart from the name, so a prefixed element matches too and
// its namespace is not looked at. The type test passes over the text nodes that indentation leaves
// between elements.
bool Llamado(const xmlNode* n, std::string_view nombre) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && nombre == reinterpret_cast<const char*>(n->name);
}

// Direct children only, in document order; a null parent gives an empty list, which lets calls be
// chained.
std::vector<const xmlNode*> Hijos(const xmlNode* padre, std::string_view nombre) {
  std::vector<const xmlNode*> r;
  if (padre == nullptr) return r;
  for (const xmlNode* n = padre->children; n != nullptr; n = n->next)
    if (Llamado(n, nombre)) r.push_back(n);
  return r;
}

const xmlNode* Hijo(const xmlNode* padre, std::string_view nombre) {
  const auto h = Hijos(padre, nombre);
  return h.empty() ? nullptr : h.front();
}

// The element's text with the blanks around it removed (XML collapses them
// in these simple types).
std::string Texto(const xmlNode* n) {
  if (n == nullptr) return {};
  // The content comes as a fresh copy that has to be released with xmlFree, so it goes into a
  // std::string first.
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  const auto primero = s.find_first_not_of(" \t\r\n");
  if (primero == std::string::npos) return {};
  // " 12.50\n" has its first kept character at 1 and its last at 5, so 5 characters are taken.
  return s.substr(primero, s.find_last_not_of(" \t\r\n") - primero + 1);
}

bool Digitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// An amount of the message: digits, optionally a point and one or two
// decimals, as cents. At most 15 whole digits, so that any sum fits.
bool LeeImporte(const std::string& s, std::int64_t* centimos) {
  const auto punto = s.find('.');
  // Without a point, find gives npos and the whole text is the integer part. "12.5" makes 1200 +
  // 50 = 1250 cents and "12.05" makes 1205; "12." and ".5" are refused because one side is empty.
  const std::string_view entero = std::string_view(s).substr(0, punto);
  const std::string_view decimales = punto == std::string::npos ? std::string_view() : std::string_view(s).substr(punto + 1);
  if (!Digitos(entero) || entero.size() > 15 || decimales.size() > 2) return false;
  if (punto != std::string::npos && !Digitos(decimales)) return false;
  std::int64_t c = 0;
  for (char d : entero) c = c * 10 + (d - '0');
  c *= 100;
  if (!decimales.empty()) c += (decimales[0] - '0') * 10 + (decimales.size() > 1 ? decimales[1] - '0' : 0);
  *centimos = c;
  return true;
}

// YYYY-MM-DDThh:mm:ss, then anything (fractions, a time zone).
bool FechaHora(std::string_view s) {
  // A 'd' stands for a digit, the rest must match literally. This tests the shape, not the
  // calendar; sizeof counts the final NUL, hence the - 1.
  static constexpr char kForma[] = "dddd-dd-ddTdd:dd:dd";
  if (s.size() < sizeof kForma - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof kForma; ++i) {
    const bool ok = kForma[i] == 'd' ? s[i] >= '0' && s[i] <= '9' : s[i] == kForma[i];
    if (!ok) return false;
  }
  return true;
}

// Starts from a new document, so totals gathered before the failure are not handed out with it.
DocumentoIso Falla(int codigo, std::string motivo) {
  DocumentoIso d;
  d.codigo = codigo;
  d.motivo = std::move(motivo);
  return d;
}

// The amount of one transaction: its instructed amount or, in a transfer,
// the amount of its equivalent amount.
const xmlNode* NodoImporte(const xmlNode* operacion, TipoMensaje tipo) {
  if (tipo == TipoMensaje::Adeudos) return Hijo(operacion, "InstdAmt");
  const xmlNode* importe = Hijo(operacion, "Amt");
  if (const xmlNode* instruido = Hijo(importe, "InstdAmt")) return instruido;
  return Hijo(Hijo(importe, "EqvtAmt"), "Amt");
}

}  // namespace

std::string TextoImporte(std::int64_t centimos) {
  // The sign is written apart because -5 / 100 is 0 and would lose it: -5 cents gives "-0.05".
  return FormatoC("%s%lld.%02lld", centimos < 0 ? "-" : "", static_cast<long long>((centimos < 0 ? -centimos : centimos) / 100),
                  static_cast<long long>((centimos < 0 ? -centimos : centimos) % 100));
}

DocumentoIso LeeDocumentoIso(const std::string& ruta, TipoMensaje tipo) {
  const char* mensaje = tipo == TipoMensaje::Transferencias ? "CstmrCdtTrfInitn" : "CstmrDrctDbtInitn";
  const char* operaciones = tipo == TipoMensaje::Transferencias ? "CdtTrfTxInf" : "DrctDbtTxInf";

  // Read from a descriptor, so that the path is never taken for a URL; no
  // network access and no external DTD. The file often lies in an
  // application's directory, which others write: a link or FIFO put there
  // is refused, never followed nor waited on.
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) return Falla(kNoValidado, qz::texto::TextoErrno(errno) + ": \"" + ruta + "\"");
  // Clears what an earlier parse may have left, so that the error read below belongs to this one.
  xmlResetLastError();
  std::unique_ptr<xmlDoc, LiberaDocumento> documento(
      xmlReadFd(fd, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  ::close(fd);
  if (!documento) {
    const xmlError* e = xmlGetLastError();
    std::string causa = e && e->message ? e->message : "documento vacío";
    while (!causa.empty() && causa.back() == '\n') causa.pop_back();
    return Falla(kNoValidado, FormatoC("XML mal formado (línea %d): ", e ? e->line : 0) + qz::texto::Utf8ACp1252(causa));
  }

  const xmlNode* raiz = xmlDocGetRootElement(documento.get());
  const xmlNode* inicio = Llamado(raiz, "Document") ? Hijo(raiz, mensaje) : nullptr;
  if (inicio == nullptr) return Falla(kNoValidado, std::string("El documento no es un mensaje ") + mensaje + ".");

  const xmlNode* cabecera = Hijo(inicio, "GrpHdr");
  if (cabecera == nullptr) return Falla(kNoValidado, "Falta la cabecera del mensaje (GrpHdr).");
  const std::string id = Texto(Hijo(cabecera, "MsgId"));
  if (id.empty() || id.size() > 35) return Falla(kNoValidado, "Identificador del mensaje (MsgId) vacío o de más de 35 caracteres.");
  if (!FechaHora(Texto(Hijo(cabecera, "CreDtTm"))))
    return Falla(kNoValidado, "Fecha y hora de creación (CreDtTm) incorrecta.");
  const std::string numero = Texto(Hijo(cabecera, "NbOfTxs"));
  // Also guarantees that numero is not empty, which the size() - 1 in the later comparison needs.
  if (!Digitos(numero) || numero.size() > 15)
    return Falla(kNoValidado, "Número de operaciones (NbOfTxs) incorrecto.");
  if (Hijo(cabecera, "InitgPty") == nullptr) return Falla(kNoValidado, "Falta la parte iniciadora (InitgPty).");
  // CtrlSum is optional. The node pointer, not a control of 0, tells whether it was present.
  const xmlNode* nodoControl = Hijo(cabecera, "CtrlSum");
  std::int64_t control = 0;
  if (nodoControl != nullptr && !LeeImporte(Texto(nodoControl), &control))
    return Falla(kNoValidado, "Suma de control (CtrlSum) incorrecta.");

  DocumentoIso d;
  long long cuenta = 0;
  for (const xmlNode* bloque : Hijos(inicio, "PmtInf")) {
    const auto lista = Hijos(bloque, operaciones);
    if (lista.empty()) return Falla(kSinFicherosLogicos, FormatoC("El bloque de pago %zu no tiene operaciones.", d.bloques.size() + 1));
    std::int64_t suma = 0;
    for (const xmlNode* operacion : lista) {
      std::int64_t importe = 0;
      if (!LeeImporte(Texto(NodoImporte(operacion, tipo)), &importe))
        return Falla(kNoValidado, FormatoC("Importe incorrecto en la operación %lld.", cuenta + 1));
      // 15 whole digits each: a sum that would not fit is no real file.
      if (importe > kTopeCentimos - d.centimos - suma)
        return Falla(kNoValidado, "La suma de los importes es demasiado grande.");
      // d.centimos + suma stays at or below kTopeCentimos. The test above subtracts instead of
      // adding, so it cannot overflow either.
      suma += importe;
      ++cuenta;
    }
    d.bloques.push_back(suma);
    d.centimos += suma;
  }
  if (d.bloques.empty()) return Falla(kSinFicherosLogicos, "El mensaje no tiene bloques de pago (PmtInf).");
  // Compared as text, without leading zeros: "0012" becomes "12". For "000" the search gives npos
  // and min keeps the last zero, "0", which cannot match since there is at least one transaction
  // by now.
  if (std::to_string(cuenta) != numero.substr(std::min(numero.find_first_not_of('0'), numero.size() - 1)))
    return Falla(kNoValidado, FormatoC("El número de operaciones (NbOfTxs) es %s y el mensaje tiene %lld.", numero.c_str(), cuenta));
  // Both sides are cents, so "100.5" and "100.50" agree.
  if (nodoControl != nullptr && control != d.centimos)
    return Falla(kNoValidado, "La suma de control (CtrlSum) es " + TextoImporte(control) + " y los importes suman " +
                                  TextoImporte(d.centimos) + ".");
  return d;
}

}  // namespace qz::xmliso
