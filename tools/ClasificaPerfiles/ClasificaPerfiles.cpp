// ClasificaPerfiles: rewrites the applications, users, groups and user
// relations in alphabetical order, leaving out deleted records and the
// relations whose application or user no longer exists. Each file replaced
// is kept beside the new one with ".old" appended.
//
// A new file is built in a scratch directory and renamed into place only
// when complete, after the ".old" copy is made: whenever a run stops, each
// profile file is either the old one or the new one, whole.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/profiles/PerfilesProvisionales.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RanurasPerfiles.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::ComoVector;
using qz::perfiles::Fichero;
using qz::perfiles::NombreFichero;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

constexpr const char* kDirectorioProvisional = "ClasificaPerfiles.tmp";
constexpr const char* kSufijo = ".old";

void Imprime(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto); }

std::string S(std::string_view v) { return std::string(v); }

// The order of the sort: keys compared without case; among keys equal but
// for case, the one met last in the file goes first. Records with the very
// same key all stay, in file order (each key stands for its own record).
std::vector<std::size_t> OrdenaNombres(const std::vector<std::string>& claves) {
  std::unordered_map<std::string, std::size_t> ultimaDe;
  for (std::size_t i = 0; i < claves.size(); ++i) ultimaDe[claves[i]] = i;
  std::vector<std::size_t> ultima(claves.size());
  for (std::size_t i = 0; i < claves.size(); ++i) ultima[i] = ultimaDe[claves[i]];
  std::vector<std::size_t> orden(claves.size());
  for (std::size_t i = 0; i < orden.size(); ++i) orden[i] = i;
  std::stable_sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) {
    const int c = qz::texto::ComparaSinMayusculas(claves[a], claves[b]);
    if (c != 0) return c < 0;
    if (ultima[a] != ultima[b]) return ultima[a] > ultima[b];
    return a < b;
  });
  return orden;
}

bool Contiene(const std::vector<std::string>& lista, std::string_view nombre) {
  for (const std::string& s : lista)
    if (s == nombre) return true;
  return false;
}

class Clasificador {
 public:
  explicit Clasificador(CPerfilesQZ& perfiles) : perfiles_(perfiles) {}

  void Aplicaciones();
  void Usuarios();
  void Grupos();
  void Relaciones();
  int Termina();

 private:
  // One pass over the records of a file. `linea`: the record's line;
  // `descarte`: the line that drops it, empty to keep it; `inserta`: writes
  // it into the new file (the store's result).
  template <class T, class Clave, class Linea, class Descarte, class Inserta>
  void Pasada(const char* fichero, const char* cabecera, const std::vector<T>& registros, Clave clave, Linea linea,
              Descarte descarte, Inserta inserta);
  qz::perfiles::PerfilesProvisionales* Provisionales();

  CPerfilesQZ& perfiles_;
  std::unique_ptr<qz::perfiles::PerfilesProvisionales> nuevos_;
  std::vector<std::string> aplicaciones_;
  std::vector<std::string> usuarios_;
  std::vector<std::pair<std::string, std::string>> guardados_;
  bool fallo_ = false;
};

qz::perfiles::PerfilesProvisionales* Clasificador::Provisionales() {
  if (nuevos_) return nuevos_.get();
  auto nuevos = std::make_unique<qz::perfiles::PerfilesProvisionales>(perfiles_.m_szDirPerfiles,
                                                                     kDirectorioProvisional);
  const int e = nuevos->Prepara();
  if (e != 0) {
    Imprime(FormatoC("No se ha podido crear el directorio temporal \"%s\". Causa: %s\n", nuevos->Directorio().c_str(),
                     qz::texto::TextoErrno(e).c_str()));
    return nullptr;
  }
  nuevos_ = std::move(nuevos);
  return nuevos_.get();
}

template <class T, class Clave, class Linea, class Descarte, class Inserta>
void Clasificador::Pasada(const char* fichero, const char* cabecera, const std::vector<T>& registros, Clave clave,
                          Linea linea, Descarte descarte, Inserta inserta) {
  Imprime(cabecera);
  Imprime("Antes:\n");
  std::vector<std::string> claves;
  for (const T& r : registros) {
    Imprime(linea(r));
    claves.push_back(clave(r));
  }
  const std::vector<std::size_t> orden = OrdenaNombres(claves);
  Imprime("\n--------\nDespues:\n");

  perfiles_.ConstruyePath(fichero);
  const std::string ruta = perfiles_.m_szPath;
  // No file, nothing to sort and nothing to keep.
  if (ruta.empty() || !qz::ficheros::Existe(ruta)) return;

  qz::perfiles::PerfilesProvisionales* nuevos = Provisionales();
  int e = nuevos ? nuevos->Crea(fichero) : -1;
  if (e > 0) {
    Imprime(FormatoC("No se ha podido crear el fichero temporal \"%s\". Causa: %s\n",
                     nuevos->Provisional(fichero).c_str(), qz::texto::TextoErrno(e).c_str()));
  }
  bool escrito = e == 0;
  for (std::size_t i : orden) {
    const T& r = registros[i];
    const std::string motivo = descarte(r);
    if (!motivo.empty()) {
      Imprime(motivo);
      continue;
    }
    Imprime(linea(r));
    // A record the store refuses as a duplicate stays out; a file that
    // cannot be written stops the pass.
    if (escrito && inserta(nuevos->Perfiles(), r) == -3) escrito = false;
  }

  // The old file is kept before the new one takes its place; a copy that
  // fails leaves both the file and its earlier copy as they were.
  const std::string copia = ruta + kSufijo;
  if (escrito) {
    e = qz::ficheros::CopiaFichero(ruta, copia, false);
    if (e != 0) {
      Imprime(FormatoC("No se ha podido guardar \"%s\" como \"%s\". Causa: %s\n", ruta.c_str(), copia.c_str(),
                       qz::texto::TextoErrno(e).c_str()));
      escrito = false;
    }
  }
  if (escrito) {
    e = nuevos->Coloca(fichero);
    if (e != 0) {
      Imprime(FormatoC("No se ha podido sustituir el fichero \"%s\". Causa: %s\n", ruta.c_str(),
                       qz::texto::TextoErrno(e).c_str()));
      escrito = false;
    }
  }
  if (!escrito) {
    Imprime(FormatoC("El fichero \"%s\" no se ha ordenado.\n", ruta.c_str()));
    fallo_ = true;
    return;
  }
  guardados_.emplace_back(ruta, copia);
}

void Clasificador::Aplicaciones() {
  t_Aplicacion filtro{};
  filtro.iSentido = 11;
  t_Aplicacion* lista = nullptr;
  const int n = perfiles_.LeerAplicaciones(&filtro, &lista);
  const std::vector<t_Aplicacion> registros = ComoVector(lista, n);
  for (const t_Aplicacion& a : registros) aplicaciones_.emplace_back(Texto(a.szNombre));
  Pasada(
      NombreFichero(Fichero::Aplicaciones), "----------------------\nAPLICACIONES\n----------------------\n", registros,
      [](const t_Aplicacion& a) { return S(Texto(a.szNombre)); },
      [](const t_Aplicacion& a) { return S(Texto(a.szNombre)) + "\n"; }, [](const t_Aplicacion&) { return S(""); },
      [](CPerfilesQZ& p, const t_Aplicacion& a) { return p.InsertarAplicacion(&a, true); });
}

void Clasificador::Usuarios() {
  t_Usuario filtro{};
  filtro.iTipo = 2;
  t_Usuario* lista = nullptr;
  const int n = perfiles_.LeerUsuarios(&filtro, &lista);
  const std::vector<t_Usuario> registros = ComoVector(lista, n);
  for (const t_Usuario& u : registros) usuarios_.emplace_back(Texto(u.szAlias));
  Pasada(
      NombreFichero(Fichero::Usuarios), "----------------------\nUSUARIOS\n----------------------\n", registros,
      [](const t_Usuario& u) { return S(Texto(u.szAlias)); },
      [](const t_Usuario& u) { return S(Texto(u.szAlias)) + "\n"; }, [](const t_Usuario&) { return S(""); },
      [](CPerfilesQZ& p, const t_Usuario& u) { return p.InsertarUsuario(&u, true); });
}

void Clasificador::Grupos() {
  t_RelGrupoAplicacion filtro{};
  t_RelGrupoAplicacion* lista = nullptr;
  const int n = perfiles_.LeerRelGrupoAplicacion(&filtro, &lista);
  Pasada(
      NombreFichero(Fichero::Grupos), "----------\nRELACION APLICACION-GRUPO\n---------\n", ComoVector(lista, n),
      [](const t_RelGrupoAplicacion& g) { return S(Texto(g.szAplicacion)) + S(Texto(g.szGrupo)); },
      [](const t_RelGrupoAplicacion& g) {
        return FormatoC("%s-%s\n", S(Texto(g.szAplicacion)).c_str(), S(Texto(g.szGrupo)).c_str());
      },
      [&](const t_RelGrupoAplicacion& g) {
        if (Contiene(aplicaciones_, Texto(g.szAplicacion))) return S("");
        return FormatoC("%s-%s: la aplicacion no existe, la relacion no se traslada.\n",
                        S(Texto(g.szAplicacion)).c_str(), S(Texto(g.szGrupo)).c_str());
      },
      [](CPerfilesQZ& p, const t_RelGrupoAplicacion& g) { return p.InsertarRelGrupoAplicacion(&g, true); });
}

void Clasificador::Relaciones() {
  t_RelUsuarioGrupoAplicacion filtro{};
  t_RelUsuarioGrupoAplicacion* lista = nullptr;
  const int n = perfiles_.LeerRelUsuarioGrupoAplicacion(&filtro, &lista);
  auto nombres = [](const t_RelUsuarioGrupoAplicacion& r) {
    return FormatoC("%s-%s-%s", S(Texto(r.szAplicacion)).c_str(), S(Texto(r.szGrupo)).c_str(),
                    S(Texto(r.szUsuario)).c_str());
  };
  Pasada(
      NombreFichero(Fichero::Relaciones), "----------\nRELACION APLICACION-GRUPO-USUARIO\n---------\n",
      ComoVector(lista, n),
      [](const t_RelUsuarioGrupoAplicacion& r) {
        return S(Texto(r.szAplicacion)) + S(Texto(r.szGrupo)) + S(Texto(r.szUsuario));
      },
      [&](const t_RelUsuarioGrupoAplicacion& r) { return nombres(r) + "\n"; },
      [&](const t_RelUsuarioGrupoAplicacion& r) {
        if (!Contiene(aplicaciones_, Texto(r.szAplicacion)))
          return nombres(r) + ": la aplicación no existe, la relacion no se traslada.\n";
        if (!Contiene(usuarios_, Texto(r.szUsuario)))
          return nombres(r) + ": el usuario no existe, la relacion no se traslada.\n";
        return S("");
      },
      [](CPerfilesQZ& p, const t_RelUsuarioGrupoAplicacion& r) {
        return p.InsertarRelUsuarioGrupoAplicacion(&r, true);
      });
}

int Clasificador::Termina() {
  nuevos_.reset();
  if (fallo_) Imprime("\nNo se han podido ordenar todos los perfiles de QUILLEX/QZ.\n");
  else Imprime("\nLos perfiles de QUILLEX/QZ se han ordenado correctamente.\n");
  Imprime("Los antiguos ficheros de perfiles se han copiado:\n");
  for (const auto& [fichero, copia] : guardados_) Imprime(FormatoC("de %s a %s\n", fichero.c_str(), copia.c_str()));
  return fallo_ ? -1 : 0;
}

}  // namespace

int main() {
  Imprime("ClasificaPerfiles. Comando de ordenación alfabética de los perfiles de QUILLEXQZ.\n");
  const std::string compilacion =
      FormatoC("Fecha de compilacion: %s de %s. de %s. Version: %d.%d.%d\n\n", "15", "Sep", "2023", 6, 7, 2);
  Imprime(FormatoC("%s\n", compilacion.c_str()));
  CPerfilesQZ perfiles;
  Clasificador clasificador(perfiles);
  clasificador.Aplicaciones();
  clasificador.Usuarios();
  clasificador.Grupos();
  clasificador.Relaciones();
  return clasificador.Termina();
}
