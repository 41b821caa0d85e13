// "Alta con copia": the name of a new application made from an existing
// one. The name is typed in upper case under the application-name rule.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace qz::admin {

class CDlgAltaCopia : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgAltaCopia(QWidget* padre = nullptr);

  // Set by the caller before Ejecuta(): "Alta con copia de la aplicación '...'".
  std::string m_sEtiqueta;
  // Read by the caller after QDialog::Accepted (upper case, at most 24).
  std::string m_sNuevoNombre;

  int Ejecuta();

 public slots:
  void accept() override;

 private:
  QLabel* etiqueta_;
  QLineEdit* nombre_;
};

}  // namespace qz::admin
