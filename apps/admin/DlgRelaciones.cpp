/*
 * Four modal dialogs edit how users and groups relate to an application, and all of them follow
 * one cycle. The caller fills the public m_ fields and calls Ejecuta(), which copies them into the
 * controls, adapts these to the application and runs the dialog. accept() copies the controls back
 * into the fields before it closes with OK, so the caller reads them only after that result. The
 * helpers at the top build and move the parts that several dialogs share: the XAdES section, the
 * viewer list and the titled boxes. Nothing here writes a record to the store.
 */
#include "apps/admin/DlgRelaciones.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <charconv>
#include <cstdlib>
#include <vector>

#include "apps/admin/AyudaGlobo.h"
#include "apps/admin/Controles.h"
#include "apps/admin/PanelDesplazable.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::perfiles::Texto;
using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

std::string De(const QLineEdit* e) { return DeQString(e->text()); }

// maximo counts characters and also cuts text set by the program, not only text typed. A read-only
// edit may therefore show a shortened value, which does no harm as accept() never reads those
// edits back.
QLineEdit* Edicion(QWidget* padre, int id, int maximo, bool soloLectura = false) {
  auto* e = Control(new QLineEdit(padre), id);
  e->setMaxLength(maximo);
  e->setReadOnly(soloLectura);
  return e;
}

// Adding contenido to the layout makes the new group its Qt parent, whatever parent it was created
// with. Callers can therefore create the control first and box it afterwards.
QGroupBox* Grupo(QWidget* padre, const char* titulo, QWidget* contenido) {
  auto* g = new QGroupBox(AQString(titulo), padre);
  auto* l = new QHBoxLayout(g);
  l->addWidget(contenido);
  return g;
}

// The XAdES section; each edit holds no more than its record field, so
// nothing is cut when the relation is stored.
SeccionXades CreaSeccionXades(QWidget* padre) {
  SeccionXades x{};
  x.grupo = Control(new QGroupBox(QStringLiteral(" XAdES "), padre), 1170);
  auto* v = new QVBoxLayout(x.grupo);
  auto* lugar = Control(new QGroupBox(QStringLiteral(" SignatureProductionPlace "), x.grupo), 1186);
  auto* l = new QGridLayout(lugar);
  // This record is never filled or read; it only lends its array sizes. Each limit is the array
  // size less one, which leaves room for the closing zero: an array of N bytes accepts N - 1
  // characters.
  const t_RelUsuarioGrupoAplicacion r{};
  x.ciudad = Edicion(lugar, 1173, sizeof r.szCiudadXades - 1);
  x.provincia = Edicion(lugar, 1175, sizeof r.szProvinciaXades - 1);
  x.codigoPostal = Edicion(lugar, 1177, sizeof r.szCodigoPostalXades - 1);
  x.pais = Edicion(lugar, 1179, sizeof r.szPaisXades - 1);
  // Each row pairs a label with its edit. The order of the rows decides the place in the grid, so
  // moving a row moves the pair on screen.
  const struct {
    int id;
    const char* texto;
    QLineEdit* e;
  } filas[] = {{1172, "Ciudad:", x.ciudad}, {1174, "Provincia:", x.provincia}, {1176, "CP: ", x.codigoPostal},
               {1178, "País: ", x.pais}};
  int i = 0;
  for (const auto& f : filas) {
    // Two pairs go on each grid row, in columns 0-1 and 2-3. For i = 1 the label lands on row 0,
    // column 2 and its edit on column 3; for i = 2 the label starts row 1 at column 0.
    l->addWidget(Control(new QLabel(AQString(f.texto), lugar), f.id), i / 2, (i % 2) * 2);
    l->addWidget(f.e, i / 2, (i % 2) * 2 + 1);
    ++i;
  }
  v->addWidget(lugar);
  auto* fila = new QHBoxLayout;
  auto* gRol = Control(new QGroupBox(QStringLiteral(" SignerRole "), x.grupo), 1182);
  x.rol = Control(new QComboBox(gRol), 1183);
  // The combo must become editable before its length limit is set below, because lineEdit()
  // returns null on a combo that is not editable.
  x.rol->setEditable(true);
  // The empty first entry lets a relation carry no role. The others are only suggestions, as any
  // text within the limit can be typed.
  for (const char* rol : {"", "emisor", "receptor", "tercero"}) x.rol->addItem(AQString(rol));
  x.rol->lineEdit()->setMaxLength(sizeof r.szRolFirmanteXades - 1);
  (new QHBoxLayout(gRol))->addWidget(x.rol);
  auto* gCompromiso = Control(new QGroupBox(QStringLiteral(" CommitmentTypeIndication "), x.grupo), 1184);
  x.compromiso = Edicion(gCompromiso, 1185, sizeof r.szCompromisoXades - 1);
  (new QHBoxLayout(gCompromiso))->addWidget(x.compromiso);
  fila->addWidget(gRol);
  fila->addWidget(gCompromiso);
  v->addLayout(fila);
  // The section starts disabled, and Ejecuta() enables it when the application's signature mode
  // begins with "XADES_". Disabled controls keep their texts, so LeeXades() still returns the
  // stored data unchanged for other modes.
  x.grupo->setEnabled(false);
  return x;
}

// Since the role combo is editable, setCurrentText() writes the text as it is, so a stored role
// outside the suggestions is shown too.
void PonXades(const SeccionXades& x, const DatosXades& d) {
  x.ciudad->setText(AQString(d.ciudad));
  x.provincia->setText(AQString(d.provincia));
  x.codigoPostal->setText(AQString(d.codigoPostal));
  x.pais->setText(AQString(d.pais));
  x.rol->setCurrentText(AQString(d.rol));
  x.compromiso->setText(AQString(d.compromiso));
}

// The values are matched to the members of DatosXades by position alone. A member added or moved
// there needs the same change here, or texts end up in the wrong field without any compiler error.
DatosXades LeeXades(const SeccionXades& x) {
  return {De(x.ciudad), De(x.provincia), De(x.codigoPostal), De(x.pais), DeQString(x.rol->currentText()),
          De(x.compromiso)};
}

// "<Ninguno>" and the installation's viewers; the stored one selected, else
// the first.
void LlenaVisores(CPerfilesQZ& p, QComboBox* lista, const std::string& actual) {
  std::vector<std::string> nombres;
  // A result of 0 is reported like a failure. The list is filled all the same, so the dialog still
  // opens with at least "<Ninguno>" to choose.
  if (p.LeerVisualizadores("", nombres) <= 0) qz::CuadroMensaje("Error al leer los visualizadores.", qz::TipoMensaje::Aviso);
  lista->clear();
  AnadeOrdenado(lista, QStringLiteral("<Ninguno>"));
  for (const std::string& n : nombres) AnadeOrdenado(lista, AQString(n));
  // findText() needs the whole text in the same letter case. No stored name, or one that is not in
  // the list, gives -1 and so selects row 0.
  const int i = actual.empty() ? -1 : lista->findText(AQString(actual));
  lista->setCurrentIndex(i >= 0 ? i : 0);
}

// The application's profile stores a viewer's command while the lists show its name, so this
// translates the first into the second. An empty command returns an empty name without asking the
// store.
std::string NombreVisor(CPerfilesQZ& p, std::string_view programa) {
  std::vector<std::string> programas{std::string(programa)};
  std::string nombre;
  if (!programas[0].empty()) p.BuscaVisualizador(nombre, &programas);
  return nombre;
}

// With a start position of 0, rfind() can match only at the very beginning and never searches
// further. "XADES_" is thus found in "XADES_A" but not in "A_XADES_".
bool Empieza(const std::string& t, std::string_view p) { return t.rfind(p, 0) == 0; }

}  // namespace

// --- CDlgRelacionUsuario -------------------------------------------------------

CDlgRelacionUsuario::CDlgRelacionUsuario(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgRelacionUsuario"));
  setWindowTitle(AQString("Relación entre aplicación, grupo y usuario de Quillex/QZ "));
  // The controls of this dialog are created on the panel's content widget and not on the dialog
  // itself, so the panel has to be installed first.
  panel_ = PanelDesplazable::Instala(this);
  QWidget* c = panel_->Contenido();
  auto* v = new QVBoxLayout(c);
  usuario_ = Edicion(c, 1021, 24, true);
  grupo_ = Edicion(c, 1022, 24, true);
  aplicacion_ = Edicion(c, 1025, 24, true);
  auto* fila = new QHBoxLayout;
  fila->addWidget(Grupo(c, " Usuario ", usuario_));
  fila->addWidget(Grupo(c, " Grupo ", grupo_));
  fila->addWidget(Grupo(c, " Aplicación", aplicacion_));
  v->addLayout(fila);
  auto* gVisor = new QGroupBox(AQString(" Visualizador y validador "), c);
  auto* lVisor = new QGridLayout(gVisor);
  visor_ = Control(new QComboBox(gVisor), 1112);
  // Leaving the list triggers CompruebaVisor() through eventFilter(), which recognises the combo
  // by this pointer.
  visor_->installEventFilter(this);
  importe_ = Edicion(gVisor, 1044, 999);
  // The pattern applies to the whole text and admits an empty one, so the amount may be left
  // blank. It travels as text and is never turned into a number here, which is why its length can
  // go far beyond that of an integer.
  importe_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), importe_));
  lVisor->addWidget(visor_, 0, 0, 1, 2);
  lVisor->addWidget(new QLabel(AQString("Importe total máximo permitido en los ficheros (€):"), gVisor), 1, 0);
  lVisor->addWidget(importe_, 1, 1);
  v->addWidget(gVisor);
  nivel_ = Control(new QComboBox(c), 1023);
  // The levels are added from 5 down to 1, so row 0 is "NIVEL 5". Ejecuta() relies on that order
  // when it falls back to row 0.
  for (int n = 5; n >= 1; --n) nivel_->addItem(QStringLiteral("NIVEL %1").arg(n));
  siguiente_ = Control(new QComboBox(c), 1075);
  auto* fila2 = new QHBoxLayout;
  fila2->addWidget(Grupo(c, " Nivel de firma ", nivel_));
  fila2->addWidget(Grupo(c, " Siguiente firmante ", siguiente_));
  v->addLayout(fila2);
  auto* gPermisos = new QGroupBox(QStringLiteral(" Permisos del usuario en la aplicación  "), c);
  gPermisos->setTitle(AQString(" Permisos del usuario en la aplicación  "));
  auto* lPermisos = new QVBoxLayout(gPermisos);
  // These two boxes are created without text because their wording depends on m_sModo, known only
  // when Ejecuta() runs.
  completa_ = Control(new QCheckBox(gPermisos), 1041);
  forzada_ = Control(new QCheckBox(gPermisos), 1156);
  mover_ = Control(new QCheckBox(QStringLiteral("Mover/rechazar/eliminar ficheros"), gPermisos), 1111);
  lPermisos->addWidget(completa_);
  lPermisos->addWidget(forzada_);
  lPermisos->addWidget(mover_);
  v->addWidget(gPermisos);
  xades_ = CreaSeccionXades(c);
  v->addWidget(xades_.grupo);
  v->addLayout(FilaBotones(this, c));
  v->addStretch();
  // clicked comes only from the user's clicks and not from setChecked(). Ejecuta() therefore has
  // to set the visibility of forzada_ itself after loading the marks.
  connect(completa_, &QCheckBox::clicked, this, [this] { forzada_->setVisible(completa_->isChecked()); });
  qz::ui::CCambiaFuente::Aplica(this);
  panel_->AjustaDialogo(640);
}

// Loads the fields, then narrows the controls in two steps: first by the type of the user, then by
// the settings of the application. The next-signer list is filled by adding and is not cleared
// before, so each run needs a new dialog object.
int CDlgRelacionUsuario::Ejecuta() {
  aplicacion_->setText(AQString(m_sAplicacion));
  usuario_->setText(AQString(m_sUsuario));
  grupo_->setText(AQString(m_sGrupo));
  importe_->setText(AQString(m_sImporte));
  completa_->setChecked(m_iCompleta != 0);
  forzada_->setChecked(m_iForzada != 0);
  mover_->setChecked(m_iMover != 0);
  PonXades(xades_, m_xades);

  // Only a result of 1 means that the user was read. For any other result the controls stay
  // enabled, as for an ordinary user.
  t_Usuario u{};
  if (LeerUsuario(m_sUsuario.c_str(), &u) == 1 && u.iTipo == 3) {
    // The automatic signer signs by itself.
    for (QWidget* w : std::initializer_list<QWidget*>{visor_, importe_, siguiente_, nivel_, mover_}) w->setEnabled(false);
  }
  // The blank row lets the administrator go back to having no next signer after choosing one.
  siguiente_->addItem(QString());
  // Only the application is set in the filter. Of the users in the relations returned, those
  // offered must read back from the store with type 0 and must not be the user being edited.
  t_RelUsuarioGrupoAplicacion filtro{};
  qz::perfiles::PonTexto(filtro.szAplicacion, m_sAplicacion);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  const int n = LeerRelUsuarioGrupoAplicacion(&filtro, &relaciones);
  for (int i = 0; i < n; ++i) {
    t_Usuario otro{};
    if (LeerUsuario(relaciones[i].szUsuario, &otro) == 1 && otro.iTipo == 0 && Texto(otro.szAlias) != m_sUsuario)
      AnadeOrdenado(siguiente_, AQString(Texto(otro.szAlias)));
  }
  // The call hands over the array and this dialog frees it. The pointer starts as null, so freeing
  // is also right when nothing was returned, and a negative count simply skips the loop above.
  std::free(relaciones);
  // A combo selects its first row by itself as soon as one is added. Resetting to -1 makes
  // currentText() empty, so "no next signer" is returned unless the search below finds one.
  siguiente_->setCurrentIndex(-1);
  // The stored text only has to match the beginning of a row, and the first such row wins. Blank
  // rows are skipped, and if no row matches the selection stays at -1.
  if (!m_sSiguiente.empty())
    for (int i = 0; i < siguiente_->count(); ++i)
      if (!siguiente_->itemText(i).isEmpty() && siguiente_->itemText(i).startsWith(AQString(m_sSiguiente))) {
        siguiente_->setCurrentIndex(i);
        break;
      }
  // An unknown level gives -1, which max() turns into row 0, that is "NIVEL 5".
  nivel_->setCurrentIndex(std::max(0, nivel_->findText(AQString(m_sNivel))));
  CAyudaGlobo::Pon(nivel_, "",
                   "Los usuarios con NIVEL 5 firmarán en primer lugar, a continuación los que tengan el NIVEL 4 y así "
                   "sucesivamente hasta los que tengan NIVEL 1, que firmarán los últimos. Puede haber más de un usuario "
                   "con el mismo NIVEL.");
  CAyudaGlobo::Pon(siguiente_, "",
                   qz::texto::FormatoC("Cuando %s firme todos los ficheros de una aplicación, se enviará un email al "
                                       "usuario que se seleccione en el combo informándole que tiene ficheros "
                                       "disponibles para firmar.",
                                       m_sUsuario.c_str()));
  LlenaVisores(*this, visor_, m_sVisualizador);
  // "Habilitar" selects the texts about sending; any other value of m_sModo selects those about
  // accepting a reception.
  const bool habilitar = m_sModo == "Habilitar";
  completa_->setText(AQString(habilitar ? "Habilitar el envío cuando estén todas las firmas."
                                        : "Aceptar la recepción cuando estén todas las firmas."));
  forzada_->setText(AQString(habilitar ? "Habilitar el envío aunque falten firmas (forzadamente)"
                                       : "Aceptar la recepción aunque falten firmas (forzadamente)"));
  // This must come after the marks are loaded, since the forced option is offered only while the
  // complete one is checked.
  forzada_->setVisible(completa_->isChecked());
  t_Aplicacion a{};
  // If the application cannot be read, none of these adjustments is made: the XAdES section stays
  // disabled, and the level and the permissions stay as set above.
  if (LeerAplicacion(m_sAplicacion.c_str(), &a) == 1) {
    if (Empieza(std::string(Texto(a.szModoFirma)), "XADES_")) xades_.grupo->setEnabled(true);
    if (a.iCoordinacionFirmantes != 1) nivel_->setEnabled(false);
    // In this case neither permission can be given. Both boxes are cleared and locked, so accept()
    // returns 0 for the two even if the stored relation had 1.
    if (a.iAttached == 2) {
      for (QCheckBox* b : {completa_, forzada_}) {
        b->setChecked(false);
        b->setEnabled(false);
      }
      // Clearing completa_ from code emits no clicked signal, so forzada_ would stay visible
      // without this call.
      forzada_->hide();
    }
  }
  return qz::ui::EjecutaModal(*this);
}

// The check waits until the focus leaves the list, so moving through the rows with the keyboard
// does not raise a message at each one. The event is then passed on, because the combo still needs
// it.
bool CDlgRelacionUsuario::eventFilter(QObject* objeto, QEvent* e) {
  if (objeto == visor_ && e->type() == QEvent::FocusOut) CompruebaVisor();
  return QDialog::eventFilter(objeto, e);
}

// Applies two rules to the chosen viewer: some viewers admit no maximum amount, and the viewer
// must be the one in the application's profile, save for the exceptions listed below.
void CDlgRelacionUsuario::CompruebaVisor() {
  const std::string elegido = DeQString(visor_->currentText());
  // The word may stand anywhere in the name. The amount is erased and not just disabled, so
  // choosing another viewer afterwards enables the field again but leaves it empty.
  if (elegido.find("VisorEmbargos") != std::string::npos) {
    importe_->clear();
    importe_->setEnabled(false);
  } else {
    importe_->setEnabled(true);
  }
  // Having no viewer is accepted whatever the application defines, so the comparison ends here.
  if (Empieza(elegido, "<Ninguno>")) return;
  t_Aplicacion a{};
  if (LeerAplicacion(m_sAplicacion.c_str(), &a) != 1) return;
  const std::string programa(Texto(a.szVisualizador));
  const std::string propio = NombreVisor(*this, programa);
  const bool igual = AQString(elegido).compare(AQString(propio), Qt::CaseInsensitive) == 0;
  // Besides an equal name in any letter case, two pairings pass although the names differ: a SEPA
  // transfer command with a "SEPA 34-14" viewer, and the XmlPagos command with the ISO 20022
  // transfers viewer. The XmlPagos text may appear anywhere in the command; the other texts must
  // begin theirs.
  if (igual || (Empieza(programa, "VisorTransferenciasSepa") && Empieza(elegido, "SEPA 34-14")) ||
      (programa.find("java -jar XmlPagos") != std::string::npos &&
       Empieza(elegido, "Transferencias y cheques - ISO 20022 (")))
    return;
  qz::CuadroMensaje("El visualizador debe coincidir con el definido en el perfil de la Aplicación (" + propio + ").",
                    qz::TipoMensaje::Aviso);
  // The application's viewer can be put back only if it is in the list; otherwise the selection
  // stays as it was.
  const int i = visor_->findText(AQString(propio));
  if (i >= 0) visor_->setCurrentIndex(i);
}

// Disabled controls are read like the rest, so values that the user could not edit return as they
// were loaded. With no viewer chosen, m_sVisualizador holds the text "<Ninguno>" and is not empty.
void CDlgRelacionUsuario::accept() {
  m_sNivel = DeQString(nivel_->currentText());
  m_sSiguiente = DeQString(siguiente_->currentText());
  m_sVisualizador = DeQString(visor_->currentText());
  m_sImporte = De(importe_);
  m_iCompleta = completa_->isChecked() ? 1 : 0;
  m_iForzada = forzada_->isChecked() ? 1 : 0;
  m_iMover = mover_->isChecked() ? 1 : 0;
  m_xades = LeeXades(xades_);
  QDialog::accept();
}

// --- CDlgRelacionMancomunada ---------------------------------------------------

CDlgRelacionMancomunada::CDlgRelacionMancomunada(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgRelacionMancomunada"));
  setWindowTitle(AQString("Relación entre aplicación y usuario de Quillex/QZ "));
  auto* v = new QVBoxLayout(this);
  auto* gDatos = new QGroupBox(AQString(" Datos de la relación aplicación-usuario "), this);
  auto* lDatos = new QHBoxLayout(gDatos);
  // User and application are plain labels here, so they have no length limit and cannot be edited.
  usuario_ = Control(new QLabel(gDatos), 1021);
  aplicacion_ = Control(new QLabel(gDatos), 1025);
  lDatos->addWidget(Grupo(gDatos, " Usuario ", usuario_));
  lDatos->addWidget(Grupo(gDatos, " Aplicación ", aplicacion_));
  v->addWidget(gDatos);
  visor_ = Control(new QComboBox(this), 1112);
  v->addWidget(Grupo(this, " Visualizador ", visor_));
  auto* gPermisos = new QGroupBox(AQString(" Permisos del usuario en la aplicación  "), this);
  auto* lPermisos = new QVBoxLayout(gPermisos);
  // This dialog has no m_sModo, so the wording about sending is fixed at construction.
  completa_ = Control(new QCheckBox(AQString("Habilitar el envío cuando estén todas las firmas"), gPermisos), 1041);
  forzada_ = Control(new QCheckBox(AQString("Habilitar el envío aunque falten firmas (forzadamente)"), gPermisos), 1156);
  mover_ = Control(new QCheckBox(QStringLiteral("Mover/rechazar/eliminar ficheros"), gPermisos), 1111);
  lPermisos->addWidget(completa_);
  lPermisos->addWidget(forzada_);
  lPermisos->addWidget(mover_);
  v->addWidget(gPermisos);
  xades_ = CreaSeccionXades(this);
  v->addWidget(xades_.grupo);
  v->addLayout(FilaBotones(this, this));
  connect(completa_, &QCheckBox::clicked, this, [this] { forzada_->setVisible(completa_->isChecked()); });
  qz::ui::CCambiaFuente::Aplica(this);
}

// The marks are loaded first, because the visibility of forzada_ is derived from them, and the
// application's settings come last so that they prevail over the stored values.
int CDlgRelacionMancomunada::Ejecuta() {
  aplicacion_->setText(AQString(m_sAplicacion));
  usuario_->setText(AQString(m_sUsuario));
  completa_->setChecked(m_iCompleta != 0);
  forzada_->setChecked(m_iForzada != 0);
  mover_->setChecked(m_iMover != 0);
  PonXades(xades_, m_xades);
  LlenaVisores(*this, visor_, m_sVisualizador);
  forzada_->setVisible(completa_->isChecked());
  t_Aplicacion a{};
  if (LeerAplicacion(m_sAplicacion.c_str(), &a) == 1) {
    if (Empieza(std::string(Texto(a.szModoFirma)), "XADES_")) xades_.grupo->setEnabled(true);
    // As in the other relation dialog, both permissions are cleared and locked, so accept()
    // returns 0 for them.
    if (a.iAttached == 2)
      for (QCheckBox* b : {completa_, forzada_}) {
        b->setChecked(false);
        b->setEnabled(false);
      }
  }
  return qz::ui::EjecutaModal(*this);
}

// The fields are written before the base call ends the dialog, so they are complete when Ejecuta()
// returns. After a cancel they keep the caller's values.
void CDlgRelacionMancomunada::accept() {
  m_sVisualizador = DeQString(visor_->currentText());
  m_iCompleta = completa_->isChecked() ? 1 : 0;
  m_iForzada = forzada_->isChecked() ? 1 : 0;
  m_iMover = mover_->isChecked() ? 1 : 0;
  m_xades = LeeXades(xades_);
  QDialog::accept();
}

// --- CDlgUsuarioRecepcion ------------------------------------------------------

CDlgUsuarioRecepcion::CDlgUsuarioRecepcion(QWidget* padre) : QDialog(padre) {
  // This dialog has no access to the profile store: it shows what the caller sets and returns the
  // two marks.
  setObjectName(QStringLiteral("CDlgUsuarioRecepcion"));
  setWindowTitle(AQString("Relación entre aplicación de recepción y usuario local de Quillex/QZ"));
  auto* v = new QVBoxLayout(this);
  auto* gDatos = new QGroupBox(AQString(" Datos de la relación aplicación-usuario "), this);
  auto* lDatos = new QHBoxLayout(gDatos);
  usuario_ = Edicion(gDatos, 1021, 24, true);
  aplicacion_ = Edicion(gDatos, 1025, 24, true);
  lDatos->addWidget(Grupo(gDatos, " Usuario ", usuario_));
  lDatos->addWidget(Grupo(gDatos, " Aplicación ", aplicacion_));
  v->addWidget(gDatos);
  grupo_ = Control(new QGroupBox(QStringLiteral(" Puede aceptar la recepción "), this), 1157);
  grupo_->setTitle(AQString(" Puede aceptar la recepción "));
  auto* l = new QVBoxLayout(grupo_);
  completa_ = Control(new QCheckBox(AQString("Cuando estén todas las firmas"), grupo_), 1065);
  forzada_ = Control(new QCheckBox(QStringLiteral("Aunque falten firmas"), grupo_), 1156);
  l->addWidget(completa_);
  l->addWidget(forzada_);
  v->addWidget(grupo_);
  v->addLayout(FilaBotones(this, this));
  connect(completa_, &QCheckBox::clicked, this, [this] { forzada_->setVisible(completa_->isChecked()); });
  qz::ui::CCambiaFuente::Aplica(this);
}

int CDlgUsuarioRecepcion::Ejecuta() {
  aplicacion_->setText(AQString(m_sAplicacion));
  usuario_->setText(AQString(m_sUsuario));
  completa_->setChecked(m_iCompleta != 0);
  forzada_->setChecked(m_iForzada != 0);
  grupo_->setTitle(AQString(m_sPermiso));
  // m_sPermiso is both the title of the group and a switch: when it is empty, the first box is
  // hidden. Its mark still counts, as it decides whether forzada_ is seen and is returned by
  // accept().
  if (m_sPermiso.empty()) completa_->hide();
  forzada_->setVisible(completa_->isChecked());
  return qz::ui::EjecutaModal(*this);
}

void CDlgUsuarioRecepcion::accept() {
  // Each mark is read from its box whether the box is visible or not, since hiding a box does not
  // uncheck it.
  m_iCompleta = completa_->isChecked() ? 1 : 0;
  m_iForzada = forzada_->isChecked() ? 1 : 0;
  QDialog::accept();
}

// --- CDlgGrupoAplicacion -------------------------------------------------------

CDlgGrupoAplicacion::CDlgGrupoAplicacion(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgGrupoAplicacion"));
  setWindowTitle(AQString("Relación entre grupos y aplicaciones de Quillex/QZ"));
  auto* v = new QVBoxLayout(this);
  auto* gDatos = new QGroupBox(AQString("Datos de la relación aplicación-grupo "), this);
  auto* l = new QGridLayout(gDatos);
  aplicacion_ = Edicion(gDatos, 1025, 24, true);
  grupo_ = Edicion(gDatos, 1022, 24);
  l->addWidget(Grupo(gDatos, " Aplicación ", aplicacion_), 0, 0, 1, 2);
  l->addWidget(Grupo(gDatos, " Grupo ", grupo_), 1, 0, 1, 2);
  usarObligatorias_ = Control(new QCheckBox(QStringLiteral("Usar número de firmas obligatorias"), gDatos), 1016);
  usarPermitidas_ = Control(new QCheckBox(AQString("Usar número de firmas permitidas"), gDatos), 1017);
  etiquetaObligatorias_ = Control(new QLabel(AQString("Número de firmas obligatorias: "), gDatos), 1018);
  etiquetaPermitidas_ = Control(new QLabel(AQString("Número de firmas permitidas:"), gDatos), 1019);
  obligatorias_ = Edicion(gDatos, 1028, 5);
  permitidas_ = Edicion(gDatos, 1015, 5);
  // The validator keeps letters out but lets the edit be left empty, which is why accept() checks
  // the number again. Each validator belongs to its edit and is deleted with it.
  for (QLineEdit* e : {obligatorias_, permitidas_}) e->setValidator(new QIntValidator(0, 99999, e));
  l->addWidget(usarObligatorias_, 2, 0, 1, 2);
  l->addWidget(etiquetaObligatorias_, 3, 0);
  l->addWidget(obligatorias_, 3, 1);
  l->addWidget(usarPermitidas_, 4, 0, 1, 2);
  l->addWidget(etiquetaPermitidas_, 5, 0);
  l->addWidget(permitidas_, 5, 1);
  v->addWidget(gDatos);
  v->addLayout(FilaBotones(this, this));
  // Only the visibility changes; the number typed stays in the hidden edit and returns to view if
  // the box is checked again.
  connect(usarObligatorias_, &QCheckBox::clicked, this, [this](bool si) {
    obligatorias_->setVisible(si);
    etiquetaObligatorias_->setVisible(si);
  });
  connect(usarPermitidas_, &QCheckBox::clicked, this, [this](bool si) {
    permitidas_->setVisible(si);
    etiquetaPermitidas_->setVisible(si);
  });
  qz::ui::CCambiaFuente::Aplica(this);
}

// A number that is not in use, or is negative, becomes 0 together with its flag. With the flag at
// 1 and the number at -1, both end at 0 and the edit is hidden. The fields themselves are changed,
// even if the user then cancels.
void CDlgGrupoAplicacion::Muestra() {
  if (!m_iUsarObligatorias || m_iObligatorias < 0) m_iUsarObligatorias = m_iObligatorias = 0;
  if (!m_iUsarPermitidas || m_iPermitidas < 0) m_iUsarPermitidas = m_iPermitidas = 0;
  usarObligatorias_->setChecked(m_iUsarObligatorias != 0);
  usarPermitidas_->setChecked(m_iUsarPermitidas != 0);
  obligatorias_->setText(QString::number(m_iObligatorias));
  permitidas_->setText(QString::number(m_iPermitidas));
  obligatorias_->setVisible(m_iUsarObligatorias != 0);
  etiquetaObligatorias_->setVisible(m_iUsarObligatorias != 0);
  permitidas_->setVisible(m_iUsarPermitidas != 0);
  etiquetaPermitidas_->setVisible(m_iUsarPermitidas != 0);
  grupo_->setText(AQString(m_sGrupo));
  aplicacion_->setText(AQString(m_sAplicacion));
}

int CDlgGrupoAplicacion::Ejecuta() {
  Muestra();
  // Muestra() has to run before this test, so that numbers not in use no longer count. Mandatory 3
  // with permitted 2 raises the message, while 3 with 3 does not.
  if (m_iUsarObligatorias && m_iUsarPermitidas && m_iPermitidas < m_iObligatorias) {
    // Shown once the dialog is up, which stays usable.
    QMetaObject::invokeMethod(
        this,
        [this] {
          obligatorias_->setFocus();
          qz::CuadroMensaje("El número de firmas obligatorias no puede ser mayor que el nº de firmas permitidas.",
                            qz::TipoMensaje::Stop);
        },
        Qt::QueuedConnection);
  }
  return qz::ui::EjecutaModal(*this);
}

void CDlgGrupoAplicacion::accept() {
  // The whole text must be a number: "12a" stops at the "a" and is refused, as are an empty text
  // and a value too large for an int, while "007" gives 7. On failure valor is left untouched.
  auto entero = [](const QLineEdit* e, int& valor) {
    const std::string s = De(e);
    int v = 0;
    const auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || error != std::errc() || fin != s.data() + s.size() || v < 0 || v > 99999) return false;
    valor = v;
    return true;
  };
  // The fields are filled while the checks are still running, so a refused attempt may already
  // have changed some of them. They are final only when the dialog ends with OK.
  m_iUsarObligatorias = usarObligatorias_->isChecked() ? 1 : 0;
  m_iUsarPermitidas = usarPermitidas_->isChecked() ? 1 : 0;
  // Both numbers must be valid even if their boxes are unchecked and the edits hidden. Callers
  // should look at the flag before using a number, since an unused one keeps its value.
  if (!entero(obligatorias_, m_iObligatorias) || !entero(permitidas_, m_iPermitidas)) {
    qz::CuadroMensaje("Por favor, indique un número entre 0 y 99999.", qz::TipoMensaje::Aviso);
    return;
  }
  m_sGrupo = De(grupo_);
  if (m_sGrupo.empty()) {
    qz::CuadroMensaje("Por favor, complete el campo Nombre del grupo.", qz::TipoMensaje::Aviso);
    return;
  }
  t_RelGrupoAplicacion existente{};
  // Only a new group is looked up, because an existing one would find its own record and could
  // never be saved.
  if (m_iNuevo && LeerGrupo(m_sGrupo.c_str(), m_sAplicacion.c_str(), &existente) == 1) {
    qz::CuadroMensaje("La aplicación ya tiene un grupo denominado \"" + m_sGrupo + "\". Por favor, indique otro nombre.",
                      qz::TipoMensaje::Aviso);
    return;
  }
  QDialog::accept();
}

}  // namespace qz::admin
