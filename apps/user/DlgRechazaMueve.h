// "Rechaza/mueve/elimina fichero de datos.": takes a data file out of an
// application, moving it to another directory (the file is rejected) or
// deleting it; its signature files go with it and, on deletion, its
// comments. The caller sets the members, runs the dialog and reads
// m_iHecho.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>

#include "core/workflow/FicherosAplicacionQZ.h"

class QLineEdit;
class QPushButton;

namespace qz::user {

class CDlgRechazaMueve : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgRechazaMueve(QWidget* padre = nullptr);

  // Set by the caller.
  std::string m_sUsuario;
  std::string m_sRutaDatos;     // full path of the data file
  std::string m_sFichero;       // its name
  std::string m_sAplicacion;
  std::string m_sDestino;       // directory to move to
  int m_iPuedeMover = 0;        // 1: the destination can be changed
  // 1 once "Mover" or "Eliminar" was pressed.
  int m_iHecho = 0;

  void Mover();
  void Eliminar();
  void EligeDestino();
  // Deletes the data file's signature files, one box per file.
  void BorraFicherosFirma();
  // Deletes the data file's comment files; how many.
  int BorraComentarios();
  // A box with the text, a line feed and the system's text for errno.
  static void MuestraErrorSistema(const std::string& texto, int error);

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  void LeeControles();
  void BorraFirma(const std::string& ruta, bool comillaInicial);

  CFicherosAplicacionQZ flujo_;
  bool mostrado_ = false;
  QLineEdit *fichero_, *aplicacion_, *destino_;
  QPushButton* examinar_;
};

}  // namespace qz::user
