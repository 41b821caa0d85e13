// What the administrator's main view shows of the profile store, with no
// Qt: the tree's branches, the kind of a selected node and the list (title,
// headers, rows) each kind shows. Everything is read afresh from the
// profile files at each call.
#pragma once

#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"

namespace qz::admin {

// Images of the tree's nodes; the kind of a node is decided by its image
// and text, so the image travels with the node.
enum ImagenNodo {
  kImgUsuarios = 0,
  kImgLocales = 1,      // "Locales", "Extremo local"
  kImgRemotos = 2,      // "Remotos", "Extremo remoto"
  kImgUsuarioLocal = 3,
  kImgUsuarioRemoto = 4,
  kImgAplicaciones = 5,
  kImgFirma = 6,
  kImgVerificacion = 7,
  kImgAplicacion = 8,
  kImgGrupo = 9,
};

// Node kinds, which the commands act on.
enum TipoNodo {
  kNodoAplicaciones = 1,
  kNodoFirma = 2,
  kNodoVerificacion = 3,
  kNodoUsuarios = 11,
  kNodoLocales = 12,
  kNodoRemotos = 13,
  kNodoUsuario = 26,
  kNodoUsuarioAplicacion = 27,
  kNodoGrupo = 28,
  kNodoAplicacion = 29,
  kNodoExtremoLocal = 31,
  kNodoExtremoRemoto = 32,
};

inline constexpr const char* kExtremoLocal = "Extremo local";
inline constexpr const char* kExtremoRemoto = "Extremo remoto";

struct NodoArbol {
  std::string texto;
  int imagen = 0;
  std::vector<NodoArbol> hijos;
};

// The children of a fixed branch: selector 4 local users, 1 remote users,
// 9 signing applications, 7 verifying applications (each application with
// its ends, groups and users).
std::vector<NodoArbol> RamaPerfiles(CPerfilesQZ& perfiles, int selector);
// The children of one application rebuilt by a double click: groups
// first, then the users related without group.
std::vector<NodoArbol> HijosAplicacion(CPerfilesQZ& perfiles, const std::string& aplicacion, bool firma);

// A selected node and its ancestors as the tree holds them.
struct NodoElegido {
  int fijo = 0;         // the node's kind when it is one of the six fixed nodes, else 0
  int padreFijo = 0;    // the same for its parent
  int imagen = -1;
  std::string texto, padre, abuelo, bisabuelo;
};
// The node's kind; `anterior` when no rule matches.
int ClasificaNodo(const NodoElegido& nodo, int anterior);

struct ContenidoLista {
  std::string titulo;
  std::vector<std::string> cabeceras;
  std::vector<std::vector<std::string>> filas;
};
ContenidoLista ListaDeNodo(CPerfilesQZ& perfiles, int tipo, const NodoElegido& nodo);

// The count of a group's members with its shortage against the minimum.
std::string TextoUsuariosGrupo(int usuarios, int minimo);

}  // namespace qz::admin
