// What an enabling file and an answer file say, shown to the user program
// and to the administrator program alike: CDlgInfoHabilitacion (who
// generated the enabling file and when, the settings it records, every data
// file with its signature files and signers) and CDlgInfoAceptacionRechazo
// (an acceptance, rejection or validation answer). The caller fills the
// members (or calls Llena) and runs the dialog through EjecutaModal.
//
// The two programs differ in a few texts and in the widths of the columns:
// FormaInfoHabilitacion carries them.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "core/workflow/RegistrosFlujo.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qz::ui {

struct FormaInfoHabilitacion {
  const char* botonCertificado;  // text of button 1032
  int blancos[3];                // blanks after each column title (current layout)
  // Which signer's entry gives a data file's one signature file (an
  // attached application): the last that carries it, else the first.
  bool firmaDelUltimo;
};
inline constexpr FormaInfoHabilitacion kInfoHabilitacionUsuario{"Ver certificado", {25, 25, 49}, false};
inline constexpr FormaInfoHabilitacion kInfoHabilitacionAdministrador{"Ver Certificado", {19, 14, 43}, true};

// The caption the certificate viewer gets for the signer of an enabling or
// answer file.
inline constexpr const char* kTituloCertificadoHabilitacion = "Certificado que ha Habilitado/Validado la Aplicación";

// The ditto mark of the rows that repeat the cell above: 16 blanks, a
// double quote, 16 blanks.
std::string MarcaIdem();

// The rows of a current-layout enabling record, three texts per row (data
// file, signature file, DN): a row per signer of each data file (its name
// and signature file on the first, the ditto mark after; one signature file
// for all signers of an attached application, shown once, from the first
// signer entry that carries it, or with `delUltimo` from the last), then a
// row (name, condition, condition) when the entry has a condition text that
// does not begin with a blank. The enabling-file reader keeps that one file
// in the first signer entry, so both give it; the entries of a record made
// otherwise may differ. `deNombres`, when given, gets a mark per text: true
// for a file's name (shown as NombreAQString gives it), false for a ditto
// mark, a condition or a DN.
std::vector<std::string> FilasHabilitacion(const t_FicheroHabilitacion& registro, bool delUltimo = false,
                                           std::vector<bool>* deNombres = nullptr);

class CDlgInfoHabilitacion : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgInfoHabilitacion(const FormaInfoHabilitacion& forma = kInfoHabilitacionUsuario,
                                QWidget* padre = nullptr);

  // Fill from a record read by DameInformacionCompletaFichHabilitacion
  // (current layout) or its older-layout reader. `fichero` is the enabling
  // file's name in the signature directory, or its full path.
  void Llena(const t_FicheroHabilitacion& registro, const std::string& aplicacion, const std::string& fichero);
  void LlenaAntiguo(const t_FicheroHabilitacionAntiguo& registro, const std::string& aplicacion);

  std::string m_sFirmante, m_sFecha, m_sFichero, m_sCertificado, m_sModo, m_sAplicacion;
  int m_iComprimida = 0;
  int m_iAttached = 0;
  int m_iFormatoActual = 1;
  std::vector<std::string> m_Filas;                      // current layout, three per row
  std::vector<bool> m_FilasNombres;                      // which of m_Filas are files' names
  std::vector<std::string> m_Datos, m_Firmas, m_DNs;     // older layout

  // "Ver certificado": verifies the enabling file and shows its signer's
  // certificate (validated first when the application checks
  // certificates); nothing when it does not verify.
  void VerCertificado();

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  void MuestraMiembros();
  FormaInfoHabilitacion forma_;
  bool mostrado_ = false;
  QTableWidget* lista_;
  QLineEdit *firmante_, *fecha_, *fichero_, *certificado_;
  QCheckBox *comprimida_, *attached_;
  QLabel* modo_;
};

class CDlgInfoAceptacionRechazo : public QDialog {
  Q_OBJECT
 public:
  explicit CDlgInfoAceptacionRechazo(const FormaInfoHabilitacion& forma = kInfoHabilitacionUsuario,
                                     QWidget* padre = nullptr);

  // Fill from a record read by DameInformacionCompletaFichValRech; the
  // enabling path is what button 1039 opens (empty: no button).
  void Llena(const t_FicheroValRech& registro, const std::string& aplicacion, const std::string& habilitacion);

  std::string m_sFirmante, m_sFecha, m_sFichero, m_sObservaciones, m_sAplicacion, m_sHabilitacion;

  void VerCertificado();
  // Button 1039: the enabling file generated at emission.
  void VerHabilitacion();

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  FormaInfoHabilitacion forma_;
  bool mostrado_ = false;
  QLineEdit *firmante_, *fecha_, *fichero_;
  QLabel* observaciones_;
  QPushButton* habilitacion_;
};

// Reads an enabling file (current layout first, then the older one) and
// shows it in CDlgInfoHabilitacion; when neither reader accepts it, the box
// "No se puede mostrar el fichero de habilitación...". False then.
bool MuestraFicheroHabilitacion(const std::string& aplicacion, const std::string& ruta,
                                const FormaInfoHabilitacion& forma, QWidget* padre);

}  // namespace qz::ui
