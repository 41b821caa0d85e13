// The user program's logo box, opened from its about box: an animation that
// loops without end (the clip "CORVANA2.AVI" of the working directory, when
// it is one Qt can play; otherwise the control stays empty) and the maker's
// addresses.
#pragma once

#include <QDialog>

class QLabel;
class QMovie;

namespace qz::ui {

inline constexpr char kClipLogo[] = "CORVANA2.AVI";
inline constexpr char kWebFabricante[] = "www.quillexqz.example";
inline constexpr char kCorreoFabricante[] = "soporte@quillexqz.example";

class CDlgLogo : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgLogo(QWidget* padre = nullptr);
  bool Animando() const;

 private:
  QLabel* animacion_;
  QMovie* clip_ = nullptr;
};

}  // namespace qz::ui
