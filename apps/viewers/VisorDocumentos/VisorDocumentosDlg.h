// The document viewer's dialog: one file in the browser, and "Firmar"
// (accept), "Cancelar" and "Imprimir".
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace qz::visores {

class CNavegadorWeb;

class CVisorDocumentosDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CVisorDocumentosDlg(QWidget* padre = nullptr);
  ~CVisorDocumentosDlg() override;

  // Set before Ejecuta.
  std::string ruta;             // the file, bytes as the file system has them
  bool muestraAceptar = false;  // "Firmar" offered

  // Loads the file and runs the dialog modally: Accepted for "Firmar".
  int Ejecuta();

  // The about box of the program.
  void AcercaDe();

 protected:
  // The document is loaded once the window is up.
  void showEvent(QShowEvent* evento) override;

 private:
  void OnInitDialog();
  void OnImprimir();
  void AntesDeNavegar(const QString& url);
  void NavegacionCompletada(const QString& url);
  void EmpiezaEspera();
  void TerminaEsperas();

  QLabel* titulo_;
  CNavegadorWeb* navegador_;
  QPushButton* imprimir_;
  QPushButton* firmar_;
  QPushButton* cancelar_;
  int esperas_ = 0;  // wait cursors begun and not yet ended
  bool navegado_ = false;
};

// The program's start: the command line (the path, optionally after "-v"
// and a blank) gives the exit code, 0 when the user accepted the file or
// when no path was given, 1 otherwise.
int EjecutaVisorDocumentos(const std::string& linea);

}  // namespace qz::visores
