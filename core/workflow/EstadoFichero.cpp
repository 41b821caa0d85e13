// Whether a data file carries all the signatures its application asks for,
// and the file state of one user given the names alone.
#include <algorithm>
#include <set>

#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/ReglasFirma.h"
#include "formats/common/TotalesQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

namespace detalle = qz::flujo::detalle;
using detalle::Limite;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

// The relations file can be read (an application without relations is
// then really one without users).
bool RelacionesLegibles(CPerfilesQZ& perfiles) {
  // Only the result of the read matters here; the contents are dropped. DameEstadoFichero asks
  // this when it gets an empty list of relations, which by itself does not tell a failed read from
  // an application without users.
  qz::perfiles::Contenido contenido;
  return qz::perfiles::LeeFicheroCompartido(qz::perfiles::RutaDe(perfiles, qz::perfiles::Fichero::Relaciones),
                                            contenido, qz::perfiles::Fichero::Relaciones) == 0;
}

}  // namespace

// Judges the file from the names in `firmantes`, which the caller has already gathered. The
// general rules come first (somebody signed, the automatic signer, the hash list); then either the
// joint conditions or the relations decide, not both. In the relation loop the first relation that
// settles the matter returns, so the order of the relations chooses between "missing" and
// "invalid" when both could apply.
int CFicherosAplicacionQZ::DameEstadoFichero(double importe, const t_Aplicacion& aplicacion,
                                             const std::vector<std::string>& firmantes) {
  // This must stay ahead of the relation rules: an application without relations counts as
  // complete below, and an unsigned file would otherwise pass as complete there.
  if (firmantes.empty()) return qz::flujo::kFaltanFirmas;
  const std::string app(Texto(aplicacion.szNombre));
  const auto anota = [&](const std::string& texto) { m_SecureLog.slEscribeLog(texto.c_str(), app.c_str()); };
  const bool recepcion = aplicacion.iSentido == qz::flujo::kSentidoRecepcion;

  // `firmantes` is not empty here, so if the automatic signer is absent somebody else signed ahead
  // of him. That makes the signatures invalid rather than missing, since adding his afterwards
  // would not restore the order.
  if (aplicacion.iSentido == qz::flujo::kSentidoEmision) {
    const std::string automatico = detalle::FirmanteAutomatico(*this, app);
    if (!automatico.empty() && !ExisteEnLista(&firmantes, automatico)) {
      anota("Las firmas se han realizado antes de que firme el usuario automático.");
      return qz::flujo::kFirmasInvalidas;
    }
  }
  // The call fills in a message, a count and two lists, but only its result is used: a failed
  // check makes the signatures invalid whoever signed.
  if (qz::flujo::EsAplicacionHuellas(aplicacion)) {
    std::string mensaje;
    int cuenta = 0;
    std::vector<std::string> listados, cambiados;
    if (!CompruebaHashTodosLosFicheros(mensaje, cuenta, aplicacion, listados, cambiados))
      return qz::flujo::kFirmasInvalidas;
  }

  // A joint application is settled entirely inside this block. The amount limits, signing levels
  // and groups of the relations are not looked at for it.
  if (AplicacionMancomunada(&aplicacion) != 0) {
    t_Condicion* lista = nullptr;
    const int n = LeerCondicionesAplicacion(app.c_str(), &lista);
    for (const t_Condicion& c : qz::perfiles::ComoVector(lista, n)) {
      // A condition with maximum 0 applies to any amount, even one that could not be read. For the
      // others the unreadable amount is tested first, so that Centimos is not called on it.
      if (c.iImporteMaximo != 0 &&
          (detalle::ImporteIlegible(importe) || !detalle::CondicionCubre(c, detalle::Centimos(importe))))
        continue;
      std::vector<std::string> usuarios;
      DameListaUsuariosCondicion(&c, usuarios);
      // One satisfied condition is enough. With iFirmas 2, a count of 2 or 3 completes the file,
      // while a count of 1 moves on to the next condition.
      if (detalle::CuentaEnLista(usuarios, firmantes) >= c.iFirmas) return qz::flujo::kFirmasCompletas;
    }
    // Reached when no condition is satisfied, including when there are none at all. A joint
    // application never gets "invalid" from its conditions, only "missing".
    return qz::flujo::kFaltanFirmas;
  }

  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = qz::perfiles::RelacionesDe(*this, "", app);
  // Without relations nobody in particular has to sign, so the signatures already there are
  // enough. If the relations could not be read, nothing is known about who must sign, and the file
  // must not pass as complete.
  if (relaciones.empty()) return RelacionesLegibles(*this) ? qz::flujo::kFirmasCompletas : qz::flujo::kFaltanFirmas;

  // Groups are kept apart from the two counters: `requeridos` and `presentes` count only signers
  // without a group, while a group is settled once and then remembered in this set.
  std::set<std::string> gruposCumplidos;
  int requeridos = 0, presentes = 0;
  for (const t_RelUsuarioGrupoAplicacion& r : relaciones) {
    const std::string usuario(Texto(r.szUsuario));
    const std::string grupo(Texto(r.szGrupo));
    const std::string appRelacion(Texto(r.szAplicacion));
    // Local users sign for sending, remote ones sign what is received;
    // the automatic signer is no signer of either count.
    t_Usuario u{};
    // A user whose record cannot be read is treated as type 0. When sending he therefore still
    // counts as a required signer; when receiving he is skipped.
    const int tipo = LeerUsuario(usuario.c_str(), &u) == 1 ? u.iTipo : 0;
    if (tipo == 3 || (recepcion ? tipo == 0 : tipo == 1)) continue;

    // The limit and order checks apply only to those who signed. A user who has not signed matters
    // just for the counts further down.
    const bool firmado = ExisteEnLista(&firmantes, usuario);
    if (firmado) {
      switch (detalle::CompruebaLimite(importe, r, aplicacion)) {
        // An amount that cannot be read does not show that the limit was exceeded, so the result
        // is "missing" and not "invalid".
        case Limite::ImporteIlegible: return qz::flujo::kFaltanFirmas;
        case Limite::Superado:
          // The message shows whole units: 123456 cents are logged as 1234. The cast to long
          // matches the %ld of the format.
          anota(FormatoC("%s ha firmado un fichero con importe (%ld) superior al permitido en los perfiles.",
                         usuario.c_str(), static_cast<long>(detalle::Centimos(importe) / 100)));
          return qz::flujo::kFirmasInvalidas;
        default: break;
      }
      if (aplicacion.iCoordinacionFirmantes != 0) {
        // The check receives names and no signing times, so it can only find an earlier signer who
        // is absent. Once all the names are there, the order in which they really signed no longer
        // shows.
        if (const auto previo = detalle::FirmantePrevioPendiente(*this, appRelacion, usuario, r.iNivelFirma, firmantes)) {
          anota(FormatoC("%s debería haber firmado antes que %s, no se ha respetado el orden de firma.",
                         std::string(Texto(previo->szUsuario)).c_str(), usuario.c_str()));
          return qz::flujo::kFirmasInvalidas;
        }
      }
    }
    if (grupo.empty()) {
      ++requeridos;
      if (firmado) ++presentes;
    } else if (gruposCumplidos.count(grupo) == 0) {
      // A group without a group record sets no minimum (its group state
      // counts it complete); only a group record asks for signatures.
      bool minimo = true;
      // NumeroFirmasGrupo leaves both variables untouched when there is no group record, so these
      // starting values are then the answer: minimum met, no maximum. DameEstadoFicheroUsuario
      // starts from other values on purpose of its own rule; do not share them.
      int maximo = -1;
      NumeroFirmasGrupo(appRelacion, grupo, firmantes, minimo, maximo);
      if (maximo == 2) {
        anota(FormatoC("El grupo %s ha superado el número de firmas permitidas.", grupo.c_str()));
        return qz::flujo::kFirmasInvalidas;
      }
      // Returns at once, so the relations after this one are not examined, not even for an
      // exceeded limit or a broken order.
      if (!minimo) return qz::flujo::kFaltanFirmas;
      // Later members of this group skip the group count, but their own limit and order checks
      // above still run, because those come before this branch.
      gruposCumplidos.insert(grupo);
    }
  }
  // With two signers without a group and one of them present, 1 against 2 gives "missing". If
  // every relation belongs to a group or was skipped, 0 equals 0 and the file is complete.
  return presentes == requeridos ? qz::flujo::kFirmasCompletas : qz::flujo::kFaltanFirmas;
}

// Unlike DameEstadoFichero, this takes no list of signers: it verifies the signature files itself.
// After the joint branch, the user's own signature is checked, then his limits, his group and
// finally the signing order; the first obstacle found is the answer.
int CFicherosAplicacionQZ::DameEstadoFicheroAplicacionUsuarioQZ(const std::string& aplicacion,
                                                                const std::string& usuario,
                                                                const std::string& fichero, std::string* sujeto) {
  t_Aplicacion a{};
  // The name is tested before anything else because it is joined to directories further down to
  // build paths.
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1 || !detalle::NombreSimple(fichero)) return qz::flujo::kFicheroSinFirmas;
  // The answer when no rule stands in the way, worked out once for the several exits that share
  // it. The rules below win over it, so an exceeded amount is reported even if the application is
  // already enabled.
  const int sinFirmar = ExisteFichero(detalle::HabilitacionConfigurada(a)) != 0 ? qz::flujo::kNoPuedeFirmarHabilitado
                                                                                  : qz::flujo::kPuedeFirmar;

  if (AplicacionMancomunada(&a) != 0) {
    int firmado = 0;
    const int r = VerificaCondicionesMancomunadoEmision(usuario.c_str(), aplicacion, fichero, &firmado, nullptr);
    if (r < 0) return qz::flujo::kFirmaInvalida;
    if (r == qz::flujo::kEstadoXadesSinComprobar) return qz::flujo::kEstadoXadesSinComprobar;
    // Tested before the results 1 and 2, so a user who has signed is told so even when the
    // conditions are already satisfied.
    if (firmado != 0) return qz::flujo::kFicheroFirmado;
    if (r == 1) return qz::flujo::kFirmasSuficientes;
    if (r == 2) return qz::flujo::kNoPuedeFirmarMancomunada;
    if (r == qz::flujo::kFicheroNoEsDeLaNorma) return qz::flujo::kFicheroNoEsDeLaNorma;
    return sinFirmar;
  }

  // The user's own signature. One that does not verify is invalid; one
  // whose certificate fails the application's checks counts as none.
  const int modoAttached = qz::flujo::ModoAttached(a);
  const bool separada = modoAttached == qz::flujo::kDetached;
  std::string firma;
  // Detached signatures have one file for each user, so his name takes part in the path. In the
  // attached modes the signers share a file and no user is given.
  FicheroFirma(aplicacion, separada ? usuario : "", fichero, firma);
  if (!firma.empty() && ExisteFichero(firma) != 0) {
    int invalida = 0, xadesSinComprobar = 0, noVerifica = 0;
    const int v = VerificaFirmaEmision(aplicacion, usuario, fichero, modoAttached, &invalida, sujeto,
                                       &xadesSinComprobar, &noVerifica);
    if (!separada && xadesSinComprobar != 0) return qz::flujo::kEstadoXadesSinComprobar;
    if (noVerifica != 0) return qz::flujo::kFirmaInvalida;
    if (v > 0) return qz::flujo::kFicheroFirmado;
    // The user's own detached file is there but is not validly his; an
    // attached file holds the others' signatures.
    if (separada) return sinFirmar;
  }

  const auto firmaValida = [&](const std::string& otro) {
    return VerificaFirmaEmision(aplicacion, otro, fichero, modoAttached) != 0;
  };
  const auto firmasValidas = [&](const std::vector<t_RelUsuarioGrupoAplicacion>& miembros) {
    int cuenta = 0;
    for (const t_RelUsuarioGrupoAplicacion& m : miembros)
      if (firmaValida(std::string(Texto(m.szUsuario)))) ++cuenta;
    return cuenta;
  };

  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = qz::perfiles::RelacionesDe(*this, "", aplicacion);
  const t_RelUsuarioGrupoAplicacion* suya = nullptr;
  // The first relation of the user wins; if he has several in this application, the others add no
  // limit, level or group. `suya` points into `relaciones`, which must therefore stay unchanged
  // while it is used.
  for (const t_RelUsuarioGrupoAplicacion& r : relaciones)
    if (Texto(r.szUsuario) == usuario) {
      suya = &r;
      break;
    }
  // A user without a relation has no limits, no level and no group.
  const int nivel = suya != nullptr ? suya->iNivelFirma : 0;
  const std::string suGrupo = suya != nullptr ? std::string(Texto(suya->szGrupo)) : std::string();
  if (suya != nullptr) {
    // The file is totalled only if a limit is set. Without limits, a file that cannot be totalled
    // does not stop the user here.
    if (suya->szImporteMaximo[0] != '\0' || a.szImporteMaximo[0] != '\0') {
      const std::string datos = qz::ficheros::UneRuta(DirectorioPath(DameDirectorioDatos(a)), fichero);
      const double total = dameTotales(std::string(Texto(a.szVisualizador)).c_str(), datos.c_str(), nullptr);
      if (detalle::ImporteIlegible(total)) return qz::flujo::kFicheroNoEsDeLaNorma;
      const std::int64_t centimos = detalle::Centimos(total);
      // Amounts are compared in whole cents, and a total equal to the limit is allowed: with a
      // limit of 100000, a total of 100000 passes and 100001 does not. The application's limit is
      // tested separately, so both must hold.
      if (suya->szImporteMaximo[0] != '\0' && detalle::LimiteRelacion(*suya) < centimos)
        return qz::flujo::kImporteSuperado;
      if (a.szImporteMaximo[0] != '\0' && detalle::LimiteAplicacion(a) < centimos) return qz::flujo::kImporteSuperado;
    }
    if (!suGrupo.empty()) {
      const std::vector<t_RelUsuarioGrupoAplicacion> miembros = detalle::MiembrosGrupo(*this, aplicacion, suGrupo);
      t_RelGrupoAplicacion g{};
      LeerGrupo(suGrupo.c_str(), aplicacion.c_str(), &g);
      const int estadoGrupo = DameEstadoGrupoAplicacion(aplicacion, suGrupo, fichero.c_str());
      if (estadoGrupo == 3) return qz::flujo::kNoPuedeFirmarOrden;
      if (estadoGrupo == 2) {
        // A group in state 2 still takes signatures if it has a maximum that is not yet reached:
        // with iMaximo 3 and two valid signatures, 2 >= 3 is false and the checks go on. Without a
        // maximum it takes no more.
        if (g.iUsarMaximo == 0 || firmasValidas(miembros) >= g.iMaximo) return qz::flujo::kNoPuedeFirmarMaximoFirmas;
      } else {
        const int limite = g.iUsarMaximo != 0 ? g.iMaximo : static_cast<int>(miembros.size());
        if (firmasValidas(miembros) >= limite) return qz::flujo::kNoPuedeFirmarMaximoFirmas;
      }
    }
  }
  if (a.iCoordinacionFirmantes == 0) return sinFirmar;

  // The signing order: every relation of a higher level than the user's
  // must have signed first (a group: reached its minimum on this file).
  std::set<std::string> gruposVistos;
  for (const t_RelUsuarioGrupoAplicacion& r : relaciones) {
    const std::string otro(Texto(r.szUsuario));
    if (otro == usuario) continue;
    const std::string grupo(Texto(r.szGrupo));
    if (grupo.empty()) {
      // A higher number signs earlier. A user of level 1 waits for an unsigned relation of level
      // 2, but not for another of level 1.
      if (r.iNivelFirma > nivel && !firmaValida(otro)) return qz::flujo::kNoPuedeFirmarOrden;
      continue;
    }
    if (!gruposVistos.insert(grupo).second) continue;
    const std::vector<t_RelUsuarioGrupoAplicacion> miembros = detalle::MiembrosGrupo(*this, aplicacion, grupo);
    int nivelMaximo = 0;
    for (const t_RelUsuarioGrupoAplicacion& m : miembros) nivelMaximo = std::max(nivelMaximo, int{m.iNivelFirma});
    // The highest level in the group decides whether it matters: a group with levels 1 and 3 holds
    // up a user of level 2, one with levels 1 and 2 does not.
    if (nivelMaximo <= nivel) continue;
    // In his own group each member of a higher level must have signed; reaching the group's
    // minimum is not enough. Other groups are judged as a whole.
    if (grupo == suGrupo) {
      for (const t_RelUsuarioGrupoAplicacion& m : miembros)
        if (m.iNivelFirma > nivel && !firmaValida(std::string(Texto(m.szUsuario)))) return qz::flujo::kNoPuedeFirmarOrden;
    } else if (DameEstadoGrupoAplicacion(aplicacion, grupo, fichero.c_str()) != 2) {
      return qz::flujo::kNoPuedeFirmarOrden;
    }
  }
  return sinFirmar;
}
