/*
 * Converts between the stored application record and the dialog's fields in both directions.
 * Reading turns codes into texts and flags and the viewer's command into its display name; writing
 * reverses this, looking the viewer up again in the profile store. Writing starts from a zeroed
 * record, takes over a few values of the previous one and then lays the dialog's fields on top, so
 * that order decides what survives.
 */
#include "apps/admin/CamposAplicacion.h"

#include <vector>

namespace qz::admin {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

namespace {

bool EsXades(std::string_view modo) { return modo.rfind("XADES_", 0) == 0; }

}  // namespace

// Matches by substring, so a display name with extra words around one of these still counts.
bool VisorSinImporte(std::string_view visor) {
  for (const char* v : {"VisorEmbargos", "Visualizadores Ministerio MARM", "EUROCONFIRMING", "Múltiples", "Multiformato"})
    if (visor.find(v) != std::string_view::npos) return true;
  return false;
}

// The enabling box counts only together with signatures: data and enabling without signatures give
// 1, the same as data alone.
int ModoEnvio(bool datos, bool firmas, bool habilitacion) {
  if (firmas && habilitacion) return datos ? 5 : 4;
  if (datos && firmas) return 3;
  if (firmas) return 2;
  return datos ? 1 : 0;
}

// Inverse of ModoEnvio for 0 to 5: mode 4 sets signatures and enabling, mode 5 sets all three. Any
// other mode clears every box.
void CasillasEnvio(int modo, bool& datos, bool& firmas, bool& habilitacion) {
  datos = modo == 1 || modo == 3 || modo == 5;
  firmas = modo >= 2 && modo <= 5;
  habilitacion = modo == 4 || modo == 5;
}

CamposAplicacion CamposDeAplicacion(const t_Aplicacion& a, CPerfilesQZ& perfiles) {
  CamposAplicacion c;
  c.nombre = Texto(a.szNombre);
  // Any other value gives an empty purpose, which AplicacionDeCampos stores as 0.
  c.proposito = a.iSentido == 3 ? kPropositoFirmar : a.iSentido == 4 ? kPropositoVerificar : "";
  c.modoFirma = Texto(a.szModoFirma);
  // One stored value feeds two fields: 0 clears both, 1 sets only documentoEnFirma, and 2 sets
  // both.
  c.documentoEnFirma = a.iAttached != 0 ? 1 : 0;
  c.radioHabilitacion = a.iAttached == 2 ? 1 : 0;
  c.comprimir = a.iComprimir;
  c.cifrar = a.iCifrar;
  c.dirDatos = Texto(a.szDirDatos);
  c.dirFirmas = Texto(a.szDirFirmas);
  c.dirEnvio = Texto(a.szDirEnvio);
  c.modoEnvio = a.iModoEnvio;
  c.dirRechazar = Texto(a.szDirRechazados);
  c.certificadoCifrado = Texto(a.szCertificadoCifrado);
  if (EsXades(c.modoFirma)) c.plantillaXades = Texto(a.szPlantillaXades);
  std::vector<std::string> programas{std::string(Texto(a.szVisualizador))};
  std::string nombreVisor;
  // The lookup goes from command to name here. If it does not return 1, the field stays empty.
  if (!programas[0].empty() && perfiles.BuscaVisualizador(nombreVisor, &programas) == 1) c.visualizador = nombreVisor;
  c.importeMaximo = Texto(a.szImporteMaximo);
  c.verificaCadena = CPerfilesQZ::DameVerificarCA(&a) ? 1 : 0;
  c.verificaRevocacion = CPerfilesQZ::DameVerificarCRL(&a) ? 1 : 0;
  c.habilitacionAutomatica = a.iHabilitacionAutomatica;
  c.ordenFirmantes = a.iCoordinacionFirmantes == 1 ? 1 : 0;
  c.radioValidacion = a.iCoordinacionFirmantes > 1 ? 1 : 0;
  c.procesoPosterior = Texto(a.szProcesoPosterior);
  c.codigoTransferencia = Texto(a.szCodigoTransferencia);
  c.email = Texto(a.szEmailNotificaciones);
  return c;
}

t_Aplicacion AplicacionDeCampos(const CamposAplicacion& c, CPerfilesQZ& perfiles, const t_Aplicacion* anterior) {
  t_Aplicacion a{};
  if (anterior) {
    // What the dialog does not hand back stays as it was stored.
    PonTexto(a.szCertificadoCifrado, Texto(anterior->szCertificadoCifrado));
    PonTexto(a.szPlantillaXades, Texto(anterior->szPlantillaXades));
    a.iVerificaCertificados = anterior->iVerificaCertificados;
  }
  PonTexto(a.szNombre, c.nombre);
  a.iSentido = c.proposito == kPropositoFirmar ? 3 : c.proposito == kPropositoVerificar ? 4 : 0;
  PonTexto(a.szModoFirma, c.modoFirma);
  // Without the document in the signature the result is 0, whatever the enabling fields say.
  a.iAttached = !c.documentoEnFirma ? 0 : (c.radioHabilitacion == 1 || c.sinFicheroHabilitacion) ? 2 : 1;
  a.iComprimir = c.comprimir;
  a.iCifrar = c.cifrar;
  PonTexto(a.szDirDatos, c.dirDatos);
  PonTexto(a.szDirFirmas, c.dirFirmas);
  PonTexto(a.szDirEnvio, c.dirEnvio);
  a.iModoEnvio = c.modoEnvio;
  PonTexto(a.szDirRechazados, c.dirRechazar);
  // With encryption off this is skipped, so the certificate copied from anterior above remains.
  if (c.cifrar) PonTexto(a.szCertificadoCifrado, c.certificadoCifrado);
  if (EsXades(c.modoFirma)) PonTexto(a.szPlantillaXades, c.plantillaXades);
  std::string nombreVisor = c.visualizador;
  std::vector<std::string> programas;
  // Here the lookup goes from name to command. An unknown name leaves the viewer empty, because a
  // was zeroed.
  if (!nombreVisor.empty() && perfiles.BuscaVisualizador(nombreVisor, &programas) == 1 && !programas.empty())
    PonTexto(a.szVisualizador, programas[0]);
  PonTexto(a.szImporteMaximo, c.importeMaximo);
  CPerfilesQZ::PonVerificarCA(&a, c.verificaCadena);
  CPerfilesQZ::PonVerificarCRL(&a, c.verificaRevocacion);
  a.iHabilitacionAutomatica = c.habilitacionAutomatica;
  // Joint rules add 2, so any value from 2 up is read back as radioValidacion 1. An unset radio of
  // -1 adds nothing.
  a.iCoordinacionFirmantes = c.ordenFirmantes + 2 * (c.radioValidacion == 1 ? 1 : 0);
  PonTexto(a.szProcesoPosterior, c.procesoPosterior);
  PonTexto(a.szCodigoTransferencia, c.codigoTransferencia);
  PonTexto(a.szEmailNotificaciones, c.email);
  return a;
}

}  // namespace qz::admin
