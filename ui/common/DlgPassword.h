// The password dialog for a key kept on the removable disk: "Password",
// group "Almacen de Disquete", label "Introduzca la Password:", a hidden
// edit (1013) and OK / Cancel. The edit takes no more characters than the
// caller's buffer holds.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

namespace qz::ui {

// The crypto library's password buffer holds 100 bytes, its terminator
// included.
inline constexpr int kMaxPasswordDisquete = 99;

class CDlgPassword : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgPassword(int maxLongitud = kMaxPasswordDisquete, QWidget* padre = nullptr);
  // The typed text (cp1252).
  std::string Password() const;
  // Forgets the typed text (the edit's copy).
  void Olvida();

 private:
  QLineEdit* edicion_;
};

// Runs the dialog through the dialog seam and, on OK, copies the typed text
// with its terminator into `buffer` (`capacidad` bytes, never more); the
// length copied + 1, or 0 on Cancel (the buffer is left untouched).
int PidePasswordEn(char* buffer, std::size_t capacidad);

}  // namespace qz::ui
