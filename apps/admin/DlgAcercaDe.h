// The about box of AdminQZ: version, build date, and the location of the
// profile store, which it can change.
#pragma once

#include <QDialog>

#include <string>

#include "core/profiles/PerfilesQZ.h"

class QLineEdit;

namespace qz::admin {

// The caption of the folder browser of "..." (button 1120).
inline constexpr const char* kTituloDirectorioPerfiles = "Seleccione el directorio donde se encuentran los perfiles";

class CDlgAcercaDe : public QDialog {
  Q_OBJECT
 public:
  // `fecha`: a build date as the compiler writes it ("Mmm dd yyyy").
  explicit CDlgAcercaDe(QWidget* padre = nullptr, const char* fecha = __DATE__);
  // Runs the box; true when the location was changed.
  bool Ejecuta();

 public slots:
  void accept() override;

 private:
  void Examina();
  CPerfilesQZ perfiles_;
  std::string primera_;
  QLineEdit* ubicacion_;
};

}  // namespace qz::admin
