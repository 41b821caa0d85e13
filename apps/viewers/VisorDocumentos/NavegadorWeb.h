// The browser of the document viewer: shows one local file (text, HTML,
// image or PDF), reports the start and the end of loading it and its title,
// and prints it with a page header and footer.
//
// Only what is on this machine is shown: a page's images and style sheets
// come from local files, nothing is fetched from a network, no script runs,
// and a link to another place is not followed, so the document the user
// signs is the one that was shown.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QDateTime>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <string>

class QPrinter;
class QStackedLayout;
class QLabel;

namespace Poppler {
class Document;
}

namespace qz::visores {

enum class TipoDocumento { Texto, Html, Imagen, Pdf, Binario };

// The kind of a file from its first bytes and its name.
TipoDocumento DetectaTipo(const QByteArray& inicio, const QString& ruta);
// A text file's or page's characters: a byte-order mark, or a page's
// declared charset, decides; otherwise UTF-8 when the bytes are valid UTF-8,
// else cp1252 (as the platform's browser reads unmarked text).
QString DecodificaTexto(const QByteArray& bytes, bool html);

// A page header or footer from the browser's page-setup codes: &w the window
// title, &u the address, &d and &D the date (short, long), &t and &T the
// time, &p the page number, &P the number of pages, && an ampersand, and &b
// breaks: text after one &b is right-aligned, text between two is centred.
struct LineaPagina {
  QString izquierda;
  QString centro;
  QString derecha;
};
struct DatosPagina {
  QString titulo;
  QString url;
  int pagina = 1;
  int paginas = 1;
  QDateTime momento;
};
LineaPagina ExpandeCodigos(const QString& codigos, const DatosPagina& datos);

// The text view: resources only from local files, links not followed.
class NavegadorTexto : public QTextBrowser {
  Q_OBJECT

 public:
  explicit NavegadorTexto(QWidget* padre = nullptr);
  // The directory relative names of the page are taken from.
  void PonBase(const QUrl& base) { base_ = base; }
  QVariant loadResource(int tipo, const QUrl& nombre) override;

 private:
  void Enlace(const QUrl& url);
  QUrl base_;
};

class VistaPdf;

class CNavegadorWeb : public QWidget {
  Q_OBJECT

 public:
  explicit CNavegadorWeb(QWidget* padre = nullptr);
  ~CNavegadorWeb() override;

  // Starts showing the file at `ruta` (bytes as the file system has them):
  // AntesDeNavegar now, the file is read when control returns to the event
  // loop, then TituloCambiado and NavegacionCompletada. A file that cannot
  // be shown leaves a notice and completes at "about:blank".
  void Navega(const std::string& ruta);
  // Prints what is shown: the print dialog (through the dialog seam), then
  // ImprimeEn on the printer chosen. Nothing when nothing is shown.
  void Imprime(const QString& cabecera, const QString& pie);
  // Prints on `impresora` with a header and a footer on every page.
  void ImprimeEn(QPrinter& impresora, const QString& cabecera, const QString& pie);

  bool HayDocumento() const { return hayDocumento_; }
  TipoDocumento Tipo() const { return tipo_; }
  QString Titulo() const { return titulo_; }

 signals:
  void AntesDeNavegar(const QString& url);
  void NavegacionCompletada(const QString& url);
  void TituloCambiado(const QString& titulo);

 private:
  void Carga(const QString& ruta);
  void Aviso(const QString& texto);

  QStackedLayout* pila_;
  NavegadorTexto* texto_;
  VistaPdf* pdf_;
  std::unique_ptr<Poppler::Document> documentoPdf_;
  QImage imagen_;
  TipoDocumento tipo_ = TipoDocumento::Binario;
  bool hayDocumento_ = false;
  QString titulo_;
  QString url_;
};

}  // namespace qz::visores
