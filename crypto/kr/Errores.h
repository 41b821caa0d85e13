// The last error of the library and the Windows error numbers callers test.
//
// Every failing export records a text and a number before it returns its
// negative code. The number is the "system error" of the moment, which the
// code sets just before (PonErrorSistema), as the platform's last-error value
// would be; the text is the message alone when that number is 0, else the
// message, the number in hexadecimal and the system's text for it. Both
// belong to the calling thread, so two threads using the library never read
// each other's errors.
#pragma once

#include <cstdint>
#include <string>

namespace qz::kr {

// Windows error numbers the library yields and callers compare against.
namespace err {
inline constexpr std::uint32_t kNinguno = 0;
inline constexpr std::uint32_t kFicheroNoEncontrado = 2;      // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kRutaNoEncontrada = 3;         // ERROR_PATH_NOT_FOUND
inline constexpr std::uint32_t kAccesoDenegado = 5;           // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kSinMemoria = 8;               // ERROR_NOT_ENOUGH_MEMORY
inline constexpr std::uint32_t kPasswordIncorrecta = 86;      // ERROR_INVALID_PASSWORD
inline constexpr std::uint32_t kParametroIncorrecto = 87;     // ERROR_INVALID_PARAMETER
inline constexpr std::uint32_t kFicheroDemasiadoGrande = 223; // ERROR_FILE_TOO_LARGE
inline constexpr std::uint32_t kCancelado = 1223;             // ERROR_CANCELLED
inline constexpr std::uint32_t kDatosIncorrectos = 0x80090005;  // NTE_BAD_DATA
inline constexpr std::uint32_t kFirmaIncorrecta = 0x80090006;   // NTE_BAD_SIGNATURE
inline constexpr std::uint32_t kAlgoritmoIncorrecto = 0x80090008;  // NTE_BAD_ALGID
inline constexpr std::uint32_t kClaveNoExiste = 0x80090016;     // NTE_BAD_KEYSET
inline constexpr std::uint32_t kProveedorNoDefinido = 0x80090019;  // NTE_KEYSET_NOT_DEF
inline constexpr std::uint32_t kMensajeIncorrecto = 0x80091004; // CRYPT_E_INVALID_MSG_TYPE
inline constexpr std::uint32_t kHashIncorrecto = 0x80091007;    // CRYPT_E_HASH_VALUE
inline constexpr std::uint32_t kFirmanteNoEncontrado = 0x8009100E;  // CRYPT_E_SIGNER_NOT_FOUND
inline constexpr std::uint32_t kCodificacionIncorrecta = 0x80092002;  // CRYPT_E_BAD_ENCODE
inline constexpr std::uint32_t kNoEncontrado = 0x80092004;      // CRYPT_E_NOT_FOUND
inline constexpr std::uint32_t kTipoMensajeInesperado = 0x8009200A;  // CRYPT_E_UNEXPECTED_MSG_TYPE
inline constexpr std::uint32_t kSinCertificadoDescifrado = 0x8009200C;  // CRYPT_E_NO_DECRYPT_CERT
inline constexpr std::uint32_t kRevocado = 0x80092010;          // CRYPT_E_REVOKED
inline constexpr std::uint32_t kSinDllRevocacion = 0x80092011;  // CRYPT_E_NO_REVOCATION_DLL
inline constexpr std::uint32_t kSinComprobacionRevocacion = 0x80092012;  // CRYPT_E_NO_REVOCATION_CHECK
inline constexpr std::uint32_t kRevocacionSinConexion = 0x80092013;      // CRYPT_E_REVOCATION_OFFLINE
inline constexpr std::uint32_t kNoEstaEnBdRevocacion = 0x80092014;       // CRYPT_E_NOT_IN_REVOCATION_DATABASE
inline constexpr std::uint32_t kArgumentoInvalido = 0x80070057; // E_INVALIDARG
}  // namespace err

// The "system error" of the calling thread (the platform's last-error value).
void PonErrorSistema(std::uint32_t numero);
std::uint32_t ErrorSistema();
// errno to the platform's error number (ENOENT is 2 ...).
std::uint32_t ErrorDesdeErrno(int numero);

// Records `mensaje` as the last error with the current system error.
void CodigosErrorKR(const std::string& mensaje);
// Sets the system error, records the message, returns `codigo`.
int Falla(int codigo, const std::string& mensaje, std::uint32_t numero);

// The system's text for an error number (our own table).
std::string TextoSistema(std::uint32_t numero);

const char* TextoUltimoError();
std::uint32_t NumeroUltimoError();
void LimpiaUltimoError();

}  // namespace qz::kr
