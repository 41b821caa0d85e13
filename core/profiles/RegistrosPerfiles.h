// The records of the profile store. They are written to the profile files
// byte for byte and handed to callers in arrays, so every program shares
// these exact layouts: byte-packed (32-bit fields stand at unaligned
// offsets), integers 32-bit little-endian, texts NUL-terminated cp1252 in
// fixed-width fields. Each record on disk is followed by one status byte
// ('A' live, 'B' deleted).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "the profile records are stored little-endian and read in place");

#pragma pack(push, 1)

// One certificate identity of a user.
struct t_Certificado {
  char szDN[450];           // subject DN as the identity export hands it over
  char szEmisor[450];       // issuer DN
  char szNumeroSerie[41];   // serial number text
};

// "userqz.cfg".
struct t_Usuario {
  char szAlias[25];                 // key
  std::int32_t iTipo;               // 0 local, 1 remote, 3 local automatic signer
  std::int32_t iNumCertificados;    // entries of Certificados in use, 0 to 3
  t_Certificado Certificados[3];
  char szEmail[100];
  std::int32_t iAdministrador;      // non-zero: administrator of the profiles
};

// "aplicqz.cfg".
struct t_Aplicacion {
  char szNombre[25];                  // key
  std::int32_t iSentido;              // 3 signing ("Firma"), 4 verification ("Verificacion")
  char szModoFirma[50];               // "PKCS#7_ATTACHED", "PKCS#7_DETACHED", "XADES_..."
  std::int32_t iAttached;             // 0 detached, 1 attached, 2 attached without enabling file
  std::int32_t iComprimir;            // non-zero: compress when enabled
  std::int32_t iCifrar;               // non-zero: encrypt for the recipient when enabled
  char szDirDatos[260];
  char szDirFirmas[260];
  char szDirEnvio[260];
  std::int32_t iModoEnvio;            // 0 nothing .. 5 data, signatures and enabling file
  char szDirRechazados[260];          // empty: "Rechazados" beside the data files
  // Path of the certificate file the application's files are encrypted for:
  // the encryption and the certificate exchange open it as a file.
  char szCertificadoCifrado[260];
  char szPlantillaXades[260];         // XAdES template or policy file
  char szVisualizador[260];           // viewer command, or "<Ninguno>"
  char szImporteMaximo[100];          // decimal text in euros
  std::int32_t iVerificaCertificados; // bit 1 revocation lists, bit 2 chain
  std::int32_t iHabilitacionAutomatica;
  std::int32_t iCoordinacionFirmantes; // 0 none, 1 signers in order, 2 and above joint signing
  char szProcesoPosterior[260];       // command run after enabling
  // The name under which the file-transfer product knows the application.
  // Only the migration tool sets it; see ModificarAplicacion.
  char szCodigoTransferencia[35];
  char szEmailNotificaciones[100];
};

// "aplicgroupqz.cfg": a group of signers inside an application.
struct t_RelGrupoAplicacion {
  char szGrupo[25];
  char szAplicacion[25];
  std::int32_t iUsarMinimo;   // non-zero: iMinimo applies
  std::int32_t iUsarMaximo;   // non-zero: iMaximo applies
  std::int32_t iMinimo;       // signatures of the group that are required
  std::int32_t iMaximo;       // signatures of the group that are allowed
};

// "aplicgroupuserqz.cfg": a user's rights in an application, optionally in a group.
struct t_RelUsuarioGrupoAplicacion {
  char szUsuario[25];
  char szGrupo[25];                 // empty: no group
  char szAplicacion[25];
  char szVisualizador[1000];        // the user's viewer command, or "<Ninguno>"
  char szImporteMaximo[1000];       // decimal text in euros
  std::int32_t iNivelFirma;         // signing level
  std::int32_t iPuedeMover;         // non-zero: may move, reject or delete files
  std::int32_t iHabilitacion;       // 0 no, 1 with all signatures, 2 also forced
  char szSiguienteFirmante[25];     // alias told next that files are waiting
  char szCiudadXades[35];
  char szProvinciaXades[35];
  char szCodigoPostalXades[16];
  char szPaisXades[16];
  char szRolFirmanteXades[20];
  char szCompromisoXades[20];
};

// "condicqz.cfg": a joint-signature condition.
struct t_Condicion {
  char szAplicacion[25];
  char szUsuarios[250];           // aliases joined by ", "
  std::int32_t iFirmas;           // how many of them must sign
  std::int32_t iImporteMaximo;    // whole euros; 0 no limit
};

// "aplicquillex.cfg": the former link of an application to the
// file-transfer product; only read.
struct t_RelQuillexAplicacion {
  char szAplicacion[25];
  char szCodigoTransferencia[35];
};

#pragma pack(pop)

static_assert(sizeof(t_Certificado) == 941);
static_assert(offsetof(t_Certificado, szEmisor) == 450);
static_assert(offsetof(t_Certificado, szNumeroSerie) == 900);

static_assert(sizeof(t_Usuario) == 2960);
static_assert(offsetof(t_Usuario, iTipo) == 25);
static_assert(offsetof(t_Usuario, iNumCertificados) == 29);
static_assert(offsetof(t_Usuario, Certificados) == 33);
static_assert(offsetof(t_Usuario, szEmail) == 2856);
static_assert(offsetof(t_Usuario, iAdministrador) == 2956);

static_assert(sizeof(t_Aplicacion) == 2422);
static_assert(offsetof(t_Aplicacion, iSentido) == 25);
static_assert(offsetof(t_Aplicacion, szModoFirma) == 29);
static_assert(offsetof(t_Aplicacion, iAttached) == 79);
static_assert(offsetof(t_Aplicacion, iComprimir) == 83);
static_assert(offsetof(t_Aplicacion, iCifrar) == 87);
static_assert(offsetof(t_Aplicacion, szDirDatos) == 91);
static_assert(offsetof(t_Aplicacion, szDirFirmas) == 351);
static_assert(offsetof(t_Aplicacion, szDirEnvio) == 611);
static_assert(offsetof(t_Aplicacion, iModoEnvio) == 871);
static_assert(offsetof(t_Aplicacion, szDirRechazados) == 875);
static_assert(offsetof(t_Aplicacion, szCertificadoCifrado) == 1135);
static_assert(offsetof(t_Aplicacion, szPlantillaXades) == 1395);
static_assert(offsetof(t_Aplicacion, szVisualizador) == 1655);
static_assert(offsetof(t_Aplicacion, szImporteMaximo) == 1915);
static_assert(offsetof(t_Aplicacion, iVerificaCertificados) == 2015);
static_assert(offsetof(t_Aplicacion, iHabilitacionAutomatica) == 2019);
static_assert(offsetof(t_Aplicacion, iCoordinacionFirmantes) == 2023);
static_assert(offsetof(t_Aplicacion, szProcesoPosterior) == 2027);
static_assert(offsetof(t_Aplicacion, szCodigoTransferencia) == 2287);
static_assert(offsetof(t_Aplicacion, szEmailNotificaciones) == 2322);

static_assert(sizeof(t_RelGrupoAplicacion) == 66);
static_assert(offsetof(t_RelGrupoAplicacion, szAplicacion) == 25);
static_assert(offsetof(t_RelGrupoAplicacion, iUsarMinimo) == 50);
static_assert(offsetof(t_RelGrupoAplicacion, iUsarMaximo) == 54);
static_assert(offsetof(t_RelGrupoAplicacion, iMinimo) == 58);
static_assert(offsetof(t_RelGrupoAplicacion, iMaximo) == 62);

static_assert(sizeof(t_RelUsuarioGrupoAplicacion) == 2254);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szGrupo) == 25);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szAplicacion) == 50);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szVisualizador) == 75);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szImporteMaximo) == 1075);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, iNivelFirma) == 2075);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, iPuedeMover) == 2079);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, iHabilitacion) == 2083);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szSiguienteFirmante) == 2087);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szCiudadXades) == 2112);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szProvinciaXades) == 2147);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szCodigoPostalXades) == 2182);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szPaisXades) == 2198);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szRolFirmanteXades) == 2214);
static_assert(offsetof(t_RelUsuarioGrupoAplicacion, szCompromisoXades) == 2234);

static_assert(sizeof(t_Condicion) == 283);
static_assert(offsetof(t_Condicion, szUsuarios) == 25);
static_assert(offsetof(t_Condicion, iFirmas) == 275);
static_assert(offsetof(t_Condicion, iImporteMaximo) == 279);

static_assert(sizeof(t_RelQuillexAplicacion) == 60);
static_assert(offsetof(t_RelQuillexAplicacion, szCodigoTransferencia) == 25);

namespace qz::perfiles {

// The text of a fixed-width field: up to its NUL, never past its width (a
// field read from a damaged file may lack the NUL).
template <std::size_t N>
std::string_view Texto(const char (&campo)[N]) {
  return std::string_view(campo, ::strnlen(campo, N));
}

// Writes a text into a field: NUL-filled, cut to N-1 characters.
template <std::size_t N>
void PonTexto(char (&campo)[N], std::string_view valor) {
  std::memset(campo, 0, N);
  std::memcpy(campo, valor.data(), valor.size() < N - 1 ? valor.size() : N - 1);
}

}  // namespace qz::perfiles
