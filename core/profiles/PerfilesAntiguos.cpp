// Readers of the earlier versions' profile layouts, from the ".vsant" copies
// of the profile files.
#include "core/profiles/PerfilesAntiguos.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RanurasPerfiles.h"

using qz::perfiles::Texto;
using qz::perfiles::VacioOIgual;

namespace {

constexpr const char* kUsuariosAntiguos = "userqz.cfg.vsant";
constexpr const char* kAplicacionesAntiguas = "aplicqz.cfg.vsant";
constexpr const char* kRelacionesAntiguas = "aplicgroupuserqz.cfg.vsant";

// Selector values for filters, not stored types: 2 takes every type and 4 takes types 0 and 3.
constexpr int kTipoCualquiera = 2;
constexpr int kTipoLocales = 4;
// 11 is also the highest direction accepted in a record, so a filter cannot single out direction
// 11.
constexpr int kSentidoCualquiera = 11;
constexpr int kSoloVerificacion = 7;
constexpr int kSoloFirma = 9;

std::string Ruta(CPerfilesQZ& perfiles, const char* nombre) {
  perfiles.ConstruyePath(nombre);
  return perfiles.m_szPath;
}

// Reads the live slots of an earlier layout whose records are `disco` bytes
// on disk into records of type T (zero beyond those bytes), keeping those
// `pasa` accepts, in file order. The array comes from the C runtime and is
// the caller's to free; a file that cannot be read gives 0 and no array,
// reported once per process. A slot cut short at the end is not read.
template <class T, class Vivo, class Pasa>
int LeeAntiguos(const std::string& ruta, std::size_t disco, Vivo&& vivo, Pasa&& pasa, T** out) {
  // Records are filled with memcpy from raw bytes, which is only valid for trivially copyable
  // types.
  static_assert(std::is_trivially_copyable_v<T>);
  if (out) *out = nullptr;
  qz::perfiles::Volcado v;
  if (const int error = qz::perfiles::LeeFicheroPerfiles(ruta, v)) {
    qz::perfiles::InformaFalloApertura(ruta.c_str(), error);
    return 0;
  }
  // The stride is the record plus its status byte. With 1133-byte users, slots start at 0, 1134,
  // 2268, and the status of the first is at offset 1133.
  const std::size_t ranura = disco + 1;
  std::vector<T> vivos;
  for (std::size_t p = 0; p + ranura <= v.tam; p += ranura) {
    const char* r = v.datos + p;
    if (r[disco] != qz::perfiles::kEstadoVivo) continue;
    // Zeroed first because `disco` may be smaller than T: a 1683-byte record read into 1718 bytes
    // leaves the last 35 at zero. `disco` must not exceed sizeof(T), or the copy would overrun the
    // record.
    T registro{};
    std::memcpy(&registro, r, disco);
    if (vivo(registro) && pasa(registro)) vivos.push_back(registro);
  }
  // Without `out` the matches are only counted; the return value is the same.
  if (out) {
    *out = static_cast<T*>(std::calloc(vivos.size(), sizeof(T)));
    if (*out != nullptr && !vivos.empty()) std::memcpy(*out, vivos.data(), vivos.size() * sizeof(T));
  }
  return static_cast<int>(vivos.size());
}

bool PasaTipo(int selector, int tipo) {
  if (selector == kTipoCualquiera) return true;
  if (selector == kTipoLocales) return tipo == 0 || tipo == 3;
  return selector == tipo;
}

// The earlier versions knew directions 3 to 11 (6 and 8 being the XAdES
// kinds); anything else in a slot marked live is not an application.
bool AplicacionViva(const t_AplicacionAntigua& a) {
  const int sentido = a.iSentido;
  return a.szNombre[0] != '\0' && sentido >= 3 && sentido <= 11;
}

// The 5.1.x selectors 7 and 9 take the XAdES kind of each side as well.
bool PasaSentido510(int selector, int sentido) {
  // Selectors 7 and 9 stand for pairs: 7 takes directions 4 and 6, and 9 takes 3 and 8. A record
  // whose own direction is 7 or 9 is therefore found only through selector 11.
  switch (selector) {
    case kSentidoCualquiera: return true;
    case kSoloVerificacion: return sentido == 4 || sentido == 6;
    case kSoloFirma: return sentido == 3 || sentido == 8;
    default: return selector == sentido;
  }
}

int LeeAplicaciones510(CPerfilesQZ& perfiles, const t_Aplicacion510* filtro, std::size_t disco,
                       t_Aplicacion510** out) {
  // A missing filter needs the explicit "any" direction. Left at zero it would match nothing,
  // since live applications have directions 3 to 11. The same holds for a caller's filter that
  // leaves iSentido at 0.
  t_Aplicacion510 f{};
  if (filtro != nullptr) f = *filtro;
  else f.comun.iSentido = kSentidoCualquiera;
  return LeeAntiguos<t_Aplicacion510>(
      Ruta(perfiles, kAplicacionesAntiguas), disco,
      [](const t_Aplicacion510& a) { return AplicacionViva(a.comun); },
      [&](const t_Aplicacion510& a) {
        return PasaSentido510(f.comun.iSentido, a.comun.iSentido) && VacioOIgual(f.comun.szNombre, a.comun.szNombre);
      },
      out);
}

bool PasaRelacion(const t_RelUsuarioGrupoAplicacionAntigua& f, const t_RelUsuarioGrupoAplicacionAntigua& r) {
  return VacioOIgual(f.szAplicacion, r.szAplicacion) && VacioOIgual(f.szUsuario, r.szUsuario) &&
         VacioOIgual(f.szGrupo, r.szGrupo);
}

}  // namespace

int CPerfilesQZ::LeerUsuariosAntigua(const t_UsuarioAntiguo* filtro, t_UsuarioAntiguo** out) {
  // Type 0 is a real user type, so a zeroed filter would select only those users; a null filter is
  // given the "any" selector instead.
  t_UsuarioAntiguo f{};
  if (filtro != nullptr) f = *filtro;
  else f.iTipo = kTipoCualquiera;
  return LeeAntiguos<t_UsuarioAntiguo>(
      Ruta(*this, kUsuariosAntiguos), qz::perfiles::kDiscoUsuarioAntiguo,
      [](const t_UsuarioAntiguo& u) {
        // The status byte alone is not enough: a slot also needs an alias and one of the types 0,
        // 1 or 3 to count as a user.
        const int tipo = u.iTipo;
        return u.szAlias[0] != '\0' && (tipo == 0 || tipo == 1 || tipo == 3);
      },
      [&](const t_UsuarioAntiguo& u) { return PasaTipo(f.iTipo, u.iTipo) && VacioOIgual(f.szAlias, u.szAlias); },
      out);
}

int CPerfilesQZ::LeerUsuarioAntigua(const char* alias, t_UsuarioAntiguo* out) {
  // An alias that does not fit the 25-byte field cannot belong to a stored user, so it ends the
  // search before the file is read.
  if (!qz::perfiles::CabeEnCampo(alias, sizeof(t_UsuarioAntiguo::szAlias))) return 0;
  t_UsuarioAntiguo filtro{};
  filtro.iTipo = kTipoCualquiera;
  qz::perfiles::PonTexto(filtro.szAlias, alias ? alias : "");
  t_UsuarioAntiguo* lista = nullptr;
  return qz::perfiles::PrimeroDe(lista, LeerUsuariosAntigua(&filtro, &lista), out);
}

int CPerfilesQZ::LeerAplicacionesAntigua(const t_AplicacionAntigua* filtro, t_AplicacionAntigua** out) {
  t_AplicacionAntigua f{};
  if (filtro != nullptr) f = *filtro;
  else f.iSentido = kSentidoCualquiera;
  // The list is kept locally even when the caller wants only the count, because the transfer codes
  // are filled in before it is handed over or freed.
  t_AplicacionAntigua* lista = nullptr;
  const int n = LeeAntiguos<t_AplicacionAntigua>(
      Ruta(*this, kAplicacionesAntiguas), qz::perfiles::kDiscoAplicacionAntigua, AplicacionViva,
      [&](const t_AplicacionAntigua& a) {
        // Unlike the 5.1.x filter, directions are compared exactly here: 7 and 9 match only
        // themselves, and 11 is the one wildcard.
        return (f.iSentido == kSentidoCualquiera || f.iSentido == a.iSentido) && VacioOIgual(f.szNombre, a.szNombre);
      },
      &lista);

  // These versions kept the transfer code in "aplicquillex.cfg"; each
  // application gets the code of its first link there (one read for all).
  if (n > 0 && lista != nullptr) {
    t_RelQuillexAplicacion* enlaces = nullptr;
    const int m = qz::perfiles::LeeVivos<t_RelQuillexAplicacion>(
        qz::perfiles::RutaDe(*this, qz::perfiles::Fichero::Quillex), qz::perfiles::SiNoAbre::Informa,
        [](const t_RelQuillexAplicacion&) { return true; }, &enlaces);
    // The inner loop stops at the first link with the application's name, so file order decides
    // between duplicates. An application without a link keeps the zeroed code, as its 1393 disk
    // bytes end just before that field.
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < m; ++k) {
        if (Texto(enlaces[k].szAplicacion) != Texto(lista[i].szNombre)) continue;
        std::memcpy(lista[i].szCodigoTransferencia, enlaces[k].szCodigoTransferencia,
                    sizeof lista[i].szCodigoTransferencia);
        break;
      }
    }
    std::free(enlaces);
  }
  // Ownership passes to the caller, who must release the array with free().
  if (out) *out = lista;
  else std::free(lista);
  return n;
}

int CPerfilesQZ::LeerAplicacionAntigua(const char* nombre, t_AplicacionAntigua* out) {
  if (!qz::perfiles::CabeEnCampo(nombre, sizeof(t_AplicacionAntigua::szNombre))) return 0;
  t_AplicacionAntigua filtro{};
  // Needed because a zeroed direction would exclude every live application, whatever its name.
  filtro.iSentido = kSentidoCualquiera;
  qz::perfiles::PonTexto(filtro.szNombre, nombre ? nombre : "");
  t_AplicacionAntigua* lista = nullptr;
  return qz::perfiles::PrimeroDe(lista, LeerAplicacionesAntigua(&filtro, &lista), out);
}

int CPerfilesQZ::LeerAplicaciones510(const t_Aplicacion510* filtro, t_Aplicacion510** out) {
  return LeeAplicaciones510(*this, filtro, qz::perfiles::kDiscoAplicacion510, out);
}

// Same file name and record type as the reader above, but slots of 1684 bytes instead of 1719. The
// caller has to know which layout the copy has: with the wrong stride, status bytes would be
// looked for inside records.
int CPerfilesQZ::LeerAplicacionesError510(const t_Aplicacion510* filtro, t_Aplicacion510** out) {
  return LeeAplicaciones510(*this, filtro, qz::perfiles::kDiscoAplicacionError510, out);
}

int CPerfilesQZ::LeerRelUsuarioGrupoAplicacionAntigua(const t_RelUsuarioGrupoAplicacionAntigua* filtro,
                                                      t_RelUsuarioGrupoAplicacionAntigua** out) {
  // No "any" selector is needed here: the filter looks only at the three names, and the zeroed
  // ones leave the search open.
  t_RelUsuarioGrupoAplicacionAntigua f{};
  if (filtro != nullptr) f = *filtro;
  return LeeAntiguos<t_RelUsuarioGrupoAplicacionAntigua>(
      Ruta(*this, kRelacionesAntiguas), qz::perfiles::kDiscoRelacionAntigua,
      [](const t_RelUsuarioGrupoAplicacionAntigua&) { return true; },
      [&](const t_RelUsuarioGrupoAplicacionAntigua& r) { return PasaRelacion(f, r); }, out);
}

int CPerfilesQZ::LeerRelUsuarioGrupoAplicacion510(const t_RelUsuarioGrupoAplicacion510* filtro,
                                                  t_RelUsuarioGrupoAplicacion510** out) {
  t_RelUsuarioGrupoAplicacion510 f{};
  if (filtro != nullptr) f = *filtro;
  return LeeAntiguos<t_RelUsuarioGrupoAplicacion510>(
      Ruta(*this, kRelacionesAntiguas), qz::perfiles::kDiscoRelacion510,
      [](const t_RelUsuarioGrupoAplicacion510&) { return true; },
      [&](const t_RelUsuarioGrupoAplicacion510& r) { return PasaRelacion(f.comun, r.comun); }, out);
}
