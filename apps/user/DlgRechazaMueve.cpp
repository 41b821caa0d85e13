/*
 * Moves or deletes an application's data file and then clears away the files that depend on it.
 * The first show copies the caller's members into the fields; LeeControles brings the destination
 * back at the start of each action. Mover and Eliminar ask first, and touch the signature files
 * only when the operation on the data file returned 0. Both close the dialog whatever the answer
 * or the outcome, so m_iHecho says that a button was pressed, not that the file is gone.
 */
#include "apps/user/DlgRechazaMueve.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdlib>

#include "apps/user/AyudasUsuario.h"
#include "core/workflow/ComentariosDatos.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/Colores.h"
#include "ui/common/ControlId.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/SeleccionaDirectorio.h"
#include "ui/common/Texto.h"

namespace qz::user {

using qz::perfiles::Texto;
using qz::texto::FormatoC;
using qz::texto::Registrable;
// A name (or a path that ends in one) as the dialog's messages show it.
using qz::texto::NombreMostrable;
using qz::ui::AQString;

namespace {

// The number becomes the object name, so 1004 gives "c1004"; the parent owns the field.
QLineEdit* Campo(QWidget* padre, int id) {
  auto* campo = new QLineEdit(padre);
  campo->setObjectName(QStringLiteral("c%1").arg(id));
  return campo;
}

// Makes the destination directory when it is missing, as one directory in
// the one above it (nothing further up). The default one lies in the
// application's data directory, which every member of the group writes:
// made relative to its parent, with the group's rights there, and a link
// planted at its name is not followed (the move then fails and says so).
void CreaDestino(std::string destino) {
  while (destino.size() > 1 && destino.back() == '/') destino.pop_back();
  // The trailing slashes are gone by now: "/datos/rechazados/" has become "/datos/rechazados",
  // which splits into the directory to open and the name to create in it. A lone "/" is kept as it
  // is.
  qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(destino))
      .CreaSubdirectorio(qz::ficheros::NombreDeRuta(destino));
}

}  // namespace

CDlgRechazaMueve::CDlgRechazaMueve(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgRechazaMueve"));
  setWindowTitle(AQString("Rechaza/mueve/elimina fichero de datos."));
  aplicacion_ = Campo(this, 1004);
  fichero_ = Campo(this, 1048);
  for (QLineEdit* c : {aplicacion_, fichero_}) {
    c->setReadOnly(true);
    qz::ui::PonColores(c, QColor(), QColor(qz::ui::kGrisTrabajando));
  }
  destino_ = Campo(this, 1051);
  examinar_ = qz::ui::BotonId(this, 1052, "...");
  auto* eliminar = qz::ui::BotonId(this, 1049, "Eliminar");
  auto* mover = qz::ui::BotonId(this, 1050, "Mover");
  auto* recordar = qz::ui::BotonId(this, 1076, "Recordar");
  auto* salir = qz::ui::BotonId(this, 1, "Salir");
  connect(eliminar, &QPushButton::clicked, this, &CDlgRechazaMueve::Eliminar);
  connect(mover, &QPushButton::clicked, this, &CDlgRechazaMueve::Mover);
  connect(examinar_, &QPushButton::clicked, this, &CDlgRechazaMueve::EligeDestino);
  // "Salir" ends in reject, while "Mover" and "Eliminar" end in accept.
  connect(salir, &QPushButton::clicked, this, &QDialog::reject);
  recordar->hide();  // bound to a member, with no action

  auto* grupoAplicacion = new QGroupBox(AQString(" Aplicación  "), this);
  (new QVBoxLayout(grupoAplicacion))->addWidget(aplicacion_);
  auto* grupoFichero = new QGroupBox(AQString(" Fichero de datos  "), this);
  (new QVBoxLayout(grupoFichero))->addWidget(fichero_);

  auto* grupoEliminar = new QGroupBox(AQString(" Eliminar el fichero "), this);
  auto* ge = new QHBoxLayout(grupoEliminar);
  // The label is created without a parent; adding it to the group's layout gives it one, and with
  // it an owner.
  ge->addWidget(new QLabel(AQString("Al pulsar el botón se eliminará el fichero de datos.")), 1);
  ge->addWidget(eliminar);
  auto* grupoMover = new QGroupBox(AQString(" Mover el fichero "), this);
  auto* gm = new QGridLayout(grupoMover);
  gm->addWidget(new QLabel(AQString("Directorio de destino:")), 0, 0, 1, 3);
  gm->addWidget(destino_, 1, 0);
  gm->addWidget(examinar_, 1, 1);
  gm->addWidget(mover, 1, 2);
  gm->setColumnStretch(0, 1);
  auto* operacion = new QGroupBox(AQString(" Operación a realizar  "), this);
  auto* go = new QVBoxLayout(operacion);
  go->addWidget(grupoEliminar);
  go->addWidget(grupoMover);

  auto* abajo = new QHBoxLayout;
  abajo->addWidget(recordar);
  abajo->addStretch();
  abajo->addWidget(salir);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(grupoAplicacion);
  capa->addWidget(grupoFichero);
  capa->addWidget(operacion);
  capa->addLayout(abajo);
  qz::ui::CCambiaFuente::Aplica(this);
  resize(520, 380);
}

// Qt can send this event more than once, for instance after hiding and showing the dialog again.
// Filling the fields only the first time keeps a destination typed by the user, and means the
// caller must set the members before that first show.
void CDlgRechazaMueve::showEvent(QShowEvent* evento) {
  if (!mostrado_) {
    mostrado_ = true;
    m_iHecho = 0;
    aplicacion_->setText(AQString(m_sAplicacion));
    fichero_->setText(qz::ui::NombreAQString(m_sFichero));
    destino_->setText(qz::ui::RutaAQString(m_sDestino));
    // Only the field and its browse button depend on m_iPuedeMover. "Mover" stays enabled, so with
    // any other value the file can still go to the directory the caller set.
    destino_->setEnabled(m_iPuedeMover == 1);
    examinar_->setEnabled(m_iPuedeMover == 1);
  }
  QDialog::showEvent(evento);
}

// Undoes the conversion RutaAQString made for display. It has to run before m_sDestino is used, as
// edits in the field don't reach the member by themselves.
void CDlgRechazaMueve::LeeControles() { m_sDestino = qz::ui::RutaDeQString(destino_->text()); }

// The error comes as a parameter rather than from errno, which calls made in between, such as
// building the message, could change.
void CDlgRechazaMueve::MuestraErrorSistema(const std::string& texto, int error) {
  qz::CuadroMensaje(texto + "\n" + qz::texto::TextoErrno(error), qz::TipoMensaje::Stop);
}

// The path typed so far is read first, so that the selection starts from it; the result then goes
// to both the member and the field.
void CDlgRechazaMueve::EligeDestino() {
  LeeControles();
  m_sDestino = qz::ui::SeleccionaDirectorio(m_sDestino);
  destino_->setText(qz::ui::RutaAQString(m_sDestino));
}

// The order protects the signatures: they are deleted only once the move has succeeded, so after a
// failure the data file still has them. Unlike Eliminar, a move leaves the comments where they
// are.
void CDlgRechazaMueve::Mover() {
  LeeControles();
  m_iHecho = 1;
  const int respuesta =
      qz::CuadroMensaje("Se va a mover el fichero \"" + NombreMostrable(m_sFichero) + "\" de la aplicación \"" +
                            m_sAplicacion + "\" al directorio \"" + m_sDestino + "\".",
                        qz::TipoMensaje::Pregunta, qz::BotonesMensaje::AceptarCancelar);
  if (respuesta == qz::IDOK) {
    CreaDestino(m_sDestino);
    // The file keeps its name in the new directory. An empty destination is not tried at all: it
    // is reported as ENOENT through the same error box.
    const std::string destino = qz::ficheros::UneRuta(m_sDestino, m_sFichero);
    // A file already at the destination (an earlier rejected file of the
    // same name, as a monthly payroll is named every month) is replaced:
    // the new file is renamed over it, so the name always holds one of the
    // two whole files, and the move is on disk before the signatures go.
    const int error = m_sDestino.empty() ? ENOENT : qz::ficheros::MueveFichero(m_sRutaDatos, destino, true, true);
    if (error == 0) {
      BorraFicherosFirma();
      // The secure log keeps the names' bytes, controls escaped.
      flujo_.m_SecureLog.slEscribeLog(
          FormatoC("El usuario \"%s\" ha rechazado el fichero \"%s\". Se ha movido a \"%s\".", m_sUsuario.c_str(),
                   Registrable(CFicherosAplicacionQZ::NombreFichero(m_sRutaDatos)).c_str(),
                   Registrable(destino).c_str())
              .c_str(),
          m_sAplicacion.c_str());
    } else {
      MuestraErrorSistema(
          "Error al mover el fichero \"" + NombreMostrable(m_sRutaDatos) + "\" a \"" + NombreMostrable(destino) + "\".",
          error);
    }
  }
  accept();
}

void CDlgRechazaMueve::Eliminar() {
  LeeControles();
  m_iHecho = 1;
  const int respuesta =
      qz::CuadroMensaje("Se va a borrar el fichero \"" + NombreMostrable(m_sRutaDatos) + "\", ¿desea continuar?",
                        qz::TipoMensaje::Pregunta, qz::BotonesMensaje::SiNo);
  if (respuesta == qz::IDYES) {
    // Comments and signatures are looked up from the members, not from the file itself, so they
    // can still be found after it has been deleted.
    const int error = qz::ficheros::BorraFichero(m_sRutaDatos);
    if (error == 0) {
      BorraComentarios();
      BorraFicherosFirma();
      // Shown as a person tells the name from others, logged with its bytes.
      const auto texto = [&](std::string (*forma)(std::string_view)) {
        return FormatoC("El usuario \"%s\" ha eliminado el fichero \"%s\".", m_sUsuario.c_str(),
                        forma(m_sRutaDatos).c_str());
      };
      qz::CuadroMensaje(texto(&NombreMostrable));
      flujo_.m_SecureLog.slEscribeLog(texto(&Registrable).c_str(), m_sAplicacion.c_str());
    } else {
      MuestraErrorSistema("Error al eliminar el fichero \"" + NombreMostrable(m_sRutaDatos) + "\"", error);
    }
  }
  accept();
}

// A missing file is not an error: BorraFicherosFirma tries a path for each user it lists, signed
// or not. A failed deletion is shown and the caller goes on with the next. comillaInicial only
// decides whether the error text has an opening quote before the name.
void CDlgRechazaMueve::BorraFirma(const std::string& ruta, bool comillaInicial) {
  if (ruta.empty() || !CFicherosAplicacionQZ::ExisteFichero(ruta)) return;
  const int error = qz::ficheros::BorraFichero(ruta);
  if (error == 0)
    qz::CuadroMensaje("Se ha eliminado el fichero de firma \"" + NombreMostrable(ruta) + "\"");
  else
    MuestraErrorSistema(std::string("Error al eliminar el fichero de firma ") + (comillaInicial ? "\"" : "") +
                            NombreMostrable(ruta) + "\"",
                        error);
}

// How the application attaches signatures decides what to look for: in one mode a single file
// asked for with an empty alias, in the others one per user, with the alias as part of the
// request. If the application's record can't be read, nothing is deleted.
void CDlgRechazaMueve::BorraFicherosFirma() {
  t_Aplicacion a{};
  if (flujo_.LeerAplicacion(m_sAplicacion.c_str(), &a) != 1) return;
  if (a.iAttached == qz::flujo::kAttachedSinHabilitacion) {
    std::string ruta;
    flujo_.FicheroFirma(m_sAplicacion, "", m_sFichero, ruta);
    BorraFirma(ruta, false);
    return;
  }
  t_Usuario filtro{};
  filtro.iTipo = 4;
  t_Usuario* usuarios = nullptr;
  const int n = flujo_.LeerUsuarios(&filtro, &usuarios);
  for (int i = 0; i < n; ++i) {
    // Declared inside the loop so that each user starts with an empty path; if none is filled in,
    // BorraFirma passes over it instead of repeating the previous one.
    std::string ruta;
    flujo_.FicheroFirma(m_sAplicacion, std::string(Texto(usuarios[i].szAlias)), m_sFichero, ruta);
    BorraFirma(ruta, true);
  }
  std::free(usuarios);
}

int CDlgRechazaMueve::BorraComentarios() {
  const std::string directorio = qz::usuario::DirectorioComentariosPerfiles(flujo_);
  const std::string nombre = qz::ficheros::NombreDeRuta(m_sRutaDatos);
  int borrados = 0;
  const qz::flujo::ComentariosDeDatos comentarios(flujo_);
  // Listed and removed relative to the one directory opened.
  const qz::ficheros::Directorio dir = qz::ficheros::Directorio::Abre(directorio);
  for (const auto& e : dir.Lista("*.com.p7b")) {
    // The pattern matches the comments of other data files too, so EsDe picks those that belong to
    // this name.
    if (e.esDirectorio || !comentarios.EsDe(e.nombre, nombre)) continue;
    const int error = dir.Borra(e.nombre);
    if (error == 0)
      ++borrados;
    else
      MuestraErrorSistema(
          "Error al eliminar el comentario del fichero \"" + NombreMostrable(dir.RutaDe(e.nombre)) + "\"", error);
  }
  // Shown even when the count is 0. Files that could not be deleted had their own box and are not
  // in the number.
  qz::CuadroMensaje(
      FormatoC("Se han eliminado %d comentarios del fichero \"%s\"", borrados, NombreMostrable(nombre).c_str()));
  return borrados;
}

}  // namespace qz::user
