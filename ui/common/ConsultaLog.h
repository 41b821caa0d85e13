// The secure-log query of the user and administrator programs: the records
// of "userqz.log" from a date and time on, for every application or one,
// the log header, the enabling or answer file a record names, and the
// integrity check of the whole log (CompruebaIntegridad, which the
// programs also run without showing the dialog).
#pragma once

#include <QDialog>

#include <ctime>
#include <string>
#include <string_view>

#include "core/profiles/SecureLogQZ.h"
#include "ui/common/GestionLista.h"
#include "ui/common/InfoHabilitacion.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qz::ui {

// What differs between the programs.
struct FormaConsultaLog {
  const char* titulo;
  const char* etiquetaAplicacion;
  int idAplicaciones;      // control id of the application list
  bool aplicacionesOrdenadas;
  const FormaInfoHabilitacion* info;  // the information dialogs a record opens
};
inline constexpr FormaConsultaLog kConsultaLogUsuario{"Consulta de log Usuario Quillex/QZ", "Aplicación QUILLEX/QZ",
                                                      1004, false, &kInfoHabilitacionUsuario};
inline constexpr FormaConsultaLog kConsultaLogAdministrador{"Consulta de log ", "Aplicación Quillex/QZ", 1025, true,
                                                            &kInfoHabilitacionAdministrador};

// The input help of the date ("yyyy/mm/dd") and time ("hh:mm:ss") edits:
// the digits typed, rebuilt with their separators, trailing blanks cut.
// `cursor` (the caret in `texto`) comes back as the caret in the result: after
// the same digits, and past a separator that follows them when something
// was typed.
std::string AyudaEntrada(std::string_view texto, bool hora, int& cursor);
// "yyyy/mm/dd-hh:mm:ss" as the query takes it: true with the local time in
// *momento; false for a date the query refuses (year before 2000, month
// outside 1-12, day outside 1-31, February past 29, April, June, September
// and November past 30). No leap-year rule: 2023/02/29 is taken (as March 1).
bool MomentoConsulta(const std::string& fecha, const std::string& hora, std::time_t* momento);
// The file a record's text names: what follows the first ": " after
// "Fichero"; empty when there is none.
std::string FicheroDeRegistro(std::string_view texto);

class CDlgConsultaLog : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgConsultaLog(const FormaConsultaLog& forma = kConsultaLogUsuario, QWidget* padre = nullptr);
  ~CDlgConsultaLog() override;

  // The integrity check and its message: "Comprobado el Registro de
  // Cabecera y N Registros de Log..." or the log's error. The count, or
  // what the check returned (0 or below) on failure.
  int CompruebaIntegridad();
  // "Consultar", "Ver detalle del registro".
  void Consulta();
  void VerDetalle();

  std::string m_sFecha;   // "yyyy/mm/dd"
  std::string m_sHora;    // "hh:mm:ss"
  std::string m_sAplicacion;

  // The rows of the query: date, time, application, text.
  const FilasLista& Registros() const { return lista_->Filas(); }

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  void LeeControles();
  void EntradaEditada(QLineEdit* campo, bool hora);
  FormaConsultaLog forma_;
  bool mostrado_ = false;
  CSecureLogQZ log_;
  // The records' list sorts by a column as the programs' other lists do.
  CGestionLista gestion_;
  CListaGestionada* lista_;
  QComboBox* aplicaciones_;
  QLineEdit *fecha_, *hora_;
  QLabel *cuenta_, *ultima_;
};

}  // namespace qz::ui
