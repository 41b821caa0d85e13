// ExportaDN's window: the main frame (tool bar, status bar, menus) around
// the certificate form (store buttons, list, hand-over buttons), and the
// mail dialog.
#pragma once

#include <QDialog>
#include <QMainWindow>

#include <ctime>
#include <string>
#include <vector>

#include "apps/exportdn/ExportaDN.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace qz::exportadn {

// "Enviar email": the recipient, the subject and a text put before the
// identity.
class CDlgEmail : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgEmail(QWidget* padre = nullptr);
  std::string m_sDireccion, m_sAsunto, m_sTexto;
  void accept() override;

 private:
  QLineEdit *direccion_, *asunto_;
  QPlainTextEdit* texto_;
};

class CExportaDNView : public QWidget {
  Q_OBJECT
 public:
  CExportaDNView(const Argumentos& argumentos, QWidget* padre);

  // The store buttons' listing (kind: 0 own, 1 third parties, 2
  // intermediate authorities, 3 root authorities; -1 keeps the kind).
  void ListaCertificados(const std::string& prefijo, const std::string& titulo, int tipo);
  // The hand-over text of the selected certificate; empty (after a box)
  // without a selected row.
  std::string DameTextoSeleccion();
  void VerCertificado();
  void CopiarPortapapeles();
  void GenerarFichero();
  void EnviarEmail();
  void Seleccionar();

  const std::vector<FilaCertificado>& Filas() const { return filas_; }
  QTableWidget* Lista() const { return lista_; }
  // The day the expiry warnings count from (today unless a test sets it).
  std::time_t m_hoy;

 signals:
  void Cierra();

 private:
  bool HayMarca(const char* aviso);
  // Without an installation's mail account: the desktop's mail program
  // (xdg-email) gets the mail; the outcome is shown when it ends.
  void EnviaProgramaCorreo(const std::string& destinatarios, const std::string& asunto, const std::string& cuerpo);
  void MuestraResultadoCorreo(bool enviado);
  // The one box of a mail the desktop's program did not take: the error
  // text and its cause.
  void MuestraFalloProgramaCorreo(const std::string& causa);
  Argumentos argumentos_;
  std::vector<FilaCertificado> filas_;
  int tipoAlmacen_ = 0;
  QTableWidget* lista_;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(const Argumentos& argumentos);
  CExportaDNView* Vista() const { return vista_; }
  // "Guardar como...": the (empty) document to a file the user chooses.
  void GuardarComo();
  void AcercaDe();

 private:
  CExportaDNView* vista_;
};

}  // namespace qz::exportadn
