// Small helpers shared by the workflow's sources (not part of the class):
// separators, names from outside files, visible-file searches, verified
// signed texts and their lines.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/profiles/RegistrosPerfiles.h"
#include "core/workflow/RegistrosFlujo.h"
#include "crypto/QuillexKR.h"

class CFicherosAplicacionQZ;

namespace qz::flujo::detalle {

// The data-file names of an application's file list (DameFicherosAplicacionQZ),
// in its order; empty when it has none or cannot be read.
std::vector<std::string> NombresDatos(CFicherosAplicacionQZ& flujo, const std::string& aplicacion);

inline bool EsSeparador(char c) { return c == '/' || c == '\\'; }

// The path without one trailing '/' or '\' (a lone "/" stays).
std::string_view SinSeparadorFinal(std::string_view ruta);

// The application's enabling file APP.p7b in a directory (one trailing
// separator of it ignored).
std::string HabilitacionEn(std::string_view directorio, const t_Aplicacion& aplicacion);
// The same in the application's configured signature directory, as it is
// written in the profiles (not resolved).
std::string HabilitacionConfigurada(const t_Aplicacion& aplicacion);

// A name read from a file that others write (an enabling file, a hash list)
// must name a file of the directory it is joined to: not empty, no
// separator, not "." or "..", shorter than a name field.
bool NombreSimple(std::string_view nombre);

// A text field of an enabling-file record: its text up to its zero byte;
// empty for a field that nothing was written to (blank-filled, no zero
// byte).
template <std::size_t N>
std::string_view CampoLeido(const char (&campo)[N]) {
  const void* cero = std::memchr(campo, '\0', N);
  if (cero == nullptr) return {};
  return std::string_view(campo, static_cast<std::size_t>(static_cast<const char*>(cero) - campo));
}

// The application's file list (DameFicherosAplicacionQZ) as a vector;
// empty for none or an error.
std::vector<t_FicheroAplicacion> FicherosDe(CFicherosAplicacionQZ& flujo, const std::string& aplicacion);

// True when the search (a directory, '/', a mask) finds an entry that is
// neither hidden nor a directory.
bool HayFicheroVisible(const std::string& patron);

// Verifies the bytes of a signed file (attached PKCS#7) in memory: 0 with
// its content (the bytes as signed), the signer's DN and, when `id` is
// given, the signer's certificate identity (the caller releases it); the
// certificate library's negative code when it does not verify.
int VerificaFirmado(std::string_view firmado, std::string& contenido, std::string& firmante,
                    KR_CERT_ID* id = nullptr);
// Signs a text and its terminating zero byte as an attached PKCS#7
// message with binary content (the enabling, answer and comment files):
// the signing call's result (the signature's length when positive), the
// signed bytes in `firmado`.
int FirmaTexto(KR_CERT_ID* id, const std::string& texto, std::string& firmado);
// Reads a signed file and verifies it: true with its content and the
// signer's DN; false when the file is missing or does not verify.
bool LeeTextoFirmado(const std::string& ruta, std::string& contenido, std::string& firmante);

// The names a hash-list application's list APP.hash in `directorio` holds,
// in its order; names that are not plain file names are left out. Empty
// when the list cannot be read.
std::vector<std::string> NombresListaHuellas(const std::string& directorio, std::string_view aplicacion);

// Deletes a file (no destination) or moves it into the directory
// `destino` under its own name, copying across file systems and durably;
// true when done, else false with the reason in errno. A move never
// replaces a file: a name taken in `destino` gives EEXIST and the file
// stays where it was. A path without a separator gives false.
bool BorraOMueve(const std::string& ruta, const char* destino);
// Deletes or moves as BorraOMueve; a file that is there but could not be
// deleted or moved is said on standard output with the reason (the console
// tools show the list of what an application's initialising removed), and
// the first such errno is kept for PrimerFalloMovimiento.
bool BorraOMueveAvisando(const std::string& ruta, const char* destino);
// The errno of the first file BorraOMueveAvisando said it could not delete
// or move in this thread since OlvidaFallosMovimiento, or 0.
int PrimerFalloMovimiento();
void OlvidaFallosMovimiento();

// Files in an application's directories, where members of the group write:
// a regular file reached under the rule of AbreSinEnlaces (a link a member
// put there, a FIFO or a device is none). Nothing here opens anything in a
// way that could block.
bool EsFicheroAplicacion(const std::string& ruta);
// The same, a directory also counting.
bool ExisteEnAplicacion(const std::string& ruta);
// The ALIAS of a name of the form x + "." + ALIAS + ".p7b" (the form of a
// per-signer signature file of the data file `x`, compared as the file
// system does, without case); empty for any other name.
std::string_view AliasDeFirma(std::string_view nombre, std::string_view x);

// The lines of a text that end in CR LF, from the start; the text after the
// last CR LF (a line without its end) is left out. The text ends at its
// first NUL.
std::vector<std::string_view> LineasCompletas(std::string_view texto);

// The hash of an open file (read from its current position), as
// CalculaHashFichero computes it: 0 or an errno value.
int HuellaDescriptor(int fd, unsigned algoritmo, std::string_view formato, std::string& huella);
// The same for bytes in memory.
int HuellaDatos(std::string_view datos, unsigned algoritmo, std::string_view formato, std::string& huella);

// A notice of the sending preparation and post-send (Informa): a
// secure-log record under the application's name, mailed to its notice
// address with `asunto` ("Error envío Quillex y QuillexQZ" when null).
void InformaEnvio(const t_Aplicacion& aplicacion, const std::string& texto, const char* asunto = nullptr);

// The current local time as file names and enabling texts carry it
// (kFormatoSello, e.g. 20240131_174502).
std::string SelloAhora();
// The date a reader shows for such a time stamp: 20240131_174502 gives
// "2024/01/31 - 17:45:02" (the seconds are the stamp's last two
// characters). Nothing for a stamp shorter than 15 characters.
std::optional<std::string> FechaDeSello(std::string_view sello);

// The signing identity of a local user: the first certificate of the
// user's profile (at most three) found in the personal store by its exact DN
// and, where the profile records one, its serial number. With `dn` not
// empty only the profile's certificates with that DN count. 1 found, 0 none,
// -1 the store cannot be opened (the library's error text says why).
int IdentidadFirmante(const t_Usuario& usuario, KR_CERT_ID* id, const std::string& dn = {});

}  // namespace qz::flujo::detalle
