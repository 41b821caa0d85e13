// perfiles_demo: adds one record to the profiles of the installation that
// QUILLEXQZ_REGISTRY names, through the profile store (its locks, its
// unique-name checks), for the demo and the benchmarks that build an
// installation from a script; or writes its general configuration.
//
//   perfiles_demo usuario ALIAS TIPO DN [SERIE [ADMINISTRADOR [EMISOR]]]
//   perfiles_demo aplicacion NOMBRE SENTIDO MODO DATOS FIRMAS PLANTILLA VISOR [HABILITACION_AUTOMATICA [ATTACHED
//                [ENVIO MODO_ENVIO]]]
//   perfiles_demo relacion USUARIO GRUPO APLICACION [VISOR]
//   perfiles_demo grupo GRUPO APLICACION MINIMO
//   perfiles_demo mancomunada APLICACION
//   perfiles_demo condicion APLICACION USUARIOS FIRMAS
//   perfiles_demo configuracion DIR_ENVIO
//
// ADMINISTRADOR 1 makes the user an administrator of the profiles; EMISOR is
// the certificate's issuer (the login checks serial and issuer). VISOR is
// the user's viewer for the application (empty: the application's). A group
// asks MINIMO signatures of its members. "mancomunada" gives an application
// joint rules (no groups then), whose conditions ask FIRMAS signatures of
// USUARIOS (aliases joined by ", "). The
// configuration is "config.cfg" with the general sending directory DIR_ENVIO
// (each sending application's own is DIR_ENVIO/NAME), no mail, the server's
// default port, and a "cnx.cfg" naming no file servers.
//
// Texts are given in UTF-8 (the terminal's) and stored in cp1252. A
// relation gets the rights a demo signer needs: signing level 1, moving
// files, enabling with all signatures. Exit code 0 when the record was
// written; 1 with the reason on stderr otherwise (a name that exists, a
// text that does not fit, a profiles directory that cannot be written).
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RegistrosPerfiles.h"
#include "platform/texto.h"

namespace {

int Falla(const std::string& texto) {
  qz::texto::EscribeConsola(stderr, "perfiles_demo: " + texto + "\n");
  return 1;
}

// A UTF-8 text into a fixed cp1252 field; false when it does not fit.
template <std::size_t N>
bool Pon(char (&campo)[N], const std::string& utf8) {
  const std::string t = qz::texto::Utf8ACp1252(utf8);
  if (t.size() >= N) return false;
  qz::perfiles::PonTexto(campo, t);
  return true;
}

// A whole number, or nothing when the text is not one.
std::optional<std::int32_t> Entero(const std::string& s) {
  char* fin = nullptr;
  const long v = std::strtol(s.c_str(), &fin, 10);
  if (s.empty() || *fin != '\0') return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::string Minusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

int Uso() {
  return Falla(
      "uso:\n"
      "  perfiles_demo usuario ALIAS TIPO DN [SERIE [ADMINISTRADOR [EMISOR]]]\n"
      "  perfiles_demo aplicacion NOMBRE SENTIDO MODO DATOS FIRMAS PLANTILLA VISOR [HABILITACION_AUTOMATICA "
      "[ATTACHED [ENVIO MODO_ENVIO]]]\n"
      "  perfiles_demo relacion USUARIO GRUPO APLICACION [VISOR]\n"
      "  perfiles_demo grupo GRUPO APLICACION MINIMO\n"
      "  perfiles_demo mancomunada APLICACION\n"
      "  perfiles_demo proceso APLICACION COMANDO   (the command run after enabling)\n"
      "  perfiles_demo condicion APLICACION USUARIOS FIRMAS\n"
      "  perfiles_demo configuracion DIR_ENVIO");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) return Uso();
  // As AdminQZ: who may not write every profile writes none of them.
  if (std::string texto; !qz::perfiles::PuedeEscribirPerfiles(&texto)) return Falla(texto);
  CPerfilesQZ perfiles;
  int r = 0;
  if (a[0] == "configuracion" && a.size() == 2) {
    CParametrosConfiguracion c;
    c.m_sDirEnvioQuillex = a[1];
    c.m_sPuertoServQZ = "8300";
    if (c.GrabaConfiguracionQZ() != 1 || c.GrabaConfiguracionConexQZ() != 1)
      return Falla("no se ha escrito la configuración: " + c.m_sMensaje);
    return 0;
  }
  if (a[0] == "usuario" && a.size() >= 4 && a.size() <= 7) {
    t_Usuario u{};
    u.iNumCertificados = 1;
    const auto tipo = Entero(a[2]);
    const auto administrador = Entero(a.size() >= 6 ? a[5] : "0");
    if (!tipo || !administrador || !Pon(u.szAlias, a[1]) || !Pon(u.Certificados[0].szDN, a[3]) ||
        !Pon(u.Certificados[0].szNumeroSerie, a.size() >= 5 ? a[4] : "") ||
        !Pon(u.Certificados[0].szEmisor, a.size() == 7 ? a[6] : "") ||
        !Pon(u.szEmail, Minusculas(a[1]) + "@empresa.demo"))
      return Falla("valor no válido o demasiado largo para el usuario " + a[1]);
    u.iTipo = *tipo;
    u.iAdministrador = *administrador;
    r = perfiles.InsertarUsuario(&u, true);
  } else if (a[0] == "aplicacion" && a.size() >= 8 && a.size() <= 12 && a.size() != 11) {
    t_Aplicacion p{};
    const auto sentido = Entero(a[2]);
    const auto automatica = Entero(a.size() >= 9 ? a[8] : "0");
    const auto attached = Entero(a.size() >= 10 ? a[9] : "1");
    const auto modoEnvio = Entero(a.size() == 12 ? a[11] : "0");
    if (!sentido || !automatica || !attached || !modoEnvio || !Pon(p.szNombre, a[1]) || !Pon(p.szModoFirma, a[3]) ||
        !Pon(p.szDirDatos, a[4]) || !Pon(p.szDirFirmas, a[5]) || !Pon(p.szPlantillaXades, a[6]) ||
        !Pon(p.szVisualizador, a[7]) || !Pon(p.szDirEnvio, a.size() == 12 ? a[10] : ""))
      return Falla("valor no válido o demasiado largo para la aplicación " + a[1]);
    p.iSentido = *sentido;
    p.iHabilitacionAutomatica = *automatica;
    p.iAttached = *attached;
    p.iModoEnvio = *modoEnvio;
    r = perfiles.InsertarAplicacion(&p, true);
  } else if (a[0] == "relacion" && (a.size() == 4 || a.size() == 5)) {
    t_RelUsuarioGrupoAplicacion rel{};
    rel.iNivelFirma = 1;
    rel.iPuedeMover = 1;
    rel.iHabilitacion = 1;
    if (!Pon(rel.szUsuario, a[1]) || !Pon(rel.szGrupo, a[2]) || !Pon(rel.szAplicacion, a[3]) ||
        !Pon(rel.szVisualizador, a.size() == 5 ? a[4] : "") ||
        !Pon(rel.szCiudadXades, "Madrid") || !Pon(rel.szProvinciaXades, "Madrid") ||
        !Pon(rel.szCodigoPostalXades, "28001") || !Pon(rel.szPaisXades, "ES") ||
        !Pon(rel.szRolFirmanteXades, "Apoderado") || !Pon(rel.szCompromisoXades, "Aprobado"))
      return Falla("valor no válido o demasiado largo para la relación " + a[1] + " - " + a[3]);
    r = perfiles.InsertarRelUsuarioGrupoAplicacion(&rel, true);
  } else if (a[0] == "grupo" && a.size() == 4) {
    t_RelGrupoAplicacion g{};
    const auto minimo = Entero(a[3]);
    if (!minimo || !Pon(g.szGrupo, a[1]) || !Pon(g.szAplicacion, a[2]))
      return Falla("valor no válido o demasiado largo para el grupo " + a[1]);
    g.iUsarMinimo = 1;
    g.iMinimo = *minimo;
    r = perfiles.InsertarRelGrupoAplicacion(&g, true);
  } else if (a[0] == "mancomunada" && a.size() == 2) {
    t_Aplicacion antes{};
    if (perfiles.LeerAplicacion(qz::texto::Utf8ACp1252(a[1]).c_str(), &antes) != 1)
      return Falla("no existe la aplicación " + a[1]);
    t_Aplicacion despues = antes;
    despues.iCoordinacionFirmantes = 2;
    perfiles.ModificarAplicacion(&antes, &despues);
    t_Aplicacion leida{};
    r = perfiles.LeerAplicacion(qz::texto::Utf8ACp1252(a[1]).c_str(), &leida) == 1 && leida.iCoordinacionFirmantes == 2;
  } else if (a[0] == "proceso" && a.size() == 3) {
    t_Aplicacion antes{};
    if (perfiles.LeerAplicacion(qz::texto::Utf8ACp1252(a[1]).c_str(), &antes) != 1)
      return Falla("no existe la aplicación " + a[1]);
    t_Aplicacion despues = antes;
    if (!Pon(despues.szProcesoPosterior, a[2])) return Falla("comando demasiado largo para " + a[1]);
    perfiles.ModificarAplicacion(&antes, &despues);
    t_Aplicacion leida{};
    r = perfiles.LeerAplicacion(qz::texto::Utf8ACp1252(a[1]).c_str(), &leida) == 1 &&
        qz::perfiles::Texto(leida.szProcesoPosterior) == qz::perfiles::Texto(despues.szProcesoPosterior);
  } else if (a[0] == "condicion" && a.size() == 4) {
    t_Condicion c{};
    const auto firmas = Entero(a[3]);
    if (!firmas || !Pon(c.szAplicacion, a[1]) || !Pon(c.szUsuarios, a[2]))
      return Falla("valor no válido o demasiado largo para la condición de " + a[1]);
    c.iFirmas = *firmas;
    r = perfiles.InsertarCondicion(&c);
  } else {
    return Uso();
  }
  if (r != 1) return Falla("no se ha escrito el registro " + a[0] + " " + a[1] + " (resultado " + std::to_string(r) + ")");
  return 0;
}
