// "Comentarios sobre el fichero...": the signed comments on one data file.
// In view mode the user reads them and picks one of their own to modify
// or delete ("Modificar" / "Borrar", links only in their own blocks); in
// the other modes the user writes a new comment or changes the chosen one.
// The dialog only shows and asks: the main view reads, signs and deletes
// the comment files.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QTextBrowser;
class QUrl;

namespace qz::ui {
class CEtiquetaColor;
}

namespace qz::user {

// What separates the blocks of the comments text.
inline constexpr char kSeparadorComentarios[] = "\n****\r\n";
// The texts of the two links of a block the user may change.
inline constexpr char kEnlaceModificar[] = "Modificar";
inline constexpr char kEnlaceBorrar[] = "Borrar";

// One comment as the view lists it.
struct BloqueComentario {
  std::string autor;
  std::string fecha;    // "yyyy/mm/dd - hh:mm:ss"; empty when it could not be read
  std::string texto;    // the comment, or why it could not be read
  std::string fichero;  // the comment file's name; empty: rebuilt from the date line
  bool propio = false;  // the logged user's own: it carries the links
};

// The comments text of the blocks: author, date and text lines, the links'
// line in the user's own blocks, each block ended by the separator.
std::string TextoComentarios(const std::vector<BloqueComentario>& bloques);
// The name a comment is stored under: data file, author and the date
// line's digits ("NOMINA.TXT.ANA.20230517_090807.com.p7b"); a date line of
// another form gives whatever stands at those places.
std::string NombreComentario(const std::string& fichero, const std::string& autor, const std::string& fecha);
// A typed comment as it is signed and stored: one line, line breaks become
// blanks (a blank line between paragraphs one blank), no carriage returns,
// no trailing blanks, at most what the comment record holds.
std::string TextoComentarioGuardado(std::string escrito);

class CDlgComentarios : public QDialog {
  Q_OBJECT

 public:
  enum Modo { kVer = 0, kNuevo = 1, kModificar = 2, kBorrar = 3 };

  explicit CDlgComentarios(QWidget* padre = nullptr);

  // Set by the caller: the data file, the mode, the blocks (view mode) or
  // the comment being written (the other modes) and the heading.
  std::string m_sFichero;
  std::string m_sComentarios;
  std::string m_sCabecera;
  std::vector<BloqueComentario> m_Bloques;
  int m_iModo = kVer;
  // Read by the caller: after a link, the mode it chose, the comment file's
  // name in m_sFichero and the chosen comment's text; after "Publicar" in
  // modes 1 and 2, the typed text in m_sComentarios.
  std::string m_sComentarioElegido;
  int m_iNumComentarios = 0;

  QTextBrowser* Comentarios() const { return texto_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  void MuestraBloques();
  void Enlace(const QUrl& destino);

  bool mostrado_ = false;
  QLabel* fichero_;
  QTextBrowser* texto_;
  qz::ui::CEtiquetaColor* cabecera_;
};

}  // namespace qz::user
