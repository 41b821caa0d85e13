/*
 * Decides from names alone whether a file is a comment on a given data file; EsDe opens nothing.
 * The aliases with a dot are read once, in the constructor, so an object already built does not
 * know a user added later.
 */
#include "core/workflow/ComentariosDatos.h"

#include <cstdlib>

#include "core/profiles/PerfilesQZ.h"
#include "platform/texto.h"

namespace qz::flujo {

namespace {

constexpr std::string_view kFin = ".com.p7b";
using qz::texto::IgualesSinMayusculas;

}  // namespace

ComentariosDeDatos::ComentariosDeDatos(CPerfilesQZ& perfiles) {
  t_Usuario filtro{};
  filtro.iTipo = 2;
  t_Usuario* usuarios = nullptr;
  const int n = perfiles.LeerUsuarios(&filtro, &usuarios);
  for (int i = 0; i < n; ++i) {
    const std::string alias(qz::perfiles::Texto(usuarios[i].szAlias));
    if (alias.find('.') != std::string::npos) aliasConPunto_.push_back(alias);
  }
  std::free(usuarios);
}

bool ComentariosDeDatos::EsDe(std::string_view nombre, std::string_view fichero, std::string* autor) const {
  // "<fichero>." + author + "." + 15-character stamp + ".com.p7b"
  if (fichero.empty() || nombre.size() < fichero.size() + 1 + 1 + 1 + 15 + kFin.size()) return false;
  if (!qz::texto::EmpiezaSinMayusculas(nombre, fichero) || nombre[fichero.size()] != '.' ||
      !qz::texto::TerminaSinMayusculas(nombre, kFin))
    return false;
  // For "PAGOS.TXT" and "PAGOS.TXT.ana.20240131_093000.com.p7b" this is "ana.20240131_093000": the
  // last 15 characters are the stamp, the dot stands just before them and "ana" is left as author.
  // The length check above ensures at least 17 characters here, so the index and cuts below stay
  // in range.
  const std::string_view medio = nombre.substr(fichero.size() + 1, nombre.size() - fichero.size() - 1 - kFin.size());
  if (medio[medio.size() - 16] != '.') return false;
  const std::string_view sello = medio.substr(medio.size() - 15);
  for (std::size_t i = 0; i < sello.size(); ++i)
    if (i == 8 ? sello[i] != '_' : (sello[i] < '0' || sello[i] > '9')) return false;
  const std::string_view a = medio.substr(0, medio.size() - 16);
  if (a.empty() || a.front() == '.' || a.back() == '.') return false;
  if (a.find('.') != std::string_view::npos) {
    bool conocido = false;
    for (const std::string& alias : aliasConPunto_) conocido = conocido || IgualesSinMayusculas(alias, a);
    if (!conocido) return false;
  }
  // Written only once every test has passed, so a refused name leaves the caller's text untouched.
  if (autor != nullptr) autor->assign(a);
  return true;
}

}  // namespace qz::flujo
