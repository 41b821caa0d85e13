// An SMTP server on loopback for the mail tests: Debian's aiosmtpd run by
// tests/support/sumidero_smtp.py, which decodes every mail it receives with
// Python's own mail parser (so the tests check what a real mail reader
// gets), optionally offering STARTTLS with a throwaway certificate made by
// openssl for the test and demanding a login. The broken servers (a port
// that never answers, a port nobody listens on) are in red.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qz::prueba {

struct CorreoRecibido {
  std::string remitente;                   // MAIL FROM
  std::vector<std::string> destinatarios;  // RCPT TO, in order
  std::string usuario;                     // the login used (empty: none)
  bool tls = false;                        // it came over STARTTLS
  std::vector<std::string> cabeceras;      // header names, in order
  std::string asunto;                      // decoded, cp1252
  std::string para;                        // the To header, decoded, cp1252
  std::string charset;                     // declared for the text part
  std::string cuerpo;                      // the text part decoded, cp1252
  std::vector<std::pair<std::string, std::string>> adjuntos;  // name (cp1252), bytes
  std::string crudo;                       // the message as received
};

class SumideroSmtp {
 public:
  struct Opciones {
    bool tls = false;      // offer STARTTLS
    std::string usuario;   // non-empty: a login with these credentials is required
    std::string password;
  };

  SumideroSmtp() : SumideroSmtp(Opciones{}) {}
  explicit SumideroSmtp(const Opciones& opciones);
  ~SumideroSmtp();
  SumideroSmtp(const SumideroSmtp&) = delete;
  SumideroSmtp& operator=(const SumideroSmtp&) = delete;

  // False (with the reason in Error()) when the server did not start.
  bool Listo() const { return puerto_ != 0; }
  const std::string& Error() const { return error_; }
  std::uint16_t Puerto() const { return puerto_; }
  // "127.0.0.1:<port>", as the SMTP server setting.
  std::string Direccion() const;
  // The certificate the server presents (with tls): the CA file a client
  // must trust.
  const std::string& Certificado() const { return certificado_; }
  // Every mail received so far, in order.
  std::vector<CorreoRecibido> Recibidos() const;

 private:
  std::string dir_, certificado_, error_;
  std::uint16_t puerto_ = 0;
  std::atomic<bool> terminado_{false};
  std::thread hilo_;
};

// The lines of a text: split at "\n", a "\r" before it dropped.
std::vector<std::string> Lineas(const std::string& texto);

}  // namespace qz::prueba
