// Records and fixed names of the signed-file workflow, shared by the
// workflow class (FicherosAplicacionQZ.h), the programs and the tools. This
// header pulls in no class: code that only needs a name, a suffix or the
// layout of a file-list entry includes it alone.
//
// Names and suffixes are the system's own: other programs and the
// file-transfer product find the files by them, so they never change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/profiles/RegistrosPerfiles.h"

#pragma pack(push, 1)

// One entry of an application's file list: the data file's name and the
// name of its signature file (or the data file's name twice). Arrays of
// entries come from the C runtime and the caller frees them with free().
struct t_FicheroAplicacion {
  char szDatos[260];
  char szFirma[260];
};

// An enabling file read back (current layout). Programs built apart
// exchange it, so the fields follow each other without gaps.
//
// Text fields written from the file are blank-filled first and then hold
// their text with its zero byte; a field that nothing was written to stays
// all blanks, without a zero byte (read it with qz::perfiles::Texto).
struct t_FirmanteHabilitacion {
  char szDN[1000];    // "D;" line: the signer's certificate DN
  char szFirma[260];  // "P;" line: the signature file's name
};

struct t_FicheroDatosHabilitacion {
  char szDatos[260];                    // "F;" line: the data file's name
  t_FirmanteHabilitacion* pFirmantes;   // null when the file has no signer entry
  std::int32_t iNumFirmantes;           // signer ("D;") lines read
  char szCondicion[2000];               // "C;" line, e.g. "---- FALTAN FIRMAS ----"
};

struct t_FicheroHabilitacion {
  char szRuta[260];             // the enabling file that was read
  char szAplicacion[25];
  char szFecha[25];             // "YYYY/MM/DD - hh:mm:ss"
  char szFirmante[1000];        // DN of the certificate that signed the file
  char szCertificado[1000];     // encryption-certificate text, or "Aplicación no cifrada."
  unsigned char cCifrada;       // 1: line 3 begins with "---- CIFRADA ----"
  unsigned char cComprimida;    // 1: line 4 is "---- COMPRIMIDA ----"
  std::int32_t iNumFicheros;    // data-file ("F;") lines
  unsigned char cAttached;      // from the current profiles, not from the file
  char szModoFirma[50];         // from the current profiles
  t_FicheroDatosHabilitacion* pFicheros;  // iNumFicheros entries, or null
};

// The older layout: a signer DN, a data-file name and a signature-file name
// per data file, at most kMaxFicherosHabilitacionAntigua of them. Nothing to
// free.
struct t_FicheroDatosHabilitacionAntiguo {
  char szDN[1000];
  char szDatos[260];
  char szFirma[260];
};

struct t_FicheroHabilitacionAntiguo {
  char szRuta[260];
  char szAplicacion[25];
  char szFecha[25];
  char szFirmante[1000];
  char szCertificado[1000];
  unsigned char cCifrada;
  unsigned char cComprimida;
  std::int32_t iNumFicheros;
  t_FicheroDatosHabilitacionAntiguo Ficheros[300];
};

// An acceptance, rejection or emission-reception validation file (or a
// signed comment) read back. Programs built apart exchange it, so the
// fields follow each other without gaps; every text ends with its zero
// byte and nothing needs freeing.
struct t_FicheroValRech {
  char szFichero[260];          // the answer file that was read
  char szHabilitacion[260];     // the enabling file that goes with it
  char szAplicacion[25];        // as the caller named it
  char szFecha[25];             // "YYYY/MM/DD - hh:mm:ss"
  char szFirmante[1000];        // DN of the certificate that signed the file
  char szObservaciones[2000];   // line 3 of the text
};

#pragma pack(pop)

static_assert(sizeof(t_FicheroValRech) == 3570);
static_assert(sizeof(t_FicheroAplicacion) == 520);
static_assert(sizeof(t_FirmanteHabilitacion) == 1260);
static_assert(sizeof(t_FicheroDatosHabilitacion) == 260 + sizeof(void*) + 4 + 2000);
static_assert(offsetof(t_FicheroHabilitacion, cCifrada) == 2310);
static_assert(offsetof(t_FicheroHabilitacion, iNumFicheros) == 2312);
static_assert(offsetof(t_FicheroHabilitacion, szModoFirma) == 2317);
static_assert(offsetof(t_FicheroHabilitacion, pFicheros) == 2367);
static_assert(offsetof(t_FicheroHabilitacionAntiguo, Ficheros) == 2316);
static_assert(sizeof(t_FicheroHabilitacionAntiguo) == 2316 + 300 * 1520);

namespace qz::flujo {

// The width of every path and file-name field of the workflow's records.
inline constexpr std::size_t kLongitudRuta = 260;

// --- Applications -------------------------------------------------------

inline constexpr int kSentidoEmision = 3;    // signs its files for sending
inline constexpr int kSentidoRecepcion = 4;  // verifies received files

inline constexpr int kDetached = 0;
inline constexpr int kAttached = 1;
inline constexpr int kAttachedSinHabilitacion = 2;  // attached, sent without an enabling file

// The attached mode an application's signature files follow. An XAdES
// emission has one signature file per data file, X.xsig, that every signer
// co-signs, whatever its attached value says: the administrator's dialog
// stores 0 for the external detached mode, whose signature file does not
// carry the document. Such an application keeps its enabling file (mode 1);
// every other one follows its own value.
inline int ModoAttached(const t_Aplicacion& a) {
  if (a.iAttached == kDetached && a.iSentido == kSentidoEmision &&
      qz::perfiles::Texto(a.szModoFirma).starts_with("XADES_"))
    return kAttached;
  return a.iAttached;
}

// The XAdES modes whose signature file holds one signature: a file signed
// once is signed for good.
inline bool UnaFirmaPorFichero(std::string_view modo) {
  return modo == "XADES_DETACHED_INTERNA_EXPLICITA_UNFICH" || modo == "XADES_ENVELOPING_IMPLICITA" ||
         modo == "XADES_ENVELOPING_EXPLICITA";
}
// Why a further signature of such a file is refused.
inline std::string TextoUnaFirmaPorFichero(std::string_view modo) {
  std::string texto = "el modo de firma de la aplicacíón, ";
  texto.append(modo);
  texto.append(", no admite más de una firma por fichero.");
  return texto;
}

// The viewer of the hash-list applications: an application whose viewer
// command begins with it signs one list of hashes instead of each file.
inline constexpr std::string_view kVisorHuellas = "VisorHuellas.exe";

inline bool EsAplicacionHuellas(const t_Aplicacion& aplicacion) {
  return qz::perfiles::Texto(aplicacion.szVisualizador).starts_with(kVisorHuellas);
}

// --- Suffixes -----------------------------------------------------------
//
// Added to a data file's name (signatures, compressed and encrypted forms)
// or to the application's name (enabling, answer, report and list files).

inline constexpr std::string_view kSufijoPkcs7 = ".p7b";
inline constexpr std::string_view kSufijoXades = ".xsig";
inline constexpr std::string_view kSufijoContenido = ".txt";  // plain content of a signed text
inline constexpr std::string_view kSufijoAceptacion = ".Rec.Acept.p7b";
inline constexpr std::string_view kSufijoRechazo = ".Rec.Recha.p7b";
inline constexpr std::string_view kSufijoValidacion = ".ValEmiRec.p7b";
inline constexpr std::string_view kSufijoInformeEnvio = ".quillex";
inline constexpr std::string_view kSufijoHuellas = ".hash";
inline constexpr std::string_view kSufijoDescifrado = ".DES";
inline constexpr std::string_view kSufijoComprimido = ".cmp";
inline constexpr std::string_view kSufijoCifrado = ".cif";
inline constexpr std::string_view kSufijoControl = ".ctrl";

// Extensions (behind the last '.') by which signature files are known.
inline constexpr std::string_view kExtensionPkcs7 = "p7b";
inline constexpr std::string_view kExtensionXades = "xsig";

// --- Directories --------------------------------------------------------

inline constexpr std::string_view kDirControlXades = "TMP.XD";        // in the data directory
inline constexpr std::string_view kDirNoFirmados = "NoFirma";         // in the data directory
inline constexpr std::string_view kDirEnviados = "EnviadosQuillex";   // in the sending directory
inline constexpr std::string_view kDirRetirados = "RetiradosQuillex"; // in the sending directory
inline constexpr std::string_view kDirLog = "log";                    // in the secure-log directory
inline constexpr std::string_view kDirLogRecepcion = "log-rec";       // in the secure-log directory
inline constexpr std::string_view kDirComentarios = "Comentarios";    // in kDirLog

// The reason given when the console program found no XML-signature service
// and said nothing more.
inline constexpr const char* kTextoSinServicioXades = "No se ha podido establecer conexión con el servidor XAdES.";

// DameFirmantesFichero's answer when the XAdES signatures of a file could
// not be checked (ConsolaFirmas could not start, or the XML-signature
// service could not be asked, refused the request or could not check):
// nothing is known of them, neither valid nor invalid. Negative like a
// signature that does not verify, so that a caller that does not tell the
// two apart never takes the file as signed.
inline constexpr int kFirmasSinComprobar = -111;

// --- Enabling files -----------------------------------------------------

inline constexpr std::size_t kMaxFicherosHabilitacionAntigua = 300;
// The longest observations of an answer file: what its reader's field
// holds (an answer with longer ones is refused when it is written).
inline constexpr std::size_t kMaxObservaciones = sizeof(t_FicheroValRech::szObservaciones) - 1;

inline constexpr std::string_view kMarcaCifrada = "---- CIFRADA ----";
inline constexpr std::string_view kMarcaComprimida = "---- COMPRIMIDA ----";

// What is appended to a file's name for the form it is sent in: ".cmp.cif"
// when the application compresses and encrypts, ".cmp" when it only
// compresses, ".cif" when it only encrypts, nothing otherwise.
inline std::string_view SufijoEnvio(const t_Aplicacion& aplicacion) {
  if (aplicacion.iCifrar != 0) return aplicacion.iComprimir != 0 ? ".cmp.cif" : ".cif";
  return aplicacion.iComprimir != 0 ? ".cmp" : "";
}

// Frees what the current-layout reader allocated in a record (each entry's
// signers, then the entries) and leaves it with no entries.
inline void LiberaHabilitacion(t_FicheroHabilitacion& registro) {
  for (std::int32_t i = 0; registro.pFicheros != nullptr && i < registro.iNumFicheros; ++i)
    std::free(registro.pFicheros[i].pFirmantes);
  std::free(registro.pFicheros);
  registro.pFicheros = nullptr;
  registro.iNumFicheros = 0;
}

// Time stamps in file names and enabling texts.
inline constexpr const char* kFormatoSello = "%Y%m%d_%H%M%S";

// --- Hashes -------------------------------------------------------------
//
// Algorithm numbers as the callers and the hash lists know them, and the
// two text forms of a hash.

inline constexpr unsigned kCalgSha1 = 32772;
inline constexpr unsigned kCalgSha256 = 32780;
inline constexpr unsigned kCalgSha384 = 32781;
inline constexpr unsigned kCalgSha512 = 32782;

inline constexpr std::string_view kFormatoHexadecimal = "Hexadecimal";
inline constexpr std::string_view kFormatoBase64 = "Base64";

// --- Registry -----------------------------------------------------------

// The machine-wide switch of the signature-verification cache: the value
// kValorUsaCache of the product key followed by ".600".
inline constexpr const char* kClaveProducto = "SOFTWARE\\Corvana\\QuillexQZ";
inline constexpr const char* kValorUsaCache = "UsaCache";

}  // namespace qz::flujo
