// The main dialog of the SEPA viewers (DlgVisor.h: the paging, the
// buttons, the reads on a worker): the header of the logical file on
// display (1038), its pages (1017), its totals (1019), the totals of the
// physical file, the fields found wrong in red with the red note (1047).
// The close box always ends the dialog, never pages. The SEPA 19 viewers
// read their first logical file, and make the report of "Generar PDF",
// behind a wait window that gives up on the file when cancelled, and fill
// a page's debits on a worker of their own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "apps/viewers/dialogos/DlgVisor.h"
#include "apps/viewers/dialogos/PlantillasSepa.h"
#include "ui/common/ModeloTabla.h"

class QGroupBox;
class QTabWidget;

namespace qz::ui {
class TablaMarcada;
}

namespace qz::visores {

class CDlgTabCtrl;
class MarcoColor;
class TablaLector;

class CVisorSepaDlg : public CDlgVisor {
  Q_OBJECT

 public:
  CVisorSepaDlg(const PlantillaVisorSepa& plantilla, std::unique_ptr<qz::lectores::CLectorRegistros> lector,
                QWidget* padre = nullptr);
  ~CVisorSepaDlg() override;

  int Paginas() const;
  CDlgTabCtrl* Pagina(int k) const;

  void AcercaDe();

 private:
  void OnInitDialog() override;
  void MuestraModelo(bool si) override;
  void MuestraPaginaSeleccionada() override;
  // Stops the debits fill and lets go of the lists it made.
  void DetieneOtrosTrabajos() override;
  void CierraEspera() override;
  QWidget* FocoDuranteLectura() override;
  const char* AvisoPdf() const override;
  // SEPA 19: a plain box, with no icon.
  qz::TipoMensaje TipoAvisoPdf() const override;
  // SEPA 19: the wait window that says the PDF's content is being made.
  std::unique_ptr<QDialog> EsperaPdf(std::function<void()> alCancelar) override;
  std::string InformeVisualizado() const override;

  // One tab page per page of the reader's model.
  void AjustaPaginas();
  void AbreDetalle(int pagina, int bloque, int fila, const std::string& texto);
  // SEPA 19: the debits of block `bloque` into page `k`'s lower list.
  void ElijeBloque(int k, int bloque);

  const PlantillaVisorSepa& plantilla_;
  TrabajoLector trabajoAdeudos_;  // SEPA 19 presentations: a page's debits
  // Per page, the debits list a worker filled (shown by the page).
  std::vector<std::unique_ptr<qz::lectores::Lista>> adeudos_;
  std::atomic<int> sigue_{1};  // the wait windows' go-on flag
  std::unique_ptr<QDialog> ventanaEspera_;  // the wait window of the first read

  QTabWidget* pestanas_ = nullptr;  // 1017
  std::vector<MarcoColor*> marcos_;
  std::vector<CDlgTabCtrl*> paginas_;
  std::unique_ptr<TablaLector> cabecera_;  // 1038
  std::unique_ptr<TablaLector> totales_;   // 1019
  qz::ui::TablaSimple fisico_;             // the physical-file totals
  qz::ui::TablaMarcada* vistaFisico_ = nullptr;
};

}  // namespace qz::visores
