// Groups, user relations, joint-signature conditions and transfer links of
// the profile store.
#include <cstddef>
#include <cstdlib>
#include <string>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RanurasPerfiles.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

using qz::perfiles::Fichero;
using qz::perfiles::PonTexto;
using qz::perfiles::Texto;
using qz::perfiles::VacioOIgual;

namespace {

// Records here are tied together by names alone: a relation names its user, group and application,
// and a condition names an application and lists its users in one text. A change replaces or marks
// the first live record that matches a key, and the CoincideClave overload for the record type
// decides which fields form that key. Changes then flow outward: renaming or deleting a group
// rewrites its members' relations, and deleting a relation takes the user out of the application's
// conditions, where a list left empty deletes the condition. Transfer links are only read.
constexpr std::string_view kSeparadorUsuarios = ", ";

// An empty field in the key matches anything, so a key with only an application finds the first
// live group of that application, whichever it is.
bool CoincideClave(const t_RelGrupoAplicacion& clave, const t_RelGrupoAplicacion& r) {
  return VacioOIgual(clave.szGrupo, r.szGrupo) && VacioOIgual(clave.szAplicacion, r.szAplicacion);
}

// Only the three names identify a relation; the viewer and the other fields are not compared. Two
// relations with the same names cannot be told apart, and the first one found is the one changed
// or deleted.
bool CoincideClave(const t_RelUsuarioGrupoAplicacion& clave, const t_RelUsuarioGrupoAplicacion& r) {
  return VacioOIgual(clave.szUsuario, r.szUsuario) && VacioOIgual(clave.szAplicacion, r.szAplicacion) &&
         VacioOIgual(clave.szGrupo, r.szGrupo);
}

// A condition has no name of its own, so these four fields together identify it, and none acts as
// a wildcard: an empty application matches only an empty one. The key must be the condition as it
// stands in the file; if another program has changed one of the four since it was read, nothing
// matches.
bool CoincideClave(const t_Condicion& clave, const t_Condicion& r) {
  return Texto(clave.szAplicacion) == Texto(r.szAplicacion) && Texto(clave.szUsuarios) == Texto(r.szUsuarios) &&
         clave.iFirmas == r.iFirmas && clave.iImporteMaximo == r.iImporteMaximo;
}

// Only spaces are taken off, and only at the end; a text made of spaces becomes empty.
std::string_view SinBlancosFinales(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The first live record matching the key gets `nuevo`; its old contents go
// to *anterior. False when nothing matched or the file could not be used
// (reported once).
template <class T>
bool SobrescribePrimera(const std::string& ruta, const T& clave, const T& nuevo, T* anterior = nullptr) {
  // The record type chooses both the file, through Rasgos, and the key comparison, through
  // overloading, so a new record type needs both before it can use these templates.
  qz::perfiles::FicheroEnUso fichero(qz::perfiles::Rasgos<T>::kFichero);
  if (!fichero.AbreParaCambiar(ruta)) return false;
  const long long i = qz::perfiles::BuscaPrimera<T>(fichero, [&](const T& r) { return CoincideClave(clave, r); });
  if (i < 0) return false;
  // The old contents must be copied before the write, since the slot holds the new record
  // afterwards.
  if (anterior) std::memcpy(anterior, fichero.Ranura(static_cast<std::size_t>(i)), sizeof(T));
  return fichero.EscribeRegistro(static_cast<std::size_t>(i), &nuevo);
}

// Marks the first live record matching the key deleted and remembers its
// slot as free.
template <class T>
bool BorraPrimera(const std::string& ruta, const T& clave) {
  qz::perfiles::FicheroEnUso fichero(qz::perfiles::Rasgos<T>::kFichero);
  if (!fichero.AbreParaCambiar(ruta)) return false;
  const long long i = qz::perfiles::BuscaPrimera<T>(fichero, [&](const T& r) { return CoincideClave(clave, r); });
  // The index is tested first because -1 converted to an unsigned slot number would be enormous.
  return i >= 0 && fichero.MarcaBorrada(static_cast<std::size_t>(i));
}

// Members of a group move with it (a rename) or out of it (a deletion).
void CambiaGrupoDeRelaciones(const std::string& ruta, const std::string& grupo, const std::string& aplicacion,
                             const std::string& nuevoGrupo) {
  // An empty group name is "no group", not a group whose members could move.
  if (grupo.empty()) return;
  // Both names must match, because a group name is unique only within its application: renaming
  // "A" in one application must leave the "A" of another alone.
  qz::perfiles::ReescribeVivos<t_RelUsuarioGrupoAplicacion>(ruta, [&](t_RelUsuarioGrupoAplicacion& r) {
    if (Texto(r.szGrupo) != grupo || Texto(r.szAplicacion) != aplicacion) return false;
    PonTexto(r.szGrupo, nuevoGrupo);
    return true;
  });
}

}  // namespace

namespace qz::perfiles {

// An empty user or application does not filter, so a caller that means one application must make
// sure the name is not empty. The group stays empty in the filter, so relations with and without a
// group both come back.
std::vector<t_RelUsuarioGrupoAplicacion> RelacionesDe(CPerfilesQZ& perfiles, std::string_view usuario,
                                                      std::string_view aplicacion) {
  t_RelUsuarioGrupoAplicacion filtro{};
  PonTexto(filtro.szUsuario, usuario);
  PonTexto(filtro.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion* lista = nullptr;
  const int n = perfiles.LeerRelUsuarioGrupoAplicacion(&filtro, &lista);
  return ComoVector(lista, n);
}

// The result is a copy in memory, so callers can delete or insert groups while they walk it.
std::vector<t_RelGrupoAplicacion> GruposDe(CPerfilesQZ& perfiles, std::string_view aplicacion) {
  t_RelGrupoAplicacion filtro{};
  PonTexto(filtro.szAplicacion, aplicacion);
  t_RelGrupoAplicacion* lista = nullptr;
  const int n = perfiles.LeerRelGrupoAplicacion(&filtro, &lista);
  return ComoVector(lista, n);
}

}  // namespace qz::perfiles

// --- Groups ------------------------------------------------------------------

int CPerfilesQZ::LeerRelGrupoAplicacion(const t_RelGrupoAplicacion* filtro, t_RelGrupoAplicacion** out) {
  // With a null filter the zeroed one stays in use, and since empty names match anything, every
  // live group is returned.
  t_RelGrupoAplicacion f{};
  if (filtro != nullptr) f = *filtro;
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Grupos);
  return qz::perfiles::LeeVivos<t_RelGrupoAplicacion>(
      ruta, qz::perfiles::SiNoAbre::Calla, [&](const t_RelGrupoAplicacion& g) { return CoincideClave(f, g); }, out,
      {offsetof(t_RelGrupoAplicacion, szAplicacion), sizeof f.szAplicacion, Texto(f.szAplicacion)});
}

int CPerfilesQZ::LeerGrupo(const char* grupo, const char* aplicacion, t_RelGrupoAplicacion* out) {
  // Names that do not fit are refused here, because a shortened one could match a different group.
  if (!qz::perfiles::CabeEnCampo(grupo, sizeof(t_RelGrupoAplicacion::szGrupo)) ||
      !qz::perfiles::CabeEnCampo(aplicacion, sizeof(t_RelGrupoAplicacion::szAplicacion)))
    return 0;
  t_RelGrupoAplicacion filtro{};
  PonTexto(filtro.szGrupo, grupo ? grupo : "");
  PonTexto(filtro.szAplicacion, aplicacion ? aplicacion : "");
  t_RelGrupoAplicacion* lista = nullptr;
  return qz::perfiles::PrimeroDe(lista, LeerRelGrupoAplicacion(&filtro, &lista), out);
}

int CPerfilesQZ::InsertarRelGrupoAplicacion(const t_RelGrupoAplicacion* grupo, bool agregar) {
  if (grupo == nullptr) return -3;
  const std::string nombre(Texto(grupo->szGrupo));
  const std::string aplicacion(Texto(grupo->szAplicacion));
  // The new group serves as its own key in the duplicate test, so the same group name under
  // another application is not a duplicate.
  const int r = qz::perfiles::InsertaRegistroUnico(
      qz::perfiles::RutaDe(*this, Fichero::Grupos), *grupo, !agregar, nombre, qz::perfiles::SiNoAbre::Calla,
      [&](const t_RelGrupoAplicacion& g) { return CoincideClave(*grupo, g); }, -7);
  if (r == -7) {
    qz::CuadroMensaje(qz::texto::FormatoC("Ya existe otro grupo con el nombre \"%s\" en la aplicacion \"%s\", el grupo "
                                          "no se ha creado. Por favor, introduzca otro nombre.",
                                          nombre.c_str(), aplicacion.c_str()),
                      qz::TipoMensaje::Aviso);
    return -7;
  }
  if (r != 1) return r;
  // This comes after the write, so -8 describes a group that is already in the file and must not
  // be inserted again. A minimum of 3 with a maximum of 2 gives -8 when both are in use; equal
  // limits, or one of them switched off, give 1.
  if (grupo->iUsarMinimo != 0 && grupo->iUsarMaximo != 0 && grupo->iMinimo > grupo->iMaximo) return -8;
  return 1;
}

void CPerfilesQZ::ModificarRelGrupoAplicacion(const t_RelGrupoAplicacion* antes,
                                              const t_RelGrupoAplicacion* despues) {
  if (antes == nullptr || despues == nullptr) return;
  t_RelGrupoAplicacion guardado{};
  const bool hallado = SobrescribePrimera(qz::perfiles::RutaDe(*this, Fichero::Grupos), *antes, *despues, &guardado);
  // Without a new group name the members already point to the right group, and the relations file
  // is not opened.
  if (Texto(antes->szGrupo) == Texto(despues->szGrupo)) return;
  // The stored names are preferred because the key may hold empty ones. A key with no group name
  // can have matched group "A", and the members carry "A". When no group was found, the names in
  // antes are all there is to go by.
  const t_RelGrupoAplicacion& nombres = hallado ? guardado : *antes;
  CambiaGrupoDeRelaciones(qz::perfiles::RutaDe(*this, Fichero::Relaciones), std::string(Texto(nombres.szGrupo)),
                          std::string(Texto(nombres.szAplicacion)), std::string(Texto(despues->szGrupo)));
}

void CPerfilesQZ::EliminarRelGrupoAplicacion(const t_RelGrupoAplicacion* grupo) {
  if (grupo == nullptr) return;
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Grupos);
  const std::string rutaRelaciones = qz::perfiles::RutaDe(*this, Fichero::Relaciones);
  // The groups file stays in use until the end of the method, also while the relations are
  // rewritten.
  qz::perfiles::FicheroEnUso fichero(Fichero::Grupos);
  if (!fichero.AbreParaCambiar(ruta)) return;
  const long long i = qz::perfiles::BuscaPrimera<t_RelGrupoAplicacion>(
      fichero, [&](const t_RelGrupoAplicacion& r) { return CoincideClave(*grupo, r); });
  if (i < 0) return;
  const auto* hallado = reinterpret_cast<const t_RelGrupoAplicacion*>(fichero.Ranura(static_cast<std::size_t>(i)));
  // The members stay in the application, without group, before the group goes.
  CambiaGrupoDeRelaciones(rutaRelaciones, std::string(Texto(hallado->szGrupo)),
                          std::string(Texto(hallado->szAplicacion)), "");
  // An interruption before this step leaves a group without members, rather than relations that
  // name a missing group.
  fichero.MarcaBorrada(static_cast<std::size_t>(i));
}

// --- User relations ------------------------------------------------------------

int CPerfilesQZ::LeerRelUsuarioGrupoAplicacion(const t_RelUsuarioGrupoAplicacion* filtro,
                                               t_RelUsuarioGrupoAplicacion** out) {
  // Only the three names filter; the rest of a (large) filter is not copied.
  t_RelUsuarioGrupoAplicacion claves;
  // This depends on the record's layout: the three names must all lie before szVisualizador. What
  // follows in claves is never initialised and must not be read, so a filter on a later field
  // needs a longer copy.
  std::memset(&claves, 0, offsetof(t_RelUsuarioGrupoAplicacion, szVisualizador));
  if (filtro != nullptr) std::memcpy(&claves, filtro, offsetof(t_RelUsuarioGrupoAplicacion, szVisualizador));
  const std::string_view usuario = Texto(claves.szUsuario);
  const std::string_view grupo = Texto(claves.szGrupo);
  const std::string_view aplicacion = Texto(claves.szAplicacion);
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Relaciones);
  // The application serves as the search key when it is given, otherwise the user does. The key
  // covers one name only, so the predicate still has to test all three.
  return qz::perfiles::LeeVivos<t_RelUsuarioGrupoAplicacion>(
      ruta, qz::perfiles::SiNoAbre::Informa,
      [&](const t_RelUsuarioGrupoAplicacion& r) {
        return (aplicacion.empty() || Texto(r.szAplicacion) == aplicacion) &&
               (usuario.empty() || Texto(r.szUsuario) == usuario) && (grupo.empty() || Texto(r.szGrupo) == grupo);
      },
      out,
      !aplicacion.empty()
          ? qz::perfiles::Clave{offsetof(t_RelUsuarioGrupoAplicacion, szAplicacion), sizeof claves.szAplicacion,
                                aplicacion}
          : qz::perfiles::Clave{offsetof(t_RelUsuarioGrupoAplicacion, szUsuario), sizeof claves.szUsuario, usuario});
}

int CPerfilesQZ::InsertarRelUsuarioGrupoAplicacion(const t_RelUsuarioGrupoAplicacion* relacion, bool agregar) {
  if (relacion == nullptr) return -3;
  // Since the same names can be stored more than once, each later deletion takes out just one of
  // the copies.
  return qz::perfiles::InsertaRegistro(qz::perfiles::RutaDe(*this, Fichero::Relaciones), *relacion, !agregar);
}

void CPerfilesQZ::ModificarRelUsuarioGrupoAplicacion(const t_RelUsuarioGrupoAplicacion* antes,
                                                     const t_RelUsuarioGrupoAplicacion* despues) {
  if (antes == nullptr || despues == nullptr) return;
  // Only this record is replaced. The application's conditions are not adjusted, so a caller that
  // renames a user has to change those separately.
  SobrescribePrimera(qz::perfiles::RutaDe(*this, Fichero::Relaciones), *antes, *despues);
}

void CPerfilesQZ::EliminarRelUsuarioGrupoAplicacion(const t_RelUsuarioGrupoAplicacion* relacion) {
  if (relacion == nullptr) return;
  const std::string usuario(Texto(relacion->szUsuario));
  const std::string grupo(Texto(relacion->szGrupo));
  const std::string aplicacion(Texto(relacion->szAplicacion));
  // The box comes after the file is written and let go: another program's
  // change is never held up while a box waits for the user.
  if (BorraPrimera(qz::perfiles::RutaDe(*this, Fichero::Relaciones), *relacion)) {
    // The box names the group only when the relation had one. Its text comes from the caller's
    // relation, not from the deleted record.
    const std::string texto =
        grupo.empty()
            ? qz::texto::FormatoC("Eliminando la relación usuario-aplicación:\n \"%s-%s\"...", usuario.c_str(),
                                  aplicacion.c_str())
            : qz::texto::FormatoC("Eliminando la relación usuario-grupo-aplicación:\n \"%s-%s-%s\"...",
                                  usuario.c_str(), grupo.c_str(), aplicacion.c_str());
    qz::CuadroMensaje(texto, qz::TipoMensaje::Informacion);
  }
  // This runs even when no relation was found, so a user left behind in the conditions is still
  // taken out. Both names are required, because a condition is found by its exact application and
  // the user by the exact alias.
  if (!usuario.empty() && !aplicacion.empty()) EliminaUsuarioCondiciones(usuario.c_str(), aplicacion.c_str());
}

// --- Joint-signature conditions ------------------------------------------------

int CPerfilesQZ::LeerCondicionesAplicacion(const char* aplicacion, t_Condicion** out) {
  // A null name is compared as an empty one, which finds the conditions that have no application,
  // not all of them.
  const std::string_view nombre = aplicacion ? std::string_view(aplicacion) : std::string_view();
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Condiciones);
  return qz::perfiles::LeeVivos<t_Condicion>(
      ruta, qz::perfiles::SiNoAbre::Calla, [&](const t_Condicion& c) { return Texto(c.szAplicacion) == nombre; },
      out, {offsetof(t_Condicion, szAplicacion), sizeof(t_Condicion::szAplicacion), nombre});
}

int CPerfilesQZ::InsertarCondicion(const t_Condicion* condicion) {
  if (condicion == nullptr) return -3;
  return qz::perfiles::InsertaRegistro(qz::perfiles::RutaDe(*this, Fichero::Condiciones), *condicion, true);
}

void CPerfilesQZ::ModificarCondicion(const t_Condicion* antes, const t_Condicion* despues) {
  if (antes == nullptr || despues == nullptr) return;
  SobrescribePrimera(qz::perfiles::RutaDe(*this, Fichero::Condiciones), *antes, *despues);
}

void CPerfilesQZ::EliminarCondicion(const t_Condicion* condicion) {
  if (condicion == nullptr) return;
  BorraPrimera(qz::perfiles::RutaDe(*this, Fichero::Condiciones), *condicion);
}

int CPerfilesQZ::DameListaUsuariosCondicion(const t_Condicion* condicion, std::vector<std::string>& lista) {
  lista.clear();
  if (condicion == nullptr) return 0;
  std::string_view resto = Texto(condicion->szUsuarios);
  // In "A1, B2" the separator is found at 2: "A1" is stored, four characters are dropped, and "B2"
  // is added after the loop. A comma without a space does not split, a separator at the end adds
  // nothing, and two in a row give an empty alias.
  for (std::size_t p = resto.find(kSeparadorUsuarios); p != std::string_view::npos;
       p = resto.find(kSeparadorUsuarios)) {
    lista.emplace_back(resto.substr(0, p));
    resto.remove_prefix(p + kSeparadorUsuarios.size());
  }
  if (!resto.empty()) lista.emplace_back(resto);
  return static_cast<int>(lista.size());
}

void CPerfilesQZ::PonListaUsuariosCondicion(const std::vector<std::string>& lista, const t_Condicion* condicion) {
  if (condicion == nullptr) return;
  if (lista.empty()) {
    EliminarCondicion(condicion);
    return;
  }
  std::string unida;
  // The separators count towards the limit: 25 aliases of 8 characters take 200 + 48 = 248 and
  // fit, while 26 take 208 + 50 = 258 and are refused.
  for (std::size_t i = 0; i < lista.size(); ++i) {
    if (i > 0) unida += kSeparadorUsuarios;
    unida += lista[i];
  }
  // A list cut to fit would name a user that does not exist.
  if (unida.size() >= sizeof condicion->szUsuarios) {
    qz::CuadroMensaje(qz::texto::FormatoC("La lista de usuarios de la condición de la aplicación \"%s\" no cabe en "
                                          "%zu caracteres; la condición no se ha modificado.",
                                          std::string(Texto(condicion->szAplicacion)).c_str(),
                                          sizeof condicion->szUsuarios - 1),
                      qz::TipoMensaje::Stop);
    return;
  }
  // The condition passed in stays unchanged because it is the key that finds the stored record;
  // only the user list differs in the copy.
  t_Condicion nueva = *condicion;
  PonTexto(nueva.szUsuarios, unida);
  ModificarCondicion(condicion, &nueva);
}

void CPerfilesQZ::EliminaUsuarioCondiciones(const char* usuario, const char* aplicacion) {
  if (usuario == nullptr || aplicacion == nullptr) return;
  t_Aplicacion a;
  // Below 2 the application does not use joint signatures, the same limit as in
  // AplicacionMancomunada. An application that cannot be found ends the call here as well, with
  // its conditions untouched.
  if (LeerAplicacion(aplicacion, &a) != 1 || a.iCoordinacionFirmantes < 2) return;
  CambiaUsuarioEnCondiciones({aplicacion}, usuario, nullptr);
}

// Aliases are compared whole, so "AN" is not found inside "ANA". Taking "B" out of "A, B, C" gives
// "A, C"; with "D" as nuevo the list becomes "A, D, C", so the order of the others is kept.
void CPerfilesQZ::CambiaUsuarioEnCondiciones(const std::vector<std::string>& aplicaciones,
                                             const std::string& usuario, const std::string* nuevo) {
  for (const std::string& aplicacion : aplicaciones) {
    t_Condicion* condiciones = nullptr;
    const int n = LeerCondicionesAplicacion(aplicacion.c_str(), &condiciones);
    // The array was read before any of these writes, and each element is also the key for its own
    // change, so it must reach PonListaUsuariosCondicion unaltered.
    for (int k = 0; k < n; ++k) {
      std::vector<std::string> lista;
      DameListaUsuariosCondicion(&condiciones[k], lista);
      std::vector<std::string> cambiada;
      bool cambio = false;
      for (const std::string& u : lista) {
        if (u != usuario) {
          cambiada.push_back(u);
          continue;
        }
        cambio = true;
        // With a null nuevo the alias is simply left out. If it was the only one, the empty list
        // makes PonListaUsuariosCondicion delete the condition.
        if (nuevo != nullptr) cambiada.push_back(*nuevo);
      }
      // Only a list that names the user is written back.
      if (cambio) PonListaUsuariosCondicion(cambiada, &condiciones[k]);
    }
    // The array comes from the C runtime, so it is released with free and once per application,
    // inside the outer loop.
    std::free(condiciones);
  }
}

// --- Transfer links -------------------------------------------------------------

int CPerfilesQZ::LeerRelQuillexAplicacion(const char* nombre, t_RelQuillexAplicacion* out) {
  // Here the name is always compared, so a null or empty one finds only a link without an
  // application; in the overload below an empty application matches any.
  const std::string_view buscado = nombre ? std::string_view(nombre) : std::string_view();
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Quillex);
  return qz::perfiles::LeePrimero<t_RelQuillexAplicacion>(
      ruta, qz::perfiles::SiNoAbre::Informa,
      [&](const t_RelQuillexAplicacion& r) { return Texto(r.szAplicacion) == buscado; }, out,
      {offsetof(t_RelQuillexAplicacion, szAplicacion), sizeof(t_RelQuillexAplicacion::szAplicacion), buscado});
}

int CPerfilesQZ::LeerRelQuillexAplicacion(const t_RelQuillexAplicacion* filtro, t_RelQuillexAplicacion* out) {
  t_RelQuillexAplicacion f{};
  if (filtro != nullptr) f = *filtro;
  // Whether a code was given is decided before trimming. A code of blanks only therefore counts as
  // given and matches links whose code is empty or blank, while an empty code does not filter at
  // all.
  const bool porCodigo = f.szCodigoTransferencia[0] != '\0';
  const std::string_view codigo = SinBlancosFinales(Texto(f.szCodigoTransferencia));
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Quillex);
  return qz::perfiles::LeePrimero<t_RelQuillexAplicacion>(
      ruta, qz::perfiles::SiNoAbre::Informa,
      [&](const t_RelQuillexAplicacion& r) {
        // Both sides are trimmed, so "AB" finds a stored "AB  " and the other way round. When
        // several links match, the first one in the file is returned.
        return VacioOIgual(f.szAplicacion, r.szAplicacion) &&
               (!porCodigo || SinBlancosFinales(Texto(r.szCodigoTransferencia)) == codigo);
      },
      out, {offsetof(t_RelQuillexAplicacion, szAplicacion), sizeof f.szAplicacion, Texto(f.szAplicacion)});
}
