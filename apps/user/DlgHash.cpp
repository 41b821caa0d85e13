/*
 * Lists the files of an application's data directory and shows the selected one's hash in the
 * chosen form. The first show event loads the user's applications and the default options, and
 * LlenaLista fills the table. A change of row, algorithm or format leads to CalculaSeleccionado,
 * where Hash() gets the value for the file and PresentaHash lays it out. The option buttons are
 * themselves the state, read at calculation time. They and the table signal back into the
 * calculation, so code that changes them after construction blocks their signals first. The caller
 * sets the user, and optionally application and file, before showing the dialog.
 */
#include "apps/user/DlgHash.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cctype>
#include <cstdlib>

#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ListaInforme.h"
#include "ui/common/Texto.h"

namespace qz::user {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;
using qz::ui::AQString;

namespace {

QRadioButton* Opcion(QWidget* padre, int id, const char* texto) {
  auto* boton = new QRadioButton(AQString(texto), padre);
  // The object name comes from the number: 1080 gives "c1080".
  boton->setObjectName(QStringLiteral("c%1").arg(id));
  return boton;
}

QCheckBox* Casilla(QWidget* padre, int id, const char* texto) {
  auto* casilla = new QCheckBox(AQString(texto), padre);
  casilla->setObjectName(QStringLiteral("c%1").arg(id));
  return casilla;
}

}  // namespace

std::string PresentaHash(std::string_view huella, bool hexadecimal, bool mayusculas, bool dosPuntos) {
  // Capitals would change the value of a Base64 text, so it is returned untouched whatever the
  // other two flags say.
  if (!hexadecimal) return std::string(huella);
  std::string r;
  for (const char c : huella) {
    // Blanks are taken as separators: "3a 7f" gives "3A:7F" with both flags, "3A7F" with capitals
    // alone and "3a7f" with neither.
    if (c == ' ') {
      if (dosPuntos) r += ':';
      continue;
    }
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char;
    // digits come back unchanged.
    r += mayusculas ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
  }
  return r;
}

CDlgHash::CDlgHash(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgHash"));
  setWindowTitle(AQString("Hash de los ficheros de la aplicación"));
  aplicaciones_ = new QComboBox(this);
  aplicaciones_->setObjectName(QStringLiteral("c1078"));
  aplicaciones_->setMinimumContentsLength(24);
  // This signal comes from a user's choice, not from setCurrentIndex, so the preselection in
  // showEvent does not fill the list a second time.
  connect(aplicaciones_, &QComboBox::activated, this, [this] {
    m_sAplicacion = qz::ui::DeQString(aplicaciones_->currentText());
    LlenaLista();
  });
  lista_ = qz::ui::CreaListaInforme(this, "c1001");
  qz::ui::PonColumnasFijas(lista_, {{"Ficheros en el directorio de datos", 450}});
  lista_->horizontalHeader()->setStretchLastSection(true);
  connect(lista_, &QTableWidget::itemSelectionChanged, this, &CDlgHash::CalculaSeleccionado);

  sha1_ = Opcion(this, 1080, "SHA-1");
  sha256_ = Opcion(this, 1081, "SHA-256");
  sha384_ = Opcion(this, 1082, "SHA.384");
  sha512_ = Opcion(this, 1083, "SHA-512");
  hexadecimal_ = Opcion(this, 1084, "Hexadecimal");
  base64_ = Opcion(this, 1085, "Base64");
  mayusculas_ = Casilla(this, 1096, "MAY");
  dosPuntos_ = Casilla(this, 1097, ":");
  // Two groups keep two independent choices: picking a format does not clear the algorithm.
  auto* algoritmos = new QButtonGroup(this);
  for (QRadioButton* b : {sha1_, sha256_, sha384_, sha512_}) algoritmos->addButton(b);
  auto* formatos = new QButtonGroup(this);
  formatos->addButton(hexadecimal_);
  formatos->addButton(base64_);
  for (QRadioButton* b : {sha1_, sha256_, sha384_, sha512_, hexadecimal_, base64_})
    connect(b, &QRadioButton::toggled, this, [this](bool marcado) {
      // A new choice toggles two buttons, one off and one on; reacting just to the one switched on
      // makes a single calculation.
      if (marcado) CalculaSeleccionado();
    });
  // A change of capitals or colons runs the whole calculation again, as the hash is not kept in
  // its unformatted form.
  for (QCheckBox* c : {mayusculas_, dosPuntos_}) connect(c, &QCheckBox::toggled, this, &CDlgHash::CalculaSeleccionado);
  hash_ = new QLineEdit(this);
  hash_->setObjectName(QStringLiteral("c1009"));
  hash_->setReadOnly(true);
  qz::ui::PonColores(hash_, QColor(), QColor(204, 230, 255));

  auto* copiar = new QPushButton(AQString("Copiar todos"), this);
  copiar->setObjectName(QStringLiteral("c1"));
  copiar->setAutoDefault(false);
  copiar->setToolTip(
      AQString("Se copiaran al portapapeles los hash de todos los ficheros de la aplicación seleccionada."));
  connect(copiar, &QPushButton::clicked, this, &CDlgHash::CopiarTodos);
  auto* cerrar = new QPushButton(AQString("Cerrar"), this);
  cerrar->setObjectName(QStringLiteral("c2"));
  cerrar->setAutoDefault(false);
  connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);

  auto* grupoAplicaciones = new QGroupBox(AQString(" Aplicaciones "), this);
  grupoAplicaciones->setObjectName(QStringLiteral("c1028"));
  auto* ga = new QVBoxLayout(grupoAplicaciones);
  ga->addWidget(aplicaciones_);
  ga->addWidget(lista_, 1);
  auto* grupoAlgoritmo = new QGroupBox(AQString(" Algoritmo "), this);
  auto* gl = new QVBoxLayout(grupoAlgoritmo);
  for (QRadioButton* b : {sha1_, sha256_, sha384_, sha512_}) gl->addWidget(b);
  auto* grupoFormato = new QGroupBox(AQString(" Formato "), this);
  auto* gf = new QVBoxLayout(grupoFormato);
  gf->addWidget(hexadecimal_);
  gf->addWidget(base64_);
  auto* grupoValor = new QGroupBox(AQString(" Valor "), this);
  auto* gv = new QVBoxLayout(grupoValor);
  gv->addWidget(mayusculas_);
  gv->addWidget(dosPuntos_);
  auto* grupoHash = new QGroupBox(AQString(" Hash del fichero seleccionado "), this);
  grupoHash->setObjectName(QStringLiteral("c1086"));
  auto* gh = new QVBoxLayout(grupoHash);
  gh->addWidget(hash_);

  auto* opciones = new QHBoxLayout;
  opciones->addWidget(grupoAlgoritmo);
  opciones->addWidget(grupoFormato);
  opciones->addWidget(grupoValor);
  opciones->addStretch();
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(copiar);
  botones->addWidget(cerrar);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(grupoAplicaciones, 1);
  capa->addLayout(opciones);
  capa->addWidget(grupoHash);
  capa->addLayout(botones);
  qz::ui::CCambiaFuente::Aplica(this);
  QFont seminegrita = qz::ui::CCambiaFuente::CreaFuenteArial();
  seminegrita.setPixelSize(15);
  seminegrita.setWeight(QFont::DemiBold);
  grupoAplicaciones->setFont(seminegrita);
  grupoHash->setFont(seminegrita);
  // Only the captions are semi-bold: the controls inside keep the normal
  // weight (a font that leaves the weight unset would take the group's).
  QFont normal = qz::ui::CCambiaFuente::CreaFuenteArial();
  normal.setWeight(QFont::Normal);
  for (QWidget* hijo : grupoAplicaciones->findChildren<QWidget*>()) hijo->setFont(normal);
  QFont fija = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fija.setPixelSize(15);
  hash_->setFont(fija);
  resize(720, 520);
}

void CDlgHash::showEvent(QShowEvent* evento) {
  // The setup runs once, before the base class handles the event, so a dialog shown again keeps
  // the user's choices.
  if (!mostrado_) {
    mostrado_ = true;
    CPerfilesQZ perfiles;
    t_RelUsuarioGrupoAplicacion filtro{};
    PonTexto(filtro.szUsuario, m_sUsuario);
    t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
    // Without a user nothing is read and relaciones stays null, which free accepts.
    const int n = m_sUsuario.empty() ? 0 : perfiles.LeerRelUsuarioGrupoAplicacion(&filtro, &relaciones);
    for (int i = 0; i < n; ++i) aplicaciones_->addItem(AQString(Texto(relaciones[i].szAplicacion)));
    std::free(relaciones);
    // A preset application that is not in the list, or no preset, falls back to the first entry;
    // m_sAplicacion is then set to what the box really shows.
    const int preseleccion = m_sAplicacion.empty() ? -1 : aplicaciones_->findText(AQString(m_sAplicacion));
    aplicaciones_->setCurrentIndex(preseleccion >= 0 ? preseleccion : 0);
    m_sAplicacion = qz::ui::DeQString(aplicaciones_->currentText());
    // The defaults are set silently. The blockers last to the end of this block, so the first hash
    // comes from the call that ends LlenaLista and not from the toggles.
    const QSignalBlocker b1(sha512_), b2(hexadecimal_), b3(mayusculas_), b4(dosPuntos_);
    sha512_->setChecked(true);
    hexadecimal_->setChecked(true);
    mayusculas_->setChecked(true);
    dosPuntos_->setChecked(true);
    LlenaLista();
    // The preselected file may lie below the visible rows.
    if (lista_->currentItem() != nullptr) lista_->scrollToItem(lista_->currentItem());
  }
  QDialog::showEvent(evento);
}

void CDlgHash::LlenaLista() {
  // Row 0 is the fallback when m_sFichero is empty or not among the files listed.
  int seleccion = 0;
  {
    // Emptying the table can change the selection, which would start a calculation halfway through
    // the switch. This blocker ends with the inner braces; the filling below takes its own.
    const QSignalBlocker bloqueo(lista_);
    lista_->setRowCount(0);
  }
  CPerfilesQZ perfiles;
  t_Aplicacion a{};
  if (perfiles.LeerAplicacion(m_sAplicacion.c_str(), &a) != 1) return;
  std::string ruta = CFicherosAplicacionQZ::DameDirectorioDatos(a);
  // Kept as read, with any quotes or mask, while the local copy is trimmed below; Hash() passes it
  // through DirectorioPath before joining the file name.
  m_sDirectorio = ruta;
  if (ruta.empty()) {
    // Without a directory there is no hash to show; the member and the box are cleared together so
    // that they agree.
    m_sHash.clear();
    hash_->clear();
    return;
  }
  // The length counts any enclosing quotes: 256 passes, 257 is refused.
  if (ruta.size() > 256) {
    qz::CuadroMensaje("El path es demasiado largo.");
    return;
  }
  // The size check keeps a lone quote, at once first and last character, from being taken for a
  // pair. A quoted path of 12 characters leaves the 10 from position 1.
  if (ruta.size() >= 2 && ruta.front() == '"' && ruta.back() == '"') ruta = ruta.substr(1, ruta.size() - 2);
  std::vector<qz::ficheros::EntradaDirectorio> entradas;
  bool existe = true;
  if (qz::ficheros::EsDirectorio(ruta)) {
    entradas = qz::ficheros::BuscaFicheros(ruta, "*.*");
  } else {
    // A path that is no directory is tried as it stands, then as the beginning of names:
    // "datos/NOM" is searched as "datos/NOM*.*".
    entradas = qz::ficheros::BuscaRuta(ruta);
    if (entradas.empty()) entradas = qz::ficheros::BuscaRuta(ruta + "*.*");
    // A mask over an existing directory that matches nothing is an empty list.
    existe = !entradas.empty() ||
             (ruta.find('*') != std::string::npos && qz::ficheros::EsDirectorio(qz::ficheros::DirectorioDeRuta(ruta)));
  }
  if (!existe) {
    qz::CuadroMensaje("No existe el path [" + ruta + "]", qz::TipoMensaje::Stop);
    return;
  }
  // Held to the end of the method, so neither the new rows nor selectRow start a calculation; that
  // is why CalculaSeleccionado is called by hand at the end.
  const QSignalBlocker bloqueo(lista_);
  for (const auto& e : entradas) {
    if (e.oculto || e.esDirectorio) continue;
    // The row shows the name as a person tells it from others and keeps
    // its bytes, which the hash is made of.
    const int fila = qz::ui::AnadeFilaInforme(lista_, {e.nombre}, QColor(), {0});
    if (e.nombre == m_sFichero) seleccion = fila;
  }
  // False just for an empty table, which has no row to select.
  if (lista_->rowCount() > seleccion) lista_->selectRow(seleccion);
  CalculaSeleccionado();
}

unsigned CDlgHash::Algoritmo() const {
  if (sha1_->isChecked()) return qz::flujo::kCalgSha1;
  if (sha256_->isChecked()) return qz::flujo::kCalgSha256;
  if (sha384_->isChecked()) return qz::flujo::kCalgSha384;
  // SHA-512 is what remains when none of the other three is checked; it is also the choice
  // showEvent starts with.
  return qz::flujo::kCalgSha512;
}

// Anything but an express choice of Base64 counts as hexadecimal.
bool CDlgHash::Hexadecimal() const { return !base64_->isChecked(); }

bool CDlgHash::Hash(const std::string& nombre, std::string& texto) {
  std::string huella, error;
  const std::string ruta = qz::ficheros::UneRuta(CFicherosAplicacionQZ::DirectorioPath(m_sDirectorio), nombre);
  const unsigned long r = CFicherosAplicacionQZ::CalculaHashFichero(
      ruta, Algoritmo(), Hexadecimal() ? qz::flujo::kFormatoHexadecimal : qz::flujo::kFormatoBase64, huella, error);
  // Zero is success. On failure the text is emptied, so no earlier hash stays in it, and a box
  // appears if there is an error text.
  if (r != 0) {
    if (!error.empty()) qz::CuadroMensaje(error, qz::TipoMensaje::Stop);
    texto.clear();
    return false;
  }
  texto = PresentaHash(huella, Hexadecimal(), mayusculas_->isChecked(), dosPuntos_->isChecked());
  return true;
}

void CDlgHash::CalculaSeleccionado() {
  const bool hexadecimal = Hexadecimal();
  if (!hexadecimal) {
    // Both boxes are connected to this method, so unchecking them unblocked would enter it again.
    // Their ticks are not remembered: going back to hexadecimal enables the boxes but leaves them
    // unchecked.
    const QSignalBlocker b1(mayusculas_), b2(dosPuntos_);
    mayusculas_->setChecked(false);
    dosPuntos_->setChecked(false);
  }
  mayusculas_->setEnabled(hexadecimal);
  dosPuntos_->setEnabled(hexadecimal);
  const int fila = qz::ui::FilaSeleccionada(lista_);
  // This comes after the boxes are updated, so they follow the format even with no row selected.
  if (fila < 0) return;
  if (!Hash(qz::ui::TextoCelda(lista_, fila, 0), m_sHash)) {
    // The hash of the file the user looks at cannot be made: the dialog
    // gives up, as the user could not compare anything.
    reject();
    return;
  }
  hash_->setText(AQString(m_sHash));
  // Brings the start of the hash into view: SHA-512 in hexadecimal has 128 digits, colons apart,
  // and may be wider than the box.
  hash_->setCursorPosition(0);
}

void CDlgHash::CopiarTodos() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::string todo;
  for (int fila = 0; fila < lista_->rowCount(); ++fila) {
    const std::string nombre = qz::ui::TextoCelda(lista_, fila, 0);
    std::string texto;
    // The result is not checked: a file whose hash fails stays in the text with an empty line for
    // its hash, and the loop goes on. The local variable leaves m_sHash, the hash on display, as
    // it was.
    Hash(nombre, texto);
    // The hash is made with the name as the row gives it; the displayable form goes to the
    // clipboard alone.
    todo += qz::texto::NombreMostrable(nombre) + "\r\n" + texto + "\r\n\r\n";
  }
  QApplication::clipboard()->setText(AQString(todo));
  // Override cursors stack, so this call must pair with the one at the start or the wait cursor
  // would stay.
  QApplication::restoreOverrideCursor();
}

}  // namespace qz::user
