// What ExportaDN knows without a window: its command line, the rows of a
// certificate store with their validation and expiry marks, and the text
// it hands a certificate's identity over in.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace qz::exportadn {

// "-f<file>" at the start: the hand-over file (up to the first blank); "-i"
// anywhere after the first character: the picker text (all after it). Either
// one starts the picker mode.
struct Argumentos {
  std::string salida;
  std::string selector;
  bool Selector() const { return !salida.empty() || !selector.empty(); }
};
Argumentos LeeLineaOrdenes(const std::string& linea);

// The hand-over text of a certificate: DN, issuer and serial number, each
// ended by CR LF.
std::string ListaCertificadosDN(const std::string& dn, const std::string& emisor, const std::string& serie);

enum class Marca { Ninguna, Error, Caduca };

struct FilaCertificado {
  std::string dn, validoHasta, emisor, serie, error;
  Marca marca = Marca::Ninguna;
};

// The expiry warning of a certificate valid until `validoHasta`
// ("dd/MM/yyyy..."), seen on the local day of `hoy`: the whole days left
// when they are 90 or fewer and the year is before 2039; -1 otherwise.
int DiasParaCaducar(const std::string& validoHasta, std::time_t hoy);

// Lists a store (prefix "", "OTHERS:", "CA:", "ROOT:", "USERDS:"), each
// certificate validated: the number found (rows appended), 0 for none, or
// the library's negative result (its text in `error`). When some were
// found, `anuncia` is told how many before the first is validated (the
// validation may take a while).
int ListaCertificados(const std::string& prefijo, std::time_t hoy, std::vector<FilaCertificado>& filas,
                      std::string& error, const std::function<void(int)>& anuncia = {});

// Whether this machine has a Quillex/QZ installation whose mail account
// (SMTP server and sender) can be read: the mail then goes through it.
bool HayCuentaCorreoInstalacion();

// Without one, the mail is handed to the desktop's mail program: the
// arguments of "xdg-email" (after the program's name) for a subject, a body
// and the recipients (separated by ';' or ','; blanks around each dropped),
// each value behind its own option word.
std::vector<std::string> ArgumentosProgramaCorreo(const std::string& destinatarios, const std::string& asunto,
                                                  const std::string& cuerpo);

// Why the mail program did not take the mail, in Spanish: its exit code
// (-1: it did not end by itself) with what that code means, then the last
// lines it printed (cp1252), which carry its own reason, each cut at 160
// characters.
std::string CausaFalloProgramaCorreo(int codigo, const std::string& salida);

}  // namespace qz::exportadn
