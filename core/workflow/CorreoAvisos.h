// The mail notices of the workflow: the available-files notices of the
// server, the warnings of the automatic steps and the mails of the signing
// posts. Every mail goes out through the SMTP sender (platform/correo) with
// the account of "config.cfg"; failures go to the secure log and, for the
// automatic senders, to standard output. A mail that was not sent is always
// reported as not sent, so that its caller tries again later.
#pragma once

#include <string>
#include <vector>

// The output file name that marks the available-files notices of the
// server: its failures are recorded with the notice wording.
inline constexpr const char* kSalidaAvisosDisponibles = "smtpAvisos.out";
// The output file of the warnings sent by Informa.
inline constexpr const char* kSalidaInforma = "smtpQuillex.out";

// Mails `cuerpo` to `destinatario` (null or empty: the sender address of the
// configuration; several addresses may be separated by ',' or ';'), with
// every backslash of the body turned into a slash. `aplicacion` names the
// secure-log records of a failure. `ficheroSalida` (may be null) is deleted
// first; when the mail is not sent it holds the cause afterwards. True when
// the server accepted the mail.
bool EnviaCorreoCMail(const char* destinatario, const char* asunto, const char* cuerpo, const char* aplicacion,
                      const char* ficheroSalida);

// Writes `texto` to the secure log under `aplicacion` and, when application,
// recipient and subject are all given, mails it (subject followed by
// " (<aplicacion>)" unless it names the application already) with the output
// file "smtpQuillex.out".
void Informa(const char* aplicacion, const char* destinatario, const char* asunto, const char* texto);

// The same mail as EnviaCorreoCMail, the body as it is, with its outcome
// appended as one line to `ficheroLog` (may be null); failures go to the
// secure log only. True when the server accepted the mail.
bool EnviaCorreo(const char* destinatario, const char* asunto, const char* cuerpo, const char* aplicacion,
                 const char* ficheroLog);

// The mail of a signing post: through EnviaCorreoSMTPPuesto when the posts
// mail by SMTP, else through EnviaCorreoOutlook with the attachments (may be
// null). 1 sent, 0 not (the reason is in the secure log, or was shown).
int EnviaCorreoPuestoFirmante(const std::string& destinatarios, const std::string& asunto, const std::string& cuerpo,
                              const std::string& aplicacion, const char* ficheroSalida,
                              const std::vector<std::string>* adjuntos);
// EnviaCorreoCMail for a signing post: 1 sent, 0 not.
int EnviaCorreoSMTPPuesto(const std::string& destinatarios, const std::string& asunto, const std::string& cuerpo,
                          const std::string& aplicacion, const char* ficheroSalida);
// The mail client's way of the signing posts, here over the SMTP account of
// the configuration: recipients separated by ';', attachments (may be null).
// A failure is shown in one message box and logged nowhere. 1 sent, 0 not.
int EnviaCorreoOutlook(const std::string& asunto, const std::string& cuerpo, const std::string& destinatarios,
                       const std::vector<std::string>* adjuntos);
