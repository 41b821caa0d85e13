// What every viewer's main dialog shares: one data file, one logical file
// at a time, and three buttons: 1 and 2, which page and end the dialog as
// its session says (SesionVisor.h: what they read, what a press does), and
// PDF, the report of the logical files seen so far.
//
// Esc acts as button 2; the close box ends the dialog unless the viewer
// has it press button 2.
//
// The viewer's record reader does the reading and checking; each logical
// file is read on a worker (TrabajoLector.h) while the lists show nothing
// and the buttons that page, accept or export wait; "Cancelar" and the
// close box stay live: they stop the read and join its worker before the
// dialog ends. The messages of a read (the errors found) are shown once its
// lists are. A structural error of the file ends the process with its code
// (-1) after its message, from the GUI thread.
//
// A viewer's dialog derives from this class, builds its lists and the
// buttons (CreaBotones), and says what it shows (MuestraModelo) and what
// it does beside the paging (the hooks below).
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/viewers/dialogos/TrabajoLector.h"
#include "apps/viewers/shell/AplicacionVisor.h"
#include "apps/viewers/shell/SesionVisor.h"
#include "platform/mensajes.h"

class QLabel;
class QLayout;
class QPushButton;

namespace qz::visores {

class CDlgVisor : public QDialog, public DialogoVisor {
  Q_OBJECT

 public:
  // Runs the dialog modally on `ruta`: IDOK when the user pressed
  // "Firmar", IDCANCEL otherwise. With `pdfDesatendido` nothing is shown:
  // every logical file is read into `informe`.
  int Ejecuta() final;

  // What the dialog shows now (tests look at it).
  int SiguienteFicheroLogico() const { return sesion_.Siguiente(); }
  int FicherosLogicos() const { return sesion_.Ficheros(); }
  const SesionVisor& Sesion() const { return sesion_; }
  bool Leyendo() const { return trabajo_.Ocupado(); }

 protected:
  CDlgVisor(std::unique_ptr<qz::lectores::CLectorRegistros> lector, QWidget* padre);
  ~CDlgVisor() override;

  // The buttons (1, 2 and the PDF one, disabled until a logical file is
  // shown) and the hidden red note, in one row (FilaBotones) for the
  // dialog's layout: the PDF button left, 1 and 2 in the middle, the note
  // right (it wraps when the window is narrow). The rectangles are the
  // template's, in dialog units: the dialog's size and the buttons'.
  struct Botones {
    int idPdf;
    const char* textoPdf;
    QRect pdf, firmar, cancelar;
    int idNota;
    const char* nota;
    QRect posicionNota;
  };
  void CreaBotones(const Botones& b);
  QLayout* FilaBotones() const { return filaBotones_; }

  // --- What the viewer adds to the paging.
  // Before the modal loop: fonts, colours, title, then LeePrimero.
  virtual void OnInitDialog() = 0;
  // The reader's model in the lists (false: none, while a read runs).
  virtual void MuestraModelo(bool si) = 0;
  // After every read, once the model is shown: the page on display.
  virtual void MuestraPaginaSeleccionada() {}
  // Its own workers: stopped before every read and when the dialog ends.
  virtual void DetieneOtrosTrabajos() {}
  // A wait window or progress of the first read: gone once a read ends and
  // when the dialog ends.
  virtual void CierraEspera() {}
  // A button pages to logical file `i` (1: button 1, else button 2), before
  // the read and once it is shown.
  virtual void AntesDePaginar(int /*i*/, bool /*boton1*/) {}
  virtual void DespuesDePaginar(bool /*boton1*/) {}
  // The last "Siguiente" of button 1 turned it into "Firmar".
  virtual void VistoConBoton1() {}
  // The close box presses button 2 (and so pages when the file is only
  // shown) instead of ending the dialog.
  virtual bool CierreComoBoton2() const { return false; }
  // Where the focus goes while a read runs.
  virtual QWidget* FocoDuranteLectura() { return this; }
  // "Generar PDF": the notice before the export (null: none), the window
  // shown while the report is put together (null: none; it goes when the
  // report is made, before the file dialog) and the text.
  //
  // Without a window the text is made at once. With one it is made on the
  // worker, so that the window takes Esc and its close box meanwhile:
  // cancelling it runs `alCancelar` (which stops that work) and then gives
  // up on the file as the window says. InformeVisualizado then runs on the
  // worker: it reads the reader, and of the window only what no input can
  // change while the window is up (the logical files seen).
  virtual const char* AvisoPdf() const = 0;
  // The kind of box that notice is.
  virtual qz::TipoMensaje TipoAvisoPdf() const { return qz::TipoMensaje::Informacion; }
  virtual std::unique_ptr<QDialog> EsperaPdf(std::function<void()> alCancelar) {
    (void)alCancelar;
    return nullptr;
  }
  virtual std::string InformeVisualizado() const = 0;

  // Opens the file and reads logical file 0 on the worker: `preparacion`
  // runs there between the two (the physical file's totals), `mostrado` on
  // the GUI thread once the buttons say how many there are, before the
  // model is shown.
  void LeePrimero(std::function<void()> preparacion, std::function<void()> mostrado);
  // Reads logical file `i` on the worker, paged by button 1 or 2;
  // `despues` runs once it is shown, told whether the file is now seen.
  void LeeFicheroLogico(int i, std::function<void(bool)> despues, bool boton1);
  // What every finished piece of work does on the GUI thread; false when
  // the dialog ended.
  bool Entrega(TrabajoLector::Resultado& r);
  void ActualizaBotones();
  void Termina(int resultado);
  // Stops the reads (the derived dialog calls it first in its destructor).
  void DetieneTodo();
  // Runs `f` on the GUI thread; when it meets a structural error the
  // process ends (and the dialog): false. A file found changed since it was
  // read (RegistroCambiado) is said first (FicheroCambiado).
  bool SinFinProceso(const std::function<void()>& f);
  // The data file no longer holds what was read and checked: `texto` in a
  // box, then the end of the process with -1 and of the dialog, once.
  void FicheroCambiado(const std::string& texto);
  // The about box: the three texts (1041, 1043, 1042) top down.
  void MuestraAcercaDe(const std::string& titulo, const std::string& boton,
                       const std::vector<std::pair<int, std::string>>& lineas);

  void reject() override;  // Esc: as button 2
  void closeEvent(QCloseEvent* evento) override;

  std::unique_ptr<qz::lectores::CLectorRegistros> lector_;
  TrabajoLector trabajo_;
  SesionVisor sesion_;
  QLabel* nota_ = nullptr;
  QPushButton* aceptar_ = nullptr;   // 1
  QPushButton* cancelar_ = nullptr;  // 2
  QPushButton* pdf_ = nullptr;
  // Buttons that want a logical file on screen and no read running ("Generar
  // PDF", "Ver detalle").
  std::vector<QPushButton*> conFichero_;

 private:
  void OnOK();
  void OnCancel();
  // Does what a press asked (`boton1`: of button 1) and shows the buttons.
  void Haz(SesionVisor::Paso paso, bool boton1);
  void PintaBotones();
  void OnGenerarPdf();
  // The report of "Generar PDF" into `texto`, behind the viewer's wait
  // window when it has one; false when the user gave up on the file there
  // (or the dialog ended meanwhile).
  bool InformePdf(std::string& texto);
  void EmpiezaEspera();
  void TerminaEspera();

  bool cursorEspera_ = false;
  bool cambioDicho_ = false;
  QLayout* filaBotones_ = nullptr;
};

// The physical file's total in cents from the logical files' totals the
// file library gives in cents (nothing: the reader's structural error).
std::int64_t CentimosTotales(const std::optional<std::vector<std::int64_t>>& totales,
                             const qz::lectores::CLectorRegistros& lector);

// "1.244,50": an amount in cents as the dialogs show totals.
std::string TextoImporte(std::int64_t centimos);

}  // namespace qz::visores
