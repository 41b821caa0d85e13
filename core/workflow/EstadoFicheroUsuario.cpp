// What one user may do with a data file of a signing application now, and
// how many signatures of a group a file carries: the rules of automatic
// signers, hash lists, joint conditions, amount limits, signing levels and
// groups, recomputed from the profiles and the files at every call.
#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/ReglasFirma.h"
#include "platform/texto.h"

namespace {

namespace detalle = qz::flujo::detalle;
using detalle::Limite;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

bool EsMancomunada(const t_Aplicacion& a) { return CPerfilesQZ::AplicacionMancomunada(&a) != 0; }

}  // namespace

// Counts the members of the group found in `firmantes`. Without a group name or a group record it
// returns 0 and does not write the two output parameters, so callers must set them beforehand to
// the values they want for that case.
int CFicherosAplicacionQZ::NumeroFirmasGrupo(const std::string& aplicacion, const std::string& grupo,
                                             const std::vector<std::string>& firmantes, bool& minimoAlcanzado,
                                             int& comparacionMaximo) {
  t_RelGrupoAplicacion g{};
  if (grupo.empty() || LeerGrupo(grupo.c_str(), aplicacion.c_str(), &g) != 1) return 0;
  int cuenta = 0;
  for (const t_RelUsuarioGrupoAplicacion& r : detalle::MiembrosGrupo(*this, aplicacion, grupo))
    if (ExisteEnLista(&firmantes, std::string(Texto(r.szUsuario)))) ++cuenta;

  // With iUsarMinimo 0 the minimum counts as reached even with no signature; with 1 the count
  // decides; with another value it is never reached.
  minimoAlcanzado = g.iUsarMinimo == 0 || (g.iUsarMinimo == 1 && cuenta >= g.iMinimo);
  // The result is -1 without a maximum, and otherwise 0 below it, 1 at it and 2 above it. With
  // iMaximo 2, counts of 1, 2 and 3 give 0, 1 and 2. Both file state methods test these numbers.
  if (g.iUsarMaximo != 1) comparacionMaximo = -1;
  else comparacionMaximo = cuenta < g.iMaximo ? 0 : cuenta == g.iMaximo ? 1 : 2;
  return cuenta;
}

// Answers two questions in turn. If the user is in `firmantes`, the first block checks that his
// signature was permitted and returns from there in every case; otherwise the rest decides whether
// he may sign now. The same broken rule thus gives different states: a pending earlier signer
// means an invalid signature in the first half and "not yet your turn" in the second.
int CFicherosAplicacionQZ::DameEstadoFicheroUsuario(double importe, const t_Aplicacion& aplicacion,
                                                    const t_RelUsuarioGrupoAplicacion& relacion,
                                                    const std::vector<std::string>& firmantes) {
  const std::string app(Texto(aplicacion.szNombre));
  const std::string appRelacion(Texto(relacion.szAplicacion));
  const std::string usuario(Texto(relacion.szUsuario));
  const std::string grupo(Texto(relacion.szGrupo));
  const auto anota = [&](const std::string& texto) { m_SecureLog.slEscribeLog(texto.c_str(), app.c_str()); };

  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(aplicacion, datos, busqueda, firmas);
  const std::string automatico = detalle::FirmanteAutomatico(*this, app);
  const bool automaticaPendiente = aplicacion.iSentido == qz::flujo::kSentidoEmision && !automatico.empty() &&
                                   !ExisteEnLista(&firmantes, automatico);
  t_Usuario u{};
  // A user whose record cannot be read is not taken for the automatic signer, so the ordinary
  // rules apply to him.
  const bool esAutomatico = LeerUsuario(usuario.c_str(), &u) == 1 && u.iTipo == 3;
  const bool ordenPorNivel = aplicacion.iCoordinacionFirmantes != 0;
  // Kept as a function so that the search runs only after the cheaper or more decisive checks have
  // passed. Without signing levels nobody is pending.
  const auto previoPendiente = [&] {
    return ordenPorNivel ? detalle::FirmantePrevioPendiente(*this, appRelacion, usuario, relacion.iNivelFirma, firmantes)
                         : std::nullopt;
  };
  // The joint conditions that apply to the amount, in file order; nothing
  // when one with a maximum meets a file that could not be totalled.
  const auto condicionesQueAplican = [&]() -> std::optional<std::vector<t_Condicion>> {
    t_Condicion* lista = nullptr;
    const int n = LeerCondicionesAplicacion(app.c_str(), &lista);
    std::vector<t_Condicion> aplican;
    for (const t_Condicion& c : qz::perfiles::ComoVector(lista, n)) {
      // No value and an empty list mean different things: no value says that the conditions cannot
      // be judged because the amount is unreadable, an empty list that none covers the amount. One
      // condition with a maximum is enough for the former, even if others have none.
      if (c.iImporteMaximo != 0 && detalle::ImporteIlegible(importe)) return std::nullopt;
      if (detalle::CondicionCubre(c, detalle::Centimos(importe))) aplican.push_back(c);
    }
    return aplican;
  };
  const auto participa = [&](const t_Condicion& c) {
    std::vector<std::string> lista;
    DameListaUsuariosCondicion(&c, lista);
    return ExisteEnLista(&lista, usuario);
  };

  if (!firmantes.empty()) {
    if (automaticaPendiente) {
      anota("Hay firmas inválidas: alguna firma se ha realizado antes que la firma automática.");
      return qz::flujo::kFirmaInvalida;
    }
    // The users of a hash-list application sign the list: it must still
    // name exactly the files of the data directory, as they are. (The check
    // also fails, and logs it, for a data file the list does not name.)
    if (qz::flujo::EsAplicacionHuellas(aplicacion)) {
      std::string mensaje;
      int cuenta = 0;
      std::vector<std::string> listados, cambiados;
      if (!CompruebaHashTodosLosFicheros(mensaje, cuenta, aplicacion, listados, cambiados))
        return qz::flujo::kFirmaInvalida;
    }

    if (ExisteEnLista(&firmantes, usuario)) {
      // The automatic signer is exempt from the joint conditions, limits and levels checked below.
      if (esAutomatico) return qz::flujo::kFicheroFirmado;
      if (EsMancomunada(aplicacion)) {
        const auto aplican = condicionesQueAplican();
        if (!aplican) return qz::flujo::kFicheroNoEsDeLaNorma;
        if (aplican->empty()) {
          anota("Ninguna condición se cumple para el importe del fichero.");
          return qz::flujo::kFirmaInvalida;
        }
        // Taking part in one applicable condition is enough to justify the signature; whether that
        // condition has all its signatures is not asked here.
        for (const t_Condicion& c : *aplican)
          if (participa(c)) return qz::flujo::kFicheroFirmado;
        anota(FormatoC("%s no debería haber firmado, no participa en ninguna regla mancomunada.", usuario.c_str()));
        return qz::flujo::kFirmaInvalida;
      }
      switch (detalle::CompruebaLimite(importe, relacion, aplicacion)) {
        case Limite::ImporteIlegible: return qz::flujo::kFicheroNoEsDeLaNorma;
        case Limite::Superado: return qz::flujo::kImporteSuperado;
        default: break;
      }
      if (const auto pendiente = previoPendiente()) {
        anota(FormatoC("Hay firmantes en el grupo %s que tendrían que haber firmado antes.",
                       std::string(Texto(pendiente->szGrupo)).c_str()));
        return qz::flujo::kFirmaInvalida;
      }
      return qz::flujo::kFicheroFirmado;
    }
  }

  // Not signed by the user (or by anybody).
  if (ExisteFichero(detalle::HabilitacionConfigurada(aplicacion)) != 0) return qz::flujo::kNoPuedeFirmarHabilitado;
  // The automatic signer leaves here, ahead of the check that he himself is pending. Otherwise he
  // would be told to wait for his own signature.
  if (esAutomatico) return qz::flujo::kPuedeFirmar;
  if (automaticaPendiente) {
    anota("El firmante automático debe firmar en primer lugar.");
    return qz::flujo::kNoPuedeFirmarOrden;
  }
  // A second place for the enabling file, in the signatures directory. It is consulted only at the
  // final exits, so a more specific reason, such as an exceeded amount, is reported first.
  const bool habilitada = ExisteFichero(detalle::HabilitacionEn(firmas, aplicacion)) != 0;

  if (EsMancomunada(aplicacion)) {
    const auto aplican = condicionesQueAplican();
    if (!aplican) return qz::flujo::kFicheroNoEsDeLaNorma;
    // The two flags may come from different conditions. If the user is named in one that still
    // lacks signatures while another is already satisfied, both are true and the answer is
    // kFirmasSuficientes.
    bool tomaParte = false, suficiente = false;
    for (const t_Condicion& c : *aplican) {
      std::vector<std::string> lista;
      DameListaUsuariosCondicion(&c, lista);
      if (ExisteEnLista(&lista, usuario)) tomaParte = true;
      if (detalle::CuentaEnLista(lista, firmantes) >= c.iFirmas) suficiente = true;
    }
    // Also the answer when no condition covers the amount: the list is empty and the flag stays
    // false.
    if (!tomaParte) return qz::flujo::kNoPuedeFirmarMancomunada;
    if (suficiente) return qz::flujo::kFirmasSuficientes;
    return habilitada ? qz::flujo::kNoPuedeFirmarHabilitado : qz::flujo::kPuedeFirmar;
  }

  switch (detalle::CompruebaLimite(importe, relacion, aplicacion)) {
    case Limite::ImporteIlegible: return qz::flujo::kFicheroNoEsDeLaNorma;
    case Limite::Superado: return qz::flujo::kImporteSuperado;
    default: break;
  }
  if (previoPendiente()) return qz::flujo::kNoPuedeFirmarOrden;
  if (!grupo.empty()) {
    // A group whose record is missing never counts as signed.
    bool minimo = false;
    int maximo = 0;
    NumeroFirmasGrupo(appRelacion, grupo, firmantes, minimo, maximo);
    // At the maximum, or at the minimum when there is no maximum, the group needs nobody else.
    // With minimum 1, maximum 3 and two signatures, `maximo` is 0 and the user may still sign.
    if (maximo == 1 || (maximo == -1 && minimo)) return qz::flujo::kFirmasSuficientes;
  }
  return habilitada ? qz::flujo::kNoPuedeFirmarHabilitado : qz::flujo::kPuedeFirmar;
}
