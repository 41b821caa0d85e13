// "Resumen de la aplicación": for one application of the user, its
// settings, its state, every data file with its state, amount and signers,
// and the signature rules that apply to each file (its users and groups, or
// its joint-signature conditions). It only reads. From it the user opens
// the joint-rules check, the enabling and answer information, or goes to
// sign the application ("Ir a Firmar").
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "apps/user/UserQZView.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "ui/common/DlgTrabajando.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace qz::user {

// The amount cell is the file lists' own, so the summary and the lists
// always agree.
using qz::usuario::CeldaImporte;

// The colour of a state text by ColorEstado: red, green or amber; invalid
// for any other.
unsigned ColorTextoEstado(const std::string& estado);

class CDlgResumen : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgResumen(QWidget* padre = nullptr);

  // Set by the caller before the dialog runs.
  std::string m_sAplicacion;  // may stay empty
  std::string m_sUsuario;
  // 1 when closed with "Ir a Firmar".
  int m_iIrAFirmar = 0;

  // Shown texts and settings of the application in the combo.
  std::string m_sProposito, m_sEstado, m_sModo, m_sVisor;
  int m_iCompresion = 0, m_iCifrado = 0, m_iAttached = 0, m_iHabilitacionAutomatica = 0, m_iOrdenFirmantes = 0,
      m_iSinHabilitacion = 0, m_iVistaReglas = 0;

  // Fills everything for the application named in the combo.
  void MuestraResumen();
  // The rows of one data file and of its rules.
  void AnadeFilasFichero(const t_Aplicacion& aplicacion, const std::string& nombre);

  // The dialog's wait window, as the login dialog's.
  void MuestraTrabajando(const std::string& texto, int rango, int icono);
  void OcultaTrabajando();

  void IrAFirmar();
  void VerInfoMancomunado();
  void VerHabilitacion();
  void VerAceptacionRechazo();

 public:
  void setVisible(bool visible) override;

 private:
  // A user's state cell for a file: empty for a user who does not sign in
  // this kind of application; the text of `estadoFichero` when it is not
  // -1 (the file's signatures could not be read, or it is not of the norm). `calculado` tells whether the user's own
  // state was computed (and is then in *estado).
  std::string CeldaUsuario(const t_Aplicacion& aplicacion, const t_RelUsuarioGrupoAplicacion& relacion,
                           int estadoFichero, double importe, const std::vector<std::string>& firmantes,
                           bool* calculado, int* estado);
  void MuestraMiembros();
  void Fila(const std::vector<std::string>& textos);

  CFicherosAplicacionQZ flujo_;
  qz::ui::Trabajando trabajando_;
  bool mostrado_ = false;
  QComboBox* aplicaciones_;
  QTableWidget* lista_;
  QLabel *proposito_, *modo_;
  QLineEdit *estado_, *visor_;
  QCheckBox *compresion_, *cifrado_, *attached_, *automatica_, *orden_, *sinHabilitacion_, *validacion_;
  QRadioButton *usuarios_, *reglas_, *si_, *no_;
  QPushButton *irAFirmar_, *habilitacion_, *aceptacion_, *mancomunado_;
};

}  // namespace qz::user
