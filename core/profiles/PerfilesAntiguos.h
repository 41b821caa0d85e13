// The record layouts of earlier versions of the profile files. Only the
// migration tool reads them, from the copies it keeps of the replaced files
// (the current names followed by ".vsant"), through the readers that
// CPerfilesQZ declares next to the current ones. There are no writers.
//
// Like the current records they are byte-packed, little-endian, with
// NUL-terminated cp1252 texts in fixed-width fields; each record on disk is
// followed by its status byte ('A' live, 'B' deleted).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/profiles/RegistrosPerfiles.h"

#pragma pack(push, 1)

// "userqz.cfg.vsant": a user with a single certificate.
struct t_UsuarioAntiguo {
  char szAlias[25];
  std::int32_t iTipo;            // as in t_Usuario
  char szDN[1000];               // the certificate's subject DN
  char szEmail[100];
  std::int32_t iAdministrador;
};

// "aplicqz.cfg.vsant" of the versions before 5.1.0: 1393 bytes on disk. In
// memory the reader appends the application's transfer code, taken from
// "aplicquillex.cfg" (empty when the application has no link there). The
// 5.1.x layouts begin with the same 1428 bytes.
struct t_AplicacionAntigua {
  char szNombre[25];
  std::int32_t iSentido;             // 3 and 4 as now; 6 verifying and 8 signing with XAdES
  char szDirDatos[260];
  char szDirFirmas[260];
  char szVisualizador[260];
  char szImporteMaximo[100];
  char szEmailNotificaciones[100];
  char szCertificadoCifrado[260];
  char szProcesoPosterior[100];
  std::int32_t iCoordinacionFirmantes;
  std::int32_t iHabilitacionAutomatica;
  std::int32_t iAttached;
  std::int32_t iComprimir;
  std::int32_t iCifrar;
  std::int32_t iVerificaCertificados;
  char szCodigoTransferencia[35];    // on disk only from 5.1.0 on
};

// "aplicqz.cfg.vsant" of 5.1.1 (1718 bytes on disk) and of 5.1.0 (1683 bytes
// on disk, read into the first 1683 bytes of a zeroed record: its last 35
// bytes stay zero and no field is moved).
struct t_Aplicacion510 {
  t_AplicacionAntigua comun;
  char szModoXades[30];              // "Detached interna implícita", ..., "Enveloped"
  char szPlantillaXades[260];
};

// "aplicgroupuserqz.cfg.vsant" of the versions before 5.1.0.
struct t_RelUsuarioGrupoAplicacionAntigua {
  char szUsuario[25];
  char szGrupo[25];
  char szAplicacion[25];
  char szVisualizador[1000];
  char szImporteMaximo[1000];
  std::int32_t iNivelFirma;
  std::int32_t iHabilitacion;        // the enabling right
  char szSiguienteFirmante[25];
};

// "aplicgroupuserqz.cfg.vsant" of 5.1.x: the same fields and 142 bytes that
// no current field takes.
struct t_RelUsuarioGrupoAplicacion510 {
  t_RelUsuarioGrupoAplicacionAntigua comun;
  char resto[142];
};

#pragma pack(pop)

namespace qz::perfiles {

// Record bytes on disk of each layout (a slot adds the status byte).
inline constexpr std::size_t kDiscoUsuarioAntiguo = 1133;
inline constexpr std::size_t kDiscoAplicacionAntigua = 1393;
inline constexpr std::size_t kDiscoAplicacion510 = 1718;
inline constexpr std::size_t kDiscoAplicacionError510 = 1683;
inline constexpr std::size_t kDiscoRelacionAntigua = 2108;
inline constexpr std::size_t kDiscoRelacion510 = 2250;

}  // namespace qz::perfiles

static_assert(sizeof(t_UsuarioAntiguo) == qz::perfiles::kDiscoUsuarioAntiguo);
static_assert(offsetof(t_UsuarioAntiguo, iTipo) == 25);
static_assert(offsetof(t_UsuarioAntiguo, szDN) == 29);
static_assert(offsetof(t_UsuarioAntiguo, szEmail) == 1029);
static_assert(offsetof(t_UsuarioAntiguo, iAdministrador) == 1129);

static_assert(sizeof(t_AplicacionAntigua) == 1428);
static_assert(offsetof(t_AplicacionAntigua, iSentido) == 25);
static_assert(offsetof(t_AplicacionAntigua, szDirDatos) == 29);
static_assert(offsetof(t_AplicacionAntigua, szDirFirmas) == 289);
static_assert(offsetof(t_AplicacionAntigua, szVisualizador) == 549);
static_assert(offsetof(t_AplicacionAntigua, szImporteMaximo) == 809);
static_assert(offsetof(t_AplicacionAntigua, szEmailNotificaciones) == 909);
static_assert(offsetof(t_AplicacionAntigua, szCertificadoCifrado) == 1009);
static_assert(offsetof(t_AplicacionAntigua, szProcesoPosterior) == 1269);
static_assert(offsetof(t_AplicacionAntigua, iCoordinacionFirmantes) == 1369);
static_assert(offsetof(t_AplicacionAntigua, iHabilitacionAutomatica) == 1373);
static_assert(offsetof(t_AplicacionAntigua, iAttached) == 1377);
static_assert(offsetof(t_AplicacionAntigua, iComprimir) == 1381);
static_assert(offsetof(t_AplicacionAntigua, iCifrar) == 1385);
static_assert(offsetof(t_AplicacionAntigua, iVerificaCertificados) == 1389);
static_assert(offsetof(t_AplicacionAntigua, szCodigoTransferencia) == qz::perfiles::kDiscoAplicacionAntigua);

static_assert(sizeof(t_Aplicacion510) == qz::perfiles::kDiscoAplicacion510);
static_assert(offsetof(t_Aplicacion510, szModoXades) == 1428);
static_assert(offsetof(t_Aplicacion510, szPlantillaXades) == 1458);

static_assert(sizeof(t_RelUsuarioGrupoAplicacionAntigua) == qz::perfiles::kDiscoRelacionAntigua);
static_assert(offsetof(t_RelUsuarioGrupoAplicacionAntigua, szGrupo) == 25);
static_assert(offsetof(t_RelUsuarioGrupoAplicacionAntigua, szAplicacion) == 50);
static_assert(offsetof(t_RelUsuarioGrupoAplicacionAntigua, szVisualizador) == 75);
static_assert(offsetof(t_RelUsuarioGrupoAplicacionAntigua, szImporteMaximo) == 1075);
static_assert(offsetof(t_RelUsuarioGrupoAplicacionAntigua, iNivelFirma) == 2075);
static_assert(offsetof(t_RelUsuarioGrupoAplicacionAntigua, iHabilitacion) == 2079);
static_assert(offsetof(t_RelUsuarioGrupoAplicacionAntigua, szSiguienteFirmante) == 2083);

static_assert(sizeof(t_RelUsuarioGrupoAplicacion510) == qz::perfiles::kDiscoRelacion510);
