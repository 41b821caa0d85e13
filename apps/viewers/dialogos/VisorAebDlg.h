// The main dialog of the AEB and confirming viewers, VisorEmbargos
// included (DlgVisor.h: the paging, the buttons, the reads on a worker):
// one logical file at a time, its header list at the top, its body lists
// (or VisorEuroBbva's ordering-party pages) in the middle, its totals at
// the bottom, the fields found wrong in red with the red note. The close
// box ends the dialog (in VisorEuroBbva it presses button 2). What differs
// between the viewers is in their row of PlantillasAeb.h.
//
// VisorEmbargos shows the progress of its first read. VisorEuroBbva's
// payments are filled on a second worker, stopped and joined before every
// read and before the dialog ends.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/viewers/dialogos/DlgVisor.h"
#include "apps/viewers/dialogos/PlantillasAeb.h"
#include "ui/common/ModeloTabla.h"

class QGroupBox;
class QProgressBar;
class QTabWidget;

namespace qz::visores {

class CPaginaOrdenante;
class MarcoColor;
class TablaAeb;

class CVisorAebDlg : public CDlgVisor {
  Q_OBJECT

 public:
  CVisorAebDlg(const PlantillaVisorAeb& plantilla, std::unique_ptr<qz::lectores::CLectorRegistros> lector,
               QWidget* padre = nullptr);
  ~CVisorAebDlg() override;

  // What the dialog shows now (tests look at it).
  bool LlenandoPagos() const { return trabajoPagos_.Ocupado(); }
  int Paginas() const { return static_cast<int>(paginas_.size()); }
  CPaginaOrdenante* Pagina(int k) const;
  // The report "Generar PDF" exports now.
  std::string InformeVisualizado() const override;

  void AcercaDe();

 private:
  void Construye();
  void OnInitDialog() override;
  void MuestraModelo(bool si) override;
  void MuestraPaginaSeleccionada() override;
  void DetieneOtrosTrabajos() override;
  void CierraEspera() override;  // the first read's progress goes
  void AntesDePaginar(int i, bool boton1) override;
  void DespuesDePaginar(bool boton1) override;
  void VistoConBoton1() override;
  bool CierreComoBoton2() const override { return plantilla_.cierreComoBoton2; }
  const char* AvisoPdf() const override;

  void AjustaPaginas();
  // The physical file's total where the viewer shows it.
  void MuestraTotalFisico();

  void VerDetalle();
  void ProveedorElegido();
  void ResaltaDesde(TablaAeb* origen, TablaAeb* destino);
  void BeneficiarioElegido(int k, int fila);
  // The progress of the first read (VisorEmbargos), on the GUI thread.
  void Progreso(long leidos);

  const PlantillaVisorAeb& plantilla_;
  TrabajoLector trabajoPagos_;  // VisorEuroBbva: a beneficiary's payments
  std::unique_ptr<qz::lectores::Lista> pagos_;  // and the list it filled
  int paginaPagos_ = -1;                        // the page that shows it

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
  std::vector<MarcoColor*> marcos_;
  MarcoColor* marcoCentro_ = nullptr;  // the first body list's frame
  MarcoColor* marcoFicheroLogico_ = nullptr;
  QLabel* leidos_ = nullptr;          // 1041
  QProgressBar* progreso_ = nullptr;  // 1021
  QPushButton* detalle_ = nullptr;    // 1037, "Ver detalle"
  QTabWidget* pestanas_ = nullptr;    // 1017
  std::vector<CPaginaOrdenante*> paginas_;
};

}  // namespace qz::visores
