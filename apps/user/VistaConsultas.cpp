// "Mostrar", "Comentarios", the query commands (hashes, summary, log,
// integrity), the notice mail and "Seleccionar otro certificado" of the
// main view.
#include <QAction>
#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "apps/user/AyudasUsuario.h"
#include "apps/user/DlgComentarios.h"
#include "apps/user/DlgCorreo.h"
#include "apps/user/DlgHash.h"
#include "apps/user/DlgLogin.h"
#include "apps/user/DlgResumen.h"
#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/ConsultaLog.h"
#include "ui/common/Dialogos.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/InfoHabilitacion.h"
#include "ui/common/Texto.h"

namespace qz::usuario {

namespace {

// Runs the commands that look at an application or its files without enabling or disabling it,
// together with the comments on data files, the notice mail and the change of signing certificate.
// ConectaComandosConsulta ties the menu actions to their handlers, and these find their target
// from the selection kind, the selected list row and the names of the tree's ancestor nodes.
// OnMostrar and OnResumen leave their application in m_sAplicacionActual, which HabilitaAplicacion
// reads later. OnOtroCertificado replaces the DN and serial number of the login, so later
// signatures use the new certificate.
constexpr char kNinguno[] = "<Ninguno>";
// OnMostrar compares the viewer settings with this exact name, because this viewer receives a
// directory and a hash option instead of one data file.
constexpr char kVisorHuellas[] = "VisorHuellas.exe";

// The wait cursor of a command, given back before a window or box shows.
class CursorEspera {
 public:
  // Qt keeps override cursors on a stack, so this push needs exactly one matching restore.
  CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorEspera() { Restaura(); }
  // A copy would carry its own activo_ and pop the cursor stack a second time.
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
  // May be called early and more than once: activo_ falls on the first call, so the destructor
  // does not pop a cursor that belongs to someone else.
  void Restaura() {
    if (activo_) QApplication::restoreOverrideCursor();
    activo_ = false;
  }

 private:
  bool activo_ = true;
};

// A viewer setting that names a viewer.
bool NombraVisor(const std::string& visor) { return !visor.empty() && visor.rfind(kNinguno, 0) != 0; }

}  // namespace

// The actions must exist before this runs. Calling it twice would connect the signals twice, and
// each command would then run two times per click.
void CUserQZView::ConectaComandosConsulta() {
  connect(Accion(kMostrar), &QAction::triggered, this, &CUserQZView::OnMostrar);
  connect(Accion(kComentarios), &QAction::triggered, this, &CUserQZView::OnComentarios);
  connect(Accion(kHash), &QAction::triggered, this, &CUserQZView::OnHash);
  connect(Accion(kResumen), &QAction::triggered, this, &CUserQZView::OnResumen);
  connect(Accion(kConsultarLog), &QAction::triggered, this, &CUserQZView::OnConsultarLog);
  connect(Accion(kIntegridad), &QAction::triggered, this, &CUserQZView::OnIntegridad);
  connect(Accion(kCorreo), &QAction::triggered, this, &CUserQZView::OnCorreo);
  connect(Accion(kOtroCertificado), &QAction::triggered, this, &CUserQZView::OnOtroCertificado);
}

// ---- Show ----------------------------------------------------------------

void CUserQZView::OnMostrar() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  const std::string fichero = lista_->TextoSeleccionado(0);
  CursorEspera cursor;
  // The place of the application's name depends on the selection kind: the selected node, its
  // parent, the first cell of the row or, for kind 15, the second. The kinds not listed keep the
  // application that was already current.
  switch (m_iTipoSeleccion) {
    case 4:
    case 5: m_sAplicacionActual = m_sSeleccionado; break;
    case 13:
    case 14: m_sAplicacionActual = m_sPadre; break;
    case 2:
    case 3: m_sAplicacionActual = fichero; break;
    case 15: m_sAplicacionActual = lista_->TextoSeleccionado(1); break;
    default: break;
  }
  const std::string& aplicacion = m_sAplicacionActual;
  t_Aplicacion a{};
  // By now the member has been changed, so m_sAplicacionActual keeps the new name even when its
  // record cannot be read.
  if (flujo.LeerAplicacion(aplicacion.c_str(), &a) != 1) return;
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);

  // For these kinds the selection stands for a whole application. Any other kind, such as 6 or 15,
  // goes on to the viewer part below with the row's data file.
  static constexpr int kFicherosAplicacion[] = {1, 2, 3, 4, 5, 13, 14};
  if (std::find(std::begin(kFicherosAplicacion), std::end(kFicherosAplicacion), m_iTipoSeleccion) !=
      std::end(kFicherosAplicacion)) {
    // The application's own files: its answer file when there is one, else
    // its enabling file.
    const std::string aceptacion = qz::ficheros::UneRuta(firmas, aplicacion + ".Rec.Acept.p7b");
    const std::string rechazo = qz::ficheros::UneRuta(firmas, aplicacion + ".Rec.Recha.p7b");
    const std::string habilitacion = CFicherosAplicacionQZ::DameFicheroHabilitacion(firmas, aplicacion);
    // One answer file of either sort is enough. The reader gets only the application's name, not
    // which of the two files was found.
    if (qz::ficheros::Existe(aceptacion) || qz::ficheros::Existe(rechazo)) {
      t_FicheroValRech registro{};
      if (flujo.DameInformacionCompletaFichValRech(aplicacion.c_str(), &registro, nullptr) != 1) return;
      cursor.Restaura();
      qz::ui::CDlgInfoAceptacionRechazo dialogo(qz::ui::kInfoHabilitacionUsuario, this);
      dialogo.Llena(registro, aplicacion, std::string(qz::perfiles::Texto(registro.szHabilitacion)));
      qz::ui::EjecutaModal(dialogo);
      return;
    }
    if (!qz::ficheros::Existe(habilitacion)) {
      cursor.Restaura();
      CuadroMensaje("No se puede mostrar el fichero de Habilitación. Estado Incompatible.");
      return;
    }
    qz::ui::CDlgInfoHabilitacion dialogo(qz::ui::kInfoHabilitacionUsuario, this);
    t_FicheroHabilitacion registro{};
    // The current layout is tried first. Any result but 1 leads to the older layout, and only when
    // that fails too does the user get the error box.
    if (flujo.DameInformacionCompletaFichHabilitacion(aplicacion.c_str(), &registro, habilitacion.c_str(), -1) ==
        1) {
      dialogo.Llena(registro, aplicacion, std::filesystem::path(habilitacion).filename().string());
      // The record is released before the dialog runs, so what Llena puts in the dialog must not
      // point into it.
      qz::flujo::LiberaHabilitacion(registro);
    } else {
      // The older layout of the enabling text (a large record).
      auto antiguo = std::make_unique<t_FicheroHabilitacionAntiguo>();
      if (flujo.DameInformacionCompletaFichHabilitacionAntiguo(aplicacion.c_str(), antiguo.get(),
                                                               habilitacion.c_str(), -1) != 1) {
        cursor.Restaura();
        CuadroMensaje("No se puede mostrar el fichero de habilitación.\n\nSi existe, el fichero podría haber sido "
                      "manipulado externamente.");
        return;
      }
      dialogo.LlenaAntiguo(*antiguo, aplicacion);
    }
    cursor.Restaura();
    qz::ui::EjecutaModal(dialogo);
    return;
  }

  // A data file, in the viewer: the user's, else the application's.
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = Relaciones(flujo, m_sUsuario, aplicacion);
  // Only the first relation counts. A user with none gets an empty name, which NombraVisor
  // refuses, so the application's viewer is used.
  const std::string visorUsuario = relaciones.empty() ? std::string() : Texto(relaciones[0].szVisualizador);
  const std::string visorAplicacion = Texto(a.szVisualizador);
  // For direction 3 the user's setting decides and for direction 4 the application's. With
  // direction 4, a user set to "<Ninguno>" and an application with a real viewer, neither test
  // stops and the application's viewer opens the file.
  if (a.iSentido == 3 && visorUsuario == kNinguno) {
    cursor.Restaura();
    CuadroMensaje("El usuario no tiene ningún visualizador asociado.", TipoMensaje::Informacion);
    return;
  }
  if (a.iSentido == 4 && visorAplicacion == kNinguno) {
    cursor.Restaura();
    CuadroMensaje("La aplicación no tiene ningún visualizador asociado.", TipoMensaje::Informacion);
    return;
  }
  // By default the viewer gets the data file's path. If either setting is the viewer of
  // kVisorHuellas, it gets the data directory instead: for an application "A1" the option becomes
  // "-nA1.hash -v-1".
  std::string opcion = "-v-1", argumento;
  if (visorUsuario != kVisorHuellas && visorAplicacion != kVisorHuellas) {
    flujo.FicheroDatos(aplicacion, fichero, argumento);
  } else {
    opcion = "-n" + aplicacion + ".hash -v-1";
    argumento = datos;
  }
  // The user's viewer goes before the application's. When neither names one, an empty name is
  // passed on and CodigoSalidaVisor has to deal with it.
  const std::string visor =
      NombraVisor(visorUsuario) ? visorUsuario : (NombraVisor(visorAplicacion) ? visorAplicacion : std::string());
  cursor.Restaura();
  // Here the file is only shown and nothing depends on the user's verdict, so the returned code is
  // dropped.
  CodigoSalidaVisor(visor, opcion, argumento);
}

// ---- Comments --------------------------------------------------------------

std::string CUserQZView::DirectorioComentarios() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  // The path is built in a buffer of the shared workflow object, so it is copied into a string at
  // once.
  return flujo.ConstruyePath("log/Comentarios") == 1 ? std::string(flujo.m_szPath)
                                                       : std::string("./log/Comentarios");
}

// Appends to `rutas` without clearing it and returns only the number added: with two paths already
// there and three matches it returns 3 and leaves five.
int CUserQZView::DameComentariosFichero(const std::string& fichero, std::vector<std::string>& rutas) {
  // A slash is looked for only when the name has no backslash. Both "C:\datos\a.txt" and
  // "datos/a.txt" give "a.txt".
  const std::size_t barra = fichero.find_last_of('\\') != std::string::npos ? fichero.find_last_of('\\')
                                                                             : fichero.find_last_of('/');
  const std::string nombre = barra == std::string::npos ? fichero : fichero.substr(barra + 1);
  comentariosLeidos_ = false;  // what the directory holds now
  // This must come before the loop, which dereferences comentadores_ without testing that it is
  // set.
  LeeComentarios();
  const std::string directorio = DirectorioComentarios();
  int n = 0;
  for (const std::string& c : comentarios_) {
    if (!comentadores_->EsDe(c, nombre)) continue;
    rutas.push_back(qz::ficheros::UneRuta(directorio, c));
    ++n;
  }
  return n;
}

void CUserQZView::OnComentarios() {
  // These are the kinds whose rows are data files to comment on. The application is the parent
  // node for 6, the grandparent for 18 and the row's second cell for 15.
  if ((m_iTipoSeleccion != 6 && m_iTipoSeleccion != 15 && m_iTipoSeleccion != 18) || lista_->FilaSeleccionada() < 0)
    return;
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  const std::string fichero = lista_->TextoSeleccionado(0);
  const std::string aplicacion =
      m_iTipoSeleccion == 6 ? m_sPadre : (m_iTipoSeleccion == 18 ? m_sAbuelo : lista_->TextoSeleccionado(1));
  const std::string cabecera = m_sUsuario + std::string(10, ' ');

  // Signs and stores a comment; true when stored.
  auto comenta = [&](const std::string& texto, std::string& ruta) {
    MuestraTrabajando("Guardando y firmando el comentario...", 1, 265);
    const int r = flujo.ComentarFicheroQZ(m_sDNLogin, fichero, aplicacion, texto, &ruta, m_sUsuario);
    OcultaTrabajando();
    return r == 1;
  };
  // The user's own comment file named by the dialog: a plain name of a
  // comment on this file whose author is the logged user.
  auto propio = [&](const std::string& nombre) {
    std::string autor;
    // A name with a path separator is refused because it is later joined to the comments directory
    // and the result deleted. comentadores_ has been filled by then, since DameComentariosFichero
    // runs at the top of each round.
    return nombre.find_first_of("/\\") == std::string::npos && comentadores_->EsDe(nombre, fichero, &autor) &&
           autor == m_sUsuario;
  };

  // The comments are shown again after every change, until the user leaves.
  for (;;) {
    std::vector<std::string> rutas;
    DameComentariosFichero(fichero, rutas);
    std::vector<qz::user::BloqueComentario> bloques;
    for (const std::string& ruta : rutas) {
      qz::user::BloqueComentario b;
      b.fichero = std::filesystem::path(ruta).filename().string();
      // The author is worked out from the file's name, so it is known even if the signature check
      // below fails.
      comentadores_->EsDe(b.fichero, fichero, &b.autor);
      b.propio = b.autor == m_sUsuario;
      t_FicheroValRech registro{};
      // A comment that fails to verify stays in the list, with the warning in place of its text,
      // so the user still sees that it exists and can delete it if it is their own.
      if (flujo.DameInformacionCompletaFichValRech(b.autor.c_str(), &registro, ruta.c_str()) == 1) {
        b.fecha = qz::perfiles::Texto(registro.szFecha);
        b.texto = qz::perfiles::Texto(registro.szObservaciones);
      } else {
        b.texto = "No se ha podido verificar la firma del comentario: " + NombreMostrable(b.fichero) +
                  ".\nEl comentario podría haber sido manipulado externamente.";
      }
      bloques.push_back(std::move(b));
    }

    if (!bloques.empty()) {
      qz::user::CDlgComentarios vista(this);
      vista.m_sFichero = fichero;
      vista.m_Bloques = bloques;
      vista.m_iModo = qz::user::CDlgComentarios::kVer;
      if (qz::ui::EjecutaModal(vista) != QDialog::Accepted) {
        // m_sFichero goes into the dialog as the data file and comes back as the chosen comment's
        // file. Deleting and modifying both arrive as a dialog that was not accepted, told apart
        // by m_iModo.
        if (vista.m_iModo == qz::user::CDlgComentarios::kBorrar && propio(vista.m_sFichero)) {
          const std::string ruta = qz::ficheros::UneRuta(DirectorioComentarios(), vista.m_sFichero);
          if (CuadroMensaje("Se va a borrar " + NombreMostrable(vista.m_sFichero), TipoMensaje::Pregunta,
                            BotonesMensaje::AceptarCancelar) == IDOK) {
            if (qz::ficheros::BorraFichero(ruta) != 0)
              CuadroMensaje("Error al eliminar el comentario del fichero \"" + NombreMostrable(ruta) + "\"");
            ActualizaLista();
          }
          // Reached also when the user declines the deletion, so the comments are shown again
          // either way.
          continue;
        }
        // Any other way of closing the view ends the command, and so does a request to change a
        // comment that is not the user's own.
        if (vista.m_iModo != qz::user::CDlgComentarios::kModificar || !propio(vista.m_sFichero)) return;

        // Modify the chosen comment.
        qz::user::CDlgComentarios cambio(this);
        cambio.m_sFichero = fichero;
        cambio.m_sComentarios = vista.m_sComentarioElegido;
        cambio.m_sCabecera = cabecera;
        cambio.m_iModo = qz::user::CDlgComentarios::kModificar;
        if (qz::ui::EjecutaModal(cambio) != QDialog::Accepted) continue;
        const std::string texto = qz::user::TextoComentarioGuardado(cambio.m_sComentarios);
        if (texto.empty()) {
          CuadroMensaje("No se es posible dejar comentarios vacíos, si desea eliminar este comentario seleccione "
                        "\"Borrar\" en la lista de ficheros.");
          continue;
        }
        // The comparison uses the text as it would be stored, so an edit that comes to the same
        // text signs nothing new.
        if (texto == vista.m_sComentarioElegido) continue;
        // The new comment is signed and stored first: the old one goes only
        // once its replacement is safe.
        const std::string antigua = qz::ficheros::UneRuta(DirectorioComentarios(), vista.m_sFichero);
        std::string nueva;
        // If the new comment was stored under the old path, deleting that path would destroy it,
        // hence the comparison.
        if (comenta(texto, nueva) && nueva != antigua) {
          if (qz::ficheros::BorraFichero(antigua) != 0)
            CuadroMensaje("Error al eliminar el comentario del fichero \"" + NombreMostrable(antigua) + "\"");
        }
        ActualizaLista();
        continue;
      }
    }

    // A new comment.
    qz::user::CDlgComentarios nuevo(this);
    nuevo.m_sFichero = fichero;
    nuevo.m_sCabecera = cabecera;
    nuevo.m_iModo = qz::user::CDlgComentarios::kNuevo;
    // Cancelling goes back to the existing comments. With none to go back to, it leaves the
    // command.
    if (qz::ui::EjecutaModal(nuevo) != QDialog::Accepted) {
      if (bloques.empty()) return;
      continue;
    }
    const std::string texto = qz::user::TextoComentarioGuardado(nuevo.m_sComentarios);
    // An empty text stores nothing, yet the command ends here all the same.
    if (!texto.empty()) {
      std::string ruta;
      comenta(texto, ruta);
    }
    ActualizaLista();
    return;
  }
}

// ---- Queries ---------------------------------------------------------------

void CUserQZView::OnHash() {
  qz::user::CDlgHash dialogo(this);
  dialogo.m_sUsuario = m_sUsuario;
  const std::string primera = lista_->TextoSeleccionado(0);
  switch (m_iTipoSeleccion) {
    case 6:
    case 18:
      dialogo.m_sAplicacion = m_iTipoSeleccion == 6 ? m_sPadre : m_sAbuelo;
      dialogo.m_sFichero = primera;
      break;
    case 15:
      // An empty cell is not copied, so the dialog keeps the application it started with.
      if (!lista_->TextoSeleccionado(1).empty()) dialogo.m_sAplicacion = lista_->TextoSeleccionado(1);
      dialogo.m_sFichero = primera;
      break;
    case 1:
    case 2:
    case 3:
      if (!primera.empty()) dialogo.m_sAplicacion = primera;
      break;
    case 4:
    case 5: dialogo.m_sAplicacion = m_sSeleccionado; break;
    default: break;
  }
  qz::ui::EjecutaModal(dialogo);
}

void CUserQZView::OnResumen() {
  qz::user::CDlgResumen dialogo(this);
  if (!m_sAplicacionActual.empty()) dialogo.m_sAplicacion = m_sAplicacionActual;
  dialogo.m_sUsuario = m_sUsuario;
  qz::ui::EjecutaModal(dialogo);
  if (dialogo.m_iIrAFirmar != 1) return;
  // "Ir a Firmar": the application's first user or group.
  m_sAplicacionActual = dialogo.m_sAplicacion;
  // Only the direct children of the signing node are searched. An application with no children
  // leaves the tree's selection where it was, though m_sAplicacionActual has already changed.
  for (int i = 0; i < m_hFirma->childCount(); ++i) {
    QTreeWidgetItem* nodo = m_hFirma->child(i);
    if (qz::ui::DeQString(nodo->text(0)) != m_sAplicacionActual) continue;
    if (nodo->childCount() > 0) arbol_->setCurrentItem(nodo->child(0));
    return;
  }
}

void CUserQZView::OnConsultarLog() {
  qz::ui::CDlgConsultaLog dialogo(qz::ui::kConsultaLogUsuario, this);
  qz::ui::EjecutaModal(dialogo);
}

void CUserQZView::OnIntegridad() {
  // The dialog object is created only for its integrity check and is not run as a window here.
  qz::ui::CDlgConsultaLog dialogo(qz::ui::kConsultaLogUsuario, this);
  dialogo.CompruebaIntegridad();
}

// ---- Mail and another certificate ----------------------------------------

void CUserQZView::OnCorreo() {
  qz::user::CDlgCorreo dialogo(app_.Flujo(), m_sUsuario, m_sCorreo, this);
  qz::ui::EjecutaModal(dialogo);
}

void CUserQZView::OnOtroCertificado() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_Usuario u{};
  if (flujo.LeerUsuario(m_sUsuario.c_str(), &u) != 1) {
    CuadroMensaje("Usuario no existente", TipoMensaje::Stop);
    return;
  }
  // As at the login, the automatic signer may work here too.
  if (u.iTipo != 0 && u.iTipo != 3) {
    CuadroMensaje("El usuario \"" + m_sUsuario +
                      "\" es de tipo remoto.\n\nLos usuarios remotos no pueden entrar en la aplicación UserQZ.",
                  TipoMensaje::Stop);
    return;
  }
  MuestraTrabajando("Buscando certificados del usuario...", 9, 192);
  // The count comes from a stored record and bounds the loops over Certificados, so it is held
  // within range: 7 becomes 3 and -1 becomes 0.
  const int certificados = std::clamp(static_cast<int>(u.iNumCertificados), 0, 3);
  if (certificados < 2) {
    OcultaTrabajando();
    if (certificados == 1) CuadroMensaje("No tiene más certificados asociados.", TipoMensaje::Informacion);
    else CuadroMensaje("Debe tener al menos un certificado asociado para acceder a la aplicación", TipoMensaje::Stop);
    return;
  }
  std::vector<qz::ui::CertificadoUsuario> filas;
  for (int i = 0; i < certificados; ++i)
    filas.push_back({Texto(u.Certificados[i].szDN), Texto(u.Certificados[i].szEmisor),
                     Texto(u.Certificados[i].szNumeroSerie)});
  qz::ui::CDlgSeleccionCertificado seleccion(filas, CDlgLogin::Inutiles(), this);
  seleccion.verCertificado = qz::ui::MuestraCertificadoDN;
  // Points into the local record `u`, so it is valid only within this call.
  const t_Certificado* elegido = nullptr;
  if (qz::ui::EjecutaModal(seleccion) == QDialog::Accepted)
    for (int i = 0; i < certificados && elegido == nullptr; ++i)
      if (Texto(u.Certificados[i].szNumeroSerie) == seleccion.Serie()) elegido = &u.Certificados[i];
  // Covers both a cancelled dialog and a serial number that matches no certificate of the record.
  if (elegido == nullptr) {
    OcultaTrabajando();
    return;
  }
  MuestraTrabajando("Comprobando el certificado...", 0, 0);
  std::string sujeto;
  const std::string serie = Texto(elegido->szNumeroSerie);
  const bool probado = PruebaCertificado(Texto(elegido->szDN), serie, trabajando_, sujeto);
  OcultaTrabajando();
  // The members are replaced only after the test succeeds; every earlier return leaves the
  // previous certificate in use.
  if (!probado) return;
  // The certificate shown is the one that signs from now on.
  m_sDNCertificado = sujeto;
  m_sDNLogin = sujeto;
  // IdentidadDeLaSerie uses the serial number to choose when one DN yields several identities, so
  // it has to change together with the DN.
  m_sNumeroSerieLogin = serie;
  MuestraTextos();
  update();
}

}  // namespace qz::usuario
