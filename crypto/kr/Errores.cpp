#include "crypto/kr/Errores.h"

#include <cerrno>
#include <cstring>

#include "platform/proceso.h"
#include "platform/texto.h"

namespace qz::kr {

namespace {

constexpr std::size_t kTamTexto = 1000;

struct UltimoError {
  char texto[kTamTexto] = {};
  std::uint32_t numero = 0;
};

thread_local UltimoError tUltimo;
thread_local std::uint32_t tErrorSistema = 0;

}  // namespace

void PonErrorSistema(std::uint32_t numero) { tErrorSistema = numero; }
std::uint32_t ErrorSistema() { return tErrorSistema; }

std::uint32_t ErrorDesdeErrno(int numero) {
  if (numero == ENOSPC) return 112;  // ERROR_DISK_FULL
  if (numero == EFBIG) return err::kFicheroDemasiadoGrande;
  return static_cast<std::uint32_t>(qz::proceso::ErrorSistemaDesdeErrno(numero));
}

std::string TextoSistema(std::uint32_t numero) {
  switch (numero) {
    case 86: return "La contraseña especificada no es válida.";
    case 112: return "No hay espacio suficiente en el disco.";
    case err::kFicheroDemasiadoGrande:
      return "El tamaño del archivo supera el límite permitido y no se puede guardar.";
    case err::kCancelado: return "El usuario canceló la operación.";
    case err::kDatosIncorrectos: return "Datos no válidos.";
    case err::kFirmaIncorrecta: return "Firma no válida.";
    case err::kAlgoritmoIncorrecto: return "Algoritmo especificado no válido.";
    case err::kClaveNoExiste: return "El conjunto de claves no existe.";
    case err::kProveedorNoDefinido: return "El conjunto de claves no está definido.";
    case err::kMensajeIncorrecto: return "Tipo de mensaje criptográfico no válido.";
    case err::kHashIncorrecto: return "El valor hash no es correcto.";
    case err::kFirmanteNoEncontrado: return "No se encuentra el firmante original.";
    case err::kCodificacionIncorrecta: return "Error al codificar o descodificar.";
    case err::kNoEncontrado: return "No se encuentra el objeto o la propiedad.";
    case err::kTipoMensajeInesperado: return "Tipo de mensaje criptográfico inesperado.";
    case err::kSinCertificadoDescifrado:
      return "No se puede encontrar el certificado y la clave privada para descifrar.";
    case err::kRevocado: return "El certificado se revocó.";
    case err::kSinDllRevocacion:
      return "No hay ninguna función instalada que pueda comprobar la revocación.";
    case err::kSinComprobacionRevocacion:
      return "La función de revocación no pudo comprobar la revocación del certificado.";
    case err::kRevocacionSinConexion:
      return "La función de revocación no pudo comprobar la revocación porque el servidor de revocación "
             "estaba sin conexión.";
    case err::kNoEstaEnBdRevocacion:
      return "El certificado no se encontró en la base de datos del servidor de revocación.";
    case err::kArgumentoInvalido: return "El parámetro no es correcto.";
    default: break;
  }
  if (numero < 0x10000) return qz::proceso::TextoErrorSistema(static_cast<int>(numero));
  return "El sistema no tiene texto para este error.";
}

void CodigosErrorKR(const std::string& mensaje) {
  const std::uint32_t numero = tErrorSistema;
  std::string texto = numero == 0 ? mensaje
                                  : qz::texto::FormatoC("%s\nNumero de Error %x.\n%s", mensaje.c_str(), numero,
                                                        TextoSistema(numero).c_str());
  // The buffer callers read holds 1,000 bytes: a longer text is cut.
  if (texto.size() >= kTamTexto) texto.resize(kTamTexto - 1);
  std::memset(tUltimo.texto, 0, kTamTexto);
  std::memcpy(tUltimo.texto, texto.data(), texto.size());
  tUltimo.numero = numero;
}

int Falla(int codigo, const std::string& mensaje, std::uint32_t numero) {
  PonErrorSistema(numero);
  CodigosErrorKR(mensaje);
  return codigo;
}

const char* TextoUltimoError() { return tUltimo.texto; }
std::uint32_t NumeroUltimoError() { return tUltimo.numero; }

void LimpiaUltimoError() {
  std::memset(tUltimo.texto, 0, kTamTexto);
  tUltimo.numero = 0;
}

}  // namespace qz::kr
