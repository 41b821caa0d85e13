// The state texts every program shows beside a data file or an
// application, and the numbers that index them. The workflow's state
// operations return the numbers; the programs (user, administrator and
// server programs, console tools) show the texts. The library itself never
// reads the texts. The texts are the system's own (cp1252 in memory): other
// programs compare them, so they never change.
//
// Each set is an enumeration of its own, so that a function can say which
// set it takes or returns; its values are still plain ints where a number
// is stored or compared.
#pragma once

namespace qz::flujo {

// --- File states (DameEstadoFicheroUsuario, DameEstadoFicheroAplicacionUsuarioQZ)

enum EstadoFichero : int {
  kFicheroSinFirmas = 0,
  kFicheroFirmado = 1,
  kFirmaInvalida = 2,
  kNoPuedeFirmarOrden = 3,
  kNoPuedeFirmarMaximoFirmas = 4,
  kPuedeFirmar = 5,
  kFicheroCifradoComprimido = 6,
  kNoPuedeFirmarHabilitado = 7,
  kNoPuedeFirmarMancomunada = 8,
  kFirmasSuficientes = 9,
  kFicheroNoEsDeLaNorma = 10,
  kEstadoXadesSinComprobar = 11,
  kImporteSuperado = 12,

  kNumEstadosFichero = 13,
};

// --- The completeness of a data file (DameEstadoFichero): no text table ----

enum CompletitudFichero : int {
  kFaltanFirmas = 0,
  kFirmasCompletas = 1,
  kFirmasInvalidas = 2,
};

// --- Application states (DameEstadoAplicacion): indexes of the texts below

enum EstadoAplicacion : int {
  kAplicacionSinFirmas = 0,
  kAplicacionFaltanFirmas = 1,
  kAplicacionFirmaIncorrecta = 2,
  kAplicacionFirmada = 3,
  kHabilitada = 4,
  kRecepcionAceptada = 5,
  kRecepcionRechazada = 6,
  kNoRecibida = 7,
  kEmisionRecepcionAceptada = 8,
  kHabilitadaForzada = 9,
  kHabilitadaCifrada = 10,
  kSinFicherosDatos = 11,
  kHabilitadaCertificadoInvalido = 12,
  kFirmadaSinHabilitacion = 13,
  kHabilitadaFaltanDatos = 14,
  kHabilitacionInvalida = 15,
  kValidacionInvalida = 16,
  kAceptacionInvalida = 17,
  kRechazoInvalido = 18,
  kValidacionCertificadoInvalido = 19,
  kAceptacionCertificadoInvalido = 20,
  kRechazoCertificadoInvalido = 21,
  kHabilitadaFirmaIncorrecta = 22,
  kHabilitadaFaltaFirma = 23,
  kHabilitadaFicheroNuevo = 24,

  kNumEstadosAplicacion = 25,

// No text: the application is not in the profiles (-100), or the
// applications profile file cannot be opened (-101).
  kAplicacionNoExiste = -100,
  kPerfilAplicacionesIlegible = -101,
// Never returned by DameEstadoAplicacion: what ConsultaEstado answers when
// the state could not be told, because XAdES signatures it depends on could
// not be checked (CFicherosAplicacionQZ::FirmasSinComprobar).
  kAplicacionSinComprobar = -102,
};

// --- Group states (DameEstadoGrupoAplicacion): codes of their own, no text

enum EstadoGrupo : int {
  kGrupoSinAplicacion = 0,
  kGrupoFaltanFirmas = 1,
  kGrupoCompleto = 2,
  kGrupoEsperaOrden = 3,     // a signer of a higher level has not signed
  kGrupoCifrado = 4,         // received files not decrypted yet
  kGrupoFirmaInvalida = 5,
};

}  // namespace qz::flujo

// The file-state texts, indexed by the file states above; a null entry ends
// the table.
inline constexpr const char* const TextosEstadosFichero[qz::flujo::kNumEstadosFichero + 1] = {
    "Fichero no firmado o faltan firmas",
    "Fichero firmado correctamente",
    "Firma inválida",
    "No puede firmar: orden (nivel de firma)",
    "No puede firmar: max. firmas",
    "Puede firmar",
    "Fichero cifrado y/o comprimido",
    "No puede firmar: habilitado el envío",
    "No puede firmar: mancomunada",
    "Fichero con firmas suficientes",
    "El fichero no es de la norma asociada a la aplicación",
    "No se pudo comprobar el estado del fichero (XAdES)",
    "No puede firmar: superado el importe máximo permitido",
    nullptr,
};

// The application-state texts, indexed by the application state
// (DameEstadoAplicacion); a null entry ends the table.
inline constexpr const char* const TextosEstadosAplicacion[qz::flujo::kNumEstadosAplicacion + 1] = {
    "Faltan todas las firmas",
    "Faltan firmas",
    "Hay alguna firma incorrecta",
    "Firmada. No habilitado el envío",
    "Habilitado el envío",
    "Recepción aceptada",
    "Recepción rechazada",
    "No recibida",
    "Emisión-Recepción aceptada",
    "Habilitado el envío sin todas las firmas (forzadamente)",
    "Habilitado el envío. Cifrada y/o comprimida",
    "No existen ficheros de datos",
    "Habilitado el envío con certificado inválido",
    "Aplicación firmada. No requiere fichero de habilitación",
    "Habilitado el envío. Faltan ficheros de datos",
    "Fichero de habilitación inválido",
    "Fichero de aceptación de emisión-recepción inválido",
    "Fichero de aceptación de recepción inválido",
    "Fichero de rechazo de recepción inválido",
    "Emisión-Recepción aceptada con certificado inválido",
    "Recepción aceptada con certificado inválido",
    "Recepción rechazada con certificado inválido",
    "Habilitado el envío. Alguna firma es incorrecta",
    "Habilitado el envío. Falta alguna firma",
    "Habilitado el envío. Algún fichero de datos/firma es nuevo",
    nullptr,
};

// Shown in place of an application state that could not be told, because
// XAdES signatures it depends on could not be checked (the XML-signature
// service did not answer, or refused the check): what file state 11 says of
// one file. Never that signatures are missing or incorrect.
inline constexpr const char* kTextoEstadoAplicacionSinComprobar = "No se han podido comprobar las firmas (XAdES)";

// The same texts without accented letters, for console output.
inline constexpr const char* const TextosEstadosAplicacionSinAcentos[qz::flujo::kNumEstadosAplicacion + 1] = {
    "Faltan todas las firmas",
    "Faltan firmas",
    "Hay alguna firma incorrecta",
    "Firmada. No habilitado el envio",
    "Habilitado el envio",
    "Recepcion aceptada",
    "Recepcion rechazada",
    "No recibida",
    "Emision-Recepcion aceptada",
    "Habilitado el envio sin todas las firmas (forzadamente)",
    "Habilitado el envio. Cifrada y/o comprimida",
    "No existen ficheros de datos",
    "Habilitado el envio con certificado invalido",
    "Aplicacion firmada. No requiere fichero de habilitacion",
    "Habilitado el envio. Faltan ficheros de datos",
    "Fichero de habilitacion invalido",
    "Fichero de aceptacion de emision-recepcion invalido",
    "Fichero de aceptacion de recepcion invalido",
    "Fichero de rechazo de recepcion invalido",
    "Emision-Recepcion aceptada con certificado invalido",
    "Recepcion aceptada con certificado invalido",
    "Recepcion rechazada con certificado invalido",
    "Habilitado el envio. Alguna firma es incorrecta",
    "Habilitado el envio. Falta alguna firma",
    "Habilitado el envio. Algun fichero de datos/firma es nuevo",
    nullptr,
};
