/*
 * Shows one local file in one of two stacked views, a text view for text, HTML, images and
 * notices, and a page view for PDF, and prints what is shown. Navega announces the address and
 * queues Carga, which picks the kind from the first bytes and the name, fills the view and emits
 * the title, then the completion. Failures go through Aviso, which completes at "about:blank".
 * Printing reads the state Carga left: the kind, the title and the loaded document or image. The
 * PDF view only borrows the Poppler document, so it must forget it before the document is
 * released.
 */
#include "apps/viewers/VisorDocumentos/NavegadorWeb.h"

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStringConverter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "platform/texto.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::ui::AQString;

namespace {

constexpr int kPuntosPorPulgada = 72;
constexpr int kDpiPantalla = 96;
// Pages of a PDF are rendered for the printer at no more than this.
constexpr int kDpiMaximoImpresion = 300;
constexpr int kSeparacionPaginas = 10;

// Only the bytes are lowered, so the prefix has to be given in lower case. Input shorter than the
// prefix simply compares unequal.
bool EmpiezaSinMayusculas(const QByteArray& bytes, const char* prefijo) {
  return bytes.left(static_cast<qsizetype>(std::strlen(prefijo))).toLower() == prefijo;
}

}  // namespace

// --- Kinds and text --------------------------------------------------------

TipoDocumento DetectaTipo(const QByteArray& inicio, const QString& ruta) {
  // Content is asked before the name: a PDF called "acta.txt" is still a PDF.
  if (inicio.startsWith("%PDF-")) return TipoDocumento::Pdf;
  const QString extension = QFileInfo(ruta).suffix().toLower();
  // UTF-16 text is full of zero bytes, so without this test the search for '\0' below would take
  // it for a binary file.
  const bool marcaUtf16 = inicio.startsWith("\xFF\xFE") || inicio.startsWith("\xFE\xFF");
  if (!marcaUtf16) {
    QBuffer buffer;
    buffer.setData(inicio);
    buffer.open(QIODevice::ReadOnly);
    if (!QImageReader::imageFormat(&buffer).isEmpty()) return TipoDocumento::Imagen;
    if (inicio.contains('\0')) return TipoDocumento::Binario;
  }
  // The extension counts only after the image and binary tests, so a picture named "foto.html" is
  // shown as a picture.
  if (extension == QStringLiteral("htm") || extension == QStringLiteral("html") || extension == QStringLiteral("xhtml"))
    return TipoDocumento::Html;
  QByteArray cuerpo = inicio;
  // A UTF-8 mark or blank lines ahead of the first tag must not hide it from the prefix tests.
  if (cuerpo.startsWith("\xEF\xBB\xBF")) cuerpo.remove(0, 3);
  cuerpo = cuerpo.trimmed();
  if (EmpiezaSinMayusculas(cuerpo, "<!doctype html") || EmpiezaSinMayusculas(cuerpo, "<html"))
    return TipoDocumento::Html;
  return TipoDocumento::Texto;
}

QString DecodificaTexto(const QByteArray& bytes, bool html) {
  // A byte-order mark wins over whatever charset the page declares.
  if (const auto marca = QStringConverter::encodingForData(bytes)) return QStringDecoder(*marca).decode(bytes);
  if (html) {
    // No declaration reads as UTF-8 here; any other declared charset of a
    // Western page is read as cp1252, as browsers read "iso-8859-1".
    const auto declarada = QStringConverter::encodingForHtml(bytes);
    if (declarada && *declarada != QStringConverter::Utf8 && *declarada != QStringConverter::Latin1 &&
        *declarada != QStringConverter::System)
      return QStringDecoder(*declarada).decode(bytes);
    // An empty optional, which Qt gives for a declared charset it has no converter for, also
    // compares unequal to Utf8 and ends here. Only pages taken as UTF-8 go on to the validity test
    // below.
    if (declarada != QStringConverter::Utf8) return AQString(std::string_view(bytes.constData(), bytes.size()));
  }
  const std::string_view v(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (qz::texto::EsUtf8Valido(v)) return QString::fromUtf8(bytes);
  return AQString(v);
}

// The text is gathered in pieces cut at each &b, and the number of pieces decides where they go.
// With the title "Acta" on page 2, "&w&b&b&p" gives "Acta", "" and "2": left, an empty centre and
// right.
LineaPagina ExpandeCodigos(const QString& codigos, const DatosPagina& datos) {
  const QLocale local;
  // It starts with one empty piece, so back() is valid from the first character on.
  QStringList partes{QString()};
  for (qsizetype i = 0; i < codigos.size(); ++i) {
    const QChar c = codigos[i];
    // An ampersand that ends the text has no code after it and is kept as a character.
    if (c != QLatin1Char('&') || i + 1 == codigos.size()) {
      partes.back() += c;
      continue;
    }
    const QChar codigo = codigos[++i];
    switch (codigo.unicode()) {
      case 'w': partes.back() += datos.titulo; break;
      case 'u': partes.back() += datos.url; break;
      case 'd': partes.back() += local.toString(datos.momento.date(), QLocale::ShortFormat); break;
      case 'D': partes.back() += local.toString(datos.momento.date(), QLocale::LongFormat); break;
      case 't': partes.back() += local.toString(datos.momento.time(), QLocale::ShortFormat); break;
      case 'T': partes.back() += datos.momento.time().toString(QStringLiteral("HH:mm:ss")); break;
      case 'p': partes.back() += QString::number(datos.pagina); break;
      case 'P': partes.back() += QString::number(datos.paginas); break;
      case 'b': partes.append(QString()); break;
      case '&': partes.back() += QLatin1Char('&'); break;
      // An unknown code is printed as written, ampersand included: "&x" stays "&x".
      default:
        partes.back() += c;
        partes.back() += codigo;
    }
  }
  LineaPagina linea;
  linea.izquierda = partes.value(0);
  if (partes.size() == 2) {
    linea.derecha = partes.value(1);
  } else if (partes.size() >= 3) {
    linea.centro = partes.value(1);
    // Pieces after a third one are joined to the right part, so no text is lost.
    linea.derecha = partes.mid(2).join(QString());
  }
  return linea;
}

// --- Text view -------------------------------------------------------------

NavegadorTexto::NavegadorTexto(QWidget* padre) : QTextBrowser(padre) {
  // A QTextBrowser would otherwise load the target of a clicked link into itself. The click still
  // arrives as anchorClicked, which Enlace answers.
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, &NavegadorTexto::Enlace);
}

QVariant NavegadorTexto::loadResource(int tipo, const QUrl& nombre) {
  // Images and style sheets of the page, from this machine only.
  if (tipo != QTextDocument::ImageResource && tipo != QTextDocument::StyleSheetResource) return {};
  // base_ is the page's own file, and resolving replaces its last segment: "foto.png" in
  // /tmp/a/pagina.html becomes /tmp/a/foto.png.
  const QUrl url = nombre.isRelative() ? base_.resolved(nombre) : nombre;
  // Any scheme other than file ends here, with the resource left unloaded.
  if (!url.isLocalFile()) return {};
  QFile f(url.toLocalFile());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void NavegadorTexto::Enlace(const QUrl& url) {
  // A place in this same page is shown; any other place is not opened.
  if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) scrollToAnchor(url.fragment());
}

// --- PDF view --------------------------------------------------------------

// The pages of a PDF one under the other, at screen size or narrower to fit
// the view's width, each drawn when it comes into view; a few drawn pages
// are kept.
class VistaPdf : public QAbstractScrollArea {
 public:
  explicit VistaPdf(QWidget* padre) : QAbstractScrollArea(padre) {
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    // Recoloca takes the scale from the viewport's width. A bar that came and went would change
    // that width, and with it the layout.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }

  // The document is borrowed, not owned: the caller keeps it alive until it passes another one or
  // nullptr.
  void PonDocumento(Poppler::Document* documento) {
    documento_ = documento;
    puntos_.clear();
    if (documento_ != nullptr) {
      for (int i = 0; i < documento_->numPages(); ++i) {
        const std::unique_ptr<Poppler::Page> p(documento_->page(i));
        // A page Poppler cannot give still gets an empty entry, so that an index here is the
        // page's number in the document.
        puntos_.push_back(p ? p->pageSizeF() : QSizeF());
      }
    }
    Recoloca();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    // Pages are centred in the wider of the layout and the view, so the same sum serves with and
    // without horizontal scrolling.
    const int ancho = std::max(AnchoTotal(), viewport()->width());
    int y = kSeparacionPaginas - verticalScrollBar()->value();
    for (int i = 0; i < static_cast<int>(paginas_.size()); ++i) {
      const QSize tam = paginas_[static_cast<std::size_t>(i)];
      const QRect rect(QPoint((ancho - tam.width()) / 2 - horizontalScrollBar()->value(), y), tam);
      // Only pages that touch the view reach Pagina, which is what keeps a long document from
      // being rendered whole.
      if (rect.intersects(viewport()->rect())) {
        p.fillRect(rect, Qt::white);
        p.drawImage(rect, Pagina(i));
        p.setPen(Qt::black);
        // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, hence
        // the -1.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
      }
      y += tam.height() + kSeparacionPaginas;
    }
  }

  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    Recoloca();
  }

 private:
  int AnchoTotal() const {
    int ancho = 0;
    for (const QSize& s : paginas_) ancho = std::max(ancho, s.width());
    return ancho + 2 * kSeparacionPaginas;
  }

  void Recoloca() {
    // Screen size, unless the widest page would not fit the view.
    double dpi = kDpiPantalla;
    // The widest page sets one scale for all. A page 595 points wide takes 793 pixels at 96 dpi;
    // in a viewport of 620 there are 600 free, so the scale drops to 600 * 72 / 595, about 72.6
    // dpi.
    double anchoPuntos = 0;
    for (const QSizeF& s : puntos_) anchoPuntos = std::max(anchoPuntos, s.width());
    const int disponible = viewport()->width() - 2 * kSeparacionPaginas;
    if (anchoPuntos > 0 && disponible > 0)
      dpi = std::min(dpi, disponible * static_cast<double>(kPuntosPorPulgada) / anchoPuntos);
    // Drawn pages belong to one scale. A change of height alone computes the same value again and
    // keeps them.
    if (dpi != dpi_) dibujadas_.clear();
    dpi_ = dpi;
    paginas_.clear();
    // One gap goes above the first page and one below each page: two pages 1000 high make 10 +
    // 1010 + 1010 = 2030, which in a view 600 high scrolls from 0 to 1430.
    int alto = kSeparacionPaginas;
    for (const QSizeF& s : puntos_) {
      paginas_.push_back(QSize(static_cast<int>(std::lround(s.width() * dpi_ / kPuntosPorPulgada)),
                               static_cast<int>(std::lround(s.height() * dpi_ / kPuntosPorPulgada))));
      alto += paginas_.back().height() + kSeparacionPaginas;
    }
    // Drawn pages are known by number only, not by document. Passing nullptr between two
    // documents, as Carga does, is what keeps pages of the earlier one from being shown for the
    // next.
    if (documento_ == nullptr) dibujadas_.clear();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, alto - viewport()->height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, AnchoTotal() - viewport()->width()));
    viewport()->update();
  }

  // The reference points into the map and holds until that page is dropped, so it is to be used at
  // once, as paintEvent does. documento_ is not null here, because paginas_ is empty without a
  // document.
  const QImage& Pagina(int i) {
    auto it = dibujadas_.find(i);
    if (it != dibujadas_.end()) return it->second;
    // Keep the pages nearest to this one.
    while (dibujadas_.size() >= 6) {
      // The page farthest from the one asked for goes first: with 3 to 8 kept and 9 wanted, page 3
      // is dropped.
      auto lejana = std::max_element(dibujadas_.begin(), dibujadas_.end(), [i](const auto& a, const auto& b) {
        return std::abs(a.first - i) < std::abs(b.first - i);
      });
      dibujadas_.erase(lejana);
    }
    const std::unique_ptr<Poppler::Page> p(documento_->page(i));
    // A page that fails to render is kept as a null image, so it stays a white sheet and is not
    // tried again at each repaint.
    QImage imagen = p ? p->renderToImage(dpi_, dpi_) : QImage();
    return dibujadas_.emplace(i, std::move(imagen)).first->second;
  }

  Poppler::Document* documento_ = nullptr;
  std::vector<QSizeF> puntos_;  // page sizes in points
  std::vector<QSize> paginas_;  // on screen
  double dpi_ = kDpiPantalla;
  // Keyed by page index from 0, and all rendered at dpi_.
  std::map<int, QImage> dibujadas_;
};

// --- The browser -----------------------------------------------------------

CNavegadorWeb::CNavegadorWeb(QWidget* padre) : QWidget(padre) {
  pila_ = new QStackedLayout(this);
  texto_ = new NavegadorTexto(this);
  pdf_ = new VistaPdf(this);
  pila_->addWidget(texto_);
  pila_->addWidget(pdf_);
  setFocusPolicy(Qt::StrongFocus);
  // Focus given to the browser passes to the view on show; Carga moves the proxy when it changes
  // view.
  setFocusProxy(texto_);
}

CNavegadorWeb::~CNavegadorWeb() {
  // The view draws from the document: it forgets it first.
  pdf_->PonDocumento(nullptr);
}

void CNavegadorWeb::Navega(const std::string& ruta) {
  const QString r = qz::ui::RutaAQString(ruta);
  url_ = QUrl::fromLocalFile(QFileInfo(r).absoluteFilePath()).toString();
  emit AntesDeNavegar(url_);
  // With this as its context the timer is dropped if the browser is destroyed first. The path is
  // captured by value because the caller's string may be gone by then.
  QTimer::singleShot(0, this, [this, r] { Carga(r); });
}

void CNavegadorWeb::Carga(const QString& ruta) {
  // Everything from the previous file is cleared before the first step that can fail, so a failed
  // load leaves nothing to print. The view lets go of the document before reset() frees it.
  hayDocumento_ = false;
  pdf_->PonDocumento(nullptr);
  setFocusProxy(texto_);
  documentoPdf_.reset();
  imagen_ = QImage();
  titulo_ = QFileInfo(ruta).fileName();

  QFile fichero(ruta);
  if (!fichero.open(QIODevice::ReadOnly))
    return Aviso(AQString("No se puede abrir el fichero \"") + ruta + AQString("\": ") + fichero.errorString() +
                 QLatin1Char('.'));
  // peek does not advance the file, so the readAll calls below still return it from its first
  // byte.
  tipo_ = DetectaTipo(fichero.peek(4096), ruta);
  switch (tipo_) {
    case TipoDocumento::Pdf: {
      fichero.close();
      documentoPdf_ = Poppler::Document::load(ruta);
      // A locked document is one that still needs a password; it is treated like one that did not
      // load.
      if (!documentoPdf_ || documentoPdf_->isLocked()) {
        documentoPdf_.reset();
        return Aviso(AQString("El fichero \"") + titulo_ + AQString("\" no es un PDF que pueda mostrarse."));
      }
      documentoPdf_->setRenderHint(Poppler::Document::Antialiasing);
      documentoPdf_->setRenderHint(Poppler::Document::TextAntialiasing);
      const QString titulo = documentoPdf_->info(QStringLiteral("Title"));
      // A blank title in the document leaves the file name as the title.
      if (!titulo.trimmed().isEmpty()) titulo_ = titulo;
      pdf_->PonDocumento(documentoPdf_.get());
      pila_->setCurrentWidget(pdf_);
      setFocusProxy(pdf_);
      break;
    }
    case TipoDocumento::Imagen: {
      fichero.close();
      QImageReader lector(ruta);
      // Applies the rotation or mirroring stored in the picture, so that both screen and printer
      // show it upright.
      lector.setAutoTransform(true);
      imagen_ = lector.read();
      if (imagen_.isNull())
        return Aviso(AQString("No se puede mostrar la imagen \"") + titulo_ + AQString("\": ") + lector.errorString() +
                     QLatin1Char('.'));
      texto_->clear();
      QTextCursor(texto_->document()).insertImage(imagen_, QStringLiteral("imagen"));
      pila_->setCurrentWidget(texto_);
      break;
    }
    case TipoDocumento::Html: {
      const QByteArray bytes = fichero.readAll();
      texto_->document()->setDefaultFont(font());
      // The base goes in before the page, so that its relative names resolve against this file and
      // not the one shown before.
      texto_->PonBase(QUrl::fromLocalFile(QFileInfo(ruta).absoluteFilePath()));
      texto_->setHtml(DecodificaTexto(bytes, true));
      if (!texto_->documentTitle().trimmed().isEmpty()) titulo_ = texto_->documentTitle();
      pila_->setCurrentWidget(texto_);
      break;
    }
    case TipoDocumento::Texto: {
      const QByteArray bytes = fichero.readAll();
      texto_->document()->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      // Plain text is not interpreted: tags in it appear as the characters they are.
      texto_->setPlainText(DecodificaTexto(bytes, false));
      pila_->setCurrentWidget(texto_);
      break;
    }
    case TipoDocumento::Binario:
      return Aviso(AQString("El fichero \"") + titulo_ + AQString("\" no es un documento que pueda mostrarse."));
  }
  // Reached only by the kinds that loaded, and set before the signals so that their receivers
  // already find a document.
  hayDocumento_ = true;
  emit TituloCambiado(titulo_);
  emit NavegacionCompletada(url_);
}

void CNavegadorWeb::Aviso(const QString& texto) {
  // tipo_ may hold the kind of the file that failed; with this false, Imprime and ImprimeEn return
  // before they read it.
  hayDocumento_ = false;
  texto_->document()->setDefaultFont(font());
  texto_->setPlainText(texto);
  pila_->setCurrentWidget(texto_);
  emit TituloCambiado(titulo_);
  emit NavegacionCompletada(QStringLiteral("about:blank"));
}

void CNavegadorWeb::Imprime(const QString& cabecera, const QString& pie) {
  if (!hayDocumento_) return;
  QPrinter impresora(QPrinter::HighResolution);
  impresora.setDocName(titulo_);
  QPrintDialog dialogo(&impresora, this);
  if (qz::ui::EjecutaModal(dialogo) != QDialog::Accepted) return;
  ImprimeEn(impresora, cabecera, pie);
}

void CNavegadorWeb::ImprimeEn(QPrinter& impresora, const QString& cabecera, const QString& pie) {
  if (!hayDocumento_) return;
  QPainter p;
  if (!p.begin(&impresora)) return;
  // The painter's origin is the corner of the printable area, not of the sheet, so only the size
  // of that area is taken.
  const QRect area(QPoint(0, 0), impresora.pageLayout().paintRectPixels(impresora.resolution()).size());
  const QFont fuente = qz::ui::CCambiaFuente::CreaFuenteArial();
  const QFontMetrics medidas(fuente, &impresora);
  // Each band is two lines high: one for the header or footer text, the other as a gap before the
  // body.
  const int banda = medidas.height() * 2;
  const QRect cuerpo = area.adjusted(0, banda, 0, -banda);

  std::unique_ptr<QTextDocument> copia;
  int paginas = 1;
  if (tipo_ == TipoDocumento::Pdf) {
    paginas = documentoPdf_->numPages();
  } else if (tipo_ != TipoDocumento::Imagen) {
    // The page's resources resolve through the view, as on screen.
    copia.reset(texto_->document()->clone(texto_));
    copia->setDefaultFont(texto_->document()->defaultFont());
    // The layout must measure fonts at the printer's resolution. With screen measures the text
    // would come out tiny and the page count would be wrong.
    copia->documentLayout()->setPaintDevice(&impresora);
    copia->setDocumentMargin(0);
    // Setting the page size is what cuts the text into pages as high as the body.
    copia->setPageSize(cuerpo.size());
    paginas = copia->pageCount();
  }

  DatosPagina datos;
  datos.titulo = titulo_;
  datos.url = url_;
  datos.paginas = paginas;
  // Taken once, so that every page carries the same date and time.
  datos.momento = QDateTime::currentDateTime();
  const double dpi = impresora.resolution();
  for (int i = 0; i < paginas; ++i) {
    // begin() has already opened the first page.
    if (i > 0) impresora.newPage();
    p.save();
    if (copia) {
      // The whole text is shifted up so that page i starts at the body's top: with top 100 and
      // height 1000, page index 2 moves the origin to -1900 and text line y = 2000 lands at 100.
      // The clip keeps neighbouring pages out of the bands.
      p.translate(cuerpo.left(), cuerpo.top() - i * cuerpo.height());
      const QRectF visible(0, i * cuerpo.height(), cuerpo.width(), cuerpo.height());
      p.setClipRect(visible);
      QAbstractTextDocumentLayout::PaintContext contexto;
      contexto.clip = visible;
      // Without this, a desktop palette with light text would be printed on white paper.
      contexto.palette.setColor(QPalette::Text, Qt::black);
      copia->documentLayout()->draw(&p, contexto);
    } else if (tipo_ == TipoDocumento::Imagen) {
      // A picture counts as 96 pixels per inch: 960 pixels are 10 inches, or 6000 dots at 600 dpi.
      // It is shrunk to fit the body but not enlarged.
      QSizeF tam = QSizeF(imagen_.size()) * (dpi / kDpiPantalla);
      if (tam.width() > cuerpo.width() || tam.height() > cuerpo.height()) tam.scale(cuerpo.size(), Qt::KeepAspectRatio);
      p.drawImage(QRectF(QPointF(cuerpo.left() + (cuerpo.width() - tam.width()) / 2, cuerpo.top()), tam), imagen_);
    } else {
      const std::unique_ptr<Poppler::Page> pagina(documentoPdf_->page(i));
      if (pagina) {
        QSizeF tam = pagina->pageSizeF() * (dpi / kPuntosPorPulgada);
        // A PDF page, unlike a picture, is fitted to the body both ways, larger or smaller.
        tam.scale(cuerpo.size(), Qt::KeepAspectRatio);
        // The resolution that would fill the target dot for dot, up to the limit: 595 points
        // spread over 5950 dots ask for 720 dpi and get 300, and drawImage stretches the result.
        const double resolucion =
            std::min<double>(kDpiMaximoImpresion, tam.width() * kPuntosPorPulgada / pagina->pageSizeF().width());
        p.drawImage(QRectF(QPointF(cuerpo.left() + (cuerpo.width() - tam.width()) / 2, cuerpo.top()), tam),
                    pagina->renderToImage(resolucion, resolucion));
      }
    }
    // Undoes the shift and the clip of the text pages, which would otherwise hide or displace the
    // header and footer.
    p.restore();

    datos.pagina = i + 1;
    p.setFont(fuente);
    p.setPen(Qt::black);
    for (const auto& [codigos, y] : {std::pair{cabecera, area.top()}, std::pair{pie, area.bottom() - medidas.height()}}) {
      const LineaPagina linea = ExpandeCodigos(codigos, datos);
      const QRect renglon(area.left(), y, area.width(), medidas.height());
      p.drawText(renglon, Qt::AlignLeft | Qt::AlignVCenter, linea.izquierda);
      p.drawText(renglon, Qt::AlignHCenter | Qt::AlignVCenter, linea.centro);
      p.drawText(renglon, Qt::AlignRight | Qt::AlignVCenter, linea.derecha);
    }
  }
  p.end();
}

}  // namespace qz::visores
