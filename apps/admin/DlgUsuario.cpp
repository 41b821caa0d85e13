/*
 * Edits one user of the profile store together with up to three certificates. Ejecuta() loads the
 * caller's m_ fields into the controls, and accept() validates them and writes them back.
 * Meanwhile the list on screen is the only working copy of the certificates. Installed
 * certificates and typed ones arrive through a private hand-over file that LeeFicheroDN() parses
 * and deletes; a list chosen by the user takes the same parser, while .cer and .crt files are read
 * through the crypto library. The destructor removes the hand-over file and its directory.
 */
#include "apps/admin/DlgUsuario.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "apps/admin/AyudaGlobo.h"
#include "apps/admin/Controles.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/SeleccionaFichero.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

// Stands for an alias not yet typed. accept() refuses it in any letter case, so it can never be
// saved as a name.
constexpr const char* kPlaceholder = "Introduzca un nombre...";
constexpr const char* kAyudaSupr =
    "*Para eliminar certificados de la lista, seleccione y utilice la tecla Supr.\r\n\r\n*Se pueden asociar hasta "
    "tres certificados a cada usuario.";

// The length is compared first because the subtraction would wrap around for a text shorter than
// the ending. For "a.cer" the comparison starts at 5 - 4 = 1. Letter case counts.
bool Termina(const std::string& t, const char* fin) {
  const std::string f = fin;
  return t.size() >= f.size() && t.compare(t.size() - f.size(), f.size(), f) == 0;
}

}  // namespace

// --- CDlgPortapapeles ------------------------------------------------------

CDlgPortapapeles::CDlgPortapapeles(std::string fichero, QWidget* padre) : QDialog(padre), fichero_(std::move(fichero)) {
  setObjectName(QStringLiteral("CDlgPortapapeles"));
  setWindowTitle(QStringLiteral("Portapapeles "));
  auto* v = new QVBoxLayout(this);
  texto_ = Control(new QPlainTextEdit(this), 1190);
  // Without wrapping, each line on screen is one line of the file, so the groups of three stay
  // visible however long a DN is.
  texto_->setLineWrapMode(QPlainTextEdit::NoWrap);
  CAyudaGlobo::Pon(texto_, "INFORMACIÓN",
                   "Escriba tres líneas para cada certificado de la siguiente manera:\r\nDN completo\r\nEmisor\r\n"
                   "Serial Number\r\n\r\nEl límite máximo de certificados es tres.");
  v->addWidget(texto_);
  v->addLayout(FilaBotones(this, this, "Añadir"));
  qz::ui::CCambiaFuente::Aplica(this);
  resize(620, 260);
}

void CDlgPortapapeles::accept() {
  // Lines as typed, each ended by CR LF, as the list format has them.
  std::string texto;
  // The separator is added before a line, and only once there is some text. Blank lines at the
  // start are thus dropped and the last line gets no CR LF: A, B and C become "A\r\nB\r\nC".
  for (const QString& linea : texto_->toPlainText().split(QLatin1Char('\n'))) {
    if (!texto.empty()) texto += "\r\n";
    texto += DeQString(linea);
  }
  // When the file cannot be written the dialog stays open, so the text typed is not lost.
  if (fichero_.empty() || !qz::ficheros::EscribeAtomico(fichero_, texto)) {
    qz::CuadroMensaje("Error al crear el fichero fdn.tmp");
    return;
  }
  QDialog::accept();
}

// --- CDlgUsuario -------------------------------------------------------------

CDlgUsuario::CDlgUsuario(QWidget* padre, std::string* aliasAdministrador)
    : QDialog(padre), aliasAdministrador_(aliasAdministrador) {
  setObjectName(QStringLiteral("CDlgUsuario"));
  setWindowTitle(QStringLiteral("Usuario Quillex/QZ"));
  // The hand-over file lives in a directory only this program can write:
  // nothing planted beside it, nothing taken from the current directory.
  std::string plantilla = qz::ficheros::UneRuta(qz::ficheros::DirectorioTemporal(), "qzfdn.XXXXXX");
  // mkdtemp() replaces the six X in the string itself, so plantilla then holds the real path. If
  // the path has a space or the directory cannot be created, entrega_ stays empty, and
  // Instalados() and Portapapeles() end without adding anything.
  if (plantilla.find(' ') == std::string::npos && ::mkdtemp(plantilla.data()) != nullptr) {
    directorio_ = plantilla;
    entrega_ = directorio_ + "/fdn.tmp";
  }

  auto* v = new QVBoxLayout(this);
  auto* gDatos = new QGroupBox(QStringLiteral(" Datos del usuario "), this);
  auto* lDatos = new QVBoxLayout(gDatos);
  auto* fila = new QHBoxLayout;
  alias_ = Control(new QLineEdit(gDatos), 1003);
  alias_->setMaxLength(24);
  tipo_ = Control(new QComboBox(gDatos), 1004);
  // These two texts are also values: ReglaTipo() and Instalados() compare them, and accept()
  // returns them in m_sTipo. Changing the wording changes the logic.
  tipo_->addItem(QStringLiteral("Local"));
  tipo_->addItem(QStringLiteral("Remoto"));
  email_ = Control(new QLineEdit(gDatos), 1059);
  email_->setMaxLength(99);
  const std::pair<const char*, QWidget*> cajas[] = {{" Alias ", alias_}, {" Tipo ", tipo_}, {" Email @ ", email_}};
  for (const auto& [titulo, control] : cajas) {
    auto* g = new QGroupBox(AQString(titulo), gDatos);
    (new QHBoxLayout(g))->addWidget(control);
    fila->addWidget(g, control == email_ ? 2 : 1);
  }
  lDatos->addLayout(fila);
  auto* gCert = Control(new QGroupBox(QStringLiteral(" Certificados "), gDatos), 1191);
  auto* lCert = new QHBoxLayout(gCert);
  lista_ = Control(new QTreeWidget(gCert), 1189);
  lista_->setRootIsDecorated(false);
  lista_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The column order is relied on elsewhere: 0 is the DN, 1 the issuer and 2 the serial number,
  // both when duplicates are sought and when accept() stores the rows.
  lista_->setHeaderLabels({QStringLiteral("DN"), QStringLiteral("Emisor"), AQString("Nº Serie")});
  lista_->setColumnWidth(0, 250);
  lista_->setColumnWidth(1, 250);
  lista_->setColumnWidth(2, 150);
  lista_->headerItem()->setTextAlignment(2, Qt::AlignCenter);
  // The list has no delete button; eventFilter() takes the Delete and Backspace keys from it.
  lista_->installEventFilter(this);
  lCert->addWidget(lista_, 1);
  auto* botones = new QVBoxLayout;
  fich_ = Control(new QPushButton(QStringLiteral("Fich"), gCert), 1131);
  port_ = Control(new QPushButton(QStringLiteral("Port"), gCert), 1130);
  inst_ = Control(new QPushButton(QStringLiteral("Inst"), gCert), 1129);
  auto* ayuda = Control(new QPushButton(gCert), 1197);
  ayuda->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  ayuda->setFlat(true);
  for (QWidget* w : std::initializer_list<QWidget*>{fich_, port_, inst_, ayuda}) botones->addWidget(w);
  botones->addStretch();
  lCert->addLayout(botones);
  lDatos->addWidget(gCert);
  auto* marcas = new QHBoxLayout;
  administrador_ = Control(new QCheckBox(QStringLiteral("Administrador"), gDatos), 1066);
  automatico_ = Control(new QCheckBox(AQString("Firmante automático"), gDatos), 1111);
  marcas->addWidget(administrador_);
  marcas->addWidget(automatico_);
  marcas->addStretch();
  lDatos->addLayout(marcas);
  v->addWidget(gDatos);
  v->addLayout(FilaBotones(this, this));

  CAyudaGlobo::Pon(fich_, "", "Incorporar Certificados desde fichero generado con ExportaDN.exe o desde certificados en "
                              "formato .cer o .crt.");
  CAyudaGlobo::Pon(port_, "", "Incorporar Certificados copiados en el portapapeles desde ExportaDN.exe o desde Email "
                              "recibido.");
  CAyudaGlobo::Pon(inst_, "", "Incorporar Certificados desde la lista de los instalados/encontrados en el sistema.");
  CAyudaGlobo::Pon(ayuda, "", kAyudaSupr);
  CAyudaGlobo::Pon(automatico_, "",
                   "El firmante automático se utiliza para realizar una primera firma obligatoria sobre todos los "
                   "ficheros de la aplicación.\nLos usuarios con esta característica:\n   * Tendrán asociado un "
                   "certificado que no requiera contraseña\n   * No podrán incluirse en ni grupos ni en condiciones "
                   "mancomunadas\nPara utilizar esta funcionalidad, deberá:\n   * Estar activado el parámetro "
                   "correspondiente en la Configuración de actuaciones automáticas\n   * Estar arrancado el servicio "
                   "QUILLEX/QZ");
  // activated comes only from a choice made by the user, so Ejecuta() has to call ReglaTipo()
  // itself after setting the type.
  connect(tipo_, &QComboBox::activated, this, [this] { ReglaTipo(); });
  connect(fich_, &QPushButton::clicked, this, [this] { Fichero(); });
  connect(port_, &QPushButton::clicked, this, [this] { Portapapeles(); });
  connect(inst_, &QPushButton::clicked, this, [this] { Instalados(); });
  qz::ui::CCambiaFuente::Aplica(this);
  resize(760, 420);
}

// The file goes first because rmdir() removes only an empty directory. It is normal for the file
// to be gone already, since LeeFicheroDN() deletes it once read.
CDlgUsuario::~CDlgUsuario() {
  if (!entrega_.empty()) ::unlink(entrega_.c_str());
  if (!directorio_.empty()) ::rmdir(directorio_.c_str());
}

int CDlgUsuario::Ejecuta() {
  alias_->setText(AQString(m_sAlias));
  // An empty or unknown type gives -1 and leaves the combo with no selection, which accept()
  // refuses until one is made.
  tipo_->setCurrentIndex(tipo_->findText(AQString(m_sTipo)));
  email_->setText(AQString(m_sEmail));
  administrador_->setChecked(m_iAdministrador != 0);
  automatico_->setChecked(m_iFirmanteAutomatico != 0);
  if (m_sTipo.empty() && !m_sAlias.empty() && m_sAlias != kPlaceholder) tipo_->setFocus();
  lista_->clear();
  // The limit of 3 holds even if the stored count is larger, so the loop never goes beyond the
  // three certificates a user may have.
  for (int i = 0; i < m_iNumCertificados && i < 3; ++i)
    AnadeFila(i, std::string(perfiles::Texto(m_Certificados[i].szDN)), std::string(perfiles::Texto(m_Certificados[i].szEmisor)),
              std::string(perfiles::Texto(m_Certificados[i].szNumeroSerie)));
  // This follows the loading of the marks, so that a remote user loses the administrator mark
  // whatever the fields said.
  ReglaTipo();
  return qz::ui::EjecutaModal(*this);
}

void CDlgUsuario::ReglaTipo() {
  // While no type is chosen there is no rule to apply, and the controls stay as they are.
  if (tipo_->currentIndex() < 0) return;
  const bool remoto = tipo_->currentText() == QStringLiteral("Remoto");
  if (remoto) administrador_->setChecked(false);
  administrador_->setEnabled(!remoto);
  automatico_->setEnabled(!remoto);
  inst_->setEnabled(!remoto);
}

// posicion must lie between 0 and the current number of rows, as Qt ignores an insertion outside
// that range. Once inserted, the row belongs to the list.
void CDlgUsuario::AnadeFila(int posicion, const std::string& dn, const std::string& emisor, const std::string& serie) {
  auto* fila = new QTreeWidgetItem(QStringList{AQString(dn), AQString(emisor), AQString(serie)});
  fila->setTextAlignment(2, Qt::AlignCenter);
  for (int c = 0; c < 3; ++c) fila->setToolTip(c, fila->text(c));
  lista_->insertTopLevelItem(posicion, fila);
  // Whole DNs: the administrator judges the certificate by them.
  const int minimos[] = {250, 250, 150};
  // Columns grow to fit their content but never shrink below the starting width: content 180 wide
  // leaves the first column at 250, and content 400 wide gives it 400.
  for (int c = 0; c < 3; ++c) {
    lista_->resizeColumnToContents(c);
    if (lista_->columnWidth(c) < minimos[c]) lista_->setColumnWidth(c, minimos[c]);
  }
}

// Rows are compared by the exact text of the serial number only; neither the DN nor the issuer
// takes part.
bool CDlgUsuario::SerieAsociada(const std::string& serie) const {
  for (int i = 0; i < lista_->topLevelItemCount(); ++i)
    if (DeQString(lista_->topLevelItem(i)->text(2)) == serie) return true;
  return false;
}

// Shows the message itself, so callers only have to return when it gives true.
bool CDlgUsuario::Lleno() {
  if (lista_->topLevelItemCount() < 3) return false;
  qz::CuadroMensaje("El usuario ya tiene tres certificados asociados, elimine alguno de ellos antes de continuar.");
  return true;
}

void CDlgUsuario::Instalados() {
  if (Lleno()) return;
  if (tipo_->currentIndex() < 0) {
    qz::CuadroMensaje("Por favor, elija en primer lugar el tipo de usuario.");
    return;
  }
  // ReglaTipo() already disables the button for remote users; this repeats the condition and also
  // covers the lack of a hand-over file.
  if (tipo_->currentText() != QStringLiteral("Local") || entrega_.empty()) return;
  // A stale or planted file must add nothing.
  ::unlink(entrega_.c_str());
  // The option and the path form a single argument, such as "-f/tmp/qzfdn.Ab12Cd/fdn.tmp".
  const std::vector<std::string> argv{"ExportaDN", "-f" + entrega_};
  const qz::proceso::ResultadoEjecucion r = qz::proceso::EjecutaArgv(argv);
  // Only a failure to start is reported. If the program ran but left no file, LeeFicheroDN() finds
  // nothing to read and returns without a message.
  if (!r.iniciado) {
    qz::CuadroMensaje("Error al ejecutar:\n" + qz::proceso::UneLineaComandos(argv) + "\n" + r.textoError,
                      qz::TipoMensaje::Aviso);
    return;
  }
  LeeFicheroDN(entrega_);
}

void CDlgUsuario::Portapapeles() {
  if (Lleno()) return;
  if (entrega_.empty()) return;
  ::unlink(entrega_.c_str());
  // The typed text takes the same route as the installed certificates: the dialog writes the
  // hand-over file, and it is read only if that dialog ended with OK.
  CDlgPortapapeles portapapeles(entrega_, this);
  if (qz::ui::EjecutaModal(portapapeles) == QDialog::Accepted) LeeFicheroDN(entrega_);
}

void CDlgUsuario::Fichero() {
  if (Lleno()) return;
  const std::string inicial = "C:\\";
  const std::string ruta = qz::ui::SeleccionaFichero(inicial, "All Files (*.*)|*.*||", this, true);
  // Getting the starting path back means that no file was chosen.
  if (ruta == inicial) return;
  if (Termina(ruta, ".cer") || Termina(ruta, ".crt")) {
    // The file may yield several identifiers; the first one supplies the row, but all of them have
    // to be released.
    KR_CERT_ID ids[50] = {};
    const int n = ObtenerCertID(("CER:" + ruta).c_str(), ids, 50);
    if (n < 1) {
      qz::CuadroMensaje(ObtenerTextoError() ? ObtenerTextoError() : "", qz::TipoMensaje::Stop);
      return;
    }
    const std::string dn = qz::ui::FilaCertificado(&ids[0], "Subject");
    const std::string emisor = qz::ui::FilaCertificado(&ids[0], "Issuer");
    const std::string serie = qz::ui::FilaCertificado(&ids[0], "SerialNumber");
    // The three texts are taken before this release, and the check for an empty subject comes
    // after it, so that no return leaves an identifier unreleased.
    for (int i = 0; i < n; ++i) LiberarIdentificador(&ids[i]);
    if (dn.empty()) {
      qz::CuadroMensaje(ObtenerTextoError() ? ObtenerTextoError() : "", qz::TipoMensaje::Stop);
      return;
    }
    // Does the same comparison as SerieAsociada(), but the message needs the DN of the row found,
    // so the loop is repeated here.
    for (int i = 0; i < lista_->topLevelItemCount(); ++i)
      if (DeQString(lista_->topLevelItem(i)->text(2)) == serie) {
        qz::CuadroMensaje("El certificado " + DeQString(lista_->topLevelItem(i)->text(0)) + " ya está asociado.",
                          qz::TipoMensaje::Sencillo);
        return;
      }
    AnadeFila(lista_->topLevelItemCount(), dn, emisor, serie);
    return;
  }
  // The chosen file is only read: it is the administrator's, not ours.
  LeeFicheroDN(ruta);
}

void CDlgUsuario::LeeFicheroDN(const std::string& ruta) {
  std::string datos;
  // A missing or unreadable file ends quietly.
  if (!qz::ficheros::LeeFichero(ruta, datos)) return;
  // The hand-over file is deleted as soon as its content is in memory, before any of the returns
  // below. A file at any other path is left alone.
  if (ruta == entrega_) ::unlink(entrega_.c_str());
  // ExportaDN writes cp1252; a list saved by a Linux editor (or pasted
  // from a mail read in the wrong code page) comes as UTF-8, sometimes
  // behind the mark some editors put first. Each identity text is taken as
  // the system's cp1252, so that it matches its certificate.
  constexpr std::string_view kMarcaUtf8 = "\xEF\xBB\xBF";
  // Left in place, the mark would become part of the first DN. The three bytes are removed only
  // when the whole content is valid UTF-8, since they are also ordinary cp1252 characters.
  if (datos.starts_with(kMarcaUtf8) && qz::texto::EsUtf8Valido(datos)) datos.erase(0, kMarcaUtf8.size());
  std::vector<std::string> lineas;
  std::istringstream entrada(datos);
  for (std::string linea; std::getline(entrada, linea);) {
    // Lines are split at LF, so the CR of a CR LF pair is removed here and both kinds of line
    // ending give the same texts.
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    lineas.push_back(qz::texto::ACp1252(linea));
  }
  std::size_t i = 0;
  // Counts the rows added in this call and is also where the next one goes, so new certificates
  // precede the old ones in file order: a list with X and a file with A and B end as A, B, X.
  int tomadas = 0;
  std::string serie;
  while (i < lineas.size()) {
    const std::string dn = lineas[i++];
    // A blank line where a DN should be ends the reading. Rows added before it stay in the list.
    if (dn.empty()) {
      qz::CuadroMensaje("No se han encontrado datos del certificado.", qz::TipoMensaje::Stop);
      return;
    }
    // The limit is tested only when there is another DN to add. With two rows in the list, a file
    // with one certificate fills it without a message, while a file with two adds the first and
    // stops at the second.
    if (lista_->topLevelItemCount() >= 3) {
      qz::CuadroMensaje("Se ha alcanzado el límite máximo de certificados asociados, debe eliminar alguno antes de "
                        "añadir uno nuevo.");
      return;
    }
    // Lines missing at the end of the file count as empty texts, so the index never goes past the
    // last line.
    const std::string emisor = i < lineas.size() ? lineas[i++] : std::string();
    if (!emisor.empty()) serie = i < lineas.size() ? lineas[i++] : std::string();
    if (dn.find("CN=") == std::string::npos) {
      qz::CuadroMensaje("No se han encontrado datos del certificado, el fichero no tiene el formato adecuado.\n"
                        "Seleccione un fichero generado desde ExportaDN.exe o un fichero de clave pública de "
                        "certificado (extensión .cer o .crt.)",
                        qz::TipoMensaje::Stop);
      return;
    }
    if (SerieAsociada(serie)) {
      qz::CuadroMensaje("El certificado con DN \"" + dn + "\" ya estaba asociado.", qz::TipoMensaje::Aviso);
      // A duplicate is skipped with its lines already consumed, so reading goes on with the next
      // certificate.
      continue;
    }
    AnadeFila(tomadas++, dn, emisor, serie);
  }
}

void CDlgUsuario::Elimina() {
  std::string texto;
  std::vector<QTreeWidgetItem*> filas;
  // The rows are only gathered here and deleted after the question. Deleting one at this point
  // would shift the rows behind it, and the loop would skip some.
  for (int i = 0; i < lista_->topLevelItemCount(); ++i)
    if (lista_->topLevelItem(i)->isSelected()) {
      filas.push_back(lista_->topLevelItem(i));
      texto += DeQString(lista_->topLevelItem(i)->text(0)) + "\n\n";
    }
  if (filas.empty()) return;
  const std::string pregunta =
      (filas.size() == 1 ? "¿Desea eliminar el certificado?:\n\n" : "¿Desea eliminar los certificados?:\n\n") + texto;
  if (qz::CuadroMensaje(pregunta, qz::TipoMensaje::Pregunta, qz::BotonesMensaje::SiNo) != qz::IDYES) return;
  // Deleting an item also takes it out of the list. The caller's fields do not change until
  // accept() runs.
  for (QTreeWidgetItem* f : filas) delete f;
}

bool CDlgUsuario::eventFilter(QObject* objeto, QEvent* e) {
  if (objeto == lista_ && e->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(e)->key();
    if (tecla == Qt::Key_Delete || tecla == Qt::Key_Backspace) {
      Elimina();
      // The key ends here even if no row was selected, so the list never handles it itself.
      return true;
    }
  }
  return QDialog::eventFilter(objeto, e);
}

// "Guardar": each refusal is a plain box, with no icon, and the dialog stays.
void CDlgUsuario::accept() {
  const std::string alias = DeQString(alias_->text());
  if (alias.empty() || AQString(alias).compare(AQString(kPlaceholder), Qt::CaseInsensitive) == 0) {
    qz::CuadroMensaje("Por favor, complete el campo Alias del usuario.", qz::TipoMensaje::Sencillo);
    return;
  }
  // Conditions join aliases with ", ": a comma would split one alias in two.
  if (alias.find(',') != std::string::npos) {
    qz::CuadroMensaje("El alias del usuario no puede contener comas.", qz::TipoMensaje::Sencillo);
    return;
  }
  t_Usuario existente{};
  // Only a new user is looked up, because an existing one would find its own record and be
  // refused.
  if (m_iNuevo && LeerUsuario(alias.c_str(), &existente) == 1) {
    qz::CuadroMensaje("En los perfiles de configuración, ya existe una usuario con el alias \"" + alias +
                          "\". Por favor, indique otro alias.",
                      qz::TipoMensaje::Sencillo);
    return;
  }
  if (tipo_->currentIndex() < 0) {
    qz::CuadroMensaje("Por favor, defina el tipo de usuario.", qz::TipoMensaje::Sencillo);
    return;
  }
  if (lista_->topLevelItemCount() == 0) {
    qz::CuadroMensaje("Por favor, asocie al usuario al menos un certificado.", qz::TipoMensaje::Sencillo);
    return;
  }
  // From here on nothing can be refused, so the caller's fields change only when every check has
  // passed.
  m_sAlias = alias;
  m_sTipo = DeQString(tipo_->currentText());
  m_sEmail = DeQString(email_->text());
  m_iAdministrador = administrador_->isChecked() ? 1 : 0;
  m_iFirmanteAutomatico = automatico_->isChecked() ? 1 : 0;
  // All entries are emptied first. If a user goes from three certificates to one, the other two
  // leave no old data behind.
  for (t_Certificado& c : m_Certificados) c = t_Certificado{};
  m_iNumCertificados = std::min(3, lista_->topLevelItemCount());
  for (int i = 0; i < m_iNumCertificados; ++i) {
    const QTreeWidgetItem* f = lista_->topLevelItem(i);
    perfiles::PonTexto(m_Certificados[i].szDN, DeQString(f->text(0)));
    perfiles::PonTexto(m_Certificados[i].szEmisor, DeQString(f->text(1)));
    perfiles::PonTexto(m_Certificados[i].szNumeroSerie, DeQString(f->text(2)));
  }
  // If the user just edited is the one named by the caller's string and no longer has the
  // administrator mark, that string is emptied so that the caller can notice. The pointer is
  // optional and may be null.
  if (!m_iAdministrador && aliasAdministrador_ && *aliasAdministrador_ == alias) aliasAdministrador_->clear();
  QDialog::accept();
}

}  // namespace qz::admin
