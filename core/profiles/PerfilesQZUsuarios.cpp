// Users of the profile store and the matching of certificate identities.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/profiles/ValoresDN.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

using qz::perfiles::Fichero;
using qz::perfiles::Texto;

namespace {

constexpr int kTipoCualquiera = 2;
constexpr int kTipoLocales = 4;
constexpr std::size_t kLargoDN = 450;

// The certificate entries in use; a count from a damaged file never reads
// past the three entries of the record.
int EntradasEnUso(const t_Usuario& u) {
  const int n = u.iNumCertificados;  // a copy: the packed field is unaligned
  return n < 0 ? 0 : n > 3 ? 3 : n;
}

bool PasaTipo(int selector, int tipo) {
  if (selector == kTipoCualquiera) return true;
  if (selector == kTipoLocales) return tipo == 0 || tipo == 3;
  return selector == tipo;
}

// The key of the changes: type 2 or the record's type, and the alias when given.
bool CoincideClave(const t_Usuario& clave, const t_Usuario& r) {
  return (clave.iTipo == kTipoCualquiera || clave.iTipo == r.iTipo) &&
         qz::perfiles::VacioOIgual(clave.szAlias, r.szAlias);
}

// With certificates in the key, the record must hold the same number of
// them and one identical entry (DN, issuer and serial) at the same position.
bool CoincidenCertificados(const t_Usuario& clave, const t_Usuario& r) {
  if (clave.iNumCertificados <= 0) return true;
  if (clave.iNumCertificados != r.iNumCertificados) return false;
  for (int i = 0; i < EntradasEnUso(clave); ++i) {
    const t_Certificado& a = clave.Certificados[i];
    const t_Certificado& b = r.Certificados[i];
    if (Texto(a.szDN) == Texto(b.szDN) && Texto(a.szEmisor) == Texto(b.szEmisor) &&
        Texto(a.szNumeroSerie) == Texto(b.szNumeroSerie))
      return true;
  }
  return false;
}

// The value list of ValoresDN as a string: the tokens that follow an '=',
// each followed by '*', cutting as strtok does (runs of the delimiter are
// one cut, and an empty piece is no token).
std::string ListaValoresDN(std::string_view dn) {
  dn = dn.substr(0, std::min(dn.size(), kLargoDN));
  std::string valores;
  std::size_t p = 0;
  bool esValor = false;
  for (;;) {
    const char corte = esValor ? ',' : '=';
    while (p < dn.size() && dn[p] == corte) ++p;
    if (p >= dn.size()) break;
    std::size_t fin = dn.find(corte, p);
    if (fin == std::string_view::npos) fin = dn.size();
    if (esValor) {
      valores.append(dn.substr(p, fin - p));
      valores.push_back('*');
    }
    p = fin < dn.size() ? fin + 1 : fin;
    esValor = !esValor;
  }
  return valores;
}

std::string_view TextoC(const char* s, std::size_t max) {
  return s == nullptr ? std::string_view() : std::string_view(s, ::strnlen(s, max));
}

// DN matching with the value list of dn computed once by the caller.
bool CoincideDN(std::string_view dn, const std::string& valores, int n, const t_Certificado* certificados) {
  for (int i = 0; i < n; ++i) {
    const std::string_view propio = Texto(certificados[i].szDN);
    if (propio == dn) return true;
    if (ListaValoresDN(propio) == valores) return true;
  }
  return false;
}

}  // namespace

int ValoresDN(const char* dn, char* out) {
  if (dn == nullptr || out == nullptr) return 0;
  const std::string valores = ListaValoresDN(TextoC(dn, kLargoDN));
  std::memcpy(out, valores.data(), valores.size());
  return 0;
}

bool CPerfilesQZ::ComparaValoresDNArrBisBis(const char* dn, int n, const t_Certificado* certificados) {
  if (dn == nullptr || n < 1 || certificados == nullptr) return false;
  const std::string_view texto(dn);
  return CoincideDN(texto, ListaValoresDN(texto), n, certificados);
}

bool CPerfilesQZ::ComparaValoresSerialNumberArr(const std::string& serie, int n, const t_Certificado* certificados) {
  if (serie.empty() || certificados == nullptr) return false;
  for (int i = 0; i < n; ++i)
    if (Texto(certificados[i].szNumeroSerie) == serie) return true;
  return false;
}

int CPerfilesQZ::DNEsDeUsuario(const char* dn, t_Usuario usuario) {
  if (dn == nullptr) return 0;
  const int n = EntradasEnUso(usuario);
  const std::string_view inicio = TextoC(dn, kLargoDN);
  for (int i = 0; i < n; ++i)
    if (inicio == Texto(usuario.Certificados[i].szDN)) return 1;
  return n > 0 && ComparaValoresDNArrBisBis(dn, n, usuario.Certificados) ? 1 : 0;
}

int CPerfilesQZ::LeerUsuarios(const t_Usuario* filtro, t_Usuario** out) {
  t_Usuario f{};
  if (filtro != nullptr)
    f = *filtro;
  else
    f.iTipo = kTipoCualquiera;
  const bool porCertificado = f.iNumCertificados > 0;
  const std::string dn(Texto(f.Certificados[0].szDN));
  const std::string valores = porCertificado ? ListaValoresDN(dn) : std::string();
  const std::string serie(Texto(f.Certificados[0].szNumeroSerie));

  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Usuarios);
  return qz::perfiles::LeeVivos<t_Usuario>(
      ruta, qz::perfiles::SiNoAbre::Informa,
      [&](const t_Usuario& u) {
        if (!PasaTipo(f.iTipo, u.iTipo)) return false;
        if (porCertificado) {
          const int entradas = EntradasEnUso(u);
          if (entradas < 1 || !CoincideDN(dn, valores, entradas, u.Certificados)) return false;
          if (!serie.empty() && !ComparaValoresSerialNumberArr(serie, entradas, u.Certificados)) return false;
        }
        return qz::perfiles::VacioOIgual(f.szAlias, u.szAlias);
      },
      out, {offsetof(t_Usuario, szAlias), sizeof f.szAlias, Texto(f.szAlias)});
}

int CPerfilesQZ::LeerUsuario(const char* alias, t_Usuario* out) {
  if (!qz::perfiles::CabeEnCampo(alias, sizeof(t_Usuario::szAlias))) return 0;
  t_Usuario filtro{};
  filtro.iTipo = kTipoCualquiera;
  qz::perfiles::PonTexto(filtro.szAlias, TextoC(alias, sizeof filtro.szAlias));
  t_Usuario* lista = nullptr;
  return qz::perfiles::PrimeroDe(lista, LeerUsuarios(&filtro, &lista), out);
}

int CPerfilesQZ::LeerUsuariosDN(const char* dn, const char*, t_Usuario** out) {
  t_Usuario filtro{};
  filtro.iTipo = kTipoCualquiera;
  filtro.iNumCertificados = 1;
  qz::perfiles::PonTexto(filtro.Certificados[0].szDN, TextoC(dn, kLargoDN));
  return LeerUsuarios(&filtro, out);
}

int CPerfilesQZ::LeerDN(const char* dn, t_Usuario* out) {
  t_Usuario* lista = nullptr;
  return qz::perfiles::PrimeroDe(lista, LeerUsuariosDN(dn, nullptr, &lista), out);
}

int CPerfilesQZ::InsertarUsuario(const t_Usuario* usuario, bool agregar) {
  if (usuario == nullptr) return -3;
  const std::string alias(Texto(usuario->szAlias));
  int error = 0;
  const int r = qz::perfiles::InsertaRegistroUnico(
      qz::perfiles::RutaDe(*this, Fichero::Usuarios), *usuario, !agregar, alias, qz::perfiles::SiNoAbre::Informa,
      [&](const t_Usuario& u) { return Texto(u.szAlias) == alias; }, -4, &error);
  if (r == -4) {
    qz::CuadroMensaje(qz::texto::FormatoC("Ya existe otro usuario con el nombre \"%s\", el usuario no se ha creado. "
                                          "Por favor, introduzca otro nombre.",
                                          alias.c_str()),
                      qz::TipoMensaje::Aviso);
    return -4;
  }
  if (r != 1) {
    qz::CuadroMensaje("¡No se ha podido abrir/crear el fichero de perfiles! Causa " + qz::texto::TextoErrno(error),
                      qz::TipoMensaje::Stop);
    return -3;
  }
  return 1;
}

void CPerfilesQZ::ModificarUsuario(const t_Usuario* antes, t_Usuario* despues) {
  if (antes == nullptr || despues == nullptr) return;
  const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Usuarios);
  const std::string aliasAntes(Texto(antes->szAlias));
  const std::string aliasDespues(Texto(despues->szAlias));
  {
    qz::perfiles::FicheroEnUso fichero(Fichero::Usuarios);
    if (!fichero.Abre(ruta, false)) return;

    if (antes->iTipo != despues->iTipo) {
      if (!qz::perfiles::RelacionesDe(*this, aliasAntes, "").empty()) {
        qz::CuadroMensaje("No se puede modificar el tipo de usuario mientras\nse encuentre relacionado con alguna "
                          "aplicación.",
                          qz::TipoMensaje::Stop);
        despues->iTipo = antes->iTipo;
      }
    }

    if (!fichero.BloqueaYLee()) return;
    const long long i = qz::perfiles::BuscaPrimera<t_Usuario>(
        fichero, [&](const t_Usuario& r) { return CoincideClave(*antes, r) && CoincidenCertificados(*antes, r); });
    if (i >= 0) fichero.EscribeRegistro(static_cast<std::size_t>(i), despues);
  }

  // A rename follows the user into its relations and into the conditions of
  // the applications it is related to. An empty alias names nobody: used as
  // a selector it would rename every relation.
  if (aliasAntes == aliasDespues || aliasAntes.empty()) return;
  std::set<std::string> aplicaciones;
  const std::string rutaRelaciones = qz::perfiles::RutaDe(*this, Fichero::Relaciones);
  qz::perfiles::ReescribeVivos<t_RelUsuarioGrupoAplicacion>(rutaRelaciones, [&](t_RelUsuarioGrupoAplicacion& r) {
    if (Texto(r.szUsuario) != aliasAntes) return false;
    qz::perfiles::PonTexto(r.szUsuario, aliasDespues);
    aplicaciones.emplace(Texto(r.szAplicacion));
    return true;
  });
  CambiaUsuarioEnCondiciones(std::vector<std::string>(aplicaciones.begin(), aplicaciones.end()), aliasAntes,
                             &aliasDespues);
}

void CPerfilesQZ::EliminarUsuario(const t_Usuario* usuario) {
  if (usuario == nullptr) return;
  std::string alias(Texto(usuario->szAlias));
  {
    const std::string ruta = qz::perfiles::RutaDe(*this, Fichero::Usuarios);
    qz::perfiles::FicheroEnUso fichero(Fichero::Usuarios);
    if (!fichero.AbreParaCambiar(ruta)) return;
    const long long i =
        qz::perfiles::BuscaPrimera<t_Usuario>(fichero, [&](const t_Usuario& r) { return CoincideClave(*usuario, r); });
    if (i >= 0) {
      alias = Texto(reinterpret_cast<const t_Usuario*>(fichero.Ranura(static_cast<std::size_t>(i)))->szAlias);
      fichero.MarcaBorrada(static_cast<std::size_t>(i));
    }
  }
  // The relations of the user that was deleted; with no alias there is no
  // user to follow (an empty filter would take every relation).
  if (alias.empty()) return;
  for (const t_RelUsuarioGrupoAplicacion& r : qz::perfiles::RelacionesDe(*this, alias, ""))
    EliminarRelUsuarioGrupoAplicacion(&r);
}
