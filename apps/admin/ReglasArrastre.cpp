/*
 * Decides what a drop on the profiles tree means and carries it out in the profile store.
 * AplicaSoltar builds a Soltar over the caller's store, drop data and editor; Aplica sends list
 * drags to Lista and tree drags to Arbol, where a chain of cases is tested in order and the first
 * match ends the drop. A case may read the user, ask for confirmation, run the shared checks and
 * then write relations through CreaRelacion, Agrupa or Desagrupa. The result keeps its defaults,
 * so the caller refreshes nothing, until Refresca fills it at the end of a case that went through.
 */
#include "apps/admin/ReglasArrastre.h"

#include <cstdlib>

#include "apps/admin/ModeloPerfiles.h"
#include "core/profiles/RanurasPerfiles.h"
#include "platform/mensajes.h"

namespace qz::admin {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

namespace {

// These two texts are compared with the captions of the tree's nodes, so they must match letter by
// letter what the view inserts.
constexpr const char* kFirma = "De firma de ficheros";
constexpr const char* kVerificacion = "De verificación de firmas";
constexpr const char* kNoValido = "El origen o el destino del movimiento no es válido.";

bool EsProposito(const std::string& t) { return t == kFirma || t == kVerificacion; }
// An application is recognised by its place and not by its picture: a purpose text above it and
// "Aplicaciones" above that. A group is the opposite, known by its picture alone.
bool EsAplicacion(const RutaNodo& n) { return EsProposito(n.padre) && n.abuelo == "Aplicaciones"; }
bool EsGrupo(const RutaNodo& n) { return n.imagen == kImgGrupo; }

// An answer other than Yes counts as a refusal, and the callers then leave before writing.
bool Pregunta(const std::string& texto) {
  return qz::CuadroMensaje(texto, TipoMensaje::Pregunta, BotonesMensaje::SiNo) == IDYES;
}
void Error(const std::string& texto) { qz::CuadroMensaje(texto, TipoMensaje::Stop); }
void NoValido() { qz::CuadroMensaje(kNoValido, TipoMensaje::Informacion); }

// One object serves one drop. It holds references to the store, the data and the editor, so they
// must outlive it, which holds because AplicaSoltar uses it as a temporary within one expression.
class Soltar {
 public:
  Soltar(CFicherosAplicacionQZ& p, const DatosSoltar& d, const EditorRelacion& e) : p_(p), d_(d), editor_(e) {}

  ResultadoSoltar Aplica() {
    // A state other than 1 or 2 matches neither branch and returns the default result, with
    // nothing written.
    if (d_.estado == 2) Lista();
    else if (d_.estado == 1) Arbol();
    return r_;
  }

 private:
  // An empty grupo means no filter. The relations are copied into a vector of their own, which
  // lets Agrupa hand the store the old record beside the changed one.
  std::vector<t_RelUsuarioGrupoAplicacion> Relaciones(const std::string& aplicacion, const std::string& grupo = "") {
    std::vector<t_RelUsuarioGrupoAplicacion> r;
    for (const auto& rel : qz::perfiles::RelacionesDe(p_, d_.usuario, aplicacion))
      if (grupo.empty() || Texto(rel.szGrupo) == grupo) r.push_back(rel);
    return r;
  }
  bool LeeUsuario(t_Usuario& u) { return p_.LeerUsuario(d_.usuario.c_str(), &u) == 1; }
  // An application that cannot be read gives 0, which equals none of the values the callers
  // compare with (3, 4 and 6), so the branches that depend on them are not taken.
  int Sentido(const std::string& aplicacion) {
    t_Aplicacion a{};
    return p_.LeerAplicacion(aplicacion.c_str(), &a) == 1 ? a.iSentido : 0;
  }

  // True means that the drop must stop and that the message has been shown. Automatico and
  // CertificadoCompartido follow the same convention, so callers can chain them with || and show
  // one message at most.
  bool Duplicado(const std::string& aplicacion) {
    if (Relaciones(aplicacion).empty()) return false;
    Error("Ya existe una relación con el mismo par Aplicación-Usuario, no se permiten relaciones repetidas. "
          "\n\nALTERNATIVAS:\n* Utilice otro usuario para realizar la relación.\n* Modifique los parámetros de la "
          "relación que ya existe para dicho par.");
    return true;
  }
  // An application admits one user of type 3. Other types pass at once; for type 3 the users
  // related to the application are read one by one until another of that type appears, and those
  // that cannot be read are passed over.
  bool Automatico(const t_Usuario& u, const std::string& aplicacion) {
    if (u.iTipo != 3) return false;
    for (const auto& rel : qz::perfiles::RelacionesDe(p_, "", aplicacion)) {
      t_Usuario otro{};
      if (p_.LeerUsuario(std::string(Texto(rel.szUsuario)).c_str(), &otro) == 1 && otro.iTipo == 3) {
        Error("Operación no permitida: la aplicación ya tiene asociado un usuario de tipo Automático.");
        return true;
      }
    }
    return false;
  }
  // Any other user of the application holding one of U's certificates,
  // also one related to it twice (the workflow's DN lookup leaves such
  // users out, so it cannot be asked with the application).
  bool CertificadoCompartido(const t_Usuario& u, const std::string& aplicacion, const char* prefijo) {
    // However large the stored count is, three entries at most are looked at: with
    // iNumCertificados at 5, indexes 0, 1 and 2.
    for (int i = 0; i < u.iNumCertificados && i < 3; ++i) {
      const std::string dn(Texto(u.Certificados[i].szDN));
      const std::string serie(Texto(u.Certificados[i].szNumeroSerie));
      std::vector<std::string> usuarios;
      p_.DameUsuariosDN(dn.c_str(), serie.c_str(), usuarios, nullptr);
      for (const std::string& otro : usuarios) {
        // The dragged user holds its own certificate and must not count against itself; holders
        // with no relation to this application do not matter either.
        if (otro == d_.usuario || qz::perfiles::RelacionesDe(p_, otro, aplicacion).empty()) continue;
        Error(std::string(prefijo) + "\n" + dn +
              "\nestá asociado a otro usuario participante en la aplicación. La relación no se puede realizar.");
        return true;
      }
    }
    return false;
  }
  // The relation editor, or a bare relation; false when none exists after.
  bool CreaRelacion(bool conEditor, const std::string& aplicacion, const std::string& grupo = "") {
    // The editor returns nothing, so its outcome is read from the store. An earlier relation would
    // also count as success, which is why the callers run Duplicado first. With no editor set, the
    // same test gives false.
    if (conEditor) {
      if (editor_) editor_(d_.usuario, grupo, aplicacion);
      return !Relaciones(aplicacion).empty();
    }
    // The record starts zeroed, so the group stays empty in a bare relation; AsociaAGrupo fills it
    // afterwards through Agrupa.
    t_RelUsuarioGrupoAplicacion rel{};
    PonTexto(rel.szUsuario, d_.usuario);
    PonTexto(rel.szAplicacion, aplicacion);
    return p_.InsertarRelUsuarioGrupoAplicacion(&rel, false) == 1;
  }
  // Puts U's first relation with the application into the group; false
  // when it was there already or there is no relation to change. A
  // relation just made in that group by the editor is left as it is.
  bool Agrupa(const std::string& grupo, const std::string& aplicacion, bool recienCreada = false) {
    const auto rels = Relaciones(aplicacion);
    if (rels.empty()) {
      NoValido();
      return false;
    }
    // The new record starts as a copy of the stored one, so the two handed to the store differ in
    // the group alone.
    t_RelUsuarioGrupoAplicacion despues = rels.front();
    const std::string anterior(Texto(despues.szGrupo));
    if (anterior == grupo) {
      if (recienCreada) return true;
      Error("El usuario \"" + d_.usuario + "\" ya se encuentra en un grupo de la aplicación \"" + aplicacion + "\".\n");
      return false;
    }
    // Leaving a group is announced, not asked: moving from "A" to "B" shows this notice and goes
    // on to write, while a user without a group gets no notice.
    if (!anterior.empty())
      qz::CuadroMensaje("Desligando el usuario \"" + d_.usuario + "\" del Grupo \"" + anterior +
                            "\" y agregándolo al grupo \"" + grupo + "\"...",
                        TipoMensaje::Informacion);
    PonTexto(despues.szGrupo, grupo);
    p_.ModificarRelUsuarioGrupoAplicacion(&rels.front(), &despues);
    return true;
  }
  // Clears the group in the first relation that matches and stops, so the relation survives and
  // the user stays in the application. The user is a parameter because a list drag takes it from
  // the row's cells.
  void Desagrupa(const std::string& usuario, const std::string& grupo, const std::string& aplicacion) {
    for (const auto& rel : qz::perfiles::RelacionesDe(p_, usuario, aplicacion)) {
      if (Texto(rel.szGrupo) != grupo) continue;
      t_RelUsuarioGrupoAplicacion despues = rel;
      PonTexto(despues.szGrupo, "");
      p_.ModificarRelUsuarioGrupoAplicacion(&rel, &despues);
      return;
    }
  }
  void Refresca(const std::string& nodo, const std::string& aplicacion = "") {
    r_.refrescar = true;
    r_.nodo = nodo;
    r_.aplicacion = aplicacion;
  }

  // A user of the users branch (or list) dropped on a group: related to
  // the group's application and put in the group. The list's and the
  // tree's forms differ in their texts and in the old verifying purpose.
  void AsociaAGrupo(bool desdeLista) {
    const RutaNodo& t = d_.destino;
    t_Usuario u{};
    if (!LeeUsuario(u)) return NoValido();
    if (u.iTipo == 3) {
      qz::CuadroMensaje("Los firmantes automáticos no se pueden incluir en grupos.");
      return;
    }
    // Between a group and its application stands the end node, hence the grandparent.
    const std::string& g = t.abuelo;
    if (!Pregunta("¿Está seguro de que desea asociar el usuario \"" + d_.usuario + "\" al grupo \"" + t.texto +
                  (desdeLista ? "\" de la aplicacion \"" : "\" de la aplicación \"") + g + "\"?"))
      return;
    // Both checks come before the first write, so a refusal leaves the store as it was. Automatico
    // is not needed, since type 3 was turned away above.
    if (Duplicado(g) || CertificadoCompartido(u, g, desdeLista ? "El certificado con DN" : "El certificado")) return;
    const int sentido = Sentido(g);
    // Type 0 goes with iSentido 3 through the editor, and type 1 with 4 as a bare relation. Type 1
    // with 6 is accepted from the list; the same drop from the tree ends in NoValido.
    if (u.iTipo == 0 && sentido == 3) {
      if (!CreaRelacion(true, g, t.texto)) return;
    } else if (u.iTipo == 1 && (sentido == 4 || (desdeLista && sentido == 6))) {
      if (!CreaRelacion(false, g)) return;
    } else {
      return NoValido();
    }
    // A bare relation gets its group here. One made by the editor may have it already, and the
    // true argument lets that pass without an error. The refresh follows whatever Agrupa returns,
    // because a relation was created.
    Agrupa(t.texto, g, true);
    Refresca(t.texto, g);
  }

  void Lista() {
    const int k = d_.tipoInicio;
    const RutaNodo& t = d_.destino;
    // A missing cell reads as empty text, so a short row can be tested without indexing past its
    // end.
    const auto celda = [this](std::size_t i) { return i < d_.fila.size() ? d_.fila[i] : std::string(); };
    const bool miembros = k == kNodoAplicacion || k == kNodoExtremoLocal || k == kNodoExtremoRemoto;
    const bool usuarios = k == kNodoUsuarios || k == kNodoLocales || k == kNodoRemotos;
    if (miembros && EsGrupo(t)) {  // L1
      t_Usuario u{};
      // The group's purpose must fit the user's type: 0 belongs to signing and 1 to verifying, so
      // type 3 fails both.
      const bool vale = LeeUsuario(u) && ((u.iTipo == 0 && t.bisabuelo == kFirma) ||
                                          (u.iTipo == 1 && t.bisabuelo == kVerificacion));
      // This case changes a relation and creates none, so one with the group's application must
      // exist.
      if (!vale || Relaciones(t.abuelo).empty()) return NoValido();
      if (!Pregunta("¿Está seguro de que desea asociar el Usuario \"" + d_.usuario + "\" al Grupo \"" + t.texto + "\""))
        return;
      if (Agrupa(t.texto, t.abuelo)) Refresca(t.texto, t.abuelo);
      return;
    }
    // The group's column depends on the list shown, and the application's comes right after it:
    // kNodoAplicacion reads cells 0, 2 and 3, an end node reads 0, 1 and 2. A dash in the user or
    // group cell rules this case out.
    const std::size_t colGrupo = k == kNodoAplicacion ? 2 : 1;
    if (miembros && EsAplicacion(t) && !celda(0).empty() && celda(0) != "-" && celda(colGrupo) != "-") {  // L2, L3
      const std::string usuario = celda(0), grupo = celda(colGrupo), aplicacion = celda(colGrupo + 1);
      bool hay = false;
      for (const auto& rel : qz::perfiles::RelacionesDe(p_, usuario, t.texto)) hay = hay || Texto(rel.szGrupo) == grupo;
      // The row is checked against both the target and the store: its application must be the one
      // under the mouse, and a relation there must still carry that group.
      if (!hay || aplicacion != t.texto) {
        Error("Si desea desligar el Usuario \"" + usuario + "\" del Grupo \"" + grupo +
              "\" el destino debe ser la Aplicación \"" + aplicacion + "\".");
        return;
      }
      if (!Pregunta("¿Está seguro de que desea desligar el Usuario \"" + usuario + "\" del Grupo \"" + grupo + "\""))
        return;
      Desagrupa(usuario, grupo, t.texto);
      return Refresca(t.texto);
    }
    if (usuarios && EsAplicacion(t)) {  // L4
      if (!Pregunta("¿Está seguro de que desea asociar el Usuario \"" + d_.usuario + "\" a la Aplicacion \"" + t.texto +
                    "\""))
        return;
      t_Usuario u{};
      // LeeUsuario goes first because Automatico and CertificadoCompartido read the u it fills.
      if (!LeeUsuario(u) || Duplicado(t.texto) || Automatico(u, t.texto) ||
          CertificadoCompartido(u, t.texto, "El certificado con DN"))
        return;
      if (u.iTipo == 0 || u.iTipo == 3) {
        if (!CreaRelacion(true, t.texto)) return;
      } else if (u.iTipo == 1 && Sentido(t.texto) == 4) {
        if (!CreaRelacion(false, t.texto)) return;
      }
      return Refresca(t.texto);
    }
    if (usuarios && EsGrupo(t)) return AsociaAGrupo(true);  // L5
    NoValido();  // L6
  }

  void Arbol() {
    const RutaNodo& t = d_.destino;
    const RutaNodo& a = d_.arrastrado;
    // A sibling of the group hangs from the same end node, so the user is already in the
    // application and just needs the group.
    if (EsGrupo(t) && d_.mismoPadre) {  // T1
      t_Usuario u{};
      if (!LeeUsuario(u)) return NoValido();
      if (u.iTipo == 3) {
        Error("Operación no permitida: los firmantes de tipo Automático no se pueden incluir en grupos.");
        return;
      }
      // The user sits under an end node of the application: the purpose
      // is its great-grandparent.
      const bool valeFin = (a.bisabuelo == kFirma && a.imagen == kImgUsuarioLocal) ||
                           (a.bisabuelo == kVerificacion && a.imagen == kImgUsuarioRemoto);
      if (!valeFin) return;
      if (Relaciones(t.abuelo).empty()) return NoValido();
      if (!Pregunta("¿Está seguro de que desea asociar el usuario \"" + d_.usuario + "\" al grupo \"" + t.texto + "\""))
        return;
      if (Agrupa(t.texto, t.abuelo)) Refresca(t.texto, t.abuelo);
      return;
    }
    // A user inside a group: group, end, application, purpose above it.
    if (a.imagen != kImgGrupo && EsProposito(a.tatarabuelo) && t.texto == a.bisabuelo &&
        (a.tatarabuelo == kVerificacion || EsAplicacion(t))) {  // T2
      // Here a.padre is the group. For a user below group G, an end node and application X,
      // a.bisabuelo is X, and the target had to carry that text.
      if (!Pregunta("¿Está seguro de que desea desligar el usuario \"" + d_.usuario + "\" del grupo \"" + a.padre + "\""))
        return;
      Desagrupa(d_.usuario, a.padre, t.texto);
      return Refresca(t.texto);
    }
    // The remaining cases need a node two levels below "Usuarios", that is, a user under "Locales"
    // or "Remotos".
    const bool deUsuarios = a.abuelo == "Usuarios" && (a.imagen == kImgUsuarioLocal || a.imagen == kImgUsuarioRemoto);
    if (!deUsuarios) return NoValido();  // T3
    if (EsAplicacion(t)) {                // T4
      if (!Pregunta("¿Esta seguro de que desea asociar el Usuario \"" + d_.usuario + "\" a la Aplicacion \"" + t.texto +
                    "\""))
        return;
      t_Usuario u{};
      if (!LeeUsuario(u) || Duplicado(t.texto) || Automatico(u, t.texto) ||
          CertificadoCompartido(u, t.texto, "El certificado con DN"))
        return;
      // Types 0 and 3 go through the editor; another type gets a bare relation.
      if (!CreaRelacion(u.iTipo == 0 || u.iTipo == 3, t.texto)) return;
      return Refresca(t.texto);
    }
    if (!EsGrupo(t)) return NoValido();  // T5
    AsociaAGrupo(false);  // T6
  }

  CFicherosAplicacionQZ& p_;
  const DatosSoltar& d_;
  const EditorRelacion& editor_;
  ResultadoSoltar r_;
};

}  // namespace

ResultadoSoltar AplicaSoltar(CFicherosAplicacionQZ& perfiles, const DatosSoltar& datos, const EditorRelacion& editor) {
  return Soltar(perfiles, datos, editor).Aplica();
}

}  // namespace qz::admin
