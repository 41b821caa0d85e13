// The view's editors of users and groups: the dialog filled from the stored
// record (or defaults), run, and its fields turned back into the record
// written through the profile store. What cannot be stored as typed is
// still written (under the placeholder name when the name is the problem)
// and the editor opens again on it, so nothing typed is lost.
#include <QTreeWidget>

#include <cstdlib>
#include <cstring>

#include "apps/admin/ArrastreVista.h"
#include "apps/admin/DlgAplicacion.h"
#include "apps/admin/DlgRelaciones.h"
#include "apps/admin/DlgUsuario.h"
#include "apps/admin/VistaAdmin.h"
#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/RanurasPerfiles.h"
#include "platform/mensajes.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

// Asks the profile store whether it can be written; when not, the reason it returns in texto goes
// into a stop message. The editors call it after their dialog is accepted and before the first
// write, so a refusal drops what was typed and leaves the store unchanged.
bool PuedeGuardarPerfiles() {
  std::string texto;
  if (qz::perfiles::PuedeEscribirPerfiles(&texto)) return true;
  qz::CuadroMensaje(texto, TipoMensaje::Stop);
  return false;
}

namespace {

// Doubles as a record name: the editors save under it, then pass it back as the key to reopen the
// record. A name typed exactly like this is therefore refused as invalid.
constexpr const char* kPlaceholder = "Introduzca un nombre...";

// Compares raw bytes, so padding and whatever follows the terminator in a text field count too. T
// must be a plain record without pointers or strings, and both sides should start from zeroed
// memory; a stray byte makes equal-looking records differ and brings up the confirmation question.
template <typename T>
bool Iguales(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Any answer other than Yes, closing the box included, counts as a refusal.
bool Confirma(const char* texto) {
  return qz::CuadroMensaje(texto, TipoMensaje::Pregunta, BotonesMensaje::SiNo) == IDYES;
}

// The nearest ancestor of the selected node (itself included) among the
// given texts; empty when none.
std::string TextoArriba(QTreeWidget* arbol, const char* a, const char* b) {
  // Without a selection currentItem() is null and the loop never runs, so the caller gets the same
  // empty text as for a node outside both branches. The match is on the visible label, so the
  // literals passed in must equal the tree's texts exactly.
  for (QTreeWidgetItem* n = arbol->currentItem(); n; n = n->parent()) {
    const std::string t = qz::ui::DeQString(n->text(0));
    if (t == a || t == b) return t;
  }
  return {};
}

// A viewer program's display name, and back ("<Ninguno>" stays).
std::string NombreVisor(CPerfilesQZ& p, const std::string& programa) {
  // The same lookup serves both directions: here the list carries the program and the name starts
  // empty, while ProgramaVisor passes the name and an empty list. An empty program skips the
  // search and gives an empty name.
  std::vector<std::string> programas{programa};
  std::string nombre;
  if (!programa.empty()) p.BuscaVisualizador(nombre, &programas);
  return nombre;
}
// Falls back to the name itself when it is empty, when the lookup does not return 1 or when no
// program comes back. The parameter is a copy because the lookup takes the name by reference.
std::string ProgramaVisor(CPerfilesQZ& p, std::string nombre) {
  std::vector<std::string> programas;
  if (nombre.empty() || p.BuscaVisualizador(nombre, &programas) != 1 || programas.empty()) return nombre;
  return programas.front();
}

// Packs two check boxes into the stored mode: 0 disabled, 1 enabled, 2 enabled and forced. Forced
// counts only together with enabled, so (0, 1) gives 0. The editors unpack it with != 0 and == 2,
// so a stored 2 becomes (1, 1) and packs to 2 again.
int ModoHabilitacion(int completa, int forzada) { return completa ? (forzada ? 2 : 1) : 0; }

// rfind with position 0 can match only at the start, which makes this a case-sensitive prefix
// test.
bool EsXades(const t_Aplicacion& a) { return Texto(a.szModoFirma).rfind("XADES_", 0) == 0; }

// The values are positional, so their order has to follow that of DatosXades: city, province,
// postal code, country, role, commitment.
DatosXades LeeXades(const t_RelUsuarioGrupoAplicacion& r) {
  return {std::string(Texto(r.szCiudadXades)),       std::string(Texto(r.szProvinciaXades)),
          std::string(Texto(r.szCodigoPostalXades)), std::string(Texto(r.szPaisXades)),
          std::string(Texto(r.szRolFirmanteXades)),  std::string(Texto(r.szCompromisoXades))};
}
void PonXades(t_RelUsuarioGrupoAplicacion& r, const DatosXades& x) {
  PonTexto(r.szCiudadXades, x.ciudad);
  PonTexto(r.szProvinciaXades, x.provincia);
  PonTexto(r.szCodigoPostalXades, x.codigoPostal);
  PonTexto(r.szPaisXades, x.pais);
  PonTexto(r.szRolFirmanteXades, x.rol);
  PonTexto(r.szCompromisoXades, x.compromiso);
}

}  // namespace

// Picks the dialog from the user's type and the application's iSentido, fills it from the stored
// relation or from defaults, and builds the new record r from the result. A relation that fits
// none of the three dialogs can only be created, as a bare key, and not edited.
void CAdminQZView::EditaRelacion(const std::string& usuario, const std::string& grupo, const std::string& aplicacion,
                                 int nuevo) {
  t_Usuario u{};
  t_Aplicacion a{};
  LeerUsuario(usuario.c_str(), &u);
  LeerAplicacion(aplicacion.c_str(), &a);
  // The group stays empty in the search key: the relation is looked up by user and application,
  // and its group is learned from the record found.
  t_RelUsuarioGrupoAplicacion clave{};
  PonTexto(clave.szUsuario, usuario);
  PonTexto(clave.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion antes{};
  bool hay = false;
  {
    t_RelUsuarioGrupoAplicacion* rels = nullptr;
    if (LeerRelUsuarioGrupoAplicacion(&clave, &rels) > 0) {
      antes = rels[0];
      hay = true;
    }
    // The array belongs to the caller, and the first entry has already been copied out. Freeing
    // outside the if covers the empty result as well, since free accepts null.
    std::free(rels);
  }
  // Type 3 is also a local user: EditaUsuario stores it for a local one with the automatic-signer
  // flag.
  const bool local = u.iTipo == 0 || u.iTipo == 3;
  // Starts from the bare key, not from the stored relation, so a field that the chosen branch does
  // not set is written as zero or empty. The joint branch, for instance, leaves group, signature
  // level, maximum amount and next signer blank.
  t_RelUsuarioGrupoAplicacion r = clave;
  // Has to be tested before the plain iSentido 3 case below, which would also accept a joint
  // application.
  if (local && a.iSentido == 3 && CPerfilesQZ::AplicacionMancomunada(&a)) {
    CDlgRelacionMancomunada dlg(this);
    dlg.m_sAplicacion = aplicacion;
    dlg.m_sUsuario = usuario;
    dlg.m_sVisualizador = NombreVisor(*this, std::string(Texto(a.szVisualizador)));
    // Depends on hay and not on nuevo, so adding a relation that already exists opens with its
    // stored values. Otherwise the viewer proposed is the application's own.
    if (hay) {
      dlg.m_iMover = antes.iPuedeMover;
      dlg.m_iCompleta = antes.iHabilitacion != 0;
      dlg.m_iForzada = antes.iHabilitacion == 2;
      dlg.m_sVisualizador = NombreVisor(*this, std::string(Texto(antes.szVisualizador)));
      if (EsXades(a)) dlg.m_xades = LeeXades(antes);
    }
    if (dlg.Ejecuta() != QDialog::Accepted) return;
    r.iPuedeMover = dlg.m_iMover;
    r.iHabilitacion = ModoHabilitacion(dlg.m_iCompleta, dlg.m_iForzada);
    PonTexto(r.szVisualizador, ProgramaVisor(*this, dlg.m_sVisualizador));
    if (EsXades(a)) PonXades(r, dlg.m_xades);
  } else if (local && a.iSentido == 3) {
    CDlgRelacionUsuario dlg(this);
    dlg.m_sUsuario = usuario;
    dlg.m_sGrupo = grupo;
    dlg.m_sAplicacion = aplicacion;
    dlg.m_sVisualizador = NombreVisor(*this, std::string(Texto(a.szVisualizador)));
    if (!nuevo) {
      if (!hay) return;
      dlg.m_sGrupo = std::string(Texto(antes.szGrupo));
      dlg.m_sVisualizador = NombreVisor(*this, std::string(Texto(antes.szVisualizador)));
      dlg.m_sImporte = std::string(Texto(antes.szImporteMaximo));
      // The level travels as text and is recovered from its last character, so this label must
      // keep ending in the digit.
      dlg.m_sNivel = "NIVEL " + std::to_string(antes.iNivelFirma);
      dlg.m_iMover = antes.iPuedeMover;
      dlg.m_iCompleta = antes.iHabilitacion != 0;
      dlg.m_iForzada = antes.iHabilitacion == 2;
      dlg.m_sSiguiente = std::string(Texto(antes.szSiguienteFirmante));
      if (EsXades(a)) dlg.m_xades = LeeXades(antes);
    }
    if (dlg.Ejecuta() != QDialog::Accepted) return;
    PonTexto(r.szGrupo, dlg.m_sGrupo);
    PonTexto(r.szVisualizador, ProgramaVisor(*this, dlg.m_sVisualizador));
    PonTexto(r.szImporteMaximo, dlg.m_sImporte);
    // "NIVEL 3" ends in '3' and gives 3; an empty text or one ending in a non-digit gives 0. One
    // character is read, so the result lies between 0 and 9.
    const char ultimo = dlg.m_sNivel.empty() ? '0' : dlg.m_sNivel.back();
    r.iNivelFirma = ultimo >= '0' && ultimo <= '9' ? ultimo - '0' : 0;
    r.iPuedeMover = dlg.m_iMover;
    r.iHabilitacion = ModoHabilitacion(dlg.m_iCompleta, dlg.m_iForzada);
    PonTexto(r.szSiguienteFirmante, dlg.m_sSiguiente);
    if (EsXades(a)) PonXades(r, dlg.m_xades);
  } else if (local && a.iSentido == 4) {
    CDlgUsuarioRecepcion dlg(this);
    // Fixed text for display; of this dialog's fields just the enabling mode goes back into the
    // record.
    dlg.m_sPermiso = "Aceptar";
    dlg.m_sUsuario = usuario;
    dlg.m_sAplicacion = aplicacion;
    if (!nuevo) {
      if (!hay) return;
      dlg.m_iCompleta = antes.iHabilitacion != 0;
      dlg.m_iForzada = antes.iHabilitacion == 2;
    }
    if (dlg.Ejecuta() != QDialog::Accepted) return;
    r.iHabilitacion = ModoHabilitacion(dlg.m_iCompleta, dlg.m_iForzada);
  } else if (!nuevo) {
    // A remote user's relation has nothing to edit: the bare key record
    // would clear the stored group and settings.
    return;
  }
  if (!PuedeGuardarPerfiles()) return;

  // A new relation refreshes the list alone; the tree is neither rebuilt nor reselected, unlike
  // after an edit.
  if (nuevo) {
    InsertarRelUsuarioGrupoAplicacion(&r, false);
    MuestraLista();
    return;
  }
  // The old record goes first, as the one to replace, and r second. An unchanged relation skips
  // both the question and the write, but the tree is refreshed in either case.
  if (hay && !Iguales(antes, r) &&
      Confirma("¿Está seguro de que desea modificar los datos de la Relación entre el Usuario y la Aplicacion?"))
    ModificarRelUsuarioGrupoAplicacion(&antes, &r);
  ActualizaArbol(7);
  CArrastreVista::SeleccionaNodo(*this, aplicacion, "");
}

// Input that cannot stand is saved first, then the method calls itself with nueva = 0 on the saved
// name, and this repeats until the data passes or the dialog is cancelled. Cancelling a reopened
// dialog does not undo the earlier save: the provisional record stays in the store.
void CAdminQZView::EditaAplicacion(const std::string& nombre, int nueva) {
  CDlgAplicacion dlg(this);
  t_Aplicacion antes{};
  // Stays false both for a new application and for a failed read; in both cases no previous record
  // is handed to AplicacionDeCampos.
  const bool leida = !nueva && LeerAplicacion(nombre.c_str(), &antes) == 1;
  if (nueva) {
    // The selected branch suggests the purpose of a new application. Outside both branches it is
    // left blank for the user to choose.
    const std::string rama = TextoArriba(arbol_, "De firma de ficheros", "De verificación de firmas");
    dlg.Campos().proposito = rama == "De firma de ficheros" ? kPropositoFirmar
                             : rama.empty()                 ? ""
                                                            : kPropositoVerificar;
    dlg.Campos().nueva = 1;
  } else if (leida) {
    dlg.Campos() = CamposDeAplicacion(antes, *this);
  }
  if (dlg.Ejecuta() != QDialog::Accepted || !PuedeGuardarPerfiles()) return;

  t_Aplicacion a = AplicacionDeCampos(dlg.Campos(), *this, leida ? &antes : nullptr);
  const std::string nuevo(Texto(a.szNombre));
  // These are the two values for which EditaRelacion has dialogs.
  const bool sentidoValido = a.iSentido == 3 || a.iSentido == 4;
  if (nueva) {
    if (nuevo.empty()) {
      PonTexto(a.szNombre, kPlaceholder);
      InsertarAplicacion(&a, false);
      return EditaAplicacion(kPlaceholder, 0);
    }
    if (!sentidoValido) {
      InsertarAplicacion(&a, false);
      qz::CuadroMensaje("Por favor, defina el sentido de la aplicación.");
      return EditaAplicacion(nuevo, 0);
    }
    if (nuevo == kPlaceholder) {
      qz::CuadroMensaje("Nombre inválido para la aplicación.");
      InsertarAplicacion(&a, false);
      return EditaAplicacion(nuevo, 0);
    }
    // A -5 is taken as a name already in use. The same record is then inserted under the
    // placeholder, so the other fields survive and just the name must be retyped. Other results go
    // on to the refresh.
    if (InsertarAplicacion(&a, false) == -5) {
      qz::CuadroMensaje("Ya existe otra aplicación con el nombre \"" + nuevo +
                        "\", la aplicación no se ha creado.\nPor favor, introduzca otro nombre.");
      PonTexto(a.szNombre, kPlaceholder);
      InsertarAplicacion(&a, false);
      return EditaAplicacion(kPlaceholder, 0);
    }
    ActualizaArbol(7);
    CArrastreVista::SeleccionaNodo(*this, std::string(Texto(a.szNombre)), "");
    return;
  }
  const std::string viejo(Texto(antes.szNombre));
  if (nuevo.empty() || nuevo == kPlaceholder) {
    qz::CuadroMensaje("Por favor, complete el campo Nombre.");
    PonTexto(a.szNombre, kPlaceholder);
    ModificarAplicacion(&antes, &a);
    return EditaAplicacion(kPlaceholder, 0);
  }
  if (!sentidoValido) {
    ModificarAplicacion(&antes, &a);
    qz::CuadroMensaje("Por favor, defina el sentido de la aplicación.");
    return EditaAplicacion(nuevo, 0);
  }
  t_Aplicacion otra{};
  // Looked up only after a rename; with the name unchanged the search would find this very record
  // and report it as a duplicate.
  if (nuevo != viejo && LeerAplicacion(nuevo.c_str(), &otra) == 1) {
    qz::CuadroMensaje("En los perfiles de configuración, ya existe una aplicación denominada \"" + nuevo +
                      "\". Por favor, indique un nombre diferente.");
    // The name and the send directory return to their stored values, while the remaining edits are
    // written. The editor then reopens under the old name, which is still the valid key.
    PonTexto(a.szNombre, viejo);
    std::memcpy(a.szDirEnvio, antes.szDirEnvio, sizeof a.szDirEnvio);
    ModificarAplicacion(&antes, &a);
    return EditaAplicacion(viejo, 0);
  }
  // Switching the joint criterion on is refused while groups exist. They are looked up under the
  // old name, because a rename has not been written yet. This exit neither saves nor reopens, so
  // the edits of this round are dropped.
  if (CPerfilesQZ::AplicacionMancomunada(&a) && !CPerfilesQZ::AplicacionMancomunada(&antes) &&
      !qz::perfiles::GruposDe(*this, viejo).empty()) {
    qz::CuadroMensaje("No se pueden aplicar condiciones para validación mancomunada mientras la aplicación tenga "
                      "grupos asociados.\nElimine primero los grupos de la aplicación y después marque el parámetro "
                      "\"Criterio de validación mancomunado\" en el diálogo de la aplicación.");
    return;
  }
  if (Iguales(antes, a)) {
    ActualizaArbol(7);
    CArrastreVista::SeleccionaNodo(*this, viejo, "");
    return;
  }
  if (!Confirma("¿Está seguro de que desea modificar los datos de la Aplicación?")) return;
  ModificarAplicacion(&antes, &a);
  // The tree is rebuilt only when the name or iSentido changed; other edits leave it and its
  // selection alone.
  if (nuevo != viejo || a.iSentido != antes.iSentido) {
    ActualizaArbol(7);
    CArrastreVista::SeleccionaNodo(*this, nuevo, "");
  }
}

// Follows the same save-and-reopen scheme as EditaAplicacion. The type is shown as text plus a
// flag: 0 is "Local", 3 is "Local" with automatic signer, 1 is "Remoto", and anything else is
// blank.
void CAdminQZView::EditaUsuario(const std::string& alias, int nuevo) {
  CDlgUsuario dlg(this, &m_sAliasAdministrador);
  t_Usuario antes{};
  if (nuevo) {
    const std::string rama = TextoArriba(arbol_, "Locales", "Remotos");
    dlg.m_sTipo = rama == "Locales" ? "Local" : rama == "Remotos" ? "Remoto" : "";
    dlg.m_iNuevo = 1;
  } else if (LeerUsuario(alias.c_str(), &antes) == 1) {
    dlg.m_sAlias = std::string(Texto(antes.szAlias));
    dlg.m_sTipo = antes.iTipo == 1 ? "Remoto" : (antes.iTipo == 0 || antes.iTipo == 3) ? "Local" : "";
    dlg.m_iFirmanteAutomatico = antes.iTipo == 3 ? 1 : 0;
    // The dialog holds three identities, so a larger stored count is cut to keep the copy within
    // its array.
    dlg.m_iNumCertificados = antes.iNumCertificados > 3 ? 3 : antes.iNumCertificados;
    for (int i = 0; i < dlg.m_iNumCertificados; ++i) dlg.m_Certificados[i] = antes.Certificados[i];
    dlg.m_sEmail = std::string(Texto(antes.szEmail));
    dlg.m_iAdministrador = antes.iAdministrador;
  }
  if (dlg.Ejecuta() != QDialog::Accepted || !PuedeGuardarPerfiles()) return;

  t_Usuario u{};
  PonTexto(u.szAlias, dlg.m_sAlias);
  // Reverse of the mapping used for loading: "Local" with the flag gives 3, without it 0. The flag
  // is ignored for "Remoto", and a blank type becomes -1, which fails tipoValido below.
  u.iTipo = dlg.m_sTipo == "Local" ? (dlg.m_iFirmanteAutomatico ? 3 : 0) : dlg.m_sTipo == "Remoto" ? 1 : -1;
  u.iNumCertificados = dlg.m_iNumCertificados > 3 ? 3 : dlg.m_iNumCertificados;
  // u was zeroed, so slots beyond the count stay empty and a removed certificate leaves no remains
  // in the record.
  for (int i = 0; i < u.iNumCertificados; ++i) {
    PonTexto(u.Certificados[i].szDN, Texto(dlg.m_Certificados[i].szDN));
    PonTexto(u.Certificados[i].szEmisor, Texto(dlg.m_Certificados[i].szEmisor));
    PonTexto(u.Certificados[i].szNumeroSerie, Texto(dlg.m_Certificados[i].szNumeroSerie));
  }
  PonTexto(u.szEmail, dlg.m_sEmail);
  u.iAdministrador = dlg.m_iAdministrador;
  const std::string nombre(Texto(u.szAlias));
  const bool tipoValido = u.iTipo == 0 || u.iTipo == 1 || u.iTipo == 3;

  if (nuevo) {
    if (nombre.empty()) {
      PonTexto(u.szAlias, kPlaceholder);
      InsertarUsuario(&u, false);
      return EditaUsuario(kPlaceholder, 0);
    }
    // Saved with type -1, which loads as a blank type, so the reopened dialog asks for it again
    // with the rest filled in.
    if (!tipoValido) {
      InsertarUsuario(&u, false);
      qz::CuadroMensaje("Por favor, defina el tipo de usuario.");
      return EditaUsuario(nombre, 0);
    }
    if (nombre == kPlaceholder) {
      qz::CuadroMensaje("Nombre inválido para el usuario.");
      InsertarUsuario(&u, false);
      return EditaUsuario(nombre, 0);
    }
    // On -4 the record is inserted again under the placeholder and reopened, without a message
    // from here. Other results go on to the refresh.
    if (InsertarUsuario(&u, false) == -4) {
      PonTexto(u.szAlias, kPlaceholder);
      InsertarUsuario(&u, false);
      return EditaUsuario(kPlaceholder, 0);
    }
  } else {
    if (nombre == kPlaceholder) {
      qz::CuadroMensaje("Nombre inválido para el usuario.");
      ModificarUsuario(&antes, &u);
      return EditaUsuario(kPlaceholder, 0);
    }
    if (nombre.empty()) {
      qz::CuadroMensaje("Por favor, indique el nombre del usuario.");
      PonTexto(u.szAlias, kPlaceholder);
      ModificarUsuario(&antes, &u);
      return EditaUsuario(kPlaceholder, 0);
    }
    if (!tipoValido) {
      ModificarUsuario(&antes, &u);
      qz::CuadroMensaje("Por favor, defina el tipo de usuario.");
      return EditaUsuario(nombre, 0);
    }
    t_Usuario otro{};
    if (nombre != Texto(antes.szAlias) && LeerUsuario(nombre.c_str(), &otro) == 1) {
      qz::CuadroMensaje("En los perfiles de configuración, ya existe una usuario con el alias \"" + nombre +
                        "\". Por favor, indique un alias diferente.");
      // Restoring the stored alias avoids the clash while the other changes are still saved.
      PonTexto(u.szAlias, Texto(antes.szAlias));
      ModificarUsuario(&antes, &u);
      return EditaUsuario(std::string(Texto(antes.szAlias)), 0);
    }
    if (!Iguales(antes, u) && Confirma("¿Está seguro de que desea modificar los datos del usuario?"))
      ModificarUsuario(&antes, &u);
  }
  ActualizaArbol(7);
  CArrastreVista::SeleccionaNodo(*this, std::string(Texto(u.szAlias)), "", true);
}

// A group is identified by its name together with the application, so both are carried through
// each reopening.
void CAdminQZView::EditaGrupo(const std::string& grupo, const std::string& aplicacion, int nuevo) {
  CDlgGrupoAplicacion dlg;
  t_RelGrupoAplicacion antes{};
  // Serves first as the search key and is then overwritten with the record found, which becomes
  // the old side of the later comparison and update.
  PonTexto(antes.szGrupo, grupo);
  PonTexto(antes.szAplicacion, aplicacion);
  if (nuevo) {
    dlg.m_sAplicacion = aplicacion;
    dlg.m_iNuevo = 1;
  } else {
    t_RelGrupoAplicacion* grupos = nullptr;
    const int n = LeerRelGrupoAplicacion(&antes, &grupos);
    if (n <= 0) {
      std::free(grupos);
      return;
    }
    antes = grupos[0];
    std::free(grupos);
    dlg.m_sGrupo = std::string(Texto(antes.szGrupo));
    dlg.m_sAplicacion = std::string(Texto(antes.szAplicacion));
    dlg.m_iUsarObligatorias = antes.iUsarMinimo;
    // A limit not in use is shown as 0 whatever is stored: a minimum of 2 with iUsarMinimo 0
    // appears as 0 and goes back into the record as 0.
    dlg.m_iObligatorias = antes.iUsarMinimo == 1 ? antes.iMinimo : 0;
    dlg.m_iUsarPermitidas = antes.iUsarMaximo;
    dlg.m_iPermitidas = antes.iUsarMaximo ? antes.iMaximo : 0;
  }
  if (dlg.Ejecuta() != QDialog::Accepted || !PuedeGuardarPerfiles()) return;

  t_RelGrupoAplicacion g{};
  PonTexto(g.szGrupo, dlg.m_sGrupo);
  // Taken from the parameter and not from the dialog, so editing cannot move the group to another
  // application.
  PonTexto(g.szAplicacion, aplicacion);
  g.iUsarMinimo = dlg.m_iUsarObligatorias;
  g.iUsarMaximo = dlg.m_iUsarPermitidas;
  g.iMinimo = dlg.m_iObligatorias;
  g.iMaximo = dlg.m_iPermitidas;
  const std::string nombre(Texto(g.szGrupo));

  if (nuevo) {
    if (nombre.empty()) {
      PonTexto(g.szGrupo, kPlaceholder);
      InsertarRelGrupoAplicacion(&g, false);
      return EditaGrupo(kPlaceholder, aplicacion, 0);
    }
    if (nombre == kPlaceholder) {
      qz::CuadroMensaje("Nombre inválido para el grupo");
      InsertarRelGrupoAplicacion(&g, false);
      return EditaGrupo(nombre, aplicacion, 0);
    }
    const int r = InsertarRelGrupoAplicacion(&g, false);
    // On -8 the editor reopens under the typed name without a second insert; on -7 the record is
    // first saved under the placeholder. Neither branch returns, so the refresh at the end still
    // runs once the nested editor closes.
    if (r == -8) {
      EditaGrupo(nombre, aplicacion, 0);
    } else if (r == -7) {
      PonTexto(g.szGrupo, kPlaceholder);
      InsertarRelGrupoAplicacion(&g, false);
      EditaGrupo(kPlaceholder, aplicacion, 0);
    }
  } else {
    if (nombre == kPlaceholder) {
      qz::CuadroMensaje("Nombre inválido para el grupo de la relación.");
      ModificarRelGrupoAplicacion(&antes, &g);
      return EditaGrupo(nombre, aplicacion, 0);
    }
    if (nombre.empty()) {
      qz::CuadroMensaje("El campo del nombre del grupo debe ser completado.");
      PonTexto(g.szGrupo, kPlaceholder);
      ModificarRelGrupoAplicacion(&antes, &g);
      return EditaGrupo(kPlaceholder, aplicacion, 0);
    }
    t_RelGrupoAplicacion otro{};
    if (nombre != Texto(antes.szGrupo) && LeerGrupo(nombre.c_str(), aplicacion.c_str(), &otro) == 1) {
      qz::CuadroMensaje("La aplicación ya tiene un grupo denominado \"" + nombre +
                        "\". Por favor, indique un nombre diferente.");
      PonTexto(g.szGrupo, Texto(antes.szGrupo));
      ModificarRelGrupoAplicacion(&antes, &g);
      return EditaGrupo(std::string(Texto(antes.szGrupo)), aplicacion, 0);
    }
    // The limits are compared only when both are in use: minimum 3 with maximum 2 is saved and
    // reopened, while minimum 3 with no maximum passes.
    if (g.iUsarMinimo && g.iUsarMaximo && g.iMinimo > g.iMaximo) {
      ModificarRelGrupoAplicacion(&antes, &g);
      return EditaGrupo(nombre, aplicacion, 0);
    }
    if (!Iguales(antes, g) &&
        Confirma("¿Está seguro de que desea modificar los datos de la Relación Aplicación-Grupo?"))
      ModificarRelGrupoAplicacion(&antes, &g);
  }
  ActualizaArbol(7);
  // The application is passed as well because different applications may have groups of the same
  // name.
  CArrastreVista::SeleccionaNodo(*this, std::string(Texto(g.szGrupo)), aplicacion);
}

}  // namespace qz::admin
