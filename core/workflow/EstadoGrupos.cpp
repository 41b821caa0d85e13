// The state of a signer group of an application, and the summary of every
// group and every signer without a group.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/ReglasFirma.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

namespace detalle = qz::flujo::detalle;
using qz::perfiles::Texto;

bool EsXades(const t_Aplicacion& a) { return EsModoFirmaXades(std::string(Texto(a.szModoFirma)).c_str()); }

// The data directory of an application (its configured data path without
// a mask).
std::string DirectorioDeDatos(const t_Aplicacion& a) {
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  return datos;
}

// A received application whose files came encrypted or compressed and have
// not been decrypted yet.
bool RecepcionSinDescifrar(const t_Aplicacion& a) {
  // A result of 0 means there is nothing to decrypt. Otherwise the marker file, named after the
  // application and placed in its data directory, tells whether it was done: while it is absent
  // the application is still encrypted.
  if (CFicherosAplicacionQZ::AplicacionCifradaComprimida(detalle::HabilitacionConfigurada(a)) == 0) return false;
  const std::string marca = std::string(Texto(a.szNombre)) + std::string(qz::flujo::kSufijoDescifrado);
  return CFicherosAplicacionQZ::ExisteFichero(qz::ficheros::UneRuta(
             CFicherosAplicacionQZ::DirectorioPath(detalle::SinSeparadorFinal(Texto(a.szDirDatos))), marca)) == 0;
}

// The group state. `enCurso` holds the groups whose state is being computed
// further up: in signing order two groups short of their minimum would
// otherwise ask for each other's state without end; a group already in
// the chain counts as one met before.
int EstadoGrupo(CFicherosAplicacionQZ& flujo, const std::string& aplicacion, const std::string& grupo,
                const char* fichero, std::set<std::string>& enCurso) {
  // Receiving and sending are computed differently. When receiving, the valid signatures of all
  // members over all entries are added up and compared once. When sending, the files are taken one
  // by one and the first that is not complete settles the state.
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(aplicacion.c_str(), &a) != 1) return qz::flujo::kGrupoSinAplicacion;
  t_RelGrupoAplicacion g{};
  // A group without a record demands nothing, so it counts as complete and does not hold up groups
  // of a lower level.
  if (flujo.LeerGrupo(grupo.c_str(), aplicacion.c_str(), &g) != 1) return qz::flujo::kGrupoCompleto;
  const bool recepcion = a.iSentido == qz::flujo::kSentidoRecepcion;
  if (recepcion && RecepcionSinDescifrar(a)) return qz::flujo::kGrupoCifrado;

  const std::vector<t_RelUsuarioGrupoAplicacion> miembros = detalle::MiembrosGrupo(flujo, aplicacion, grupo);
  int nivelMaximo = 0;
  if (a.iCoordinacionFirmantes == 1)
    for (const t_RelUsuarioGrupoAplicacion& m : miembros) nivelMaximo = std::max(nivelMaximo, int{m.iNivelFirma});
  const std::vector<t_FicheroAplicacion> ficheros = detalle::FicherosDe(flujo, aplicacion);
  // If no minimum is in use, every member has to sign. NumeroFirmasGrupo differs here: there an
  // unused minimum is reached from the start.
  const int minimo = g.iUsarMinimo != 0 ? g.iMinimo : static_cast<int>(miembros.size());

  if (recepcion) {
    // The entries may repeat a data file with different signature files, so the names are counted
    // once each for the number of signatures needed.
    std::set<std::string> distintos;
    for (const t_FicheroAplicacion& e : ficheros) distintos.insert(std::string(Texto(e.szDatos)));
    const std::string directorio = DirectorioDeDatos(a);
    const bool xades = EsXades(a);
    int validas = 0;
    for (const t_RelUsuarioGrupoAplicacion& m : miembros) {
      const std::string usuario(Texto(m.szUsuario));
      for (const t_FicheroAplicacion& e : ficheros) {
        t_Usuario u{};
        if (flujo.LeerUsuario(usuario.c_str(), &u) != 1) {
          flujo.m_SecureLog.slEscribeLog(qz::texto::FormatoC("El usuario \"%s\" no existe.", usuario.c_str()).c_str(),
                                         aplicacion.c_str());
          // Leaves only the loop over the entries: the missing user is logged once, adds no
          // signatures, and the next member follows.
          break;
        }
        std::string codigo;
        const int f = xades ? flujo.DameEstadoFicheroAplicacionRecepcionXADES(u, aplicacion, directorio,
                                                                              std::string(Texto(e.szFirma)), codigo,
                                                                              nullptr)
                            : flujo.DameEstadoFicheroAplicacionRecepcion(u, aplicacion, std::string(Texto(e.szDatos)),
                                                                         std::string(Texto(e.szFirma)));
        if (f == 1) ++validas;
      }
    }
    // With a minimum of 2 and 3 distinct data files, 6 valid signatures are needed in total.
    // Without entries, 0 >= 0 makes the group complete, as in the sending case below.
    return validas >= minimo * static_cast<int>(distintos.size()) ? qz::flujo::kGrupoCompleto
                                                                   : qz::flujo::kGrupoFaltanFirmas;
  }

  if (ficheros.empty()) return qz::flujo::kGrupoCompleto;
  const int modoAttached = qz::flujo::ModoAttached(a);
  // From here to the erase at the end there must be no return: each exit from the loop is a break,
  // so that the group does not stay marked as being computed.
  enCurso.insert(grupo);
  int estado = qz::flujo::kGrupoCompleto;
  std::vector<t_RelUsuarioGrupoAplicacion> todas;
  for (const t_FicheroAplicacion& e : ficheros) {
    const std::string x(Texto(e.szDatos));
    // A null `fichero` asks for all the files. If a name is given that matches no entry, the loop
    // does nothing and the state stays complete.
    if (fichero != nullptr && x != fichero) continue;
    int firmas = 0;
    for (const t_RelUsuarioGrupoAplicacion& m : miembros) {
      int invalida = 0;
      if (flujo.VerificaFirmaEmision(aplicacion, std::string(Texto(m.szUsuario)), x, modoAttached, &invalida) != 0)
        ++firmas;
      // Checked after each member, before the count is compared with the minimum, so an invalid
      // signature prevails even if enough others are valid.
      if (invalida != 0) {
        estado = qz::flujo::kGrupoFirmaInvalida;
        break;
      }
    }
    if (estado != qz::flujo::kGrupoCompleto) break;
    // A file with enough signatures settles the question if it was the one asked for; otherwise
    // the next file must pass too.
    if (firmas >= minimo) {
      if (fichero != nullptr) break;
      continue;
    }
    if (a.iCoordinacionFirmantes == 0) {
      estado = qz::flujo::kGrupoFaltanFirmas;
      break;
    }
    // Short of its minimum: does a signer of a higher level hold it up?
    if (todas.empty()) todas = qz::perfiles::RelacionesDe(flujo, "", aplicacion);
    std::set<std::string> vistos;
    estado = qz::flujo::kGrupoFaltanFirmas;
    for (const t_RelUsuarioGrupoAplicacion& r : todas) {
      // Only levels above the highest of this group can hold it up. For a group with levels 1 and
      // 2, a relation of level 2 is ignored and one of level 3 is examined.
      if (r.iNivelFirma <= nivelMaximo) continue;
      const std::string otroGrupo(Texto(r.szGrupo));
      if (otroGrupo.empty()) {
        if (flujo.VerificaFirmaEmision(aplicacion, std::string(Texto(r.szUsuario)), x, modoAttached) == 0) {
          estado = qz::flujo::kGrupoEsperaOrden;
          break;
        }
        continue;
      }
      if (!vistos.insert(otroGrupo).second || otroGrupo == grupo || enCurso.count(otroGrupo) != 0) continue;
      // The other group is asked about all its files, even if this call concerns just one. Any
      // state other than complete, an invalid signature included, means that this group has to
      // wait.
      if (EstadoGrupo(flujo, aplicacion, otroGrupo, nullptr, enCurso) != qz::flujo::kGrupoCompleto) {
        estado = qz::flujo::kGrupoEsperaOrden;
        break;
      }
    }
    // The first file short of its minimum decides; the remaining ones are not examined.
    break;
  }
  // The set holds the current chain, not every group visited, so a group that is finished can be
  // computed again from another branch.
  enCurso.erase(grupo);
  return estado;
}

}  // namespace

int CFicherosAplicacionQZ::DameEstadoGrupoAplicacion(const std::string& aplicacion, const std::string& grupo,
                                                     const char* fichero) {
  // Each call from outside starts with an empty chain; only the recursive calls share it.
  std::set<std::string> enCurso;
  return EstadoGrupo(*this, aplicacion, grupo, fichero, enCurso);
}

// Appends one row for each group and each eligible signer without a group, in the order in which
// the relations first name them. The three vectors run in parallel and are not cleared, so the
// returned number includes any rows the caller had already put there.
int CFicherosAplicacionQZ::DameEstadoGruposUsuarios(const std::string& aplicacion, std::vector<std::string>& tipos,
                                                    std::vector<std::string>& nombres,
                                                    std::vector<unsigned char>& estados) {
  const auto fila = [&](const char* tipo, const std::string& nombre, int estado) {
    tipos.emplace_back(tipo);
    nombres.push_back(nombre);
    // The state is narrowed to one byte, so states must lie between 0 and 255; a negative one
    // would come out as a large positive number.
    estados.push_back(static_cast<unsigned char>(estado));
  };
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return static_cast<int>(tipos.size());
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = qz::perfiles::RelacionesDe(*this, "", aplicacion);
  const std::vector<t_FicheroAplicacion> ficheros = detalle::FicherosDe(*this, aplicacion);
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  const bool xades = EsXades(a);
  const std::string directorio = DirectorioDeDatos(a);
  std::set<std::string> grupos;

  for (const t_RelUsuarioGrupoAplicacion& r : relaciones) {
    const std::string grupo(Texto(r.szGrupo));
    if (!grupo.empty()) {
      // A group appears once for each member in the relations; only the first appearance gives a
      // row.
      if (!grupos.insert(grupo).second) continue;
      fila("GRUPO", grupo,
           ficheros.empty() ? qz::flujo::kSinFicherosDatos : DameEstadoGrupoAplicacion(aplicacion, grupo, nullptr));
      continue;
    }
    // Whose type is unknown signs neither side.
    t_Usuario u{};
    if (LeerUsuario(std::string(Texto(r.szUsuario)).c_str(), &u) != 1) continue;
    const std::string alias(Texto(u.szAlias));
    if (emision) {
      if (u.iTipo != 0 && u.iTipo != 3) continue;
      // Remains the answer if there are no files. Otherwise each file overwrites it until one
      // gives a state that ends the loop; if none does, the state of the last file stands.
      int estado = qz::flujo::kSinFicherosDatos;
      for (const t_FicheroAplicacion& e : ficheros) {
        estado = DameEstadoFicheroAplicacionUsuarioQZ(aplicacion, alias, std::string(Texto(e.szDatos)));
        if (estado == qz::flujo::kPuedeFirmar || estado == qz::flujo::kFirmaInvalida ||
            estado == qz::flujo::kFirmasSuficientes)
          break;
      }
      fila("USUARIO", alias, estado);
      continue;
    }
    if (u.iTipo == 0 || u.iTipo == 3) continue;
    // Remains if there are no entries or if none carries a signature of this user.
    int estado = qz::flujo::kFicheroSinFirmas;
    for (const t_FicheroAplicacion& e : ficheros) {
      const std::string primero(Texto(e.szDatos)), segundo(Texto(e.szFirma));
      int f = 0;
      if (xades) {
        std::string codigo;
        f = DameEstadoFicheroAplicacionRecepcionXADES(u, aplicacion, directorio, segundo, codigo, nullptr);
      } else {
        std::string sujeto;
        f = DameEstadoFicheroAplicacionRecepcion(u, aplicacion, primero, segundo, &sujeto);
        // A file signed by somebody else says nothing of this user.
        if (!ComparaValoresDNArrBisBis(sujeto.c_str(), u.iNumCertificados, u.Certificados)) continue;
      }
      // An invalid signature is final: no later entry can replace it with a better state.
      if (f == qz::flujo::kFirmaInvalida) {
        estado = f;
        break;
      }
      estado = f;
      // For a joint application the user's own signature may not be needed, so the conditions are
      // tried on this entry. The loop over the entries ends here whether or not one is satisfied.
      if (f == qz::flujo::kFicheroSinFirmas && AplicacionMancomunada(&a) != 0) {
        t_Condicion* lista = nullptr;
        const int n = LeerCondicionesAplicacion(aplicacion.c_str(), &lista);
        for (const t_Condicion& c : qz::perfiles::ComoVector(lista, n))
          if (VerificaCondicionMancomunadaRecepcion(a, primero, {segundo}, c) == 1) {
            estado = qz::flujo::kFirmasSuficientes;
            break;
          }
        break;
      }
    }
    fila("USUARIO", alias, estado);
  }
  return static_cast<int>(tipos.size());
}
