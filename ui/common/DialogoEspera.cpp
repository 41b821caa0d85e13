#include "ui/common/DialogoEspera.h"

#include <QApplication>
#include <QLabel>

#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

constexpr char kTextoLectura[] = "Leyendo y validando el fichero,\nla operación puede tardar.\n\nPor favor, espere...";

// The window belongs to the main window (it stays above it), so that the
// main window's modal loop, which blocks every window that is not its own,
// lets it take Esc and its close box.
QWidget* Dueno() {
  QWidget* principal = VentanaPrincipal();
  return principal != nullptr ? principal->window() : nullptr;
}

}  // namespace

CWaitDialog::CWaitDialog(std::atomic<int>* sigue, const char* titulo, const char* texto)
    : QDialog(Dueno(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      sigue_(sigue) {
  setObjectName(QStringLiteral("CWaitDialog"));
  if (QWidget* principal = VentanaPrincipal()) principal->setEnabled(false);
  // A disabled window disables the windows it owns: this one stays live.
  setEnabled(true);
  const UnidadesDialogo u("Arial", 12);
  setFixedSize(u.Tamano(126, 48));
  texto_ = new QLabel(AQString(texto != nullptr ? texto : kTextoLectura), this);
  texto_->setObjectName(QStringLiteral("c520"));
  texto_->setGeometry(u.Rect(9, 6, 108, 36));
  texto_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (titulo != nullptr) setWindowTitle(AQString(titulo));
  CCambiaFuente::Aplica(this);
}

CWaitDialog::~CWaitDialog() { Cierra(); }

void CWaitDialog::Muestra() {
  show();
  QCoreApplication::processEvents();
}

void CWaitDialog::Cierra() {
  if (cerrado_) return;
  cerrado_ = true;
  if (QWidget* principal = VentanaPrincipal()) principal->setEnabled(true);
  hide();
}

void CWaitDialog::reject() {
  if (sigue_ != nullptr) sigue_->store(0);
  Cierra();
  FinalizaProceso(1);
}

}  // namespace qz::ui
