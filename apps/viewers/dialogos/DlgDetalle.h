// The detail dialog of a row (the payroll viewer's beneficiary detail):
// every field of the row's record and of the records that follow it, as
// the reader read them (a Vista), wrong fields in red with the red note.
// A list of one record is a form (each field's title beside its whole
// text), a longer one a list. It has no button: the close box, Esc and
// Enter close it.
#pragma once

#include <QDialog>

#include <string>

#include "apps/viewers/dialogos/Controles.h"

class QLabel;

namespace qz::visores {

class CDlgDetalle : public QDialog {
  Q_OBJECT

 public:
  // `texto` follows the template's caption when it takes one.
  CDlgDetalle(const PlantillaDetalle& plantilla, const std::string& texto, qz::lectores::Vista vista,
              QWidget* padre = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* evento) override;

 private:
  qz::lectores::Vista vista_;  // the tables show its lists
  QWidget* cuerpo_;
  ControlesPlantilla controles_;
  QLabel* nota_;
};

}  // namespace qz::visores
