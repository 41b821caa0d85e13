// The dialogs of a user's relation to an application and of an
// application's group. They validate and hand their fields back; the
// record editing writes the records.
#pragma once

#include <QDialog>

#include <string>

#include "core/profiles/PerfilesQZ.h"
#include "core/workflow/FicherosAplicacionQZ.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace qz::admin {

class PanelDesplazable;

// The XAdES signer data of a relation.
struct DatosXades {
  std::string ciudad, provincia, codigoPostal, pais, rol, compromiso;
};

// The XAdES section shared by both emission relation dialogs (group 1170).
struct SeccionXades {
  QGroupBox* grupo;
  QLineEdit* ciudad;       // 1173
  QLineEdit* provincia;    // 1175
  QLineEdit* codigoPostal; // 1177
  QLineEdit* pais;         // 1179
  QComboBox* rol;          // 1183, editable
  QLineEdit* compromiso;   // 1185
};

// A local user in an emission application without joint-signature rules.
class CDlgRelacionUsuario : public QDialog, public CPerfilesQZ {
  Q_OBJECT
 public:
  explicit CDlgRelacionUsuario(QWidget* padre = nullptr);
  // Fields set by the caller before Ejecuta() and read after OK.
  std::string m_sModo = "Habilitar";
  std::string m_sAplicacion, m_sUsuario, m_sGrupo;
  std::string m_sNivel = "NIVEL 5";
  std::string m_sSiguiente, m_sVisualizador, m_sImporte;
  int m_iForzada = 0, m_iCompleta = 0, m_iMover = 0;
  DatosXades m_xades;
  int Ejecuta();
  PanelDesplazable* Panel() const { return panel_; }
 public slots:
  void accept() override;

 protected:
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  void CompruebaVisor();
  PanelDesplazable* panel_;
  QLineEdit *aplicacion_, *usuario_, *grupo_, *importe_;
  QComboBox *nivel_, *siguiente_, *visor_;
  QCheckBox *forzada_, *completa_, *mover_;
  SeccionXades xades_;
};

// A local user in an emission application with joint-signature rules.
class CDlgRelacionMancomunada : public QDialog, public CPerfilesQZ {
  Q_OBJECT
 public:
  explicit CDlgRelacionMancomunada(QWidget* padre = nullptr);
  std::string m_sAplicacion, m_sUsuario, m_sVisualizador;
  int m_iForzada = 0, m_iCompleta = 0, m_iMover = 0;
  DatosXades m_xades;
  int Ejecuta();
 public slots:
  void accept() override;

 private:
  QLabel *aplicacion_, *usuario_;
  QComboBox* visor_;
  QCheckBox *forzada_, *completa_, *mover_;
  SeccionXades xades_;
};

// A local user of a reception application.
class CDlgUsuarioRecepcion : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgUsuarioRecepcion(QWidget* padre = nullptr);
  std::string m_sPermiso;  // the caller sets "Aceptar"
  std::string m_sAplicacion, m_sUsuario;
  int m_iForzada = 0, m_iCompleta = 0;
  int Ejecuta();
 public slots:
  void accept() override;

 private:
  QGroupBox* grupo_;
  QLineEdit *aplicacion_, *usuario_;
  QCheckBox *forzada_, *completa_;
};

// A group of an application.
class CDlgGrupoAplicacion : public QDialog, public CFicherosAplicacionQZ {
  Q_OBJECT
 public:
  explicit CDlgGrupoAplicacion(QWidget* padre = nullptr);
  int m_iNuevo = 0;
  int m_iUsarObligatorias = 0, m_iPermitidas = 0, m_iObligatorias = 0;
  std::string m_sGrupo, m_sAplicacion;
  int m_iUsarPermitidas = 0;
  int Ejecuta();
 public slots:
  void accept() override;

 private:
  void Muestra();
  QCheckBox *usarObligatorias_, *usarPermitidas_;
  QLineEdit *permitidas_, *obligatorias_, *grupo_, *aplicacion_;
  QLabel *etiquetaObligatorias_, *etiquetaPermitidas_;
};

}  // namespace qz::admin
