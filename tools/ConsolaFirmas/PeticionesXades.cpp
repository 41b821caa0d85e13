/*
 * Fills the requests sent to the XML-signature service and turns the stored profiles into the
 * structures that the signer checks take. Both request builders reset the request, resolve the
 * directories through the workflow, write the paths and finish by making the control directory,
 * leaving any error in the prepared request for the caller to look at. ParametrosPerfiles reads
 * groups or joint conditions once, in its constructor, and keeps the vectors its views point into.
 * Later checks reuse those views and set just the file name, so the vectors must stay unchanged
 * while the object is in use.
 */
#include "tools/ConsolaFirmas/PeticionesXades.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "platform/ficheros.h"

namespace qz::consolafirmas {

namespace {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

constexpr const char* kDirControl = "TMP.XD";

// A text shorter than the prefix compares unequal, since substr stops at the end of the text.
bool Empieza(std::string_view texto, std::string_view prefijo) { return texto.substr(0, prefijo.size()) == prefijo; }

// Cuts n bytes without looking at what they are: "nomina.txt.xsig" with 5 gives "nomina.txt". A
// text shorter than n gives an empty one.
std::string SinFinal(const std::string& s, std::size_t n) { return s.size() >= n ? s.substr(0, s.size() - n) : std::string(); }

// Clears the whole request first, so it has to run before any other field is filled.
void Cabecera(t_PeticionXades& r, std::uint8_t operacion, const t_Aplicacion& a) {
  r = t_PeticionXades{};
  r.iOperacion = operacion;
  r.iTipoFirma = TipoFirma(Texto(a.szModoFirma));
  r.iCabecera2 = 1;
  r.iRevocacion = CPerfilesQZ::DameVerificarCRL(&a) ? 3 : 0;
  r.iCabecera4 = 1;
  r.iCabecera5 = 0;
}

// The control directory is created on first use, shared with the group like
// the data directory it is made in: every member and the services' account
// write their control files there. It is made and opened relative to the
// data directory: a TMP.XD a member swapped for a link (to a directory of
// root's) is refused, never written in. 0, or why it cannot be written in;
// `creado` tells whether this call made it.
int CreaDirControl(const std::string& dir, bool& creado) {
  int error = 0;
  const std::string padre = qz::ficheros::DirectorioDeRuta(dir);
  qz::ficheros::Directorio datos = qz::ficheros::Directorio::Abre(padre, &error);
  // The data directory is created only when it does not exist; any other failure to open it, such
  // as missing permission, is returned as it is.
  if (!datos.Abierto() && error == ENOENT && qz::perfiles::CreaDirectoriosCompartidos(padre, &error))
    datos = qz::ficheros::Directorio::Abre(padre, &error);
  if (!datos.Abierto()) return error;
  const qz::ficheros::Directorio control = datos.CreaSubdirectorio(qz::ficheros::NombreDeRuta(dir), &error, &creado);
  if (!control.Abierto()) return error;
  // The directory may have been made earlier by another member, so being able to open it does not
  // prove that entries can be created in it: that takes both write and search permission.
  return ::faccessat(control.Descriptor(), ".", W_OK | X_OK, 0) == 0 ? 0 : errno;
}

}  // namespace

std::uint8_t TipoFirma(std::string_view modo) {
  struct Modo {
    const char* prefijo;
    std::uint8_t tipo;
  };
  // The first prefix that matches: the longer names go before their
  // leading parts.
  static const Modo kModos[] = {
      {"XADES_DETACHED_INTERNA_IMPLICITA", kXadesDetachedInternaImplicita},
      {"XADES_DETACHED_INTERNA_EXPLICITA_UNFICH", kXadesDetachedInternaExplicitaUnFichero},
      {"XADES_DETACHED_INTERNA_EXPLICITA", kXadesDetachedInternaExplicita},
      {"XADES_DETACHED_EXTERNA", kXadesDetachedExterna},
      {"XADES_ENVELOPING_IMPLICITA", kXadesEnvelopingImplicita},
      {"XADES_ENVELOPING_EXPLICITA", kXadesEnvelopingExplicita},
      {"XADES_ENVELOPED", kXadesEnveloped},
      {"PKCS#7_ATTACHED", kPkcs7Attached},
      {"PKCS#7_DETACHED", kPkcs7Detached},
  };
  // Prefix order decides: "XADES_DETACHED_INTERNA_EXPLICITA_UNFICH" also begins with
  // "XADES_DETACHED_INTERNA_EXPLICITA", and would get that type if the shorter entry came first.
  for (const Modo& m : kModos)
    if (Empieza(modo, m.prefijo)) return m.tipo;
  // An empty or unknown mode gets this type too, and therefore counts as one whose signature
  // carries the data.
  return kXadesDetachedInternaImplicita;
}

// Tells whether the signature itself carries the signed data. Verification uses it to choose
// between naming the data file to the service and giving a directory where the data are taken out.
bool TipoConDatos(std::uint8_t tipo) {
  return tipo == kXadesDetachedInternaImplicita || tipo == kXadesEnvelopingImplicita || tipo == kXadesEnveloped ||
         tipo == kPkcs7Attached;
}

void PreparaPeticionVerificacion(FlujoConsola& flujo, const t_Aplicacion& a, const std::string& fichero,
                                 const std::string& marca, PeticionPreparada& p) {
  t_PeticionXades& r = p.peticion;
  Cabecera(r, kOperacionVerificacion, a);
  std::string datos, firmas;
  flujo.DirectoriosAplicacion(a, datos, firmas);
  const std::string modo(Texto(a.szModoFirma));
  // Length of the suffix that separates the signature name from the data name: 4 for ".p7b", 5 for
  // ".xsig".
  const std::size_t largo = Empieza(modo, "PKCS#7_DETACHED") || Empieza(modo, "PKCS#7_ATTACHED") ? 4 : 5;
  const bool esFirma = flujo.EsFichFirma(fichero, a);
  // A signature name is used as it stands; a data name gets the suffix of the mode, so
  // "nomina.txt" is looked for as "nomina.txt.xsig" in the signature directory.
  PonTexto(r.szFichero, qz::ficheros::UneRuta(firmas, esFirma ? fichero : fichero + (largo == 4 ? ".p7b" : ".xsig")));
  const std::string dirControl = qz::ficheros::UneRuta(datos, kDirControl);
  const std::string datosFirmados = qz::ficheros::UneRuta(datos, SinFinal(fichero, largo));
  PonTexto(r.szDirControl, dirControl);
  PonTexto(r.szMarca, marca);
  // Direction 3 is a signing application, whose data file is already in the data directory, so it
  // is named to the service whatever the type. In the other directions the data may exist only
  // inside the signature.
  if (a.iSentido == 3) {
    PonTexto(r.szSegundo, datosFirmados);
    p.rutaDatos = datosFirmados;
    // Data carried by the signature are taken out into the control directory.
    if (TipoConDatos(r.iTipoFirma)) PonTexto(r.szSalida, dirControl);
  } else {
    // A signature without data needs its data file named; one that carries them has them taken out
    // straight into the data directory, not into the control directory.
    if (!TipoConDatos(r.iTipoFirma)) PonTexto(r.szSegundo, datosFirmados);
    else PonTexto(r.szSalida, datos);
    p.rutaDatos = esFirma ? datosFirmados : qz::ficheros::UneRuta(datos, fichero);
    PonTexto(r.szPlantilla, Texto(a.szPlantillaXades));
  }
  // Failure does not stop the preparation: the error stays in errorDirControl, to be tested before
  // the request is sent. dirControlCreado is what QuitaDirControlCreado later relies on.
  p.errorDirControl = CreaDirControl(dirControl, p.dirControlCreado);
}

void QuitaDirControlCreado(const PeticionPreparada& p) {
  // A control directory that was already there may be in use by other members, so it is left
  // alone.
  if (!p.dirControlCreado) return;
  // Relative to the data directory, as it was made: a name swapped since
  // for a link or a file is no directory to remove.
  const std::string dir = Texto(p.peticion.szDirControl).data();
  const qz::ficheros::Directorio datos = qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(dir));
  // Nothing is reported if the data directory can no longer be opened or the removal fails.
  if (datos.Abierto()) datos.BorraDirectorio(qz::ficheros::NombreDeRuta(dir));
}

void PreparaPeticionFirma(FlujoConsola& flujo, const t_Aplicacion& a, const t_RelUsuarioGrupoAplicacion& relacion,
                          const std::string& fichero, const std::string& dn, const std::string& dnContrafirma,
                          PeticionPreparada& p) {
  t_PeticionXades& r = p.peticion;
  Cabecera(r, kOperacionFirma, a);
  std::string datos, firmas;
  flujo.DirectoriosAplicacion(a, datos, firmas);
  const std::size_t punto = fichero.rfind('.');
  const std::string_view ext = punto == std::string::npos ? std::string_view(fichero)
                                                          : std::string_view(fichero).substr(punto + 1);
  // The extension tells the two cases apart. "nomina.txt.xsig" gives 5: the data file is
  // "nomina.txt" and the existing signature goes along as the second file. "nomina.txt" gives 0
  // and is sent alone, as data still without a signature.
  const std::size_t sufijo = Empieza(ext, "xsig") ? 5 : Empieza(ext, "p7b") ? 4 : 0;
  if (sufijo > 0) {
    PonTexto(r.szFichero, qz::ficheros::UneRuta(datos, SinFinal(fichero, sufijo)));
    PonTexto(r.szSegundo, qz::ficheros::UneRuta(firmas, fichero));
  } else {
    PonTexto(r.szFichero, qz::ficheros::UneRuta(datos, fichero));
  }
  PonTexto(r.szSalida, firmas);
  const std::string dirControl = qz::ficheros::UneRuta(datos, kDirControl);
  PonTexto(r.szDirControl, dirControl);
  PonTexto(r.szPlantilla, Texto(a.szPlantillaXades));

  t_FirmanteXades& f = p.firmante;
  f = t_FirmanteXades{};
  PonTexto(f.szDNFirmante, dn);
  PonTexto(f.szDNContrafirma, dnContrafirma);
  PonTexto(f.szCiudad, Texto(relacion.szCiudadXades));
  PonTexto(f.szProvincia, Texto(relacion.szProvinciaXades));
  PonTexto(f.szCodigoPostal, Texto(relacion.szCodigoPostalXades));
  PonTexto(f.szPais, Texto(relacion.szPaisXades));
  PonTexto(f.szRolFirmante, Texto(relacion.szRolFirmanteXades));
  PonTexto(f.szCompromiso, Texto(relacion.szCompromisoXades));
  r.iNumFirmantes = 1;
  // The request points into the same PeticionPreparada, so p must stay alive and in place until
  // the service has been called; a copy would still point to the signer of the original.
  r.pFirmantes = &f;
  p.errorDirControl = CreaDirControl(dirControl, p.dirControlCreado);
}

// --- Profile views ------------------------------------------------------------

ParametrosPerfiles::ParametrosPerfiles(CPerfilesQZ& perfiles, FlujoConsola& flujo, const t_Aplicacion& aplicacion)
    : perfiles_(perfiles), aplicacion_(aplicacion), mancomunada_(CPerfilesQZ::AplicacionMancomunada(&aplicacion) != 0) {
  std::string datos;
  flujo.DirectoriosAplicacion(aplicacion, datos, dirFirmas_);
  const std::string nombre(Texto(aplicacion.szNombre));
  // Group rules: each group becomes a t_GrupoXades with its minimum, maximum and members.
  // Joint-signature applications skip this block and are built from conditions below.
  if (!mancomunada_) {
    t_RelGrupoAplicacion filtro{};
    PonTexto(filtro.szAplicacion, nombre);
    t_RelGrupoAplicacion* grupos = nullptr;
    const int n = perfiles_.LeerRelGrupoAplicacion(&filtro, &grupos);
    // A negative count has to become 0 here: converted to size_t it would be a huge size and
    // reserve would throw.
    miembros_.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int i = 0; i < n; ++i) {
      t_RelUsuarioGrupoAplicacion fr{};
      PonTexto(fr.szAplicacion, nombre);
      PonTexto(fr.szGrupo, Texto(grupos[i].szGrupo));
      t_RelUsuarioGrupoAplicacion* rel = nullptr;
      const int m = perfiles_.LeerRelUsuarioGrupoAplicacion(&fr, &rel);
      std::vector<std::string> nombres;
      for (int j = 0; j < m; ++j) nombres.emplace_back(Texto(rel[j].szUsuario));
      std::free(rel);
      // Members without a user record are kept, with no certificates, so the group's user count
      // matches its relations.
      miembros_.push_back(Usuarios(nombres, false));
      t_GrupoXades g{};
      PonTexto(g.szNombre, Texto(grupos[i].szGrupo));
      g.iMinimo = grupos[i].iMinimo;
      g.iMaximo = grupos[i].iMaximo;
      g.iNumUsuarios = static_cast<std::int32_t>(miembros_.back().size());
      // Points into the buffer owned by the vector just stored in miembros_, which therefore must
      // not be changed afterwards.
      g.pUsuarios = miembros_.back().data();
      grupos_.push_back(g);
    }
    std::free(grupos);
    // Adds the application's users related to it without a group, since those in groups are
    // already listed as members; users without a record are kept.
    usuarios_ = UsuariosAplicacion(true, false);
    vistaGrupos_ = std::make_unique<t_VerificacionGrupos>();
    t_VerificacionGrupos& v = *vistaGrupos_;
    PonTexto(v.szAplicacion, nombre);
    PonTexto(v.szDirDatos, datos);
    v.iNumGrupos = static_cast<std::int32_t>(grupos_.size());
    // Taken once the vector is complete, because push_back may move its elements and leave an
    // earlier pointer dangling.
    v.pGrupos = grupos_.data();
    v.iNumUsuarios = static_cast<std::int32_t>(usuarios_.size());
    v.pUsuarios = usuarios_.data();
    return;
  }

  t_Condicion* condiciones = nullptr;
  const int n = perfiles_.LeerCondicionesAplicacion(nombre.c_str(), &condiciones);
  miembros_.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> nombres;
    CPerfilesQZ::DameListaUsuariosCondicion(&condiciones[i], nombres);
    miembros_.push_back(Usuarios(nombres, false));
    t_CondicionXades c{};
    c.iNumUsuarios = static_cast<std::int32_t>(miembros_.back().size());
    c.pUsuarios = miembros_.back().data();
    c.iFirmas = condiciones[i].iFirmas;
    // A maximum of 0 means the condition holds for any amount; NecesitaTotal and
    // VerificaMancomunada depend on that.
    c.iImporteMaximo = condiciones[i].iImporteMaximo;
    condiciones_.push_back(c);
  }
  std::free(condiciones);
  // A signer is known when the application has him, in a group or not:
  // each user of the application counts once.
  usuarios_ = UsuariosAplicacion(false, true);
  vistaMancomunada_ = std::make_unique<t_VerificacionMancomunada>();
  t_VerificacionMancomunada& v = *vistaMancomunada_;
  PonTexto(v.szAplicacion, nombre);
  PonTexto(v.szDirDatos, Texto(aplicacion.szDirDatos));
  // Joint checks take both directories as the profile has them, so this replaces the resolved
  // signature directory obtained at the start.
  dirFirmas_ = std::string(Texto(aplicacion.szDirFirmas));
  v.iNumCondiciones = static_cast<std::int32_t>(condiciones_.size());
  v.pCondiciones = condiciones_.data();
  v.iNumUsuarios = static_cast<std::int32_t>(usuarios_.size());
  v.pUsuarios = usuarios_.data();
}

// Gives one record per name, in the same order. A name without a user record is either left out or
// kept with zero certificates, as omiteInexistentes says.
std::vector<t_UsuarioXades> ParametrosPerfiles::Usuarios(const std::vector<std::string>& nombres,
                                                          bool omiteInexistentes) {
  std::vector<t_UsuarioXades> r;
  for (const std::string& nombre : nombres) {
    t_UsuarioXades u{};
    PonTexto(u.szNombre, nombre);
    t_Usuario usuario{};
    if (perfiles_.LeerUsuario(nombre.c_str(), &usuario) == 1) {
      u.iNumCertificados = usuario.iNumCertificados;
      // Copies as many bytes as the destination holds, so both certificate arrays must keep the
      // same layout and the source must not be smaller.
      std::memcpy(u.Certificados, usuario.Certificados, sizeof u.Certificados);
    } else if (omiteInexistentes) {
      continue;
    }
    r.push_back(u);
  }
  return r;
}

// The users related to the application that may sign it: remote users for a
// reception application, local users and the automatic signer for a signing
// one (a user who does not exist counts as local).
std::vector<t_UsuarioXades> ParametrosPerfiles::UsuariosAplicacion(bool soloSinGrupo, bool omiteInexistentes) {
  t_RelUsuarioGrupoAplicacion filtro{};
  PonTexto(filtro.szAplicacion, Texto(aplicacion_.szNombre));
  t_RelUsuarioGrupoAplicacion* rel = nullptr;
  const int n = perfiles_.LeerRelUsuarioGrupoAplicacion(&filtro, &rel);
  std::vector<std::string> nombres;
  for (int i = 0; i < n; ++i) {
    // The test is made on each relation, not on each user: someone with one relation in a group
    // and another without a group is still taken, through the second.
    if (soloSinGrupo && !Texto(rel[i].szGrupo).empty()) continue;
    const std::string nombre(Texto(rel[i].szUsuario));
    bool repetido = false;
    for (const std::string& ya : nombres) repetido = repetido || ya == nombre;
    // A user in several groups has one relation for each, but must count once.
    if (repetido) continue;
    t_Usuario u{};
    const bool existe = perfiles_.LeerUsuario(nombre.c_str(), &u) == 1;
    const int tipo = existe ? u.iTipo : 0;
    if (!existe && omiteInexistentes) continue;
    // Type 1 is accepted for direction 4, types 0 and 3 for direction 3. A missing user has type 0
    // and so passes for direction 3 unless omitted above; any other direction gives an empty list.
    if ((tipo == 1 && aplicacion_.iSentido == 4) || ((tipo == 0 || tipo == 3) && aplicacion_.iSentido == 3))
      nombres.push_back(nombre);
  }
  std::free(rel);
  return Usuarios(nombres, omiteInexistentes);
}

// The file's amount matters only if some condition has a limit. Group applications have no
// conditions here, so the answer for them is false.
bool ParametrosPerfiles::NecesitaTotal() const {
  for (const t_CondicionXades& c : condiciones_)
    if (c.iImporteMaximo != 0) return true;
  return false;
}

// Valid only for applications without joint signature, as the constructor leaves vistaGrupos_ null
// for the others. The file name is written into the shared view, replacing that of the previous
// call.
void ParametrosPerfiles::VerificaGrupos(const std::string& firma, const SignerList& firmantes,
                                        const std::string& dirControl, const std::string& marca, char* mensaje) {
  PonTexto(vistaGrupos_->szFichero, qz::ficheros::UneRuta(dirFirmas_, firma));
  VerificaFirmantesXades(vistaGrupos_.get(), &firmantes, dirControl.c_str(), marca.c_str(), mensaje);
}

// Works on a copy of the view, so that narrowing the conditions for one file does not carry over
// to the next. It needs the view that the constructor builds for joint-signature applications.
void ParametrosPerfiles::VerificaMancomunada(const std::string& firma, double total, const SignerList& firmantes,
                                             const std::string& dirControl, const std::string& marca,
                                             char* mensaje) {
  t_VerificacionMancomunada v = *vistaMancomunada_;
  PonTexto(v.szFichero, qz::ficheros::UneRuta(dirFirmas_, firma));
  // A file whose total cannot be known is still checked: only the
  // conditions that hold for any amount can be met.
  std::vector<t_CondicionXades> sinLimite;
  // Values below -1 mark an unknown total; -1 itself goes on as an amount. With maximums 0, 5000
  // and 0, a total of -2 leaves the two unlimited conditions and is passed as 0. The reduced list
  // is declared outside this block because the view points to it during the call below.
  if (total < -1) {
    for (const t_CondicionXades& c : condiciones_)
      if (c.iImporteMaximo == 0) sinLimite.push_back(c);
    v.iNumCondiciones = static_cast<std::int32_t>(sinLimite.size());
    v.pCondiciones = sinLimite.data();
    total = 0;
  }
  VerificaFirmantesMancomunadaXades(&v, total, &firmantes, dirControl.c_str(), marca.c_str(), mensaje);
}

}  // namespace qz::consolafirmas
