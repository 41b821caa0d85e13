// libFirmaXml: the client of the XML-signature service, the process that
// produces and checks the XAdES (and some PKCS#7) signatures of the system.
//
// Each request opens its own TCP connection to the service (address and
// port from "xades.properties"), sends one framed request, reads the framed
// reply until the service closes, fills the signer list and, when the reply
// carries a non-zero status, leaves a result control file (".ctrl") in the
// request's control directory. Two further calls check a signer list
// against an application's groups or joint-signature conditions and leave
// the control file that the core library reads back.
//
// The records below are filled by the caller (ConsolaFirmas) and read here;
// this header is the one place that defines them. They are byte-packed like
// the profile records; their pointers have the platform's width, so only the
// offsets before the first pointer are fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/profiles/RegistrosPerfiles.h"

// Signature kinds (byte 1 of the request): the application's signature mode.
enum TipoFirmaXades : std::uint8_t {
  kXadesDetachedInternaImplicita = 0,
  kXadesDetachedInternaExplicita = 1,
  kXadesDetachedExterna = 2,
  kXadesEnvelopingImplicita = 3,
  kXadesEnvelopingExplicita = 4,
  kXadesEnveloped = 5,
  kPkcs7Attached = 6,
  kPkcs7Detached = 7,
  kXadesDetachedInternaExplicitaUnFichero = 8,
};

// The status of a reply (status B when not 0, else status A), as our
// XML-signature service gives it.
enum EstadoRespuestaXades : int {
  kXadesCorrecto = 0,
  kXadesAviso = 1,            // done, with a warning in the message
  kXadesPeticion = 2,         // the request was refused (malformed, or a caller it does not serve)
  kXadesFirmaIncorrecta = 3,  // a signature does not verify, or the file is no signature
  kXadesFichero = 4,          // a file of the request cannot be read or written
  kXadesCertificado = 5,      // no certificate or key for the signer, or a certificate check failed
  kXadesPlantilla = 6,        // the template or the policy cannot be used
  kXadesInterno = 9,          // the service failed (memory, its own limits)
};

// The statuses with which the service says that it could not do what was
// asked: the signatures were not checked at all, which says nothing of
// them. Any other error status is an answer about the signatures.
inline bool XadesSinHacer(int estado) {
  return estado == kXadesPeticion || estado == kXadesFichero || estado == kXadesPlantilla || estado == kXadesInterno;
}

enum OperacionXades : std::uint8_t {
  kOperacionFirma = 0,
  kOperacionVerificacion = 1,
};

// Sizes the caller's buffers must have.
inline constexpr std::size_t kTamMensajeXades = 255;   // result text
inline constexpr int kMaxFirmantesXades = 100;         // signer entries and signer-list texts
inline constexpr std::size_t kTamDNXades = 450;        // one DN text of the signer list

#pragma pack(push, 1)

// One signer entry of a signing request. The texts go to the service in
// numbered groups (6: szTexto6 and szDNFirmante; 7: szTexto7 and
// szDNContrafirma; 8: the four place texts; 9: szRolFirmante; 10:
// szCompromiso); their meaning belongs to the service.
struct t_FirmanteXades {
  char szTexto6[1024];        // ConsolaFirmas leaves it empty
  char szDNFirmante[450];     // subject DN of the signing certificate
  char szTexto7[1024];        // ConsolaFirmas leaves it empty
  char szDNContrafirma[450];  // DN whose signature is countersigned; empty when none
  char szCiudad[35];
  char szProvincia[35];
  char szCodigoPostal[16];
  char szPais[16];
  char szRolFirmante[20];
  char szCompromiso[20];
};

// One request to the service.
struct t_PeticionXades {
  std::uint8_t iOperacion;   // OperacionXades
  std::uint8_t iTipoFirma;   // TipoFirmaXades
  std::uint8_t iCabecera2;   // ConsolaFirmas sends 1
  std::uint8_t iRevocacion;  // 3 when the application checks revocation, else 0
  std::uint8_t iCabecera4;   // ConsolaFirmas sends 1
  std::uint8_t iCabecera5;   // ConsolaFirmas sends 0
  // The file the request is about (item 1).
  char szFichero[1024];
  // Item 2, may be empty: the existing signature file that is co-signed,
  // or the data file of a detached signature that is verified.
  char szSegundo[1024];
  // Item 3, may be empty: where the result goes (a directory, or a
  // directory plus a leading part of the name). LLamaAXades replaces it
  // with the signature file name it computes.
  char szSalida[1024];
  char szDirControl[1024];   // directory of the control file ("TMP.XD")
  char szMarca[1024];        // control-file qualifier, may be empty
  char szTexto4[1024];       // item 4, may be empty
  char szPlantilla[1024];    // item 5, may be empty: the application's XAdES template
  std::int32_t iNumFirmantes;  // 0 to 100
  t_FirmanteXades* pFirmantes;
};
using PeticionXades = t_PeticionXades;

// Where the service listens: a dotted IPv4 address and a port.
struct t_ServidorXades {
  char szDireccion[16];
  std::uint16_t iPuerto;
};

// The signers of a reply: the texts of its items (the signers' certificate
// DNs) in reply order, each NUL-terminated.
struct SignerList {
  std::int32_t iNumFirmantes;
  char szDN[kMaxFirmantesXades][kTamDNXades];
};

// A profile user as the rule checks see it.
struct t_UsuarioXades {
  char szNombre[50];
  std::int32_t iReservado;
  std::int32_t iNumCertificados;  // entries of Certificados in use
  t_Certificado Certificados[3];
};

// A group of an application. A minimum or maximum of 0 or less is no limit.
struct t_GrupoXades {
  char szNombre[50];
  std::int32_t iMinimo;
  std::int32_t iMaximo;
  std::int32_t iNumUsuarios;
  t_UsuarioXades* pUsuarios;
};

// What the group check reads.
struct t_VerificacionGrupos {
  char szAplicacion[100];
  std::int32_t iReservado;
  // The file whose signers are checked: the control file takes its name
  // (ConsolaFirmas puts the signature file here).
  char szFichero[1024];
  char szDirDatos[1024];
  char szReservado[1024];
  std::int32_t iNumGrupos;
  t_GrupoXades* pGrupos;
  // Users related to the application without a group: each must sign.
  std::int32_t iNumUsuarios;
  t_UsuarioXades* pUsuarios;
};

// A joint-signature condition: iFirmas of its users must sign; it applies
// up to iImporteMaximo whole euros (0: any amount).
struct t_CondicionXades {
  std::int32_t iNumUsuarios;
  t_UsuarioXades* pUsuarios;
  std::int32_t iFirmas;
  std::int32_t iImporteMaximo;
};

// What the joint-signature check reads.
struct t_VerificacionMancomunada {
  char szAplicacion[50];
  std::int16_t iReservado;
  char szFichero[1024];  // as in t_VerificacionGrupos
  char szDirDatos[1024];
  std::int32_t iNumCondiciones;
  t_CondicionXades* pCondiciones;
  // The application's users: a signer that is none of them is unknown.
  std::int32_t iNumUsuarios;
  t_UsuarioXades* pUsuarios;
};

#pragma pack(pop)

inline constexpr std::size_t kTamPuntero = sizeof(void*);

static_assert(sizeof(t_FirmanteXades) == 3090);
static_assert(offsetof(t_FirmanteXades, szDNFirmante) == 1024);
static_assert(offsetof(t_FirmanteXades, szTexto7) == 1474);
static_assert(offsetof(t_FirmanteXades, szDNContrafirma) == 2498);
static_assert(offsetof(t_FirmanteXades, szCiudad) == 2948);
static_assert(offsetof(t_FirmanteXades, szProvincia) == 2983);
static_assert(offsetof(t_FirmanteXades, szCodigoPostal) == 3018);
static_assert(offsetof(t_FirmanteXades, szPais) == 3034);
static_assert(offsetof(t_FirmanteXades, szRolFirmante) == 3050);
static_assert(offsetof(t_FirmanteXades, szCompromiso) == 3070);

static_assert(offsetof(t_PeticionXades, szFichero) == 6);
static_assert(offsetof(t_PeticionXades, szSegundo) == 1030);
static_assert(offsetof(t_PeticionXades, szSalida) == 2054);
static_assert(offsetof(t_PeticionXades, szDirControl) == 3078);
static_assert(offsetof(t_PeticionXades, szMarca) == 4102);
static_assert(offsetof(t_PeticionXades, szTexto4) == 5126);
static_assert(offsetof(t_PeticionXades, szPlantilla) == 6150);
static_assert(offsetof(t_PeticionXades, iNumFirmantes) == 7174);
static_assert(sizeof(t_PeticionXades) == 7178 + kTamPuntero);

static_assert(sizeof(t_ServidorXades) == 18);
static_assert(sizeof(SignerList) == 45004);

static_assert(offsetof(t_UsuarioXades, iNumCertificados) == 54);
static_assert(offsetof(t_UsuarioXades, Certificados) == 58);
static_assert(sizeof(t_UsuarioXades) == 2881);

static_assert(offsetof(t_GrupoXades, iMinimo) == 50);
static_assert(offsetof(t_GrupoXades, iMaximo) == 54);
static_assert(offsetof(t_GrupoXades, iNumUsuarios) == 58);
static_assert(sizeof(t_GrupoXades) == 62 + kTamPuntero);

static_assert(offsetof(t_VerificacionGrupos, szFichero) == 104);
static_assert(offsetof(t_VerificacionGrupos, iNumGrupos) == 3176);
static_assert(offsetof(t_VerificacionGrupos, iNumUsuarios) == 3180 + kTamPuntero);

static_assert(sizeof(t_CondicionXades) == 12 + kTamPuntero);

static_assert(offsetof(t_VerificacionMancomunada, szFichero) == 52);
static_assert(offsetof(t_VerificacionMancomunada, iNumCondiciones) == 2100);
static_assert(offsetof(t_VerificacionMancomunada, iNumUsuarios) == 2104 + kTamPuntero);

// Sends one request and reads the reply. Before sending, the output
// location (szSalida) is replaced by the signature file name computed from
// it. firmantes receives the reply's items; mensaje (kTamMensajeXades
// bytes) receives the reply's message text when it has one. A reply with a
// non-zero status also writes the control file; when that file cannot be
// written, mensaje says so and the result is still 1.
// 1 when a reply was received and decoded; 0 when the service could not be
// reached, did not answer within the time limit or answered with a frame
// that does not hold together, with the reason in mensaje (no control file
// is written then). The service is reached only when the kernel's record of
// the connection shows its server end owned by the installation's services
// account (registry value CuentaServicio), root or the caller: anything
// else listening on the port is refused before the request is sent, with
// "Fallo de connect() ..." and the line that says which user holds it.
//
// Time limits, in milliseconds, from the registry key of the installation:
// "TiempoConexionXades" for the connection (default 10000) and
// "TiempoRespuestaXades" for sending the request and receiving the whole
// reply (default 300000: the service may wait for the signer's PIN).
// `estado`, when given, receives the status of a decoded reply
// (EstadoRespuestaXades), and 0 when there was none.
int LLamaAXades(t_PeticionXades* peticion, t_ServidorXades servidor, SignerList* firmantes, char* mensaje,
                int* estado = nullptr);

// The full name that LLamaAXades puts into szSalida before sending (the
// signature file a signature request writes); empty when the request has no
// output location or the name does not fit.
std::string SalidaPeticionXades(const t_PeticionXades& peticion);

// Checks the signers against the application's groups (minimum and maximum
// signatures of each group) and its users without group (every one of them
// must have signed); a signer that matches no one is unknown. Writes the
// control file in dirControl, named after the view's file and the qualifier
// marca (may be empty or null), in every case. The failing rule texts are
// appended to mensaje (kTamMensajeXades bytes, zeroed by the caller; texts
// that do not fit are cut).
// 1 when every rule holds and every signer is known; 0 otherwise: the
// caller must treat 0 as a failed check, whatever text it finds.
int VerificaFirmantesXades(const t_VerificacionGrupos* grupos, const SignerList* firmantes,
                           const char* dirControl, const char* marca, char* mensaje);

// Checks the signers against the joint-signature conditions for a file of
// that amount. 1 when every signer is one of the application's users and a
// condition is met; 0 otherwise. Control file and mensaje as above; the
// control file also carries the amount when it is not 0.
int VerificaFirmantesMancomunadaXades(const t_VerificacionMancomunada* verificacion, double importe,
                                      const SignerList* firmantes, const char* dirControl, const char* marca,
                                      char* mensaje);

// The service's address from "xades.properties" (XAdES/conf below the
// installation directory). 1 with the file's address and port (a port that
// is not a number from 0 to 65535 gives 0). 0 when the file cannot be read,
// lacks a value or has an address longer than 15 characters: servidor then
// holds the loopback address and port 7770 and *motivo the text to show.
int LeeServidorXades(t_ServidorXades* servidor, std::string* motivo);
