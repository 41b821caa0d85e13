// The state texts every program shows beside a data file or an
// application, and the numbers that index them. The workflow's state
// operations return the numbers; the programs (user, administrator and
// server programs, console tools) show the texts. The library itself never
// reads the texts. The texts are the system's own (cp1252 in memory): other
// programs compare them, so they never change.
#pragma once

namespace qz::flujo {

// --- File states (DameEstadoFicheroUsuario, DameEstadoFicheroAplicacionUsuarioQZ)

inline constexpr int kFicheroSinFirmas = 0;
inline constexpr int kFicheroFirmado = 1;
inline constexpr int kFirmaInvalida = 2;
inline constexpr int kNoPuedeFirmarOrden = 3;
inline constexpr int kNoPuedeFirmarMaximoFirmas = 4;
inline constexpr int kPuedeFirmar = 5;
inline constexpr int kFicheroCifradoComprimido = 6;
inline constexpr int kNoPuedeFirmarHabilitado = 7;
inline constexpr int kNoPuedeFirmarMancomunada = 8;
inline constexpr int kFirmasSuficientes = 9;
inline constexpr int kFicheroNoEsDeLaNorma = 10;
inline constexpr int kEstadoXadesSinComprobar = 11;
inline constexpr int kImporteSuperado = 12;

inline constexpr int kNumEstadosFichero = 13;

// --- The completeness of a data file (DameEstadoFichero): no text table ----

inline constexpr int kFaltanFirmas = 0;
inline constexpr int kFirmasCompletas = 1;
inline constexpr int kFirmasInvalidas = 2;

// --- Application states (DameEstadoAplicacion): indexes of the texts below

inline constexpr int kAplicacionSinFirmas = 0;
inline constexpr int kAplicacionFaltanFirmas = 1;
inline constexpr int kAplicacionFirmaIncorrecta = 2;
inline constexpr int kAplicacionFirmada = 3;
inline constexpr int kHabilitada = 4;
inline constexpr int kRecepcionAceptada = 5;
inline constexpr int kRecepcionRechazada = 6;
inline constexpr int kNoRecibida = 7;
inline constexpr int kEmisionRecepcionAceptada = 8;
inline constexpr int kHabilitadaForzada = 9;
inline constexpr int kHabilitadaCifrada = 10;
inline constexpr int kSinFicherosDatos = 11;
inline constexpr int kHabilitadaCertificadoInvalido = 12;
inline constexpr int kFirmadaSinHabilitacion = 13;
inline constexpr int kHabilitadaFaltanDatos = 14;
inline constexpr int kHabilitacionInvalida = 15;
inline constexpr int kValidacionInvalida = 16;
inline constexpr int kAceptacionInvalida = 17;
inline constexpr int kRechazoInvalido = 18;
inline constexpr int kValidacionCertificadoInvalido = 19;
inline constexpr int kAceptacionCertificadoInvalido = 20;
inline constexpr int kRechazoCertificadoInvalido = 21;
inline constexpr int kHabilitadaFirmaIncorrecta = 22;
inline constexpr int kHabilitadaFaltaFirma = 23;
inline constexpr int kHabilitadaFicheroNuevo = 24;

inline constexpr int kNumEstadosAplicacion = 25;

// No text: the application is not in the profiles (-100), or the
// applications profile file cannot be opened (-101).
inline constexpr int kAplicacionNoExiste = -100;
inline constexpr int kPerfilAplicacionesIlegible = -101;

// --- Group states (DameEstadoGrupoAplicacion): codes of their own, no text

inline constexpr int kGrupoSinAplicacion = 0;
inline constexpr int kGrupoFaltanFirmas = 1;
inline constexpr int kGrupoCompleto = 2;
inline constexpr int kGrupoEsperaOrden = 3;     // a signer of a higher level has not signed
inline constexpr int kGrupoCifrado = 4;         // received files not decrypted yet
inline constexpr int kGrupoFirmaInvalida = 5;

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
