// "Observaciones": the optional observations of an acceptance or a
// rejection of a received application. OK hands the text back in
// m_sObservaciones.
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;

namespace qz::user {

class CDlgObservaciones : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgObservaciones(QWidget* padre = nullptr);

  std::string m_sObservaciones;

  void accept() override;

 private:
  QPlainTextEdit* texto_;
};

}  // namespace qz::user
