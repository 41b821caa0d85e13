// The joint-signature conditions of one application: which users, how many
// of them must sign and up to which total amount. Every change is written
// to the profile store at once.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qz::admin {

class PanelDesplazable;

class CDlgCondiciones : public QDialog, public CPerfilesQZ {
  Q_OBJECT
 public:
  // `proposito`: "Firmar" for a signing application, else the purpose the
  // view shows ("Verificar firmas").
  CDlgCondiciones(QWidget* padre, std::string aplicacion, std::string proposito);

  // Fills the list and runs the dialog through the dialog seam.
  int Ejecuta();

  PanelDesplazable* Panel() const { return panel_; }

 public slots:
  // Enter and "Nueva condición" open the editor; they do not end the dialog.
  void accept() override;

 protected:
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  struct Fila {
    std::string usuarios;
    int firmas = 0;
    int importe = 0;
  };
  void LlenaCondiciones();
  Fila FilaSeleccionada() const;
  void Modificar();
  void AbreEditor(const Fila* condicion);
  void CierraEditor();
  void HabilitaEditor(bool si);
  void Anade();
  void Quita();
  void Guardar();
  void Elimina();
  bool Firmar() const { return !proposito_.empty() && proposito_[0] == 'F'; }

  std::string aplicacion_;
  std::string proposito_;
  bool modoNueva_ = true;
  PanelDesplazable* panel_ = nullptr;
  QTreeWidget* condiciones_ = nullptr;   // 1131
  QTreeWidget* candidatos_ = nullptr;    // 1130
  QTreeWidget* usuarios_ = nullptr;      // 1136
  QPushButton* nueva_ = nullptr;         // IDOK
  QPushButton* modificar_ = nullptr;     // 1241
  QGroupBox* editor_ = nullptr;          // 1229
  QLineEdit* firmas_ = nullptr;          // 1137
  QLineEdit* importe_ = nullptr;         // 1138
  std::vector<QWidget*> controlesEditor_;
};

}  // namespace qz::admin
