// The commands of the main view that end or restart an application's cycle:
// enabling or accepting, disabling or rejecting, validating, initialising,
// decrypting a received application, the list's double click and
// rejecting, moving or deleting a data file.
#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "apps/user/AyudasUsuario.h"
#include "core/workflow/ComentariosDatos.h"
#include "apps/user/DlgObservaciones.h"
#include "apps/user/DlgRechazaMueve.h"
#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/Lanzadores.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/CorreoAvisos.h"
#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/RegistrosFlujo.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/programas.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/GestionLista.h"

namespace qz::usuario {

namespace {

using qz::texto::FormatoC;
namespace fl = qz::flujo;

// Finds the application or data file under the selection, checks states and rights where the
// command calls for it, asks the user and hands the change to the program's shared workflow
// object. HabilitaAplicacion is the longest path, from the signing identity and the optional
// encryption certificate through the enabling itself to the sending directory, the follow-up
// process and the notice mail. OnRechazar enters it with the signed state already known, which
// skips the first confirmation. Emission and reception share HabilitaAplicacion and
// OnDeshabilitar, where iSentido chooses checks and texts. Identities belong to IdentidadesDN
// objects, which must outlive the pointers taken from them.
constexpr char kAsuntoHabilitacion[] = "Notificación automática de Quillex/QZ: habilitación/aceptación.";
constexpr char kAsuntoDeshabilitacion[] = "Notificación automática de Quillex/QZ: deshabilitación/rechazo.";

bool Entre(int estado, std::initializer_list<int> estados) {
  return std::find(estados.begin(), estados.end(), estado) != estados.end();
}

// The states in which the application's files may already lie in its
// sending directory.
bool EstadoEnEnvio(int estado) { return Entre(estado, {4, 9, 10, 12, 13, 14, 15, 22, 23, 24}); }

// A null text becomes an empty string, so callers need only test empty() before they show it.
std::string TextoError() {
  const char* e = ObtenerTextoError();
  return e != nullptr ? e : "";
}

// The wait cursor for the length of a command.
struct CursorEspera {
  // Override cursors form a stack in Qt, so this one can nest inside another command's as long as
  // each object restores once.
  CursorEspera() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~CursorEspera() { QApplication::restoreOverrideCursor(); }
  // A copied guard would restore the cursor twice, so copying is ruled out.
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
};

void Notifica(const std::string& direccion, const std::string& asunto, const std::string& texto,
              const std::string& aplicacion) {
  // An application without a notice address gets no mail, which is why callers pass the address on
  // without testing it.
  if (direccion.empty() || texto.empty()) return;
  // A result of 0 is a failure to send. It is only shown to the user: the operation the mail
  // speaks of has already ended and is not undone.
  if (EnviaCorreoPuestoFirmante(direccion, asunto, texto, aplicacion, nullptr, nullptr) == 0)
    CuadroMensaje("Error al enviar el correo de notificación a " + direccion, TipoMensaje::Aviso);
}

// The observations of an acceptance or a rejection: empty unless the user
// wrote some and pressed OK.
std::string PideObservaciones(QWidget* padre) {
  qz::user::CDlgObservaciones dialogo(padre);
  // Cancelling and writing nothing look the same to the callers, which go on with the acceptance
  // or rejection in both cases.
  if (qz::ui::EjecutaModal(dialogo) != QDialog::Accepted) return {};
  std::string texto = dialogo.m_sObservaciones;
  // The limit counts bytes of the string; whatever lies beyond it is cut off without telling the
  // user.
  if (texto.size() > fl::kMaxObservaciones) texto.resize(fl::kMaxObservaciones);
  return texto;
}

}  // namespace

// The result points into `identidades`, so that object must live as long as the pointer is used.
KR_CERT_ID* IdentidadDeLaSerie(qz::ui::IdentidadesDN& identidades, const std::string& serieLogin) {
  if (identidades.n == 0) return nullptr;
  // With a single identity the loop does not run at all, and that identity is returned without
  // comparing its serial number.
  for (int i = 0; i < identidades.n && identidades.n > 1; ++i) {
    const std::string serie = qz::ui::FilaCertificado(&identidades.ids[i], "SerialNumber");
    // The identity's serial number must be a prefix of the login's: "1A2B" matches a login serial
    // of "1A2B3C". An empty one is excluded because a comparison of length zero would match any
    // login.
    if (!serie.empty() && serieLogin.compare(0, serie.size(), serie) == 0) return &identidades.ids[i];
  }
  return &identidades.ids[0];
}

// Enabling goes through a lambda because the signal carries a bool, which a direct connection
// would convert to the int parameter and pass off as a known state.
void CUserQZView::ConectaComandosHabilitacion() {
  connect(Accion(kHabilitar), &QAction::triggered, this, [this] { HabilitaAplicacion(kEstadoPorLeer); });
  connect(Accion(kDeshabilitar), &QAction::triggered, this, &CUserQZView::OnDeshabilitar);
  connect(Accion(kValidar), &QAction::triggered, this, &CUserQZView::OnValidar);
  connect(Accion(kInicializar), &QAction::triggered, this, &CUserQZView::OnInicializar);
  connect(Accion(kDescifrar), &QAction::triggered, this, &CUserQZView::OnDescifrar);
  connect(Accion(kRechazar), &QAction::triggered, this, &CUserQZView::OnRechazar);
  connect(Lista(), &QAbstractItemView::doubleClicked, this, &CUserQZView::DobleClickFila);
}

int CUserQZView::CompruebaCertificadoFirma(KR_CERT_ID* id, const t_Aplicacion& aplicacion) {
  // The application's profile can turn the check off, and then any certificate is accepted here.
  if (aplicacion.iVerificaCertificados == 0) return 1;
  const int r = ValidarCertificadoID(id);
  if (r >= 0) return 1;
  const std::string error = TextoError();
  if (!error.empty()) CuadroMensaje(error);
  // Only the results -10 and -11 leave the decision to the user. Any other negative result refuses
  // the certificate outright.
  if (r != -10 && r != -11) {
    CuadroMensaje("Certificado no válido para generar una firma.", TipoMensaje::Stop);
    return 0;
  }
  return CuadroMensaje("¿Desea generar una firma de todos modos?", TipoMensaje::Pregunta,
                       BotonesMensaje::AceptarCancelar) == IDOK
             ? 1
             : 0;
}

void CUserQZView::PonEstadoFilaAplicacion(const std::string& aplicacion) {
  // The state is in column 3 for kind 1 and in column 2 for kinds 2 and 3. Other kinds give -1, as
  // their lists have no application rows to update.
  const int columna = m_iTipoSeleccion == 1 ? 3 : (m_iTipoSeleccion == 2 || m_iTipoSeleccion == 3 ? 2 : -1);
  if (columna < 0) return;
  auto& filas = lista_->Filas();
  for (int f = 0; f < filas.Filas(); ++f) {
    if (filas.Celda(f, 0) != aplicacion) continue;
    auto& fila = filas.Datos()[static_cast<std::size_t>(f)];
    // A row too short to have the state column is skipped, which keeps the indexing below within
    // its texts.
    if (static_cast<int>(fila.textos.size()) <= columna) continue;
    // The state is asked of the workflow again, not deduced from the command that has just ended,
    // so the row shows what the files now say.
    const std::string texto = app_.Flujo().TextoEstadoAplicacion(app_.Flujo().DameEstadoAplicacion(aplicacion));
    const std::string estado = texto.empty() ? "-" : texto;
    fila.textos[static_cast<std::size_t>(columna)] = estado;
    // The state keeps the colour of its kind, as the list drew it.
    const std::string color = CFicherosAplicacionQZ::ColorEstado(estado);
    // Any colour name other than "verde" and "ambar" is drawn as 0xFF0000.
    filas.PonColor(f, columna, color == "verde" ? 0x228B22u : (color == "ambar" ? 0xFF8C00u : 0xFF0000u));
  }
  lista_->Refresca();
}

// The checks that can refuse run first, then the confirmation, and only then the progress window
// and the work. No result is returned, so a caller that needs the outcome has to read the
// application's state again, as OnRechazar does by refilling its list.
void CUserQZView::HabilitaAplicacion(int conocido) {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  // In a list of kind 15 the rows can belong to different applications, so the selected row
  // decides, even over a name the caller has just put in the member.
  if (m_iTipoSeleccion == 15 && lista_->FilaSeleccionada() >= 0) m_sAplicacionActual = lista_->TextoSeleccionado(1);
  const std::string aplicacion = m_sAplicacionActual;
  if (aplicacion.empty()) {
    // OnRechazar calls this with its wait window open, so the early refusals hide the window
    // before they show a box, although on the menu path none is open yet.
    OcultaTrabajando();
    CuadroMensaje("Error interno. No hay aplicación seleccionada.");
    return;
  }
  t_Aplicacion a{};
  flujo.LeerAplicacion(aplicacion.c_str(), &a);
  const bool emision = a.iSentido == fl::kSentidoEmision;
  const bool recepcion = a.iSentido == fl::kSentidoRecepcion;
  // Without an enabling file there is nothing to create, so the command stops here for either
  // direction.
  if (a.iAttached == fl::kAttachedSinHabilitacion) {
    OcultaTrabajando();
    if (emision)
      CuadroMensaje("Según perfiles, la aplicación no requiere habilitación.", TipoMensaje::Stop);
    else if (recepcion)
      CuadroMensaje("Las aplicaciones del tipo \"Sin fichero de habilitación\" no son compatibles con la aceptación "
                    "de los datos.",
                    TipoMensaje::Stop);
    return;
  }
  if (Texto(a.szDirDatos).empty() || Texto(a.szDirFirmas).empty()) {
    OcultaTrabajando();
    // One box is shown even when both directories are missing, and the data directory is named
    // first.
    CuadroMensaje(Texto(a.szDirDatos).empty()
                      ? "No se ha configurado el directorio de datos de la aplicación, consulte con el Administrador "
                        "de Quillex/QZ."
                      : "No se ha configurado el directorio de firmas de la aplicación, consulte con el "
                        "Administrador de Quillex/QZ.",
                  TipoMensaje::Stop);
    return;
  }
  const std::string primerTexto = emision ? "Comprobaciones y tareas previas a la habilitación ..."
                                          : "Comprobaciones y tareas previas a la aceptación ...";
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = Relaciones(flujo, m_sUsuario, aplicacion);
  // Only the first relation is used. 0 means no right, 2 also allows forcing, and any other value
  // allows the normal case only. A user without a relation counts as 0.
  const int derecho = relaciones.empty() ? 0 : relaciones[0].iHabilitacion;
  if (derecho == 0) {
    OcultaTrabajando();
    if (emision)
      CuadroMensaje("No tiene permiso para habilitar la aplicación.\nConsulte al administrador de Quillex/QZ.",
                    TipoMensaje::Stop);
    else
      CuadroMensaje("Solo pueden validar la recepción los usuarios que estén asociados a la presentación y tengan "
                    "permiso para ello.");
    return;
  }
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  // Set only after the early refusals. As a local object it restores the cursor on each of the
  // returns that follow.
  const CursorEspera cursor;

  std::string progreso;
  int estado = 0;
  if (emision) {
    // A state passed in is trusted only if it is the signed one. kEstadoPorLeer or any other value
    // makes the workflow work the state out.
    estado = conocido == fl::kAplicacionFirmada ? conocido : flujo.DameEstadoAplicacion(aplicacion);
    std::string aviso;
    TipoMensaje tipo = TipoMensaje::Informacion;
    if (estado == fl::kSinFicherosDatos) {
      aviso = "La aplicación no tiene ficheros de datos, estado incompatible con la habilitación para el envío.";
      tipo = TipoMensaje::Stop;
    } else if (Entre(estado, {4, 10, 12, 14, 15, 23, 24})) {
      // These states are refused as already enabled. The two states with missing signatures are
      // not refused here: they get through and can be forced further down.
      aviso = "La aplicación \"" + aplicacion + "\" ya está habilitada.";
    } else if (estado == fl::kAplicacionFirmaIncorrecta) {
      aviso = "¡Atención!\nExisten firmas incorrectas.\nNo se podrá habilitar la aplicación mientras existan firmas "
              "incorrectas.";
      tipo = TipoMensaje::Stop;
    } else if (estado == fl::kRecepcionAceptada) {
      aviso = "La aplicación \"" + aplicacion + "\" ya está aceptada.";
    } else if (estado == fl::kEmisionRecepcionAceptada) {
      aviso = "La aplicación \"" + aplicacion + "\" ya está validada.";
    } else if (estado == fl::kRecepcionRechazada) {
      aviso = "Estado de la aplicación incompatible con esta operación.";
    }
    // A non-empty text is what marks a refusal. A state that matched no branch leaves it empty and
    // the command goes on.
    if (!aviso.empty()) {
      OcultaTrabajando();
      CuadroMensaje(aviso, tipo);
      return;
    }
    progreso = "Validando los datos para la emisión de la aplicación \"" + aplicacion + "\"...";
  } else if (recepcion) {
    estado = flujo.DameEstadoAplicacion(aplicacion);
    // Only a finished acceptance stops reception at this point. Wrong signatures and states that
    // need forcing are dealt with after the certificates have been found.
    if (estado == fl::kRecepcionAceptada || estado == fl::kEmisionRecepcionAceptada) {
      OcultaTrabajando();
      CuadroMensaje("La aplicación \"" + aplicacion + "\" ya está aceptada.");
      return;
    }
    progreso = "Validando los datos de recepción de la aplicación \"" + aplicacion + "\"...";
  } else {
    // A direction that is neither emission nor reception ends the command without a box.
    OcultaTrabajando();
    return;
  }
  // When the state was already known the user has just agreed in OnRechazar, so the question is
  // skipped.
  if (conocido != fl::kAplicacionFirmada &&
      CuadroMensaje(emision ? "Se va a habilitar para el envío la aplicación \"" + aplicacion + "\"."
                            : "Se van a aceptar los datos de recepción de la aplicación \"" + aplicacion + "\".",
                    TipoMensaje::Informacion, BotonesMensaje::AceptarCancelar) != IDOK)
    return;

  // Each step adds its line to the progress text.
  auto paso = [&](const std::string& linea) {
    // The text grows with each call and is shown whole each time, so the window keeps the list of
    // steps done so far.
    progreso += linea;
    MuestraTrabajando(progreso, 0, 0);
  };
  // This first call sets the bar's range. Its text is replaced by the next step, since `progreso`
  // does not contain it.
  MuestraTrabajando(primerTexto, 14, 196);
  paso("\n *Comprobando permisos del usuario ...");
  std::string observaciones;
  // Only an acceptance carries observations. They are asked for before the certificate is looked
  // up, so the user may write them and still be refused later.
  if (recepcion) observaciones = PideObservaciones(this);

  paso("\n *Obteniendo el certificado ...");
  // This object owns the signing identity and has to stay alive until HabilitaAplicacionQZ has
  // returned.
  qz::ui::IdentidadesDN identidades(m_sDNLogin);
  KR_CERT_ID* firma = IdentidadDeLaSerie(identidades, m_sNumeroSerieLogin);
  if (firma == nullptr) {
    OcultaTrabajando();
    const std::string error = TextoError();
    if (!error.empty()) CuadroMensaje(error);
    return;
  }
  paso("\n *Comprobando la validez del certificado ...");
  if (CompruebaCertificadoFirma(firma, a) == 0) {
    OcultaTrabajando();
    return;
  }
  AvanzaTrabajando();

  // Declared outside the block because certificadoCifrado points into it and is used much later.
  // Without encryption both stay null, and the null pointer is what the workflow receives.
  std::unique_ptr<qz::ui::IdentidadesDN> cifrado;
  KR_CERT_ID* certificadoCifrado = nullptr;
  if (a.iCifrar != 0) {
    const std::string certificado = Texto(a.szCertificadoCifrado);
    // "CA:" is the search used when the profile names no certificate. With a file configured it is
    // replaced by "FILE:" and the path, for example "FILE:/certs/remoto.cer".
    std::string busquedaCifrado = "CA:";
    if (!certificado.empty()) {
      // The file is tested before the search, so the user gets a message that names it instead of
      // a general error.
      if (!qz::ficheros::Existe(certificado)) {
        OcultaTrabajando();
        CuadroMensaje("El fichero: \"" + certificado +
                      "\" con el que se desea cifrar los datos no existe.\nSolicite al Administrador de Quillex/QZ "
                      "que modifique los perfiles  o pida el certificado (parte pública) al extremo remoto.");
        return;
      }
      busquedaCifrado = "FILE:" + certificado;
    } else {
      CuadroMensaje(
          "   Se ha configurado el cifrado de datos para la aplicación pero no se ha indicado ningún certificado para "
          "cifrar.\n   Solicite al Administrador de Quillex/QZ que modifique los perfiles o pida el certificado "
          "(parte pública) al extremo remoto.\n   Si lo desea, puede cifrar los datos con alguno de los certificados "
          "de Autoridad Certificadora encontrados en su equipo.\n   En este caso, si va a enviar los ficheros "
          "cifrados, asegúrese de que el receptor tiene la clave privada de dicho certificado, en caso contrario no "
          "los podrá descifrar.",
          TipoMensaje::Aviso);
    }
    cifrado = std::make_unique<qz::ui::IdentidadesDN>(busquedaCifrado);
    AvanzaTrabajando();
    if (cifrado->n == 0) {
      OcultaTrabajando();
      CuadroMensaje(TextoError());
      return;
    }
    // A single certificate is taken without asking. The user is asked only when the search finds
    // more than one.
    certificadoCifrado = &cifrado->ids[0];
    if (cifrado->n > 1) {
      std::vector<qz::ui::CertificadoUsuario> filas;
      for (int i = 0; i < cifrado->n; ++i)
        filas.push_back({qz::ui::FilaCertificado(&cifrado->ids[i], "Subject"),
                         qz::ui::FilaCertificado(&cifrado->ids[i], "Issuer"),
                         qz::ui::FilaCertificado(&cifrado->ids[i], "SerialNumber")});
      qz::ui::FormaSeleccion forma;
      forma.titulo = "Seleccione el certificado con el que desea cifrar los datos.";
      qz::ui::CDlgSeleccionCertificado seleccion(filas, {}, this, forma);
      seleccion.verCertificado = qz::ui::MuestraCertificadoDN;
      if (qz::ui::EjecutaModal(seleccion) != QDialog::Accepted) {
        OcultaTrabajando();
        return;
      }
      // Cleared before the search, so a choice that matches no row ends the command and does not
      // fall back to the first certificate.
      certificadoCifrado = nullptr;
      // `filas` was filled in the order of the identities, so the same index serves both. Subject
      // and serial number must both agree.
      for (std::size_t i = 0; i < filas.size() && certificadoCifrado == nullptr; ++i)
        if (filas[i].dn == seleccion.Dn() && filas[i].serie == seleccion.Serie()) certificadoCifrado = &cifrado->ids[i];
      if (certificadoCifrado == nullptr) {
        OcultaTrabajando();
        return;
      }
    }
  }

  paso("\n *Comprobando la validez de las firmas ...");
  std::string forzar;
  // For emission the two states with missing signatures need right 2 and a Yes from the user. With
  // right 1, for example, the command ends at the box below.
  if (emision && (estado == fl::kAplicacionSinFirmas || estado == fl::kAplicacionFaltanFirmas)) {
    if (derecho != 2) {
      OcultaTrabajando();
      CuadroMensaje("Faltan firmas. No tiene permiso para habilitar forzadamente.", TipoMensaje::Stop);
      return;
    }
    forzar = "Faltan firmas.\n¿Desea habilitar el envío de forma forzada?";
  } else if (recepcion) {
    // Wrong signatures cannot be forced, whatever the user's right. For emission this same state
    // was already refused above.
    if (estado == fl::kAplicacionFirmaIncorrecta) {
      OcultaTrabajando();
      CuadroMensaje("¡Atención!\nExisten firmas incorrectas.\nNo se podrá aceptar la aplicación mientras existan "
                    "firmas incorrectas.",
                    TipoMensaje::Stop);
      return;
    }
    // Reception is accepted without forcing only in states 4, 6, 10 and 13. Any other state that
    // got this far needs right 2 and the user's agreement.
    if (!Entre(estado, {4, 6, 10, 13})) {
      if (derecho != 2) {
        OcultaTrabajando();
        CuadroMensaje("La aplicación no ha llegado correctamente o ha sido habilitada en emisión de manera "
                      "forzada.\nNo tiene permiso para aceptar la recepción en este caso.",
                      TipoMensaje::Aviso);
        return;
      }
      forzar = "La aplicación no ha llegado correctamente o ha sido habilitada en emisión de manera forzada.\n¿Desea "
               "aceptar la recepción de todas formas?";
    }
  }
  AvanzaTrabajando();
  int forzado = 0;
  // A text in `forzar` means that the step needs forcing. If it is empty, nothing is asked and
  // `forzado` stays 0.
  if (!forzar.empty()) {
    if (CuadroMensaje(forzar, TipoMensaje::Pregunta, BotonesMensaje::SiNo) != IDYES) {
      OcultaTrabajando();
      return;
    }
    forzado = 1;
  }

  // Offered only for a forced emission, where unsigned files can still be present. It has to come
  // before the enabling, so that the files moved away are not taken in.
  if (emision && forzado != 0 &&
      CuadroMensaje("¿Desea mover a otra carpeta los ficheros que no estén parcial o totalmente firmados?",
                    TipoMensaje::Pregunta, BotonesMensaje::SiNo) == IDYES) {
    paso("\n" + FormatoC("Moviendo los ficheros no firmados, y sus firmas, al directorio:\n%s/NoFirma...",
                         datos.c_str()));
    // Only a failed start matters: the enabling goes on either way.
    const qz::proceso::ResultadoEjecucion r = qz::proceso::Ejecuta(LineaRetiraNoFirmados(aplicacion));
    if (!r.iniciado) {
      OcultaTrabajando();
      CuadroMensaje("No se ha podido ejecutar el programa \"RetiraNoFirmados.exe\", la habilitación continuará sin "
                    "mover los ficheros no firmados y sus firmas.\n" +
                    r.textoError + "\nConsulte con el Administrador de Quillex/QZ.");
    }
  }

  std::string texto = emision ? "\nHabilitando la aplicación, espere ..." : "\nAceptando la aplicación ...";
  // The case with both options is tested first; otherwise an application that compresses and
  // encrypts would announce only one of them.
  if (a.iComprimir != 0 && a.iCifrar != 0)
    texto += "\nComprimiendo y cifrando los ficheros...";
  else if (a.iComprimir != 0)
    texto += "\nComprimiendo los ficheros...";
  else if (a.iCifrar != 0)
    texto += "\nCifrando los ficheros...";
  paso(texto);
  // The state found at the start is passed along. Observations are null for an emission, while an
  // acceptance without remarks passes an empty string.
  const int resultado =
      flujo.HabilitaAplicacionQZ(firma, aplicacion.c_str(), forzado, certificadoCifrado,
                                 recepcion ? observaciones.c_str() : nullptr, estado);
  AvanzaTrabajando();

  std::vector<std::string> comentarios;
  // The paths collected by the count are the ones deleted, so the question appears only when there
  // is something to delete.
  if (CuentaComentariosAplicacion(aplicacion, comentarios) > 0 &&
      CuadroMensaje("¿Desea eliminar los comentarios existentes sobre los ficheros de la aplicación?",
                    TipoMensaje::Pregunta, BotonesMensaje::SiNo) == IDYES)
    BorraComentariosAplicacion(aplicacion, comentarios);

  std::string aviso;
  // A positive result is success, 0 a refusal by the workflow and a negative one a failure. Both
  // of the last two take the else branch.
  if (resultado > 0) {
    if (emision)
      aviso = FormatoC(forzado != 0 ? "La aplicación de emisión \"%s\" se ha habilitado para el envío de manera "
                                      "forzada."
                                    : "La aplicación de emisión \"%s\" se ha habilitado para el envío.",
                       aplicacion.c_str());
    else
      aviso = FormatoC(forzado != 0 ? "Se ha aceptado de manera forzada la aplicación de recepción \"%s\"."
                                    : "Se ha aceptado la aplicación de recepción \"%s\".",
                       aplicacion.c_str());
    // Only an emission is moved, and only with a sending directory configured and a non-zero
    // sending mode.
    if (emision && !Texto(a.szDirEnvio).empty() && a.iModoEnvio != 0) {
      paso("\nMoviendo los ficheros de datos y firmas al directorio de envío...");
      // A failed move is shown but does not undo the enabling: the follow-up process and the
      // notice still go ahead.
      if (flujo.MovFichsHabilitados(&a, 'A') == -1)
        CuadroMensaje("No se han podido mover los ficheros al directorio de envío \n\n" + Texto(a.szDirEnvio),
                      TipoMensaje::Stop);
    }
    const std::string posterior = Texto(a.szProcesoPosterior);
    if (!posterior.empty()) {
      MuestraTrabajando("Ejecutando proceso posterior a la habilitación ...", 0, 0);
      // Only from trusted profiles: a command another member wrote would
      // run with this member's rights and key.
      qz::proceso::OpcionesEjecucion heredada;
      heredada.salida = qz::proceso::OpcionesEjecucion::Salida::Heredada;
      const qz::proceso::ResultadoEjecucion e = qz::perfiles::EjecutaProcesoPosterior(posterior, heredada);
      // There are three outcomes: not started, ended with code 0, and ended with another code.
      // Each one is added to the notice as well as shown, so the mail also tells how the follow-up
      // went.
      if (e.iniciado) {
        const std::string fin = "Proceso posterior a la habilitación: " + posterior +
                                (e.codigo == 0 ? " ejecutado y finalizado correctamente."
                                               : " ejecutado y no finalizado correctamente.");
        aviso += "\n" + fin;
        CuadroMensaje(fin, e.codigo == 0 ? TipoMensaje::Informacion : TipoMensaje::Stop);
      } else {
        const std::string fallo =
            "Error al ejecutar el proceso posterior a la habilitación: " + posterior + "\n" + e.textoError;
        aviso += "\n" + fallo;
        CuadroMensaje(fallo, TipoMensaje::Stop);
      }
    }
    PonEstadoFilaAplicacion(aplicacion);
    AvanzaTrabajando();
  } else {
    // A refusal (0) says why as a failure does: the user and the notice
    // address learn that nothing was enabled.
    const std::string causa = resultado < 0 ? TextoError() : flujo.m_sUltimoMensajeHabilitacion;
    if (!causa.empty()) CuadroMensaje(causa, resultado < 0 ? TipoMensaje::Informacion : TipoMensaje::Stop);
    aviso = FormatoC(emision ? "La aplicación de emisión \"%s\" no se ha podido habilitar para el envío.\nCausa: %s"
                             : "La aplicación de recepción \"%s\" no se ha podido aceptar.\nCausa: %s",
                     aplicacion.c_str(), causa.c_str());
  }
  // Sent after success and after failure alike, with the text built up above.
  Notifica(Texto(a.szEmailNotificaciones), kAsuntoHabilitacion, aviso, aplicacion);
  AvanzaTrabajando();
  OcultaTrabajando();
}

// Uses the selection alone and leaves m_sAplicacionActual untouched, unlike HabilitaAplicacion,
// which works from that member.
std::string CUserQZView::AplicacionDelComando(t_Aplicacion& a) {
  std::string aplicacion;
  switch (m_iTipoSeleccion) {
    case 4:
    case 5: aplicacion = m_sSeleccionado; break;
    case 6:
    case 10: aplicacion = m_sPadre; break;
    case 18: aplicacion = m_sAbuelo; break;
    // The remaining kinds are taken to be application lists, with the name in the row's first
    // cell. With no row selected, the empty text leads to the box below.
    default: aplicacion = lista_->TextoSeleccionado(0); break;
  }
  if (aplicacion.empty())
    CuadroMensaje("Error interno. No hay Aplicación seleccionada.");
  else
    app_.Flujo().LeerAplicacion(aplicacion.c_str(), &a);
  return aplicacion;
}

// Serves two opposite commands: for an emission it removes the enabling or the answer received,
// for any other direction it signs a rejection. Only the rejection needs a certificate and an
// enabling right from this method.
void CUserQZView::OnDeshabilitar() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_Aplicacion a{};
  const std::string aplicacion = AplicacionDelComando(a);
  if (aplicacion.empty()) return;
  const bool emision = a.iSentido == fl::kSentidoEmision;
  if (a.iAttached == fl::kAttachedSinHabilitacion) {
    CuadroMensaje(emision ? "Las aplicaciones del tipo \"Sin fichero de habilitación\" no pueden ser deshabilitadas."
                          : "Las aplicaciones del tipo \"Sin fichero de habilitación\" no pueden ser rechazadas.",
                  TipoMensaje::Stop);
    return;
  }
  const int estado = flujo.DameEstadoAplicacion(aplicacion);
  if (!emision && estado == fl::kRecepcionRechazada) {
    CuadroMensaje("La aplicación ya está rechazada.");
    return;
  }
  // Lists the states that have something to undo in an emission. Any state outside the list is
  // refused before the user is asked.
  if (emision && !Entre(estado, {4, 5, 6, 9, 10, 12, 13, 14, 15, 22, 23, 24})) {
    CuadroMensaje("Estado de la aplicación incompatible con esta operación.");
    return;
  }
  // Refused only when the files really lie in the sending directory (the
  // server would find them there): an application enabled and never moved
  // is disabled like any other.
  if (Entre(estado, {4, 9, 10, 12, 14, 15, 22, 23, 24}) && !Texto(a.szDirEnvio).empty() &&
      CFicherosAplicacionQZ::CompruebaDirTieneFichs(CFicherosAplicacionQZ::DirectorioPathDefinitivo(a.szDirEnvio))) {
    CuadroMensaje("Los ficheros de la aplicación ya están en el directorio de envío, la aplicación no se puede "
                  "deshabilitar.");
    return;
  }
  std::string pregunta;
  // Owns the identity behind `firma` and is declared out here because the signature is made after
  // the block that fills it. For an emission both stay null.
  std::unique_ptr<qz::ui::IdentidadesDN> identidades;
  KR_CERT_ID* firma = nullptr;
  if (emision) {
    if (estado == fl::kRecepcionRechazada) {
      // The reasons are shown by triggering the show action, which runs its handler before
      // returning, so the user has read them when the next question appears. A disabled action
      // does nothing.
      if (CuadroMensaje("La aplicación se rechazó en recepción, ¿desea consultar los motivos?", TipoMensaje::Pregunta,
                        BotonesMensaje::SiNo) == IDYES &&
          Accion(kMostrar) != nullptr)
        Accion(kMostrar)->trigger();
      pregunta = "¿Desea eliminar el rechazo de la aplicación \"" + aplicacion + "\" para poder así subsanar el "
                 "problema?";
    } else if (estado == fl::kRecepcionAceptada) {
      pregunta = "¿Desea eliminar el fichero de aplicación aceptada, \"" + aplicacion + ".Rec.Acept.p7b\"?";
    } else {
      pregunta = "Se va a deshabilitar el envío de la aplicación \"" + aplicacion + "\".";
    }
  } else {
    const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = Relaciones(flujo, m_sUsuario, aplicacion);
    // Someone with no relation to the application is refused just like someone whose first
    // relation lacks the right.
    if (relaciones.empty() || relaciones[0].iHabilitacion == 0) {
      CuadroMensaje("Sólo pueden rechazar la recepción los usuarios que estén asociados a la aplicación y que tengan "
                    "el permiso adecuado.\nContacte con el Administrador de Quillex/QZ para que le asigne permiso.");
      return;
    }
    identidades = std::make_unique<qz::ui::IdentidadesDN>(m_sDNLogin);
    firma = IdentidadDeLaSerie(*identidades, m_sNumeroSerieLogin);
    if (firma == nullptr) {
      CuadroMensaje("No tiene ningún certificado asociado. No podrá rechazar la recepción.", TipoMensaje::Aviso);
      return;
    }
    pregunta = "Se va a rechazar la recepción de la aplicación \"" + aplicacion + "\"";
  }
  // The opening question mark of the text chooses the icon. A new text in this method must keep
  // that form if it is meant as a question.
  if (CuadroMensaje(pregunta, pregunta.starts_with("¿") ? TipoMensaje::Aviso : TipoMensaje::Informacion,
                    BotonesMensaje::AceptarCancelar) != IDOK)
    return;
  MuestraTrabajando("Deshabilitando la aplicación...", 1, 290);
  int resultado = 0;
  if (emision) {
    // An emission is disabled without a signature, so the certificate and the observations are
    // null.
    resultado = flujo.DeshabilitaAplicacionQZ(m_sUsuario.c_str(), aplicacion.c_str(), nullptr, nullptr);
  } else {
    // The observations are asked for after the confirmation and before the wait cursor is set.
    // Cancelling them does not cancel the rejection.
    const std::string observaciones = PideObservaciones(this);
    const CursorEspera cursor;
    resultado =
        flujo.DeshabilitaAplicacionQZ(m_sUsuario.c_str(), aplicacion.c_str(), firma, observaciones.c_str());
  }
  // Releases the identities as soon as the workflow has finished with them; `firma` must not be
  // used after this.
  identidades.reset();
  OcultaTrabajando();
  std::string aviso;
  // Here 0 counts as success, unlike in HabilitaAplicacion, where 0 is a refusal.
  if (resultado >= 0) {
    aviso = FormatoC(emision ? "La aplicación de emisión \"%s\" se ha deshabilitado."
                             : "Se ha rechazado la aplicación de recepción \"%s\".",
                     aplicacion.c_str());
    PonEstadoFilaAplicacion(aplicacion);
  } else {
    CuadroMensaje(emision ? "Error al deshabilitar el envío de la aplicación" : "Error al rechazar la aplicación.",
                  TipoMensaje::Aviso);
    // The workflow's own reason when the crypto library has none (a right
    // missing).
    std::string causa = TextoError();
    if (causa.empty()) causa = flujo.m_sUltimoMensajeHabilitacion;
    aviso = FormatoC(emision ? "La aplicación de emisión \"%s\" no se ha podido deshabilitar.\nCausa: %s"
                             : "La aplicación de recepción \"%s\" no se ha podido rechazar.\nCausa: %s",
                     aplicacion.c_str(), causa.c_str());
  }
  Notifica(Texto(a.szEmailNotificaciones), kAsuntoDeshabilitacion, aviso, aplicacion);
}

void CUserQZView::OnValidar() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_Aplicacion a{};
  const std::string aplicacion = AplicacionDelComando(a);
  if (aplicacion.empty()) return;
  const CursorEspera cursor;
  if (CuadroMensaje("Se va a validar la emisión-recepción de la aplicación \"" + aplicacion + "\"",
                    TipoMensaje::Informacion, BotonesMensaje::AceptarCancelar) != IDOK)
    return;
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = Relaciones(flujo, m_sUsuario, aplicacion);
  // The same scale as in HabilitaAplicacion: 0 refuses, and only 2 allows the forced validation
  // below.
  const int derecho = relaciones.empty() ? 0 : relaciones[0].iHabilitacion;
  if (derecho == 0) {
    CuadroMensaje("No tiene permiso para validar la aplicación.\nConsulte al administrador de Quillex/QZ.");
    return;
  }
  qz::ui::IdentidadesDN identidades(m_sDNLogin);
  KR_CERT_ID* firma = IdentidadDeLaSerie(identidades, m_sNumeroSerieLogin);
  if (firma == nullptr) return;
  // The first attempt is not forced. A result of 0 says that reception has not been accepted, and
  // then a second attempt with the force flag needs right 2 and the user's agreement.
  int resultado = flujo.ValidaEmisionRecepcion(firma, aplicacion.c_str(), 0);
  if (resultado == 0) {
    if (derecho != 2) {
      CuadroMensaje("El estado de la aplicación no es \"Recepción aceptada\".\n\nNo tiene permiso para validar el "
                    "envío-recepción de forma forzada.",
                    TipoMensaje::Stop);
      return;
    }
    if (CuadroMensaje("El estado de la aplicación no es \"Recepción aceptada\".\n\n¿Desea validar el envío-recepción "
                      "de forma forzada?",
                      TipoMensaje::Pregunta, BotonesMensaje::AceptarCancelar) != IDOK)
      return;
    resultado = flujo.ValidaEmisionRecepcion(firma, aplicacion.c_str(), 1);
  }
  // Only a negative result is an error, explained by the library's text. Otherwise the list is
  // refilled to show the new state.
  if (resultado < 0)
    CuadroMensaje(TextoError());
  else
    ActualizaLista();
}

void CUserQZView::OnInicializar() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_Aplicacion a{};
  const std::string aplicacion = AplicacionDelComando(a);
  if (aplicacion.empty()) return;
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = Relaciones(flujo, m_sUsuario, aplicacion);
  // Being related to the application is enough when it has no enabling file. In the other types
  // the first relation must also carry the enabling right.
  if (relaciones.empty() || (a.iAttached != fl::kAttachedSinHabilitacion && relaciones[0].iHabilitacion == 0)) {
    CuadroMensaje("No tiene permiso para inicializar la aplicación (habilitar el envío).\nConsulte con el "
                  "Administrador de Quillex/QZ.");
    return;
  }
  std::string texto = "Se va a inicializar la aplicación \"" + aplicacion +
                      "\"\n\n¡Atención! La inicialización de la aplicación provoca la eliminación de todas las firmas.";
  int respuesta = 0;
  // The extra warning needs both a state in which the files may have been sent and a configured
  // sending directory. It also turns the plain box into a question.
  if (EstadoEnEnvio(flujo.DameEstadoAplicacion(aplicacion)) && !Texto(a.szDirEnvio).empty()) {
    texto += "\n\nLos ficheros de la aplicación ya están en el directorio de envío y podrían estar transmitiéndose, "
             "¿desea continuar de todos modos?";
    respuesta = CuadroMensaje(texto, TipoMensaje::Pregunta, BotonesMensaje::AceptarCancelar);
  } else {
    respuesta = CuadroMensaje(texto, TipoMensaje::Sencillo, BotonesMensaje::AceptarCancelar);
  }
  if (respuesta != IDOK) return;
  flujo.InicializaAplicacion(aplicacion.c_str(), nullptr);
  CSecureLogQZ log;
  log.slEscribeLog(FormatoC("El usuario %s ha inicializado la aplicación.", m_sUsuario.c_str()).c_str(),
                   aplicacion.c_str());
  // Goes through the whole selection change and not just the list, since the initialisation
  // removes signatures and with them what the commands may do.
  CambiaSeleccion();
}

void CUserQZView::OnDescifrar() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  const std::string aplicacion = lista_->TextoSeleccionado(0);
  if (CuadroMensaje("Los datos de la aplicación " + aplicacion +
                        " han llegado cifrados y/o comprimidos.\nPara descifrar los datos es imprescindible que la "
                        "clave privada del certificado usado para cifrar los datos esté disponible en este momento en "
                        "el sistema.\n\nSe van a descifrar y/o descomprimir los datos de la aplicación \"" +
                        aplicacion + "\"",
                    TipoMensaje::Sencillo, BotonesMensaje::AceptarCancelar) != IDOK)
    return;
  const CursorEspera cursor;
  MuestraTrabajando("Descifrando/descomprimiendo la aplicación...", 1, 239);
  int descifrada = 0, descomprimida = 0;
  int r = flujo.DescifraDescomprimeAplicacionRec(aplicacion, &descifrada, &descomprimida);
  // The second routine is tried only when the first returns 0. Anything but 0 from either one
  // counts as success.
  if (r == 0) r = flujo.DescifraDescomprimeAplicacionRecAnt(aplicacion, &descifrada, &descomprimida);
  OcultaTrabajando();
  if (r != 0) {
    CuadroMensaje("Los datos han sido descifrados y descomprimidos.");
    ActualizaLista();
  } else {
    CuadroMensaje("Error al descifrar y/o descomprimir los datos de la aplicación de recepción.", TipoMensaje::Stop);
  }
}

void CUserQZView::DobleClickFila() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  if (lista_->FilaSeleccionada() < 0) {
    // A double click outside the rows leaves nothing to act on, so the file and show flags are
    // cleared and the actions that depend on them are refreshed.
    m_iFlagComandosFichero = m_iFlagMostrar = 0;
    ActualizaAcciones();
    return;
  }
  const std::string primera = lista_->TextoSeleccionado(0);
  switch (m_iTipoSeleccion) {
    case 15: OnFirmar(); return;
    case 1:
    case 2:
    case 3: {
      t_Aplicacion a{};
      flujo.LeerAplicacion(primera.c_str(), &a);
      // The state is taken from the cell as text, in column 3 for kind 1 and column 2 for the
      // others, and is then compared with the state table. The list must therefore write those
      // texts unchanged.
      const std::string estado = lista_->TextoSeleccionado(m_iTipoSeleccion == 1 ? 3 : 2);
      auto es = [&](std::initializer_list<int> estados) {
        for (int e : estados)
          if (estado == TextosEstadosAplicacion[e]) return true;
        return false;
      };
      // States 5, 6 and 8 appear in both tests, so this one has to come first: an application
      // without an enabling file would otherwise be asked for the certificate in it.
      if (a.iAttached == fl::kAttachedSinHabilitacion && es({13, 5, 6, 8})) {
        CuadroMensaje("La aplicación " + primera + " no tiene fichero de habilitación.");
      } else if (es({4, 10, 23, 5, 6, 8})) {
        KR_CERT_ID id{};
        if (flujo.DameCertHabilitacion(primera, &id) == 1) {
          MostrarCertID(this, FormatoC("Certificado que ha habilitado la Aplicación %s.", primera.c_str()).c_str(),
                        &id);
          // The identity is released only in the branch where the call returned 1 and filled it.
          LiberarIdentificador(&id);
        } else {
          CuadroMensaje("Error al validar la firma del fichero de Habilitación.", TipoMensaje::Stop);
        }
      } else {
        CuadroMensaje(estado);
      }
      return;
    }
    case 6:
    case 8:
    case 10:
    case 11:
    case 12:
    case 18: {
      const std::string estado = lista_->TextoSeleccionado(1);
      KR_CERT_ID id{};
      // The selected tree node gives the user, m_sAplicacionActual the application and the row the
      // file whose signature is looked up.
      const int r = flujo.DameCertificadoFirma(m_sAplicacionActual, m_sSeleccionado, primera, &id);
      t_Aplicacion a{};
      flujo.LeerAplicacion(m_sAplicacionActual.c_str(), &a);
      // A negative result means that there is no certificate to show, so a box explains the state
      // and `id` is not released on this path.
      if (r < 0) {
        // A file without the user's signature: the list writes "Puede
        // firmar" or the state text of file state 0.
        auto igual = [](const std::string& x, const char* y) {
          return qz::texto::ComparaSinMayusculas(x, y) == 0;
        };
        if (igual(estado, TextosEstadosFichero[fl::kFicheroSinFirmas]) ||
            igual(estado, TextosEstadosFichero[fl::kPuedeFirmar]))
          CuadroMensaje(FormatoC("El usuario %s no ha firmado el fichero %s de la aplicacion %s",
                                 m_sSeleccionado.c_str(), NombreMostrable(primera).c_str(),
                                 m_sAplicacionActual.c_str()));
        else
          CuadroMensaje(estado);
        return;
      }
      // A certificate that fails validation is still shown afterwards, so the user can see which
      // one it is. The check runs only if the application asks for it.
      if (a.iVerificaCertificados != 0 && ValidarCertificadoID(&id) < 0)
        CuadroMensaje("Error al validar el certificado.\n" + TextoError(), TipoMensaje::Stop);
      MostrarCertID(this,
                    FormatoC("%s en %s. Fichero:%s", m_sSeleccionado.c_str(), m_sAplicacionActual.c_str(),
                             NombreMostrable(primera).c_str())
                        .c_str(),
                    &id);
      LiberarIdentificador(&id);
      return;
    }
    default: return;
  }
}

void CUserQZView::OnRechazar() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  // The same three kinds as in OnComentarios, with the application found in the same places.
  if ((m_iTipoSeleccion != 6 && m_iTipoSeleccion != 18 && m_iTipoSeleccion != 15) || lista_->FilaSeleccionada() < 0)
    return;
  const std::string fichero = lista_->TextoSeleccionado(0);
  const std::string aplicacion = m_iTipoSeleccion == 6    ? m_sPadre
                                 : m_iTipoSeleccion == 18 ? m_sAbuelo
                                                          : lista_->TextoSeleccionado(1);
  std::string ruta;
  flujo.FicheroDatos(aplicacion, fichero, ruta);
  t_Aplicacion a{};
  flujo.LeerAplicacion(aplicacion.c_str(), &a);
  // Any of the user's relations with the application may grant it.
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = Relaciones(flujo, m_sUsuario, aplicacion);
  // With no relations at all none_of is true, so that user is refused too. Enabling looks at the
  // first relation only, but here one that grants the move is enough.
  if (std::none_of(relaciones.begin(), relaciones.end(),
                   [](const t_RelUsuarioGrupoAplicacion& r) { return r.iPuedeMover != 0; })) {
    CuadroMensaje("No tiene permiso para mover/rechazar/eliminar ficheros.", TipoMensaje::Stop);
    return;
  }
  // Needs both a state that allows for sent files and a sending directory, the same pair that
  // makes OnInicializar warn. Here it forbids the operation.
  if (EstadoEnEnvio(flujo.DameEstadoAplicacion(aplicacion)) && !Texto(a.szDirEnvio).empty()) {
    CuadroMensaje("Los ficheros de la aplicación ya se encuentran en el directorio de envío, la operación no está "
                  "permitida.",
                  TipoMensaje::Stop);
    return;
  }
  qz::user::CDlgRechazaMueve dialogo(this);
  dialogo.m_sAplicacion = aplicacion;
  dialogo.m_sRutaDatos = ruta;
  dialogo.m_sFichero = fichero;
  dialogo.m_sUsuario = m_sUsuario;
  // A configured directory for rejected files is used as the destination, with m_iPuedeMover at 0.
  // Otherwise a "Rechazados" folder beside the data file is proposed: "/datos/a.txt" gives
  // "/datos/Rechazados", and a bare name gives "./Rechazados".
  if (!Texto(a.szDirRechazados).empty()) {
    dialogo.m_sDestino = CFicherosAplicacionQZ::DirectorioPathDefinitivo(Texto(a.szDirRechazados));
    dialogo.m_iPuedeMover = 0;
  } else {
    std::string directorio = ".";
    const std::size_t barra = ruta.find_last_of('/');
    if (barra != std::string::npos) directorio = ruta.substr(0, barra);
    dialogo.m_sDestino = directorio + "/Rechazados";
    dialogo.m_iPuedeMover = 1;
  }
  qz::ui::EjecutaModal(dialogo);
  // The dialog does the work itself and reports it in m_iHecho. At 0 nothing was changed, so
  // neither the state nor the list is read again.
  if (dialogo.m_iHecho == 0) return;
  MuestraTrabajando("Comprobando el estado de la aplicación...", 2, 197);
  // Taking away the last unsigned file can leave the application fully signed, so the state is
  // checked only after the dialog has acted.
  if (flujo.DameEstadoAplicacion(aplicacion) == fl::kAplicacionFirmada && a.iHabilitacionAutomatica != 0) {
    if (CuadroMensaje("Se han firmado correctamente todos los ficheros.\n¿Desea habilitar la aplicación para el envío?",
                      TipoMensaje::Pregunta, BotonesMensaje::SiNo) == IDYES) {
      // HabilitaAplicacion reads its application from this member, so it must be set before the
      // call.
      m_sAplicacionActual = aplicacion;
      MuestraTrabajando("Comprobando permisos para habilitar...", 0, 0);
      HabilitaAplicacion(fl::kAplicacionFirmada);
    }
  }
  OcultaTrabajando();
  // The list is refilled last because HabilitaAplicacion may still read the selected row in a list
  // of kind 15.
  ActualizaLista();
}

// The directory is listed once and each data file of the application is compared with that
// listing. Matches are appended, and the result is the size of the whole vector, so the caller
// should pass an empty one.
int CUserQZView::CuentaComentariosAplicacion(const std::string& aplicacion, std::vector<std::string>& comentarios) {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_FicheroAplicacion* ficheros = nullptr;
  const int n = flujo.DameFicherosAplicacionQZ(aplicacion.c_str(), &ficheros);
  const std::string directorio = DirectorioComentariosPerfiles(flujo);
  const auto encontrados = qz::ficheros::BuscaFicheros(directorio, "*.com.p7b");
  const qz::flujo::ComentariosDeDatos deFichero(flujo);
  for (int i = 0; i < n; ++i) {
    // Comments are matched by file name alone, so the directory part of the data path is removed
    // first.
    const std::string nombre = qz::ficheros::NombreDeRuta(Texto(ficheros[i].szDatos));
    for (const auto& e : encontrados)
      if (!e.esDirectorio && deFichero.EsDe(e.nombre, nombre))
        comentarios.push_back(qz::ficheros::UneRuta(directorio, e.nombre));
  }
  // The workflow allocates the array and this method owns it. Freeing a null pointer is allowed,
  // so an application without files needs no special case.
  std::free(ficheros);
  return static_cast<int>(comentarios.size());
}

int CUserQZView::BorraComentariosAplicacion(const std::string& aplicacion, const std::vector<std::string>& comentarios) {
  // A file that cannot be deleted is reported, and the loop carries on with the remaining ones.
  for (const std::string& ruta : comentarios)
    if (qz::ficheros::BorraFichero(ruta) != 0)
      CuadroMensaje("Error al eliminar el comentario del fichero \"" + NombreMostrable(ruta) + "\"");
  CuadroMensaje(FormatoC("Se han eliminado %d comentarios de la aplicación \"%s\"", static_cast<int>(comentarios.size()),
                         aplicacion.c_str()));
  return static_cast<int>(comentarios.size());
}

}  // namespace qz::usuario
