/*
 * Turns comments into text and runs one dialog that either lists them or lets the user write one.
 * The caller fills the public members before showing it; the first show event looks at the mode
 * and either builds the list with its links or opens an editor. A link click checks its block,
 * puts the new mode, name and text into those same members and closes the dialog, so the caller
 * learns the choice from them and not from the result code. The free functions hold the rules for
 * texts and file names and do not touch the dialog.
 */
#include "apps/user/DlgComentarios.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "core/workflow/RegistrosFlujo.h"
#include "platform/texto.h"
#include "ui/common/Colores.h"
#include "ui/common/EtiquetaColor.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ImagenesRecurso.h"
#include "ui/common/Texto.h"

namespace qz::user {

using qz::ui::AQString;

namespace {

const QColor kFondo(202, 225, 255);
const QColor kColorAutor(25, 25, 112);
constexpr char kBlancos[] = " \t\r\n\v\f";

void QuitaBlancosFinales(std::string& texto) {
  const std::size_t fin = texto.find_last_not_of(kBlancos);
  // An empty or all-blank text gives npos, and erasing from 0 empties it. Otherwise the cut comes
  // after the last visible character: "ab \n" has fin = 1 and is cut from 2.
  texto.erase(fin == std::string::npos ? 0 : fin + 1);
}

// A date line's characters at [desde, desde + largo), as far as it has them.
std::string Trozo(const std::string& fecha, std::size_t desde, std::size_t largo) {
  // The size is checked first because substr throws when the start lies beyond the end; a short or
  // empty date line gives shorter or empty pieces instead.
  return desde < fecha.size() ? fecha.substr(desde, largo) : std::string();
}

}  // namespace

std::string TextoComentarios(const std::vector<BloqueComentario>& bloques) {
  std::string texto;
  for (const BloqueComentario& b : bloques) {
    texto += b.autor + "\n" + b.fecha + "\n" + b.texto + "\n";
    // Only the words of the links go in here, not their targets. MuestraBloques builds the
    // clickable version separately from the same blocks, so a change of layout has to be made in
    // both.
    if (b.propio) texto += std::string(kEnlaceModificar) + " " + kEnlaceBorrar + "\n";
    texto += "****\r\n";
  }
  return texto;
}

std::string NombreComentario(const std::string& fichero, const std::string& autor, const std::string& fecha) {
  // The offsets step over the separators: "2023/05/17 - 09:08:07" gives 2023, 05 and 17 at 0, 5
  // and 8, then 09, 08 and 07 at 13, 16 and 19. An empty date line leaves just the "_":
  // "NOMINA.TXT.ANA._.com.p7b".
  return fichero + "." + autor + "." + Trozo(fecha, 0, 4) + Trozo(fecha, 5, 2) + Trozo(fecha, 8, 2) + "_" +
         Trozo(fecha, 13, 2) + Trozo(fecha, 16, 2) + Trozo(fecha, 19, 2) + ".com.p7b";
}

std::string TextoComentarioGuardado(std::string escrito) {
  QuitaBlancosFinales(escrito);
  // Carriage returns go before pairs are looked for, as they would keep the line feeds apart:
  // "a\r\n\r\nb" becomes "a\n\nb" and ends as "a b".
  std::erase(escrito, '\r');
  std::string unido;
  for (std::size_t i = 0; i < escrito.size(); ++i) {
    // Each pair of line feeds counts once (one pass, left to right).
    if (escrito[i] == '\n' && i + 1 < escrito.size() && escrito[i + 1] == '\n') ++i;
    // For a pair the index already stands on its second line feed, so three in a row give two
    // blanks: one for the pair, one for the last.
    unido += escrito[i] == '\n' ? ' ' : escrito[i];
  }
  QuitaBlancosFinales(unido);
  // The comment record holds this much; a longer text would be refused
  // when it is signed.
  if (unido.size() > qz::flujo::kMaxObservaciones) unido.resize(qz::flujo::kMaxObservaciones);
  return unido;
}

CDlgComentarios::CDlgComentarios(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgComentarios"));
  setWindowTitle(AQString("Comentarios sobre el fichero..."));

  auto* icono = new QLabel(this);
  icono->setPixmap(qz::ui::ImagenRecurso(265, 32));
  fichero_ = new QLabel(AQString("Comentarios sobre el fichero\n"), this);
  fichero_->setObjectName(QStringLiteral("c1070"));
  fichero_->setTextFormat(Qt::PlainText);
  fichero_->setWordWrap(true);
  cabecera_ = new qz::ui::CEtiquetaColor(this);
  cabecera_->setObjectName(QStringLiteral("c1074"));
  cabecera_->setTextFormat(Qt::PlainText);
  // Stays hidden in view mode; showEvent fills and shows it when a comment is to be written.
  cabecera_->hide();
  texto_ = new QTextBrowser(this);
  texto_->setObjectName(QStringLiteral("c1073"));
  // Links are ours to handle: nothing is ever opened or followed.
  texto_->setOpenLinks(false);
  texto_->setOpenExternalLinks(false);
  texto_->setLineWrapMode(QTextEdit::WidgetWidth);
  texto_->setAcceptRichText(false);
  connect(texto_, &QTextBrowser::anchorClicked, this, &CDlgComentarios::Enlace);

  auto* publicar = new QPushButton(AQString("Publicar"), this);
  publicar->setObjectName(QStringLiteral("c1"));
  publicar->setAutoDefault(false);
  connect(publicar, &QPushButton::clicked, this, &CDlgComentarios::accept);
  auto* salir = new QPushButton(AQString("Salir"), this);
  salir->setObjectName(QStringLiteral("c2"));
  salir->setAutoDefault(false);
  connect(salir, &QPushButton::clicked, this, &QDialog::reject);

  auto* arriba = new QHBoxLayout;
  arriba->addWidget(icono);
  arriba->addWidget(fichero_, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(publicar);
  botones->addWidget(salir);
  auto* todo = new QVBoxLayout(this);
  todo->addLayout(arriba);
  todo->addWidget(cabecera_);
  todo->addWidget(texto_, 1);
  todo->addLayout(botones);
  resize(520, 420);
}

void CDlgComentarios::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // The caller sets the members after construction, so filling waits for the first show; a later
  // show event must not overwrite what the user has typed.
  if (mostrado_) return;
  mostrado_ = true;
  qz::ui::CCambiaFuente::Aplica(this);
  fichero_->setText(qz::ui::NombreAQString(m_sFichero));
  qz::ui::PonColores(texto_, QColor(), kFondo);
  if (m_iModo == kVer) {
    texto_->setReadOnly(true);
    MuestraBloques();
  } else if (m_iModo == kNuevo || m_iModo == kModificar) {
    // QTextBrowser starts read-only, so the writing modes have to turn editing on.
    texto_->setReadOnly(false);
    texto_->setTextInteractionFlags(Qt::TextEditorInteraction);
    texto_->setPlainText(AQString(m_sComentarios));
    // The whole text starts selected, so the first key typed replaces it.
    texto_->selectAll();
    qz::ui::PonColores(cabecera_, QColor(), kFondo);
    QFont fuente(QStringLiteral("Neo Sans"));
    fuente.setPixelSize(16);
    fuente.setWeight(QFont::ExtraBold);
    fuente.setItalic(true);
    cabecera_->setFont(fuente);
    cabecera_->setText(AQString(m_sCabecera));
    cabecera_->show();
    texto_->setFocus();
  }
}

void CDlgComentarios::MuestraBloques() {
  m_sComentarios = TextoComentarios(m_Bloques);
  m_iNumComentarios = static_cast<int>(m_Bloques.size());
  texto_->clear();
  // Every text goes in as plain text: a comment is never read as markup,
  // and only the links placed here are links.
  QTextCursor cursor(texto_->document());
  // The insertions name their format; without it, text placed after an author or a link would take
  // over its bold type or its anchor.
  QTextCharFormat normal;
  QTextCharFormat autor;
  autor.setFontWeight(QFont::Bold);
  autor.setForeground(kColorAutor);
  QTextCharFormat enlace;
  enlace.setAnchor(true);
  enlace.setFontUnderline(true);
  enlace.setForeground(texto_->palette().color(QPalette::Link));
  for (std::size_t i = 0; i < m_Bloques.size(); ++i) {
    const BloqueComentario& b = m_Bloques[i];
    if (i > 0) cursor.insertText(QStringLiteral("\n"), normal);
    cursor.insertText(AQString(b.autor), autor);
    cursor.insertText(QStringLiteral("\n") + AQString(b.fecha) + QStringLiteral("\n") + AQString(b.texto), normal);
    if (b.propio) {
      cursor.insertText(QStringLiteral("\n"), normal);
      // The target carries the action as its scheme and the block's index as its path: "borrar:2"
      // reaches Enlace as "borrar" and 2. One format object serves both links, so its target is
      // set again before the second.
      enlace.setAnchorHref(QStringLiteral("modificar:%1").arg(i));
      cursor.insertText(AQString(kEnlaceModificar), enlace);
      cursor.insertText(QStringLiteral(" "), normal);
      enlace.setAnchorHref(QStringLiteral("borrar:%1").arg(i));
      cursor.insertText(AQString(kEnlaceBorrar), enlace);
    }
    cursor.insertText(QStringLiteral("\n****"), normal);
  }
  texto_->moveCursor(QTextCursor::Start);
}

void CDlgComentarios::Enlace(const QUrl& destino) {
  // Once a link has been taken the mode is no longer kVer, so a further click does nothing.
  if (m_iModo != kVer) return;
  const QString accion = destino.scheme().toLower();
  bool numero = false;
  const int i = destino.path().toInt(&numero);
  // The index must be a number inside the list before it is used, and the block's ownership is
  // checked again here, not just when the links are placed.
  if (!numero || i < 0 || i >= static_cast<int>(m_Bloques.size()) || !m_Bloques[i].propio) return;
  const BloqueComentario& b = m_Bloques[static_cast<std::size_t>(i)];
  if (accion == QStringLiteral("modificar")) m_iModo = kModificar;
  else if (accion == QStringLiteral("borrar")) m_iModo = kBorrar;
  else return;
  m_sComentarioElegido = b.texto;
  // Up to here m_sFichero is the data file's name, which a rebuilt name needs as its first part;
  // from here on it names the comment file.
  m_sFichero = b.fichero.empty() ? NombreComentario(m_sFichero, b.autor, b.fecha) : b.fichero;
  texto_->setFocus();
  // Closes with the same result as "Salir"; the changed m_iModo is what tells the two apart.
  reject();
}

void CDlgComentarios::accept() {
  // The text is handed over as typed, line breaks included; TextoComentarioGuardado is not applied
  // here. In the other modes m_sComentarios keeps what it held.
  if (m_iModo == kNuevo || m_iModo == kModificar) m_sComentarios = qz::ui::DeQString(texto_->toPlainText());
  QDialog::accept();
}

}  // namespace qz::user
