/*
 * Runs a Python SMTP server as a child process and exchanges everything with it through files in a
 * temporary directory. The constructor writes the certificate and credentials, starts a thread
 * that stays in EjecutaArgv while the server runs, and waits for the file "puerto" to learn the
 * port. Recibidos rebuilds the mails from the "mensaje-N" directories each time it is called.
 * Creating "parar" asks the server to end, and that must come before joining the thread.
 */
#include "tests/support/sumidero_smtp.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {

namespace {

// Debian's interpreter, where python3-aiosmtpd is installed (a python3
// earlier on PATH may be another one).
constexpr const char* kPython = "/usr/bin/python3";
// How long the server may take to start (it only bounds a broken start).
constexpr auto kArranque = std::chrono::seconds(30);

std::string LeeTexto(const std::string& ruta) {
  std::string datos;
  qz::ficheros::LeeFichero(ruta, datos);
  return datos;
}

// "PREFIJO:<x>" to x.
std::string EntreAngulos(const std::string& linea) {
  // Takes the first '<' and the last '>': "MAIL FROM:<a@b>" gives "a@b" and "<>" gives an empty
  // string, while a line without the pair comes back whole.
  const std::size_t a = linea.find('<'), b = linea.rfind('>');
  return a == std::string::npos || b == std::string::npos || b < a ? linea : linea.substr(a + 1, b - a - 1);
}

}  // namespace

// A final newline adds no empty line, but blank lines inside the text are kept. For "a\r\nb\n" the
// first newline is at 2 with "\r" before it, giving "a"; the next search starts at 3 and gives
// "b"; then inicio is 5, the size, and the loop ends.
std::vector<std::string> Lineas(const std::string& texto) {
  std::vector<std::string> r;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fin = texto.find('\n', inicio);
    if (fin == std::string::npos) fin = texto.size();
    r.push_back(texto.substr(inicio, fin > inicio && texto[fin - 1] == '\r' ? fin - 1 - inicio : fin - inicio));
    inicio = fin + 1;
  }
  return r;
}

SumideroSmtp::SumideroSmtp(const Opciones& opciones) {
  dir_ = CreaDirectorioTemporal("qzsmtp");
  std::vector<std::string> argv{kPython, DirectorioFuentes() + "/tests/support/sumidero_smtp.py", dir_};
  if (opciones.tls) {
    certificado_ = dir_ + "/servidor.pem";
    const std::string clave = dir_ + "/servidor.key";
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    const auto r = qz::proceso::EjecutaArgv(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         clave, "-out", certificado_, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1,DNS:localhost"},
        op);
    // Returning here leaves puerto_ at 0 and no thread started, so Listo() is false and the
    // destructor only has to delete the directory.
    if (!r.iniciado || r.codigo != 0) {
      error_ = "openssl: " + r.textoError + r.salida;
      return;
    }
    argv.insert(argv.end(), {"--tls", certificado_, clave});
  }
  if (!opciones.usuario.empty()) {
    const std::string credenciales = dir_ + "/credenciales";
    // User on the first line, password on the second, converted from cp1252 to UTF-8.
    qz::ficheros::EscribeAtomico(credenciales, qz::texto::Cp1252AUtf8(opciones.usuario + "\n" + opciones.password));
    argv.insert(argv.end(), {"--credenciales", credenciales});
  }

  // argv is captured by copy because the thread outlives the constructor's locals. terminado_ is
  // set last, so the wait below also ends early when the server exits or cannot be run.
  hilo_ = std::thread([this, argv] {
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Fichero;
    op.fichero = dir_ + "/sumidero.log";
    const auto r = qz::proceso::EjecutaArgv(argv, op);
    if (!r.iniciado) error_ = r.textoError;
    terminado_ = true;
  });

  const auto limite = std::chrono::steady_clock::now() + kArranque;
  const std::string ficheroPuerto = dir_ + "/puerto";
  while (!terminado_ && !qz::ficheros::Existe(ficheroPuerto) && std::chrono::steady_clock::now() < limite)
    ::usleep(20000);
  long long puerto = 0;
  if (!terminado_ && qz::texto::LeeEntero(LeeTexto(ficheroPuerto), puerto)) {
    puerto_ = static_cast<std::uint16_t>(puerto);
  } else {
    // The stop file goes first, or the join could wait on a server that is still running. error_
    // and the log are read only after the join, when the thread can no longer write to them.
    qz::ficheros::EscribeAtomico(dir_ + "/parar", "");
    hilo_.join();
    error_ += LeeTexto(dir_ + "/sumidero.log");
    if (error_.empty()) error_ = "the SMTP sink did not start";
  }
}

SumideroSmtp::~SumideroSmtp() {
  // Not joinable when openssl failed or the constructor already joined. The directory is deleted
  // after the join because the running server still uses it.
  if (hilo_.joinable()) {
    qz::ficheros::EscribeAtomico(dir_ + "/parar", "");
    hilo_.join();
  }
  BorraArbol(dir_);
}

std::string SumideroSmtp::Direccion() const { return "127.0.0.1:" + std::to_string(puerto_); }

std::vector<CorreoRecibido> SumideroSmtp::Recibidos() const {
  std::vector<CorreoRecibido> r;
  // Messages are numbered from 1, and the first missing directory ends the list.
  for (int n = 1;; ++n) {
    const std::string d = dir_ + "/mensaje-" + std::to_string(n) + "/";
    if (!qz::ficheros::EsDirectorio(d)) break;
    CorreoRecibido c;
    for (const std::string& linea : Lineas(LeeTexto(d + "sobre"))) {
      if (linea.rfind("MAIL FROM:", 0) == 0) c.remitente = EntreAngulos(linea);
      if (linea.rfind("RCPT TO:", 0) == 0) c.destinatarios.push_back(EntreAngulos(linea));
    }
    c.usuario = LeeTexto(d + "usuario");
    c.tls = LeeTexto(d + "tls") == "1";
    c.cabeceras = Lineas(LeeTexto(d + "cabeceras"));
    c.asunto = qz::texto::Utf8ACp1252(LeeTexto(d + "asunto"));
    c.para = qz::texto::Utf8ACp1252(LeeTexto(d + "para"));
    c.charset = LeeTexto(d + "charset");
    c.cuerpo = qz::texto::Utf8ACp1252(LeeTexto(d + "cuerpo"));
    // The ".nombre" file decides whether attachment k exists. Its name is converted to cp1252, but
    // the bytes in ".datos" are left as they are.
    for (int k = 1; qz::ficheros::Existe(d + "adjunto-" + std::to_string(k) + ".nombre"); ++k) {
      const std::string base = d + "adjunto-" + std::to_string(k);
      c.adjuntos.emplace_back(qz::texto::Utf8ACp1252(LeeTexto(base + ".nombre")), LeeTexto(base + ".datos"));
    }
    c.crudo = LeeTexto(d + "crudo.eml");
    r.push_back(std::move(c));
  }
  return r;
}

}  // namespace qz::prueba
