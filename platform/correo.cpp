/*
 * Sends one mail over SMTP with libcurl: the server and the addresses are checked, the attachments
 * read, and the whole MIME message composed in memory before one transfer carries it. Envia drives
 * this: UrlServidor and DivideDirecciones refuse bad input first, ComponeMensaje builds headers
 * and parts with the encoders, and Lee feeds the result to libcurl. A failure comes back as a
 * Resultado with its class and a Spanish text. Registry settings count only when the caller runs
 * AplicaAjustesRegistro on its Servidor before Envia. Between calls nothing is kept here but
 * libcurl's global start.
 */
#include "correo.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "ficheros.h"
#include "registry.h"
#include "texto.h"

namespace qz::correo {

namespace {

// Taken when the server's text names no port.
constexpr int kPuertoSmtp = 25;
// Bytes per encoded word of a subject: 30 bytes make 40 base64 characters,
// which with "=?windows-1252?B?" and "?=" keep each word, and its line
// behind "Subject: ", within 76.
constexpr std::size_t kBytesPorPalabra = 30;
// Characters of an attachment's name per header line.
constexpr std::size_t kParametroPorLinea = 48;
// A plain subject longer than this is encoded, so that its header line is
// folded and stays within the 998 characters a line may have.
constexpr std::size_t kAsuntoLlanoMaximo = 900;

// Space and tab only: a CR or LF survives Recorta, so the checks after it still see it and refuse
// the text.
bool EsBlanco(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and lives no longer than it; a text of blanks alone
// gives an empty view.
std::string_view Recorta(std::string_view s) {
  while (!s.empty() && EsBlanco(s.front())) s.remove_prefix(1);
  while (!s.empty() && EsBlanco(s.back())) s.remove_suffix(1);
  return s;
}

// Accepts printable ASCII without the characters that have a meaning in an address header, since
// the address goes unescaped into "To:" and between "<" and ">" in the envelope. No '@' is asked
// for, so a local name such as "root" passes; a display name or a non-ASCII letter does not.
bool EsDireccionLlana(std::string_view d) {
  if (d.empty()) return false;
  for (const char ch : d) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) return false;
    if (std::strchr("<>(),;:\"[]\\", ch) != nullptr) return false;
  }
  return true;
}

// "host", "host:port", "[v6]" or "[v6]:port" into a URL; false when the text
// is anything else (so that it can never add a path, a login or a query).
bool UrlServidor(std::string_view texto, std::string& url) {
  std::string_view s = Recorta(texto);
  std::string_view host, puerto;
  if (!s.empty() && s.front() == '[') {
    const std::size_t cierre = s.find(']');
    // The bracket at index 1 is "[]", an empty address.
    if (cierre == std::string_view::npos || cierre < 2) return false;
    host = s.substr(0, cierre + 1);
    for (const char c : host.substr(1, host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    s.remove_prefix(cierre + 1);
    if (!s.empty()) {
      if (s.front() != ':') return false;
      puerto = s.substr(1);
      if (puerto.empty()) return false;
    }
  } else {
    const std::size_t dos = s.find(':');
    // Without a colon `dos` is npos and the host is the whole text. A v6 address without brackets
    // fails further on: "::1" has an empty host, and "fe80::1" leaves ":1" as its port.
    host = s.substr(0, dos);
    if (dos != std::string_view::npos) {
      puerto = s.substr(dos + 1);
      if (puerto.empty()) return false;
    }
    if (host.empty()) return false;
    for (const char c : host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
  }
  long long numero = kPuertoSmtp;
  // Whatever else LeeEntero may take as a number, the last test lets only digits through, so a
  // sign or a blank in the port is refused.
  if (!puerto.empty() && (!texto::LeeEntero(puerto, numero) || numero < 1 || numero > 65535 ||
                          puerto.find_first_not_of("0123456789") != std::string_view::npos))
    return false;
  url = "smtp://" + std::string(host) + ":" + std::to_string(numero);
  return true;
}

std::string Base64(std::string_view datos) {
  // Four characters for each three bytes begun, and one more for the NUL that EVP_EncodeBlock
  // writes: 30 bytes need 41, and the resize then leaves 40. The size must fit an int; the callers
  // pass 57 bytes at most.
  std::string r(4 * ((datos.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                reinterpret_cast<const unsigned char*>(datos.data()), static_cast<int>(datos.size()));
  r.resize(static_cast<std::size_t>(n));
  return r;
}

// Base64 in lines of 76 characters, each ended by CR LF.
std::string Base64EnLineas(std::string_view datos) {
  std::string r;
  // 57 bytes are 19 groups of three and give 76 characters. As 57 is a multiple of three, '='
  // padding can only fall on the last line, and the lines together decode as one block.
  for (std::size_t i = 0; i < datos.size(); i += 57) {
    r += Base64(datos.substr(i, 57));
    r += "\r\n";
  }
  return r;
}

// Gives two digits per byte, so 16 bytes make the 32 characters of a Message-ID.
std::string Hexadecimal(std::size_t bytes) {
  std::vector<unsigned char> v(bytes);
  if (RAND_bytes(v.data(), static_cast<int>(v.size())) != 1) {
    // Only unique, not secret: the time and the address of a local do.
    const auto t = static_cast<unsigned long long>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&v);
    for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<unsigned char>(t >> (8 * (i % 8)));
  }
  static const char kHex[] = "0123456789abcdef";
  std::string r;
  for (const unsigned char c : v) {
    r += kHex[c >> 4];
    r += kHex[c & 15];
  }
  return r;
}

// The Date header's value, in English and with the local offset.
std::string FechaCorreo(std::time_t t) {
  // Tables of its own, since the day and month names of strftime follow the process's locale.
  static const char* const kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm tm{};
  localtime_r(&t, &tm);
  // tm_gmtoff counts seconds east of UTC. The sign is taken off before dividing, so that hours and
  // minutes both come out positive: -12600 gives -210 minutes, then '-' and 210, written "-0330".
  long minutos = tm.tm_gmtoff / 60;
  const char signo = minutos < 0 ? '-' : '+';
  if (minutos < 0) minutos = -minutos;
  char r[64];
  std::snprintf(r, sizeof r, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDias[tm.tm_wday % 7], tm.tm_mday,
                kMeses[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, signo, minutos / 60,
                minutos % 60);
  return r;
}

// The Content-Disposition of an attachment: a short printable ASCII name as
// a quoted string; any other in the RFC 2231 form (windows-1252, percent
// escapes), cut into numbered pieces so that no line grows past 78.
std::string DisposicionAdjunto(std::string_view nombre) {
  bool llano = !nombre.empty() && nombre.size() <= kParametroPorLinea;
  for (const char ch : nombre) {
    const auto c = static_cast<unsigned char>(ch);
    // A quote or a backslash would need escaping inside the quoted string, and a line break would
    // start a new header line, so such names take the encoded form.
    if (c < 0x20 || c >= 0x7F || ch == '"' || ch == '\\') llano = false;
  }
  if (llano) return "attachment; filename=\"" + std::string(nombre) + "\"";

  static const char kHex[] = "0123456789ABCDEF";
  // Starts with one empty piece, so that an empty name still yields a parameter.
  std::vector<std::string> trozos(1);
  for (const char ch : nombre) {
    const auto c = static_cast<unsigned char>(ch);
    std::string escape(1, ch);
    if (!std::isalnum(c) && std::strchr("!#$&+-.^_`|~", ch) == nullptr) escape = {'%', kHex[c >> 4], kHex[c & 15]};
    // The new piece is begun before the escape that would not fit, so an escape such as "%F1" is
    // never split between two lines.
    if (trozos.back().size() + escape.size() > kParametroPorLinea) trozos.emplace_back();
    trozos.back() += escape;
  }
  std::string r = "attachment";
  for (std::size_t i = 0; i < trozos.size(); ++i) {
    r += ";\r\n filename*";
    // A name in one piece gives "filename*=", one in several "filename*0*=", "filename*1*=" and so
    // on. The charset stands only in the first piece and holds for all of them.
    if (trozos.size() > 1) r += std::to_string(i) + "*";
    r += "=";
    if (i == 0) r += "windows-1252''";
    r += trozos[i];
  }
  return r;
}

// Must run before the first curl_easy_init. With call_once, threads sending their first mail at
// the same moment wait for a single initialisation.
void InicioGlobal() {
  static std::once_flag una;
  std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How far libcurl has read the message. It points to the text without owning it, so the text must
// stay alive and unchanged until the transfer ends.
struct Lectura {
  const std::string* datos;
  std::size_t posicion;
};

// libcurl's read callback: copies as much as fits in `tam * n` bytes and moves on. Once nothing is
// left it returns 0, which tells libcurl that the message has ended.
std::size_t Lee(char* destino, std::size_t tam, std::size_t n, void* usuario) {
  auto* l = static_cast<Lectura*>(usuario);
  const std::size_t quedan = l->datos->size() - l->posicion;
  const std::size_t k = std::min(quedan, tam * n);
  std::memcpy(destino, l->datos->data() + l->posicion, k);
  l->posicion += k;
  return k;
}

// Groups libcurl's codes by what the user is told. A code not listed falls to Rechazo, whether the
// server refused a recipient or the connection broke midway.
Fallo ClaseDeError(CURLcode c) {
  switch (c) {
    case CURLE_OK: return Fallo::Ninguno;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return Fallo::Conexion;
    case CURLE_OPERATION_TIMEDOUT: return Fallo::Tiempo;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS: return Fallo::Tls;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR: return Fallo::Autenticacion;
    default: return Fallo::Rechazo;
  }
}

// Each text takes two strings in this order, the server and the detail, because Envia passes both
// to FormatoC; a new text must keep them.
const char* TextoFallo(Fallo f) {
  switch (f) {
    case Fallo::Conexion: return "No se ha podido conectar con el servidor SMTP %s (%s)";
    case Fallo::Tiempo: return "El servidor SMTP %s no ha respondido a tiempo (%s)";
    case Fallo::Tls: return "No se ha podido establecer una conexión segura con el servidor SMTP %s (%s)";
    case Fallo::Autenticacion: return "El servidor SMTP %s ha rechazado el usuario o la contraseña (%s)";
    default: return "El servidor SMTP %s no ha aceptado el correo (%s)";
  }
}

// For failures found before any transfer: `codigo` and `enviado` stay at their defaults.
Resultado FalloLocal(Fallo f, std::string causa) {
  Resultado r;
  r.fallo = f;
  r.causa = std::move(causa);
  return r;
}

}  // namespace

// A value that is absent, empty or zero leaves what the caller had set. Zero must not get through:
// libcurl reads a total time of 0 as no limit, and a connection time of 0 as its own default.
void AplicaAjustesRegistro(Servidor& s) {
  std::string ca;
  if (registro::LeeCadena(registro::kClaveQuillexQZ, "CAServidorSMTP", ca) == registro::Resultado::Ok && !ca.empty())
    s.ficheroCA = ca;
  std::uint32_t ms = 0;
  if (registro::LeeDword(registro::kClaveQuillexQZ, "TiempoConexionSMTP", ms) == registro::Resultado::Ok && ms > 0)
    s.esperaConexionMs = static_cast<long>(ms);
  if (registro::LeeDword(registro::kClaveQuillexQZ, "TiempoEnvioSMTP", ms) == registro::Resultado::Ok && ms > 0)
    s.esperaTotalMs = static_cast<long>(ms);
}

// Splits at commas and semicolons and skips empty pieces: "a@x;;b@y," gives two addresses.
// Repeated ones are kept. An empty list succeeds with no addresses, so the caller must check for
// that; one bad piece empties the result and is copied to `mala`.
bool DivideDirecciones(std::string_view lista, std::vector<std::string>& direcciones, std::string* mala) {
  direcciones.clear();
  std::size_t inicio = 0;
  // `inicio` may equal the size, after a final separator or with an empty list: the piece is then
  // empty, and `fin + 1` goes past the size and ends the loop.
  while (inicio <= lista.size()) {
    std::size_t fin = lista.find_first_of(",;", inicio);
    if (fin == std::string_view::npos) fin = lista.size();
    const std::string_view pieza = Recorta(lista.substr(inicio, fin - inicio));
    // A line break inside a piece is never trimmed away: it makes it invalid.
    if (!pieza.empty()) {
      if (!EsDireccionLlana(pieza)) {
        if (mala != nullptr) *mala = std::string(pieza);
        direcciones.clear();
        return false;
      }
      direcciones.emplace_back(pieza);
    }
    inicio = fin + 1;
  }
  return true;
}

std::string AsuntoCodificado(std::string_view asunto) {
  std::string limpio;
  bool llano = true;
  for (std::size_t i = 0; i < asunto.size(); ++i) {
    const auto c = static_cast<unsigned char>(asunto[i]);
    // Control characters become spaces, so that no subject can start a header line of its own; a
    // CR LF pair counts as one.
    if (c < 0x20 || c == 0x7F) {
      if (c == '\r' && i + 1 < asunto.size() && asunto[i + 1] == '\n') ++i;
      limpio += ' ';
    } else {
      if (c >= 0x80) llano = false;
      limpio += static_cast<char>(c);
    }
  }
  // A plain subject holding "=?" is encoded too, or a mail reader could take it for an encoded
  // word.
  if (llano && limpio.size() <= kAsuntoLlanoMaximo && limpio.find("=?") == std::string::npos) return limpio;
  std::string r;
  // Cutting anywhere is allowed because windows-1252 has one byte per character: 70 bytes make
  // words of 30, 30 and 10. The space after each line break marks the header as continued.
  for (std::size_t i = 0; i < limpio.size(); i += kBytesPorPalabra) {
    if (i) r += "\r\n ";
    r += "=?windows-1252?B?" + Base64(std::string_view(limpio).substr(i, kBytesPorPalabra)) + "?=";
  }
  return r;
}

// CR LF, a lone CR and a lone LF all come out as CR LF, and no other line ends are written but
// soft breaks.
std::string QuotedPrintable(std::string_view t) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string r;
  std::size_t columna = 0;
  auto pon = [&](const char* trozo, std::size_t n) {
    // 75 characters and the "=" of a soft break make the 76 a line may have.
    if (columna + n > 75) {
      r += "=\r\n";
      columna = 0;
    }
    r.append(trozo, n);
    columna += n;
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      r += "\r\n";
      columna = 0;
      continue;
    }
    // A blank just before a line end or the end of the text is written as a code ("=20"), since
    // mail systems may drop blanks at the end of a line.
    const bool finDeLinea = i + 1 == t.size() || t[i + 1] == '\r' || t[i + 1] == '\n';
    const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !finDeLinea);
    if (literal) {
      const char ch = static_cast<char>(c);
      pon(&ch, 1);
    } else {
      // '=' itself becomes "=3D", and the byte F1 becomes "=F1".
      const char codigo[3] = {'=', kHex[c >> 4], kHex[c & 15]};
      pon(codigo, 3);
    }
  }
  return r;
}

// The recipients are written into "To:" as they come, so they must have passed DivideDirecciones.
// Each attachment is a pair of name and content.
std::string ComponeMensaje(const Correo& correo, const std::vector<std::string>& destinatarios,
                           const std::vector<std::pair<std::string, std::string>>& adjuntos) {
  const std::string remitente(Recorta(correo.remitente));
  // The sender's domain serves for the Message-ID; a sender without '@' gets "localhost".
  const std::size_t arroba = remitente.rfind('@');
  const std::string dominio = arroba == std::string::npos ? "localhost" : remitente.substr(arroba + 1);

  std::string m;
  m += "Date: " + FechaCorreo(std::time(nullptr)) + "\r\n";
  m += "From: " + remitente + "\r\n";
  m += "To: ";
  // One address per line, the later ones behind a space as continuation, so that a long list makes
  // no long line.
  for (std::size_t i = 0; i < destinatarios.size(); ++i) {
    if (i) m += ",\r\n ";
    m += destinatarios[i];
  }
  m += "\r\n";
  m += "Subject: " + AsuntoCodificado(correo.asunto) + "\r\n";
  m += "Message-ID: <" + Hexadecimal(16) + "@" + dominio + ">\r\n";
  m += "MIME-Version: 1.0\r\n";

  // The text with its own headers. Without attachments these close the mail's header block; with
  // them the same string becomes the first part of the multipart body.
  const std::string texto =
      "Content-Type: text/plain; charset=windows-1252\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n" +
      QuotedPrintable(correo.cuerpo);
  // The message ends with a line end; in a multipart message the one before
  // a boundary belongs to the boundary, so the text keeps its own.
  if (adjuntos.empty()) return m + texto + (texto.ends_with("\r\n") ? "" : "\r\n");

  // "=_" never occurs in quoted-printable or base64 text.
  const std::string limite = "=_QZ_" + Hexadecimal(12);
  m += "Content-Type: multipart/mixed; boundary=\"" + limite + "\"\r\n\r\n";
  m += "--" + limite + "\r\n" + texto + "\r\n";
  for (const auto& [nombre, datos] : adjuntos) {
    m += "--" + limite + "\r\n";
    m += "Content-Type: application/octet-stream\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "Content-Disposition: " + DisposicionAdjunto(nombre) + "\r\n\r\n";
    // An empty file adds nothing here: the next boundary follows directly on the blank line that
    // ends the part's headers.
    m += Base64EnLineas(datos);
  }
  m += "--" + limite + "--\r\n";
  return m;
}

// All checks and file reads come before libcurl is touched, so a wrong address or an unreadable
// attachment means that nobody gets the mail, not even the valid recipients.
Resultado Envia(const Servidor& servidor, const Correo& correo) {
  std::string url;
  if (!UrlServidor(servidor.direccion, url))
    return FalloLocal(Fallo::Datos, "El servidor SMTP \"" + servidor.direccion + "\" no es válido");
  std::vector<std::string> remitente, destinatarios;
  std::string mala;
  // Exactly one sender: an empty text splits successfully into none, and a list of two is refused
  // as well.
  if (!DivideDirecciones(correo.remitente, remitente, &mala) || remitente.size() != 1)
    return FalloLocal(Fallo::Datos, "La dirección del remitente \"" + correo.remitente + "\" no es válida");
  if (!DivideDirecciones(correo.destinatarios, destinatarios, &mala))
    return FalloLocal(Fallo::Datos, "La dirección de correo \"" + mala + "\" no es válida");
  if (destinatarios.empty()) return FalloLocal(Fallo::Datos, "El correo no tiene destinatario");

  std::vector<std::pair<std::string, std::string>> adjuntos;
  for (const std::string& ruta : correo.adjuntos) {
    std::string datos;
    int error = 0;
    if (!ficheros::LeeFichero(ruta, datos, &error))
      return FalloLocal(Fallo::Adjunto,
                        "No se ha podido leer el fichero adjunto " + ruta + ": " + texto::TextoErrno(error));
    adjuntos.emplace_back(ficheros::NombreDeRuta(ruta), std::move(datos));
  }
  const std::string mensaje = ComponeMensaje(correo, destinatarios, adjuntos);

  InicioGlobal();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return FalloLocal(Fallo::Datos, "No se ha podido preparar el envío del correo");

  curl_slist* rcpt = nullptr;
  // curl_slist_append copies the string, so the temporary may go. The envelope lists the same
  // addresses as "To:".
  for (const std::string& d : destinatarios) rcpt = curl_slist_append(rcpt, ("<" + d + ">").c_str());
  const std::string from = "<" + remitente[0] + ">";
  // libcurl copies the string options but keeps mere pointers to `lectura`, `error` and `rcpt`, so
  // all three must outlive the transfer.
  Lectura lectura{&mensaje, 0};
  char error[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
  // other threads are running.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Lee);
  curl_easy_setopt(curl, CURLOPT_READDATA, &lectura);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mensaje.size()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, servidor.esperaConexionMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, servidor.esperaTotalMs);
  // A login needs both name and password; with only one of them the mail goes without login and
  // `servidor.tls` holds as given. With both, even Tls::No turns into Obligatoria.
  const bool login = !servidor.usuario.empty() && !servidor.password.empty();
  // A password never crosses the network in the clear.
  const Tls tls = login ? Tls::Obligatoria : servidor.tls;
  // SiSeOfrece goes on unencrypted when the server offers no TLS; Obligatoria fails instead, and
  // ClaseDeError reports that as Tls.
  switch (tls) {
    case Tls::No: curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE)); break;
    case Tls::SiSeOfrece: curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY)); break;
    case Tls::Obligatoria: curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)); break;
  }
  if (!servidor.ficheroCA.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, servidor.ficheroCA.c_str());
  // SASL carries user names and passwords in UTF-8.
  const std::string usuario = texto::Cp1252AUtf8(servidor.usuario);
  const std::string password = texto::Cp1252AUtf8(servidor.password);
  if (login) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, usuario.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  }

  // Blocks until the mail is accepted or fails, or until `esperaTotalMs` runs out.
  const CURLcode c = curl_easy_perform(curl);
  // The list remains the caller's, and libcurl reads it during the transfer, so it is freed only
  // now.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);

  Resultado r;
  r.codigo = static_cast<int>(c);
  r.fallo = ClaseDeError(c);
  r.enviado = c == CURLE_OK;
  if (!r.enviado) {
    // `error` began empty, so a first character shows that libcurl left a detail; otherwise the
    // general text for the code is used.
    const std::string detalle = error[0] ? error : curl_easy_strerror(c);
    r.causa = texto::FormatoC(TextoFallo(r.fallo), std::string(Recorta(servidor.direccion)).c_str(), detalle.c_str());
  }
  return r;
}

}  // namespace qz::correo
