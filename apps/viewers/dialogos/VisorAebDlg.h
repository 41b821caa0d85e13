// The main dialog of the AEB and confirming viewers (VisorEmbargos
// included): one data file, one logical file at a time. Its header list at
// the top, its body lists (or VisorEuroBbva's ordering-party pages) in the
// middle, its totals at the bottom, the fields found wrong in red with the
// red note, and three buttons:
//
//   1     "Firmar", or "Siguiente" while logical files remain to be seen;
//         "Firmar" ends the dialog with IDOK (the file is accepted)
//   2     "Cancelar" ends it; when the file is only shown, "Siguiente"
//         while logical files remain, then "Aceptar", which ends it
//   PDF   "Generar PDF": the report of the logical files seen so far
//
// The close box ends the dialog (in VisorEuroBbva it presses button 2).
// Every end but "Firmar" is IDCANCEL. What differs between the viewers is
// in their row of PlantillasAeb.h.
//
// The viewer's record reader reads and checks; each logical file is read
// on a worker (TrabajoLector.h) while the lists show nothing and the buttons
// that page, accept or export wait (VisorEmbargos shows the progress of
// its first read); "Cancelar" and the close box stay live: they stop the
// read and join its worker before the dialog ends. The messages of a read
// (the errors found) are shown once its lists are. VisorEuroBbva's payments
// are filled on a second worker, stopped and joined before every read and
// before the dialog ends. A structural error of the file ends the process
// with its code (-1) after its message.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/viewers/dialogos/PlantillasAeb.h"
#include "apps/viewers/dialogos/TrabajoLector.h"
#include "apps/viewers/shell/AplicacionVisor.h"
#include "ui/common/ModeloTabla.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace qz::visores {

class CPaginaOrdenante;
class TablaAeb;

class CVisorAebDlg : public QDialog, public DialogoVisor {
  Q_OBJECT

 public:
  CVisorAebDlg(const PlantillaVisorAeb& plantilla, std::unique_ptr<qz::lectores::CLectorRegistros> lector,
               QWidget* padre = nullptr);
  ~CVisorAebDlg() override;

  // Runs the dialog modally on `ruta`: IDOK when the user pressed
  // "Firmar", IDCANCEL otherwise. With `pdfDesatendido` nothing is shown:
  // every logical file is read into `informe`.
  int Ejecuta() override;

  // What the dialog shows now (tests look at it).
  int SiguienteFicheroLogico() const { return siguiente_; }
  int FicherosLogicos() const { return cuenta_; }
  bool Leyendo() const { return trabajo_.Ocupado(); }
  bool LlenandoPagos() const { return trabajoPagos_.Ocupado(); }
  int Paginas() const { return static_cast<int>(paginas_.size()); }
  CPaginaOrdenante* Pagina(int k) const;
  // The report "Generar PDF" exports now.
  std::string InformeVisualizado() const;

  void AcercaDe();

 protected:
  void reject() override;  // Esc: as button 2
  void closeEvent(QCloseEvent* evento) override;

 private:
  void Construye();
  void OnInitDialog();
  void OnOK();
  void OnCancel();
  void OnGenerarPdf();
  void Inicio();
  // Reads logical file `i` on the worker; `despues` runs once it is shown.
  void LeeFicheroLogico(int i, std::function<void()> despues);
  // What every finished read does on the GUI thread; false when the
  // dialog ended.
  bool Entrega(TrabajoLector::Resultado& r);
  // The reader's model in the lists (false: none, while it is read).
  void MuestraModelo(bool si);
  void AjustaPaginas();
  void MuestraPaginaSeleccionada();
  void ActualizaBotones();
  void Termina(int resultado);
  // The physical file's total where the viewer shows it.
  void MuestraTotalFisico();
  // A "Siguiente" of button 1 about to read logical file `i`: the heading
  // of the logical-file frame and the report.
  void EncabezaFicheroLogico(int i);

  void VerDetalle();
  void ProveedorElegido();
  void ResaltaDesde(TablaAeb* origen, TablaAeb* destino);
  void BeneficiarioElegido(int k, int fila);
  void SueltaPagos();
  // The progress of the first read (VisorEmbargos), on the GUI thread,
  // and its end (the progress controls go).
  void Progreso(long leidos);
  void FinPrimeraLectura();

  void EmpiezaEspera();
  void TerminaEspera();

  const PlantillaVisorAeb& plantilla_;
  std::unique_ptr<qz::lectores::CLectorRegistros> lector_;
  TrabajoLector trabajo_;
  TrabajoLector trabajoPagos_;  // VisorEuroBbva: a beneficiary's payments
  std::unique_ptr<qz::lectores::Lista> pagos_;  // and the list it filled
  int paginaPagos_ = -1;                        // the page that shows it

  int siguiente_ = 0;  // the next logical file to read; the one shown is siguiente_ - 1
  int cuenta_ = 0;     // logical files of the data file
  bool cursorEspera_ = false;
  std::string totalFisico_;                 // "1.234,56"
  std::string informeFinal_;                // appended to the report once "Firmar" shows
  std::map<int, std::string> encabezados_;  // per logical file, before its report section
  // The first read's progress: the records it will read (0 while they are
  // counted), those read so far, whether it runs (for the GUI thread and
  // for the worker) and whether a progress report is on its way to the GUI
  // thread.
  std::atomic<long> aLeer_{0};
  std::atomic<long> leidosHilo_{0};
  bool leyendoPrimero_ = false;
  std::atomic<bool> leyendoPrimeroHilo_{false};
  std::atomic<bool> progresoPendiente_{false};

  std::vector<std::unique_ptr<TablaAeb>> tablas_;
  qz::ui::TablaSimple fisico_;  // the physical file's list (1044)
  TablaAeb* cuerpo_ = nullptr;        // the body list with the detail
  TablaAeb* proveedores_ = nullptr;   // 1036 of the linked lists
  TablaAeb* vinculada_ = nullptr;     // 1037
  std::vector<QGroupBox*> marcos_;
  QGroupBox* marcoCentro_ = nullptr;  // the first body list's frame
  QGroupBox* marcoFicheroLogico_ = nullptr;
  QLabel* nota_ = nullptr;
  QLabel* leidos_ = nullptr;          // 1041
  QProgressBar* progreso_ = nullptr;  // 1021
  QPushButton* aceptar_ = nullptr;    // 1
  QPushButton* cancelar_ = nullptr;   // 2
  QPushButton* pdf_ = nullptr;
  QPushButton* detalle_ = nullptr;    // 1037, "Ver detalle"
  QTabWidget* pestanas_ = nullptr;    // 1017
  std::vector<CPaginaOrdenante*> paginas_;
};

}  // namespace qz::visores
