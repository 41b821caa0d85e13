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

// The texts of the dialog: the user workstation's are the default; the
// administrator's login passes TextosPasswordAdministrador().
struct TextosPassword {
  std::string aceptar = "Aceptar";
  std::string grupo = "Almacen de Disquete";
  std::string etiqueta = "Introduzca la Password:";
};

TextosPassword TextosPasswordAdministrador();

class CDlgPassword : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgPassword(int maxLongitud = kMaxPasswordDisquete, QWidget* padre = nullptr,
                        const TextosPassword& textos = {});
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
int PidePasswordEn(char* buffer, std::size_t capacidad, const TextosPassword& textos = {});

}  // namespace qz::ui
