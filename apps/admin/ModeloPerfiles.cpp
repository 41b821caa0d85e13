/*
 * Turns the profile store into plain tree nodes and table rows for the administrator's view. Small
 * readers fill a filter record and receive an array, which the builders walk to make either
 * branches (users, or applications with their ends, groups and members) or a list. A selected node
 * is first reduced to a kind from its place, image and text; that kind then picks the title, the
 * store selector and the list builder. No state is kept between calls, so the nodes' texts are the
 * keys for the next read.
 */
#include "apps/admin/ModeloPerfiles.h"

#include <cstdlib>
#include <memory>

#include "platform/texto.h"

namespace qz::admin {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

namespace {

// Arrays of the store's readers, freed with free().
template <typename T>
struct Lista {
  // The destructor frees this array, so a Lista is passed by reference; a copy would free the same
  // block twice.
  T* datos = nullptr;
  int n = 0;
  ~Lista() { std::free(datos); }
  T* begin() const { return datos; }
  // A count of zero or less gives an empty range, so loops over a Lista need no check of n
  // beforehand.
  T* end() const { return datos + (n > 0 ? n : 0); }
};

// The filter is zeroed first, so the fields not set here reach the reader as zeros. The count
// comes back as the result and the array through the pointer, which l then owns.
void Usuarios(CPerfilesQZ& p, int tipo, const std::string& alias, Lista<t_Usuario>& l) {
  t_Usuario filtro{};
  filtro.iTipo = tipo;
  PonTexto(filtro.szAlias, alias);
  l.n = p.LeerUsuarios(&filtro, &l.datos);
}

void Aplicaciones(CPerfilesQZ& p, int sentido, Lista<t_Aplicacion>& l) {
  t_Aplicacion filtro{};
  filtro.iSentido = sentido;
  l.n = p.LeerAplicaciones(&filtro, &l.datos);
}

void Relaciones(CPerfilesQZ& p, const std::string& usuario, const std::string& grupo, const std::string& aplicacion,
                Lista<t_RelUsuarioGrupoAplicacion>& l) {
  t_RelUsuarioGrupoAplicacion filtro{};
  PonTexto(filtro.szUsuario, usuario);
  PonTexto(filtro.szGrupo, grupo);
  PonTexto(filtro.szAplicacion, aplicacion);
  l.n = p.LeerRelUsuarioGrupoAplicacion(&filtro, &l.datos);
}

void Grupos(CPerfilesQZ& p, const std::string& grupo, const std::string& aplicacion, Lista<t_RelGrupoAplicacion>& l) {
  t_RelGrupoAplicacion filtro{};
  PonTexto(filtro.szGrupo, grupo);
  PonTexto(filtro.szAplicacion, aplicacion);
  l.n = p.LeerRelGrupoAplicacion(&filtro, &l.datos);
}

// The "Extremo" child of an application, made on first need.
NodoArbol& Extremo(NodoArbol& aplicacion, bool local) {
  // The reference returned points into aplicacion.hijos, and adding another end may move that
  // vector's elements. Use it at once, as the callers do, and do not keep it across a second call.
  const char* texto = local ? kExtremoLocal : kExtremoRemoto;
  for (NodoArbol& h : aplicacion.hijos)
    if (h.texto == texto) return h;
  aplicacion.hijos.push_back({texto, local ? kImgLocales : kImgRemotos, {}});
  return aplicacion.hijos.back();
}

// Users related without group, under the end of their type. `soloTipos01`:
// types 0 and 3 local, 1 remote, any other skipped (the double click's
// rebuild); else type 4 counts as local too.
void UsuariosSinGrupo(CPerfilesQZ& p, NodoArbol& app, bool soloTipos03) {
  Lista<t_RelUsuarioGrupoAplicacion> rel;
  Relaciones(p, "", "", app.texto, rel);
  for (const auto& r : rel) {
    // The read names no group, so it can also return relations that have one; those users are
    // placed by GruposConUsuarios.
    if (r.szGrupo[0] != '\0') continue;
    t_Usuario u{};
    // A relation whose user cannot be read gets no node, since its type decides the end it hangs
    // from.
    if (p.LeerUsuario(r.szUsuario, &u) != 1) continue;
    // A type 4 user therefore appears as local in RamaPerfiles, which passes false, and is skipped
    // in HijosAplicacion, which passes true.
    const bool local = u.iTipo == 0 || u.iTipo == 3 || (!soloTipos03 && u.iTipo == 4);
    if (local)
      Extremo(app, true).hijos.push_back({std::string(Texto(u.szAlias)), kImgUsuarioLocal, {}});
    else if (u.iTipo == 1)
      Extremo(app, false).hijos.push_back({std::string(Texto(u.szAlias)), kImgUsuarioRemoto, {}});
  }
}

// Hangs every group of the application from a single end: the local one when `firma` is set,
// otherwise the remote one. The members' own types are not read, so their image follows `firma`
// too. A group without members still gets its node, as a leaf.
void GruposConUsuarios(CPerfilesQZ& p, NodoArbol& app, bool firma) {
  Lista<t_RelGrupoAplicacion> grupos;
  Grupos(p, "", app.texto, grupos);
  for (const auto& g : grupos) {
    NodoArbol nodo{std::string(Texto(g.szGrupo)), kImgGrupo, {}};
    Lista<t_RelUsuarioGrupoAplicacion> rel;
    Relaciones(p, "", nodo.texto, app.texto, rel);
    // Rows without a group are left out here, because UsuariosSinGrupo already shows those users
    // directly under an end.
    for (const auto& r : rel)
      if (r.szGrupo[0] != '\0')
        nodo.hijos.push_back({std::string(Texto(r.szUsuario)), firma ? kImgUsuarioLocal : kImgUsuarioRemoto, {}});
    // The group is added only once it is complete, since it is moved into the tree and `nodo` is
    // not usable afterwards.
    Extremo(app, firma).hijos.push_back(std::move(nodo));
  }
}

std::string Proposito(int sentido) { return sentido == 3 ? "Firmar" : sentido == 4 ? "Verificar firmas" : ""; }

std::string NombreVisor(CPerfilesQZ& p, std::string_view programa) {
  std::vector<std::string> programas{std::string(programa)};
  std::string nombre;
  // With no program there is nothing to search for. Whether the search is skipped or leaves the
  // name empty, the result is "<Ninguno>".
  if (!programas[0].empty()) p.BuscaVisualizador(nombre, &programas);
  return nombre.empty() ? "<Ninguno>" : nombre;
}

std::string TextoHabilitacion(int modo) {
  return modo == 1 ? "Sí, cuando estén todas las firmas." : modo == 2 ? "Sí, aunque falten firmas." : "No";
}

bool Mancomunada(CPerfilesQZ& p, const std::string& aplicacion) {
  t_Aplicacion a{};
  // The record is examined only if the read returned 1, so an application that cannot be read
  // counts as not mancomunada.
  return p.LeerAplicacion(aplicacion.c_str(), &a) == 1 && CPerfilesQZ::AplicacionMancomunada(&a);
}

void ListaAplicaciones(CPerfilesQZ& p, int selector, ContenidoLista& c) {
  c.cabeceras = {"Nombre                   ", "Propósito             ",
                 "Visualizador                                      ",
                 "Ficheros                                          ",
                 "Firmas                                            ",
                 "Envío                                             ", "Nº usuarios"};
  Lista<t_Aplicacion> apps;
  Aplicaciones(p, selector, apps);
  for (const auto& a : apps) {
    Lista<t_RelUsuarioGrupoAplicacion> rel;
    // One more read per application, just for its count. It counts relations, so a user related
    // twice, say through two groups, adds 2. A negative count is shown as 0.
    Relaciones(p, "", "", std::string(Texto(a.szNombre)), rel);
    c.filas.push_back({std::string(Texto(a.szNombre)), Proposito(a.iSentido), NombreVisor(p, Texto(a.szVisualizador)),
                       std::string(Texto(a.szDirDatos)), std::string(Texto(a.szDirFirmas)),
                       std::string(Texto(a.szDirEnvio)), std::to_string(rel.n > 0 ? rel.n : 0)});
  }
}

void ListaUsuarios(CPerfilesQZ& p, int selector, ContenidoLista& c) {
  c.cabeceras = {"Nombre                ",
                 "Identificador                                                      ", "Tipo         ",
                 "Email                                  ", "Administrador", "Firmante Automático"};
  Lista<t_Usuario> usuarios;
  Usuarios(p, selector, "", usuarios);
  for (const auto& u : usuarios) {
    // Types 0, 3 and 4 are all shown as "Local"; type 3 is also the one that answers "Sí" in the
    // last column.
    const char* tipo = (u.iTipo == 0 || u.iTipo == 3 || u.iTipo == 4) ? "Local" : u.iTipo == 1 ? "Remoto" : "???";
    c.filas.push_back({std::string(Texto(u.szAlias)),
                       u.iNumCertificados > 0 ? std::string(Texto(u.Certificados[0].szDN)) : std::string(), tipo,
                       std::string(Texto(u.szEmail)), u.iAdministrador ? "Sí" : "No", u.iTipo == 3 ? "Sí" : "No"});
  }
}

void ListaRelacionesUsuario(CPerfilesQZ& p, const std::string& alias, const std::string& aplicacion,
                            ContenidoLista& c) {
  c.cabeceras = {"Aplicación             ", "Propósito       ", "Modo de Firma ", "Grupo    ", "Visualizador",
                 "Parámetro de validación", "Nivel de firma", "Habilitar envío/Aceptar recepción",
                 "Siguiente firmante"};
  t_Usuario u{};
  // The headers are set before this return, so an unknown alias shows an empty table with its
  // columns.
  if (p.LeerUsuario(alias.c_str(), &u) != 1) return;
  Lista<t_RelUsuarioGrupoAplicacion> rel;
  Relaciones(p, alias, "", aplicacion, rel);
  for (const auto& r : rel) {
    t_Aplicacion a{};
    if (p.LeerAplicacion(r.szAplicacion, &a) != 1) continue;
    // These three cells are common to all rows. A local user adds six more for sentido 3 or 4,
    // filling the nine columns; a remote user with sentido 4 adds only the group, making four; any
    // other pairing stays at three. Whoever draws the rows must accept ones shorter than the
    // headers.
    std::vector<std::string> fila{std::string(Texto(a.szNombre)), Proposito(a.iSentido),
                                  std::string(Texto(a.szModoFirma))};
    const std::string grupo = r.szGrupo[0] ? std::string(Texto(r.szGrupo)) : "-";
    const bool local = u.iTipo == 0 || u.iTipo == 3;
    if (local && a.iSentido == 3) {
      fila.push_back(grupo);
      fila.push_back(NombreVisor(p, Texto(r.szVisualizador)));
      // The amount is replaced by "-" for a mancomunada application, whatever the relation holds.
      fila.push_back(CPerfilesQZ::AplicacionMancomunada(&a) ? "-" : std::string(Texto(r.szImporteMaximo)));
      fila.push_back(r.iNivelFirma != 0 ? "Nivel" + std::to_string(r.iNivelFirma) : "-");
      fila.push_back(TextoHabilitacion(r.iHabilitacion));
      fila.push_back(std::string(Texto(r.szSiguienteFirmante)));
    } else if (local && a.iSentido == 4) {
      fila.insert(fila.end(), {"-", "-", "-", "-", TextoHabilitacion(r.iHabilitacion), "-"});
    } else if (u.iTipo == 1 && a.iSentido == 4) {
      fila.push_back(grupo);
    }
    c.filas.push_back(std::move(fila));
  }
}

void ListaGrupo(CPerfilesQZ& p, const std::string& grupo, const std::string& aplicacion, ContenidoLista& c) {
  c.cabeceras = {"Aplicacion                               ", "Nº firmas obligatorias", "Nº firmas permitidas",
                 "Nº de usuarios                   "};
  Lista<t_RelGrupoAplicacion> grupos;
  Grupos(p, grupo, aplicacion, grupos);
  if (grupos.n <= 0) return;  // nothing to build the row from
  // Only the first match is shown. The check above must stay ahead of this line, as datos may be
  // null when nothing was read.
  const t_RelGrupoAplicacion& g = grupos.datos[0];
  Lista<t_RelUsuarioGrupoAplicacion> rel;
  Relaciones(p, "", grupo, aplicacion, rel);
  // A limit is shown only when its flag is set and its value is positive: (1, 2) gives "2", while
  // (0, 2) and (1, 0) both give "-".
  auto limite = [](int usar, int valor) { return usar && valor > 0 ? std::to_string(valor) : std::string("-"); };
  c.filas.push_back({std::string(Texto(g.szAplicacion)), limite(g.iUsarMinimo, g.iMinimo),
                     limite(g.iUsarMaximo, g.iMaximo), TextoUsuariosGrupo(rel.n > 0 ? rel.n : 0, g.iMinimo)});
}

// Kinds 29, 31, 32: the application's members, then its groups without
// members. `extremo`: 0 all, 1 local users only, 2 remote only.
void ListaMiembros(CPerfilesQZ& p, const std::string& aplicacion, int extremo, ContenidoLista& c) {
  // Four columns for `extremo` 0, three otherwise because the type is then implied. The rows added
  // below, for members and for groups, must keep the same shape.
  if (extremo == 0)
    c.cabeceras = {"Usuario                       ", "Tipo        ", "Grupo       ", "Aplicación       "};
  else
    c.cabeceras = {"Usuario                       ", "Grupo       ", "Aplicación       "};
  Lista<t_RelUsuarioGrupoAplicacion> rel;
  Relaciones(p, "", "", aplicacion, rel);
  for (const auto& r : rel) {
    t_Usuario u{};
    // With -1, a user that cannot be read still gets a row with a blank type in the full list, but
    // drops out of the local and remote lists.
    const int tipo = p.LeerUsuario(r.szUsuario, &u) == 1 ? u.iTipo : -1;
    const bool local = tipo == 0 || tipo == 3;
    const std::string grupo = r.szGrupo[0] ? std::string(Texto(r.szGrupo)) : "-";
    if (extremo == 0)
      c.filas.push_back({std::string(Texto(r.szUsuario)), local ? "Local" : tipo == 1 ? "Remoto" : "", grupo,
                         aplicacion});
    else if ((extremo == 1 && local) || (extremo == 2 && tipo == 1))
      c.filas.push_back({std::string(Texto(r.szUsuario)), grupo, aplicacion});
  }
  Lista<t_RelGrupoAplicacion> grupos;
  Grupos(p, "", aplicacion, grupos);
  for (const auto& g : grupos) {
    Lista<t_RelUsuarioGrupoAplicacion> miembros;
    Relaciones(p, "", std::string(Texto(g.szGrupo)), aplicacion, miembros);
    // A group with members has already appeared in its members' rows. One without has no user type
    // to sort it by, so it is listed for either end.
    if (miembros.n > 0) continue;
    if (extremo == 0)
      c.filas.push_back({"-", "-", std::string(Texto(g.szGrupo)), aplicacion});
    else
      c.filas.push_back({"-", std::string(Texto(g.szGrupo)), aplicacion});
  }
}

}  // namespace

// Past the first test at least one user is missing, and the two texts differ only in singular and
// plural. With a minimum of 3, 3 users give "3", 2 give "2 (¡falta 1 usuario en el grupo!)" and 1
// gives "1 (¡faltan 2 usuarios en el grupo!)".
std::string TextoUsuariosGrupo(int usuarios, int minimo) {
  if (usuarios >= minimo) return std::to_string(usuarios);
  if (minimo - usuarios == 1) return qz::texto::FormatoC("%d (¡falta %d usuario en el grupo!)", usuarios, 1);
  return qz::texto::FormatoC("%d (¡faltan %d usuarios en el grupo!)", usuarios, minimo - usuarios);
}

std::vector<NodoArbol> RamaPerfiles(CPerfilesQZ& p, int selector) {
  std::vector<NodoArbol> rama;
  // These four selectors are user types and give a flat branch of leaves. Any other value is
  // passed on as an application selector.
  if (selector == 0 || selector == 1 || selector == 3 || selector == 4) {
    Lista<t_Usuario> usuarios;
    Usuarios(p, selector, "", usuarios);
    for (const auto& u : usuarios)
      rama.push_back({std::string(Texto(u.szAlias)), selector == 1 ? kImgUsuarioRemoto : kImgUsuarioLocal, {}});
    return rama;
  }
  Lista<t_Aplicacion> apps;
  Aplicaciones(p, selector, apps);
  for (const auto& a : apps) {
    NodoArbol app{std::string(Texto(a.szNombre)), kImgAplicacion, {}};
    // Ends are created on first need, so the order of these two calls decides which end comes
    // first and puts ungrouped users ahead of groups. HijosAplicacion calls them the other way
    // round.
    UsuariosSinGrupo(p, app, false);
    GruposConUsuarios(p, app, a.iSentido == 3);
    rama.push_back(std::move(app));
  }
  return rama;
}

std::vector<NodoArbol> HijosAplicacion(CPerfilesQZ& p, const std::string& aplicacion, bool firma) {
  // A temporary root that carries the name the helpers search by; only its children are returned.
  // The application record is not read, so the caller must supply `firma`.
  NodoArbol app{aplicacion, kImgAplicacion, {}};
  GruposConUsuarios(p, app, firma);
  UsuariosSinGrupo(p, app, true);
  return app.hijos;
}

// The order of the tests matters. Position under a fixed node is settled before any text is
// compared, so a user called "Extremo local" under the local users is still classed as a user.
int ClasificaNodo(const NodoElegido& n, int anterior) {
  if (n.fijo) return n.fijo;
  if (n.padreFijo == kNodoLocales || n.padreFijo == kNodoRemotos) return kNodoUsuario;
  if (n.padreFijo == kNodoFirma || n.padreFijo == kNodoVerificacion) return kNodoAplicacion;
  const auto extremo = [](const std::string& t) { return t == kExtremoLocal || t == kExtremoRemoto; };
  // A user hangs either directly from an end (the parent is the end) or from a group inside it
  // (the grandparent is). The image keeps the group itself, whose parent is also an end, out of
  // this case.
  if ((extremo(n.padre) || extremo(n.abuelo)) && (n.imagen == kImgUsuarioLocal || n.imagen == kImgUsuarioRemoto))
    return kNodoUsuarioAplicacion;
  if (n.texto == kExtremoRemoto) return kNodoExtremoRemoto;
  if (n.texto == kExtremoLocal) return kNodoExtremoLocal;
  if (n.imagen == kImgGrupo) return kNodoGrupo;
  return anterior;
}

// The kind decides which ancestor names the application, so `n` must carry the texts ClasificaNodo
// worked from. An unlisted kind returns empty content without touching the store.
ContenidoLista ListaDeNodo(CPerfilesQZ& p, int tipo, const NodoElegido& n) {
  ContenidoLista c;
  switch (tipo) {
    case kNodoAplicaciones:
      c.titulo = "--- Aplicaciones ---";
      ListaAplicaciones(p, 11, c);
      break;
    case kNodoFirma:
      c.titulo = "--- Aplicaciones para firmar ---";
      ListaAplicaciones(p, 9, c);
      break;
    case kNodoVerificacion:
      c.titulo = "--- Aplicaciones para verificar firmas ---";
      ListaAplicaciones(p, 7, c);
      break;
    case kNodoUsuarios:
      c.titulo = "--- Usuarios ---";
      ListaUsuarios(p, 2, c);
      break;
    case kNodoLocales:
      c.titulo = "--- Usuarios locales ---";
      ListaUsuarios(p, 4, c);
      break;
    case kNodoRemotos:
      c.titulo = "--- Usuarios remotos ---";
      ListaUsuarios(p, 1, c);
      break;
    case kNodoUsuario:
      c.titulo = "--- Aplicaciones del usuario \"" + n.texto + "\" ---";
      ListaRelacionesUsuario(p, n.texto, "", c);
      break;
    case kNodoUsuarioAplicacion: {
      // With padre "Extremo local" and abuelo "NOMINA", the application is the grandparent. With
      // padre "G1", abuelo "Extremo local" and bisabuelo "NOMINA", the group adds a level and it
      // is the great-grandparent.
      const std::string app = n.abuelo.rfind("Extremo", 0) == 0 ? n.bisabuelo : n.abuelo;
      c.titulo = "--- Relación entre la aplicación \"" + app + "\" y el usuario \"" + n.texto + "\" ---";
      ListaRelacionesUsuario(p, n.texto, app, c);
      break;
    }
    case kNodoGrupo:
      // A group's parent is the end, so the application is its grandparent.
      c.titulo = "--- Relacion entre la aplicación \"" + n.abuelo + "\" y el grupo \"" + n.texto + "\" ---";
      ListaGrupo(p, n.texto, n.abuelo, c);
      break;
    case kNodoAplicacion:
      c.titulo = Mancomunada(p, n.texto) ? "--- Usuarios de la aplicación '" + n.texto + "' ---"
                                         : "--- Usuarios y grupos de la aplicación '" + n.texto + "' ---";
      ListaMiembros(p, n.texto, 0, c);
      break;
    case kNodoExtremoLocal:
      c.titulo = Mancomunada(p, n.padre) ? "--- Usuarios de la aplicación '" + n.padre + "' ---"
                                         : "--- Usuarios y grupos locales de la aplicación '" + n.padre + "' ---";
      ListaMiembros(p, n.padre, 1, c);
      break;
    case kNodoExtremoRemoto:
      c.titulo = Mancomunada(p, n.padre) ? "--- Usuarios remotos de la aplicación '" + n.padre + "' ---"
                                         : "--- Usuarios y grupos remotos de la aplicación '" + n.padre + "' ---";
      ListaMiembros(p, n.padre, 2, c);
      break;
    default:
      break;
  }
  return c;
}

}  // namespace qz::admin
