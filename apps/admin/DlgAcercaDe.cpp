/*
 * Shows the program's version and build date and lets the user move the profile store. The
 * constructor reads the stored location into primera_ and shows it; Examina puts a browsed
 * directory in the box without saving it. accept() compares the box with primera_, asks for
 * confirmation and has perfiles_ write the new location. The dialog ends as Accepted just when
 * that write succeeded, which is what Ejecuta reports as true.
 */
#include "apps/admin/DlgAcercaDe.h"

#include "apps/admin/Controles.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/SeleccionaDirectorio.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;

CDlgAcercaDe::CDlgAcercaDe(QWidget* padre, const char* fecha) : QDialog(padre) {
  setObjectName(QStringLiteral("CAboutDlg"));
  setWindowTitle(QStringLiteral("Acerca de AdminQZ"));
  const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(fecha);
  auto* v = new QVBoxLayout(this);
  auto* cabecera = new QHBoxLayout;
  auto* icono = new QLabel(this);
  icono->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  cabecera->addWidget(icono, 0, Qt::AlignTop);
  auto* textos = new QVBoxLayout;
  auto* version = new QLabel(AQString(qz::texto::FormatoC("Aplicación Administrador de Quillex/QZ Versión %d.%d.%d", 6, 2, 7)), this);
  version->setObjectName(QStringLiteral("c1022"));
  auto* compilacion = new QLabel(AQString(qz::texto::FormatoC("Fecha de compilación: %s de %s. de %s", f.dia.c_str(),
                                                              f.mes.c_str(), f.anio.c_str())),
                                 this);
  compilacion->setObjectName(QStringLiteral("c1016"));
  textos->addWidget(version);
  textos->addWidget(compilacion);
  cabecera->addLayout(textos, 1);
  v->addLayout(cabecera);
  auto* grupo = new QGroupBox(AQString(" Ubicación de los perfiles de Quillex/QZ "), this);
  auto* fila = new QHBoxLayout(grupo);
  ubicacion_ = new QLineEdit(grupo);
  ubicacion_->setObjectName(QStringLiteral("c1119"));
  auto* examinar = new QPushButton(QStringLiteral("..."), grupo);
  examinar->setObjectName(QStringLiteral("c1120"));
  examinar->setFixedWidth(32);
  fila->addWidget(ubicacion_, 1);
  fila->addWidget(examinar);
  v->addWidget(grupo);
  // With nullptr as the second text FilaBotones makes no cancel button; Esc or closing the window
  // still rejects.
  v->addLayout(FilaBotones(this, this, "Aceptar", nullptr));
  connect(examinar, &QPushButton::clicked, this, [this] { Examina(); });
  qz::ui::CCambiaFuente::Aplica(this);

  // If the read does not give 1, primera_ and the box stay empty, and accept() then takes an
  // untouched box as no change.
  if (perfiles_.LeePath() == 1) primera_ = perfiles_.m_szDirPerfiles;
  ubicacion_->setText(qz::ui::RutaAQString(primera_));
  resize(480, sizeHint().height());
}

bool CDlgAcercaDe::Ejecuta() { return qz::ui::EjecutaModal(*this) == QDialog::Accepted; }

void CDlgAcercaDe::Examina() {
  std::string inicial = qz::ui::RutaDeQString(ubicacion_->text());
  // A relative "./" is turned into the full current directory so that the browser has a real
  // starting point. The box is rewritten just when the result differs from that start.
  if (inicial == "./" || inicial == ".\\") inicial = qz::ficheros::DirectorioActual().value_or("");
  const std::string elegido = qz::ui::SeleccionaDirectorio(inicial, kTituloDirectorioPerfiles);
  if (elegido != inicial) ubicacion_->setText(qz::ui::RutaAQString(elegido));
}

void CDlgAcercaDe::accept() {
  const std::string nueva = qz::ui::RutaDeQString(ubicacion_->text());
  // An unchanged location closes as a rejection, so Ejecuta returns false and the caller sees no
  // change.
  if (nueva == primera_) {
    reject();
    return;
  }
  if (qz::CuadroMensaje("Se va a modificar la ubicación de los perfiles\n\n'" + primera_ + "'\n\npor:\n\n'" + nueva +
                            "'",
                        qz::TipoMensaje::Informacion, qz::BotonesMensaje::AceptarCancelar) != qz::IDOK) {
    reject();
    return;
  }
  // A result of 1 is success; -3 and -2 have their own message and other values show as unknown. A
  // failure also closes the box, through reject().
  const int r = perfiles_.ModificaPath(nueva.c_str());
  if (r == 1) {
    QDialog::accept();
    return;
  }
  qz::CuadroMensaje(std::string("Error al modificar la ubicación de los perfiles\n") +
                        (r == -3   ? "No se ha podido abrir en modo escritura el fichero 'Path'"
                         : r == -2 ? "No se ha podido escribir el fichero 'Path'."
                                   : "Error desconocido"),
                    qz::TipoMensaje::Stop);
  reject();
}

}  // namespace qz::admin
