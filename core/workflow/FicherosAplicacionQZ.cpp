// The workflow object: construction with the verification-cache switch, and
// the lookups of users by certificate identity.
#include "core/workflow/FicherosAplicacionQZ.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/profiles/RanurasPerfiles.h"
#include "platform/registry.h"

namespace {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

// "%s.%d%d%d" with the product key and 6, 0, 0: the key of the switch.
bool LeeUsaCache() {
  char clave[80];
  std::snprintf(clave, sizeof clave, "%s.%d%d%d", qz::flujo::kClaveProducto, 6, 0, 0);
  std::uint32_t valor = 0;
  if (qz::registro::LeeDword(clave, qz::flujo::kValorUsaCache, valor) != qz::registro::Resultado::Ok) return false;
  return valor != 0;
}

}  // namespace

CFicherosAplicacionQZ::CFicherosAplicacionQZ() : m_iUsaCache(LeeUsaCache() ? 1 : 0) {}

CFicherosAplicacionQZ::~CFicherosAplicacionQZ() = default;

int CFicherosAplicacionQZ::DameUsuarioDN(const std::string& dn, std::string& usuario) {
  t_Usuario u{};
  if (LeerDN(dn.c_str(), &u) != 1) return 0;
  usuario = std::string(Texto(u.szAlias));
  return 1;
}

int CFicherosAplicacionQZ::DameUsuariosDN(const char* dn, const char* numeroSerie, std::vector<std::string>& usuarios,
                                          const char* aplicacion) {
  t_Usuario filtro{};
  filtro.iTipo = 2;  // any type
  filtro.iNumCertificados = 1;
  if (dn != nullptr) PonTexto(filtro.Certificados[0].szDN, dn);
  if (numeroSerie != nullptr) PonTexto(filtro.Certificados[0].szNumeroSerie, numeroSerie);

  t_Usuario* lista = nullptr;
  const int n = LeerUsuarios(&filtro, &lista);
  int anadidos = 0;
  for (int i = 0; i < n; ++i) {
    const std::string alias(Texto(lista[i].szAlias));
    if (aplicacion != nullptr && *aplicacion != '\0') {
      // A user in two groups of the application (two relations) is left out.
      if (qz::perfiles::RelacionesDe(*this, alias, aplicacion).size() != 1) continue;
    }
    usuarios.push_back(alias);
    ++anadidos;
  }
  std::free(lista);
  return anadidos;
}
