// The application dialog: the administrator defines a signing or verifying
// application (name, purpose, signature mode, directories, sending files,
// XAdES template or policy, viewer, certificate checks, enabling and
// validation rules). It validates and hands its fields back; it writes
// nothing to the profile store (the record editing does).
#pragma once

#include <QDialog>
#include <QWidget>

#include <string>

#include "apps/admin/CamposAplicacion.h"
#include "core/workflow/FicherosAplicacionQZ.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qz::admin {

class PanelDesplazable;

// A directory (or file) tab: the path and its browse button.
class CPaginaDirectorio : public QWidget {
  Q_OBJECT
 public:
  explicit CPaginaDirectorio(QWidget* padre);
  QLineEdit* Ruta() const { return ruta_; }          // c1199
  QPushButton* Examinar() const { return examinar_; }  // c1151

 private:
  QLineEdit* ruta_;
  QPushButton* examinar_;
};

// The sending tab: which files go to the sending directory, and that
// directory (computed from the general configuration and the name).
class CPaginaEnvio : public QWidget {
  Q_OBJECT
 public:
  explicit CPaginaEnvio(QWidget* padre);
  QCheckBox* Datos() const { return datos_; }                // c1111
  QCheckBox* Firmas() const { return firmas_; }              // c1214
  QCheckBox* Habilitacion() const { return habilitacion_; }  // c1215
  QLineEdit* Ruta() const { return ruta_; }                  // c1199

 private:
  QCheckBox* datos_;
  QCheckBox* firmas_;
  QCheckBox* habilitacion_;
  QLineEdit* ruta_;
};

class CDlgAplicacion : public QDialog, public CFicherosAplicacionQZ {
  Q_OBJECT
 public:
  // The caller fills Campos() before Ejecuta() (the defaults make a new
  // application) and reads them after QDialog::Accepted.
  explicit CDlgAplicacion(QWidget* padre = nullptr);
  ~CDlgAplicacion() override;

  CamposAplicacion& Campos() { return campos_; }
  // Builds the controls from the fields and runs the dialog through the
  // dialog seam.
  int Ejecuta();

  // The installation's XAdES folder `subcarpeta` ("plantillas",
  // "politicas"), always in the installation's lower case.
  std::string DirectorioXades(std::string subcarpeta);
  // The count of plain "*.xml" files of `carpeta`; `fichero` becomes the
  // last one's path. 0, after a message, when the folder cannot be listed.
  static int BuscaFicherosXml(const std::string& carpeta, std::string& fichero);
  // The template a signing mode starts with (empty for none), and whether
  // a template may be used with a mode.
  static std::string PlantillaPorDefecto(const std::string& modo);
  bool PlantillaAdmitida(const std::string& modo, const std::string& plantilla);

  CPaginaDirectorio* PaginaDirectorio(int pestana) const;
  CPaginaEnvio* PaginaEnvio() const { return envio_; }
  PanelDesplazable* Panel() const { return panel_; }

 public slots:
  void accept() override;

 private:
  void Construye();
  void Inicializa();
  void LeeControles();
  void PropositoElegido();
  void ActualizaPorProposito();
  void AplicaModoFirma();
  void ModoElegido();
  void ReglaDocumento();
  void RadioSi();
  void RadioNo();
  void RadioMancomunadas();
  void RadioUsuariosGrupos();
  void Condiciones();
  void VisorElegido();
  void ActualizaEnvio();
  void Examina(int pestana);
  int IndiceProposito() const;
  std::string Proposito() const;
  std::string Modo() const;
  std::string Nombre() const;
  void PonTextoPestana(int pestana, const std::string& texto);
  std::string TextoPestana(int pestana) const;

  CamposAplicacion campos_;
  PanelDesplazable* panel_ = nullptr;
  QLineEdit* nombre_ = nullptr;            // 1003
  QComboBox* proposito_ = nullptr;         // 1007
  QComboBox* modo_ = nullptr;              // 1169
  QCheckBox* documento_ = nullptr;         // 1024
  QRadioButton* usuariosGrupos_ = nullptr; // 1218
  QCheckBox* orden_ = nullptr;             // 1012
  QRadioButton* mancomunadas_ = nullptr;   // 1219
  QPushButton* condiciones_ = nullptr;     // 1134
  QTabWidget* pestanas_ = nullptr;         // 1198
  CPaginaDirectorio* paginas_[5] = {};     // tabs 0, 1, 3, 4 (2 is the sending page)
  CPaginaEnvio* envio_ = nullptr;
  // Each tab's path as it was put there: its bytes and the text shown. A
  // path the user has not changed is read back byte for byte, also where
  // its bytes are no UTF-8 (a directory named after a cp1252 application
  // name) and its text cannot say them.
  struct RutaPuesta {
    std::string bytes;
    QString mostrada;
  };
  RutaPuesta rutas_[5];
  QGroupBox* grupoVisor_ = nullptr;
  QComboBox* visor_ = nullptr;             // 1112
  QLineEdit* importe_ = nullptr;           // 1011
  QCheckBox* cadena_ = nullptr;            // 1111
  QCheckBox* revocacion_ = nullptr;        // 1113
  QRadioButton* si_ = nullptr;             // 1216
  QRadioButton* no_ = nullptr;             // 1217
  QCheckBox* automatica_ = nullptr;        // 1013
  QGroupBox* grupoPosterior_ = nullptr;    // 1250
  QLineEdit* posterior_ = nullptr;         // 1115
  QLineEdit* email_ = nullptr;             // 1032
  QCheckBox* sinHabilitacion_ = nullptr;   // 1128 (hidden)
  QCheckBox* mancomunada_ = nullptr;       // 1129 (hidden)
  QComboBox* lista1127_ = nullptr;         // 1127 (hidden)
};

}  // namespace qz::admin
