// "Hash de los ficheros de la aplicación": the files of the data directory
// of one of the user's applications and the hash of the selected one
// (SHA-1, SHA-256, SHA-384 or SHA-512, hexadecimal or Base64) to compare
// with the sender's; "Copiar todos" puts every listed file's hash on the
// clipboard.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>

#include "core/workflow/FicherosAplicacionQZ.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace qz::user {

// The hash text as shown: hexadecimal blanks become ':' (with `dosPuntos`)
// or go, letters become capitals (with `mayusculas`); Base64 as it is.
std::string PresentaHash(std::string_view huella, bool hexadecimal, bool mayusculas, bool dosPuntos);

class CDlgHash : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgHash(QWidget* padre = nullptr);

  // Set by the caller.
  std::string m_sUsuario;
  std::string m_sAplicacion;  // may be preset
  std::string m_sFichero;     // the file to preselect, may be empty
  // The hash shown, and the chosen application's data directory.
  std::string m_sHash;
  std::string m_sDirectorio;

  void LlenaLista();
  void CalculaSeleccionado();
  void CopiarTodos();

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  unsigned Algoritmo() const;
  bool Hexadecimal() const;
  // The shown hash of one listed file; false (the error shown) on failure.
  bool Hash(const std::string& nombre, std::string& texto);

  bool mostrado_ = false;
  QComboBox* aplicaciones_;
  QTableWidget* lista_;
  QRadioButton *sha1_, *sha256_, *sha384_, *sha512_, *hexadecimal_, *base64_;
  QCheckBox *mayusculas_, *dosPuntos_;
  QLineEdit* hash_;
};

}  // namespace qz::user
