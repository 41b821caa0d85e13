/*
 * Asks for a password in a modal dialog and hands it over as a terminated byte string.
 * PidePasswordEn works out the length limit from the caller's buffer, builds the dialog, runs it
 * through EjecutaModal and copies the text only after OK.
 */
#include "ui/common/DlgPassword.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstring>

#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::ui {

TextosPassword TextosPasswordAdministrador() {
  return {"Aceptar", " Almacén de disquete ", "Introduzca la password:"};
}

CDlgPassword::CDlgPassword(int maxLongitud, QWidget* padre, const TextosPassword& textos) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgPassword"));
  setWindowTitle(QStringLiteral("Password"));
  const UnidadesDialogo u = UnidadesDialogo::Estandar();
  setFixedSize(u.Tamano(186, 70));
  auto* grupo = new QGroupBox(AQString(textos.grupo), this);
  grupo->setGeometry(u.Rect(7, 4, 172, 40));
  auto* etiqueta = new QLabel(AQString(textos.etiqueta), this);
  etiqueta->setGeometry(u.Rect(14, 16, 80, 10));
  edicion_ = new QLineEdit(this);
  edicion_->setObjectName(QStringLiteral("c1013"));
  edicion_->setGeometry(u.Rect(96, 14, 76, 13));
  edicion_->setEchoMode(QLineEdit::Password);
  // A limit of 0, from a buffer with room for the terminator alone, is raised to 1 here; the copy
  // in PidePasswordEn still cuts the text to the buffer.
  edicion_->setMaxLength(std::max(1, maxLongitud));
  auto* aceptar = new QPushButton(AQString(textos.aceptar), this);
  aceptar->setObjectName(QStringLiteral("c1"));
  aceptar->setGeometry(u.Rect(40, 50, 50, 14));
  aceptar->setDefault(true);
  auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  cancelar->setObjectName(QStringLiteral("c2"));
  cancelar->setGeometry(u.Rect(96, 50, 50, 14));
  connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  // A prompt wider than its place in this font pushes the edit, the group
  // and the dialog to the right rather than being cut.
  const int sobra = etiqueta->sizeHint().width() - etiqueta->width();
  // With a prompt 95 pixels wide in a place of 80, sobra is 15: the edit moves 15 to the right,
  // and the group and the dialog each grow by 15.
  if (sobra > 0) {
    etiqueta->resize(etiqueta->sizeHint().width(), etiqueta->height());
    edicion_->move(edicion_->x() + sobra, edicion_->y());
    grupo->resize(grupo->width() + sobra, grupo->height());
    setFixedSize(width() + sobra, height());
  }
  edicion_->setFocus();
}

std::string CDlgPassword::Password() const { return DeQString(edicion_->text()); }

void CDlgPassword::Olvida() { edicion_->clear(); }

int PidePasswordEn(char* buffer, std::size_t capacidad, const TextosPassword& textos) {
  // This also keeps capacidad - 1 from wrapping round when the capacity is 0.
  if (buffer == nullptr || capacidad == 0) return 0;
  // One byte is kept for the terminator: a capacity of 20 allows 19 characters, and one of 500
  // stops at 99.
  const int maximo = static_cast<int>(std::min<std::size_t>(capacidad - 1, kMaxPasswordDisquete));
  CDlgPassword dialogo(maximo, nullptr, textos);
  if (EjecutaModal(dialogo) != QDialog::Accepted) return 0;
  std::string clave = dialogo.Password();
  dialogo.Olvida();
  // A text of characters cp1252 holds in more than one byte never comes
  // from this edit, but the buffer's size is the last word.
  const std::size_t n = std::min(clave.size(), capacidad - 1);
  std::memcpy(buffer, clave.data(), n);
  buffer[n] = '\0';
  std::fill(clave.begin(), clave.end(), '\0');
  // The + 1 tells an empty password accepted with OK, which returns 1, from Cancel, which returns
  // 0.
  return static_cast<int>(n) + 1;
}

}  // namespace qz::ui
