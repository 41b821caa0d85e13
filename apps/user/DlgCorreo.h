// "e-mail de notificación Quillex/QZ": the logged user tells other users
// that files wait for them. Recipients are picked among the local users
// (their addresses are appended) or typed; "Enviar" closes the dialog at
// once and the mail goes out on a worker, so the main window stays usable.
#pragma once

#include <QDialog>

#include <string>

#include "ui/common/DlgTrabajando.h"

class CPerfilesQZ;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace qz::user {

inline constexpr char kAsuntoNotificacion[] = "Notificación de QUILLEX/QZ";

class CDlgCorreo : public QDialog {
  Q_OBJECT

 public:
  // As the mail command opens it: the subject preset, the next signer of
  // the user's first relation in `aplicacion` (empty: any) proposed.
  CDlgCorreo(CPerfilesQZ& perfiles, const std::string& usuario, const std::string& aplicacion,
             QWidget* padre = nullptr);

  std::string m_sUsuario;
  std::string m_sAplicacion;
  std::string m_sDestinatario;  // the recipient choice's text
  std::string m_sDirecciones;   // each address followed by ";"
  std::string m_sMensaje;
  std::string m_sAsunto;

  // A recipient chosen in the list: that user's address is appended.
  void EligeDestinatario(const std::string& alias);

  void accept() override;

 private:
  void LeeControles();
  void MuestraMiembros();

  CPerfilesQZ& perfiles_;
  QComboBox* destinatario_;
  QLineEdit* direcciones_;
  QLineEdit* asunto_;
  QPlainTextEdit* mensaje_;
};

// Sends a notice on a worker that touches no window: the wait window
// "Enviando, espere..." and the result box belong to the GUI thread, which
// gets the outcome by a queued signal. Each send keeps its own copies of
// the texts. Returns at once.
void EnviaCorreoNotificacion(const std::string& direcciones, const std::string& asunto, const std::string& cuerpo);

}  // namespace qz::user
