// The main dialog of the SEPA viewers: one data file, one logical file at a
// time. The header of the logical file on display (1038), its pages (1017),
// its totals (1019), the totals of the physical file, the fields found
// wrong in red with the red note (1047), and three buttons:
//
//   1     "Firmar", or "Siguiente" while logical files remain to be seen;
//         "Firmar" ends the dialog with IDOK (the file is accepted)
//   2     "Cancelar" ends it; when the file is only shown, "Siguiente"
//         while logical files remain, then "Aceptar", which ends it
//   1050  the PDF report of the logical files seen so far
//
// The close box always ends the dialog, never pages. Every end but
// "Firmar" is IDCANCEL.
//
// The viewer's record reader does the reading and checking; each logical
// file is read on a worker (TrabajoLector.h) while the lists show nothing
// and the buttons that page, accept or export wait; the messages of the
// read (the errors found) are shown once its lists are. Paging and closing
// stop a read that is still running first. A structural error of the file
// ends the process with its code (-1) after its message.
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "apps/viewers/dialogos/PlantillasSepa.h"
#include "apps/viewers/dialogos/TrabajoLector.h"
#include "apps/viewers/shell/AplicacionVisor.h"
#include "ui/common/ModeloTabla.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace qz::ui {
class TablaMarcada;
}

namespace qz::visores {

class CDlgTabCtrl;
class TablaLector;

class CVisorSepaDlg : public QDialog, public DialogoVisor {
  Q_OBJECT

 public:
  CVisorSepaDlg(const PlantillaVisorSepa& plantilla, std::unique_ptr<qz::lectores::CLectorRegistros> lector,
                QWidget* padre = nullptr);
  ~CVisorSepaDlg() override;

  // Runs the dialog modally on `ruta`: IDOK when the user pressed
  // "Firmar", IDCANCEL otherwise. With `pdfDesatendido` nothing is shown:
  // every logical file is read into `informe`.
  int Ejecuta() override;

  // What the dialog shows now (tests look at it).
  int SiguienteFicheroLogico() const { return siguiente_; }
  int FicherosLogicos() const { return cuenta_; }
  bool Leyendo() const { return trabajo_.Ocupado(); }
  int Paginas() const;
  CDlgTabCtrl* Pagina(int k) const;

  void AcercaDe();

 protected:
  void reject() override;  // Esc: as button 2
  void closeEvent(QCloseEvent* evento) override;

 private:
  void OnInitDialog();
  void OnOK();
  void OnCancel();
  void OnGenerarPdf();
  // Reads logical file `i` on the worker; `despues` runs once it is shown.
  void LeeFicheroLogico(int i, std::function<void()> despues);
  void Inicio();
  // One tab page per page of the reader's model.
  void AjustaPaginas();
  // What every finished read does on the GUI thread; false when the
  // dialog ended.
  bool Entrega(TrabajoLector::Resultado& r);
  // The reader's model in the lists (null: none, while it is read).
  void MuestraModelo(bool si);
  void MuestraPaginaSeleccionada();
  void ActualizaBotones();
  void Termina(int resultado);
  void AbreDetalle(int pagina, int bloque, int fila, const std::string& texto);
  // SEPA 19: the debits of block `bloque` into page `k`'s lower list.
  void ElijeBloque(int k, int bloque);
  // Stops the debits fill and lets go of the lists it made.
  void SueltaAdeudos();
  void EmpiezaEspera();
  void TerminaEspera();

  const PlantillaVisorSepa& plantilla_;
  std::unique_ptr<qz::lectores::CLectorRegistros> lector_;
  TrabajoLector trabajo_;
  TrabajoLector trabajoAdeudos_;  // SEPA 19 presentations: a page's debits
  // Per page, the debits list a worker filled (shown by the page).
  std::vector<std::unique_ptr<qz::lectores::Lista>> adeudos_;
  std::atomic<int> sigue_{1};  // the wait window's go-on flag
  std::unique_ptr<QDialog> ventanaEspera_;  // the wait window of the first read

  int siguiente_ = 0;  // the next logical file to read; the one shown is siguiente_ - 1
  int cuenta_ = 0;     // logical files of the data file
  bool cursorEspera_ = false;

  QLabel* nota_ = nullptr;
  QPushButton* aceptar_ = nullptr;   // 1
  QPushButton* cancelar_ = nullptr;  // 2
  QPushButton* pdf_ = nullptr;       // 1050
  QTabWidget* pestanas_ = nullptr;   // 1017
  std::vector<QGroupBox*> marcos_;
  std::vector<CDlgTabCtrl*> paginas_;
  std::unique_ptr<TablaLector> cabecera_;  // 1038
  std::unique_ptr<TablaLector> totales_;   // 1019
  qz::ui::TablaSimple fisico_;             // the physical-file totals
  qz::ui::TablaMarcada* vistaFisico_ = nullptr;
};

// "1.244,50": an amount in cents as the dialogs show totals.
std::string TextoImporte(std::int64_t centimos);

}  // namespace qz::visores
