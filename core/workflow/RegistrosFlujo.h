// Records and fixed names of the signed-file workflow, shared by the
// workflow class (FicherosAplicacionQZ.h), the programs and the tools. This
// header pulls in no class: code that only needs a name, a suffix or the
// layout of a file-list entry includes it alone.
//
// Names and suffixes are the system's own: other programs and the
// file-transfer product find the files by them, so they never change.
#pragma once

#include <cstddef>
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

#pragma pack(pop)

static_assert(sizeof(t_FicheroAplicacion) == 520);

namespace qz::flujo {

// The width of every path and file-name field of the workflow's records.
inline constexpr std::size_t kLongitudRuta = 260;

// --- Applications -------------------------------------------------------

inline constexpr int kSentidoEmision = 3;    // signs its files for sending
inline constexpr int kSentidoRecepcion = 4;  // verifies received files

inline constexpr int kDetached = 0;
inline constexpr int kAttached = 1;
inline constexpr int kAttachedSinHabilitacion = 2;  // attached, sent without an enabling file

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
