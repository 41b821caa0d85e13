/*
 * Turns user, application and relation records of earlier layouts into the current structs, one
 * record per call, with no file access and no state kept between calls. Each conversion starts
 * from a zeroed record, so whatever it doesn't set stays zero. Texts pass unchanged through
 * CopiaCampo, or through a lookup and PonTexto where their value must change. Applications need
 * the most work: the old direction, together with the version, decides the signature mode and the
 * XAdES template.
 */
#include "tools/ActualizaPerfiles/ConversionPerfiles.h"

#include <algorithm>
#include <cstring>

#include "platform/ficheros.h"

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

namespace qz::actualiza {

namespace {

// A text field into another: its characters up to the narrower width, the
// rest zero.
template <std::size_t N, std::size_t M>
void CopiaCampo(char (&destino)[N], const char (&origen)[M]) {
  // Clearing first gives the zero tail: "ab" into a field of 4 leaves a, b, 0, 0. A text of N or
  // more characters fills the field with no zero after it. strnlen keeps the read inside origen
  // even when that has no terminator.
  std::memset(destino, 0, N);
  std::memcpy(destino, origen, std::min(::strnlen(origen, M), N));
}

// Everything up to and including the last separator of either kind.
std::string_view DirectorioDe(std::string_view ruta) {
  // The result is a view into ruta, so it lasts only as long as that text. "C:\plt/a.xml" gives
  // "C:\plt/", and a bare file name gives an empty view.
  const std::size_t p = ruta.find_last_of("/\\");
  return p == std::string_view::npos ? std::string_view() : ruta.substr(0, p + 1);
}

constexpr int kFirma = 3;
constexpr int kVerificacion = 4;
constexpr int kVerificacionXades = 6;
constexpr int kFirmaXades = 8;

}  // namespace

// The match is exact, case included, so a name stored with a directory in front comes back
// unchanged.
std::string RenombraVisualizador(std::string_view visor) {
  if (visor == "VisorAgenciasViejo.exe") return "VisorAgenciasNuevo.exe";
  if (visor == "VisorPagosViejo.exe") return "VisorPagosNuevo.exe";
  if (visor == "VisorNominasViejo.exe") return "VisorNominasNuevo.exe";
  return std::string(visor);
}

std::string ModoXades(std::string_view etiqueta) {
  // Labels are compared byte by byte, accents included, so this source's encoding must match that
  // of the stored labels.
  static constexpr std::pair<std::string_view, std::string_view> kModos[] = {
      {"Detached interna implícita", "XADES_DETACHED_INTERNA_IMPLICITA"},
      {"Detached interna explícita", "XADES_DETACHED_INTERNA_EXPLICITA"},
      {"Detached externa", "XADES_DETACHED_EXTERNA"},
      {"Enveloping implícita", "XADES_ENVELOPING_IMPLICITA"},
      {"Enveloping explícita", "XADES_ENVELOPING_EXPLICITA"},
      {"Enveloped", "XADES_ENVELOPED"},
  };
  for (const auto& [texto, modo] : kModos)
    if (etiqueta == texto) return std::string(modo);
  return {};
}

std::string PlantillaXades510(int sentido, std::string_view plantilla) {
  // The old name may appear anywhere in the path, but only the directory survives: direction 8
  // with "p/detached-EPES-AGE.xml" gives "p/pln-di-i-EPES-AGE-v1.9.xml". The same path with
  // direction 6 gives an empty text.
  if (sentido == kFirmaXades && plantilla.find("detached-EPES-AGE.xml") != std::string_view::npos)
    return std::string(DirectorioDe(plantilla)) + "pln-di-i-EPES-AGE-v1.9.xml";
  if (sentido == kVerificacionXades && plantilla.find("plt-firma-AGE-v1-8.xml") != std::string_view::npos)
    return std::string(DirectorioDe(plantilla)) + "plt-firma-AGE-v1-9.xml";
  return {};
}

t_Usuario ConvierteUsuario(const t_UsuarioAntiguo& antiguo) {
  t_Usuario u{};
  CopiaCampo(u.szAlias, antiguo.szAlias);
  u.iTipo = antiguo.iTipo;
  // The old record's single szDN becomes the first entry of the certificate list, hence the count
  // of 1.
  u.iNumCertificados = 1;
  CopiaCampo(u.Certificados[0].szDN, antiguo.szDN);
  CopiaCampo(u.szEmail, antiguo.szEmail);
  u.iAdministrador = antiguo.iAdministrador;
  return u;
}

t_Aplicacion ConvierteAplicacion(const t_Aplicacion510& a510, Version version, const std::string& dirInstalacion) {
  const t_AplicacionAntigua& a = a510.comun;
  // The old direction is kept apart because n.iSentido merges 8 into 3 and 6 into 4, after which
  // XAdES can't be told from PKCS#7.
  const int sentido = a.iSentido;
  t_Aplicacion n{};
  CopiaCampo(n.szNombre, a.szNombre);
  n.iSentido = sentido == kFirmaXades ? kFirma : sentido == kVerificacionXades ? kVerificacion : sentido;

  const bool xades = sentido == kFirmaXades || sentido == kVerificacionXades;
  // Directions other than 3, 4, 6 and 8 match no branch and leave the mode empty.
  if (sentido == kFirma || sentido == kVerificacion)
    PonTexto(n.szModoFirma, a.iAttached != 0 ? "PKCS#7_ATTACHED" : "PKCS#7_DETACHED");
  else if (xades && version == Version::Anterior510)
    PonTexto(n.szModoFirma, "XADES_DETACHED_INTERNA_IMPLICITA");
  else if (xades)
    PonTexto(n.szModoFirma, ModoXades(Texto(a510.szModoXades)));

  n.iAttached = a.iAttached;
  n.iComprimir = a.iComprimir;
  n.iCifrar = a.iCifrar;
  CopiaCampo(n.szDirDatos, a.szDirDatos);
  CopiaCampo(n.szDirFirmas, a.szDirFirmas);
  n.iModoEnvio = 0;
  CopiaCampo(n.szCertificadoCifrado, a.szCertificadoCifrado);

  if (version == Version::Anterior510) {
    // The signing XAdES kind of those versions signed with the basic policy
    // file that the installation carries.
    if (sentido == kFirmaXades)
      PonTexto(n.szPlantillaXades, qz::ficheros::UneRuta(dirInstalacion, "XAdES/pln-di-i-BES.xml"));
  } else if (xades && a510.szPlantillaXades[0] != '\0') {
    // V510 and V511 are treated alike here.
    PonTexto(n.szPlantillaXades, PlantillaXades510(sentido, Texto(a510.szPlantillaXades)));
  }

  PonTexto(n.szVisualizador, RenombraVisualizador(Texto(a.szVisualizador)));
  CopiaCampo(n.szImporteMaximo, a.szImporteMaximo);
  n.iVerificaCertificados = a.iVerificaCertificados;
  n.iHabilitacionAutomatica = a.iHabilitacionAutomatica;
  n.iCoordinacionFirmantes = a.iCoordinacionFirmantes;
  CopiaCampo(n.szProcesoPosterior, a.szProcesoPosterior);
  CopiaCampo(n.szCodigoTransferencia, a.szCodigoTransferencia);
  CopiaCampo(n.szEmailNotificaciones, a.szEmailNotificaciones);
  return n;
}

t_RelUsuarioGrupoAplicacion ConvierteRelacion(const t_RelUsuarioGrupoAplicacionAntigua& antigua) {
  t_RelUsuarioGrupoAplicacion r{};
  CopiaCampo(r.szUsuario, antigua.szUsuario);
  CopiaCampo(r.szGrupo, antigua.szGrupo);
  CopiaCampo(r.szAplicacion, antigua.szAplicacion);
  // Uses the same renaming as the applications, so a viewer named in both records stays the same
  // in both.
  PonTexto(r.szVisualizador, RenombraVisualizador(Texto(antigua.szVisualizador)));
  CopiaCampo(r.szImporteMaximo, antigua.szImporteMaximo);
  r.iNivelFirma = antigua.iNivelFirma;
  r.iPuedeMover = 0;
  r.iHabilitacion = antigua.iHabilitacion;
  CopiaCampo(r.szSiguienteFirmante, antigua.szSiguienteFirmante);
  return r;
}

}  // namespace qz::actualiza
