// The wait window of the viewers: a small modeless window shown while a
// long read runs. While it is up the application's main window takes no
// input; the wait window belongs to it (it stays above it, and takes Esc
// and its close box while the main window runs modally). Cancelling it (Esc, the close box) means the user gave up on the
// file: the caller's go-on flag drops to 0 and the process ends with exit
// code 1, the code of a file not accepted.
#pragma once

#include <QDialog>

#include <atomic>

class QLabel;

namespace qz::ui {

class CWaitDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the window hidden and disables the main window. The caller sets
  // *sigue to 1 first. Without a title the caption stays empty; without a
  // text the window says that the file is being read.
  CWaitDialog(std::atomic<int>* sigue, const char* titulo = nullptr, const char* texto = nullptr);
  ~CWaitDialog() override;

  // Shows the window and handles every event waiting, so that it is drawn
  // (and a cancel already asked for takes effect) before the work starts.
  void Muestra();
  // Enables the main window again and takes the window down; once only.
  void Cierra();

 protected:
  // Esc and the close box.
  void reject() override;

 private:
  std::atomic<int>* sigue_;
  QLabel* texto_;
  bool cerrado_ = false;
};

}  // namespace qz::ui
