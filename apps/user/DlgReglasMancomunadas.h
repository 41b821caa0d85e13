// "Validación de las reglas mancomunadas": for one file of an application,
// its total and, for each joint-signature condition of the application,
// whether the condition is met. It only reads.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace qz::user {

// The total text: "Importe total: 1.234.567 €" (whole euros, decimals cut
// off), "Importe total (€): " for a viewer that gives no total (-100), the
// could-not-compute text for -1.
std::string TextoImporteTotal(double importe, const std::string& fichero);

class CDlgReglasMancomunadas : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgReglasMancomunadas(QWidget* padre = nullptr);

  // Set by the caller.
  std::string m_sAplicacion;
  std::string m_sProposito;  // "Firmar" or "Verificar firmas"
  std::string m_sUsuario;
  // The file chosen in the combo and the total text shown.
  std::string m_sFichero;
  std::string m_sTotal = "Importe total del fichero";

  // Evaluates the conditions for the file chosen in the combo.
  void SeleccionaFichero();

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  CFicherosAplicacionQZ flujo_;
  bool mostrado_ = false;
  QLabel *aplicacion_, *total_;
  QComboBox* ficheros_;
  QTableWidget* lista_;
};

}  // namespace qz::user
