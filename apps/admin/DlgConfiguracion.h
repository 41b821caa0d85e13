// The general configuration: "config.cfg" (first automatic signature, the
// server's port, the general sending directory, the mail settings) and
// "cnx.cfg" (the configuration and file servers' shares), on three pages.
// It tests the mail account by sending a test mail, and a server by
// opening, reading and closing its share with the typed credentials.
#pragma once

#include <QDialog>
#include <QWidget>

#include <string>

#include "core/profiles/RegistrosPerfiles.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace qz::admin {

class CPaginaVarios : public QWidget {
  Q_OBJECT
 public:
  explicit CPaginaVarios(QWidget* padre);
  QCheckBox* primeraFirma;  // 1215
  QLineEdit* puerto;        // 1255
  QLineEdit* dirEnvio;      // 1256
};

class CPaginaCorreo : public QWidget {
  Q_OBJECT
 public:
  explicit CPaginaCorreo(QWidget* padre);
  QCheckBox* servicios;     // 1111
  QCheckBox* userQZ;        // 1226
  QRadioButton* outlook;    // 1121
  QRadioButton* smtp;       // 1122
  QLineEdit* servidor;      // 1123
  QLineEdit* puerto;        // 1154
  QLineEdit* remitente;     // 1212
  QLineEdit* usuario;       // 1210
  QLineEdit* password;      // 1211
  QLineEdit* repetida;      // 1213
  QPushButton* comprobar;   // 1249
};

class CPaginaConexion : public QWidget {
  Q_OBJECT
 public:
  explicit CPaginaConexion(QWidget* padre);
  struct Columna {
    QLineEdit* ip;
    QLineEdit* recurso;
    QLineEdit* dominio;
    QLineEdit* usuario;
    QLineEdit* password;
    QLineEdit* repetida;
    QPushButton* comprobar;
    QLabel* titulo;
  };
  QCheckBox* comun;  // 1111
  Columna perfiles;  // 1153, 1243, 1245, 1248, 1211, 1213, 1249; title 1254
  Columna ficheros;  // 1154, 1244, 1246, 1250, 1212, 1214, 1251; title 1253
};

class CDlgConfiguracion : public QDialog {
  Q_OBJECT
 public:
  // `aviso`: opened by the start-up check, which asks for the notice about
  // incoherent sending directories.
  explicit CDlgConfiguracion(QWidget* padre = nullptr, bool aviso = false);
  int Ejecuta();

  CPaginaVarios* Varios() const { return varios_; }
  CPaginaCorreo* Correo() const { return correo_; }
  CPaginaConexion* Conexion() const { return conexion_; }
  QTabWidget* Pestanas() const { return pestanas_; }

 public slots:
  void accept() override;

 private:
  void Carga();
  void ReglaUserQZ();
  void ReglaServicios();
  void ReglaSmtp();
  void ReglaOutlook();
  void ReglaComun();
  void PruebaSmtp();
  void PruebaConexion(bool perfiles);
  void HabilitaSmtp(bool si, bool vaciar);

  bool aviso_;
  QTabWidget* pestanas_;
  CPaginaVarios* varios_;
  CPaginaCorreo* correo_;
  CPaginaConexion* conexion_;
};

// The start-up check of the sending directories, once per process: the
// first signing application that sends and whose sending directory is not
// the general one + "/" + its name opens the configuration dialog with its
// notice. False when that dialog was cancelled.
bool CompruebaDirectoriosEnvio(int cuenta, const t_Aplicacion* aplicaciones);
// Lets the check run again (tests run several start-ups in one process).
void ReiniciaComprobacionEnvio();

}  // namespace qz::admin
