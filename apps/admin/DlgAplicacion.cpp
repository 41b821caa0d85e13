/*
 * Edits one application of the profiles. Construye builds the controls once; Ejecuta has
 * Inicializa load campos_ into them and runs the dialog, and accept() checks the values and leaves
 * them in campos_ for the caller. In between, the purpose and the signature mode drive the rest:
 * their handlers enable, clear or fill the other controls, and ReglaDocumento, RadioSi and RadioNo
 * pass the effect on to the enabling options. ActualizaEnvio works out the sending directory.
 * Paths go through PonTextoPestana and TextoPestana, which keep their original bytes.
 */
#include "apps/admin/Controles.h"
#include "apps/admin/DlgAplicacion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "apps/admin/DlgCondiciones.h"
#include "apps/admin/FiltroNombre.h"
#include "apps/admin/PanelDesplazable.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/SeleccionaDirectorio.h"
#include "ui/common/SeleccionaFichero.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

// These are the tab positions and also the indexes into paginas_ and rutas_, so they must follow
// the order of the labels in Construye.
constexpr int kPestanaDatos = 0, kPestanaFirmas = 1, kPestanaEnvio = 2, kPestanaRechazar = 3, kPestanaXades = 4;
// A name equal to this, upper and lower case aside, counts as no name in Inicializa and accept().
constexpr const char* kPlaceholderNombre = "Introduzca un nombre...";

// The texts are data as well as labels: the chosen one is stored in campos_.modoFirma and compared
// by prefix or in full throughout the dialog, so a change here must be made in those comparisons
// and in kModosXades too.
const char* const kModos[] = {
    "PKCS#7_DETACHED",
    "PKCS#7_ATTACHED",
    "XADES_DETACHED_INTERNA_IMPLICITA",
    "XADES_DETACHED_INTERNA_EXPLICITA",
    "XADES_DETACHED_INTERNA_EXPLICITA_UNFICH",
    "XADES_DETACHED_EXTERNA",
    "XADES_ENVELOPING_IMPLICITA",
    "XADES_ENVELOPING_EXPLICITA",
    "XADES_ENVELOPED",
};

// The installation's templates, and which of them each XAdES mode refuses
// (a mode takes its own template, and any file that is not one of these).
const char* const kPlantillas[] = {
    "pln-di-e-BES.xml",          "pln-di-e-unfich-BES.xml", "pln-di-i-BES.xml",       "pln-di-i-EPES-AGE-v1.9.xml",
    "pln-envped-BES.xml",        "pln-envped-EPES-AGE-v1.9.xml", "pln-envping-e-BES.xml", "pln-envping-i-BES.xml",
};
// One XAdES mode with the template offered for it and the installation's templates it accepts. A
// file name in admitidas has to be spelt as in kPlantillas, because PlantillaAdmitida looks it up
// by its text.
struct ModoXades {
  const char* modo;
  const char* porDefecto;               // nullptr: none
  std::vector<std::string> admitidas;   // of kPlantillas
};
// The mode for external signatures has no default and accepts none of the installation's
// templates; a file from elsewhere can still be used with it. The enveloped mode, for example,
// proposes its BES template and also accepts the EPES one.
const ModoXades kModosXades[] = {
    {"XADES_DETACHED_INTERNA_IMPLICITA", "pln-di-i-BES.xml", {"pln-di-i-BES.xml", "pln-di-i-EPES-AGE-v1.9.xml"}},
    {"XADES_DETACHED_INTERNA_EXPLICITA_UNFICH", "pln-di-e-unfich-BES.xml", {"pln-di-e-unfich-BES.xml"}},
    {"XADES_DETACHED_INTERNA_EXPLICITA", "pln-di-e-BES.xml", {"pln-di-e-BES.xml"}},
    {"XADES_ENVELOPING_IMPLICITA", "pln-envping-i-BES.xml", {"pln-envping-i-BES.xml"}},
    {"XADES_ENVELOPING_EXPLICITA", "pln-envping-e-BES.xml", {"pln-envping-e-BES.xml"}},
    {"XADES_ENVELOPED", "pln-envped-BES.xml", {"pln-envped-BES.xml", "pln-envped-EPES-AGE-v1.9.xml"}},
    {"XADES_DETACHED_EXTERNA", nullptr, {}},
};

// The whole name must match, so the mode ending in _UNFICH is not mistaken for the shorter one it
// starts with. The result points into the static table; it is nullptr for the PKCS#7 modes and for
// an empty text.
const ModoXades* BuscaModoXades(const std::string& modo) {
  for (const ModoXades& m : kModosXades)
    if (modo == m.modo) return &m;
  return nullptr;
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
// Mind that "XADES_DETACHED_INTERNA_EXPLICITA" is also a prefix of its _UNFICH variant, so callers
// that must tell them apart test for both or compare in full.
bool Empieza(const std::string& texto, std::string_view prefijo) { return texto.rfind(prefijo, 0) == 0; }
bool Contiene(const std::string& texto, std::string_view trozo) { return texto.find(trozo) != std::string::npos; }

// The comparison goes through QString so that accented letters are matched without regard to case
// as well.
bool IgualSinMayusculas(const std::string& a, const std::string& b) {
  return AQString(a).compare(AQString(b), Qt::CaseInsensitive) == 0;
}

void Habilita(QWidget* control, bool si) { control->setEnabled(si); }
void Limpia(QCheckBox* casilla) { casilla->setChecked(false); }

}  // namespace

// --- Pages -------------------------------------------------------------------

CPaginaDirectorio::CPaginaDirectorio(QWidget* padre) : QWidget(padre) {
  setObjectName(QStringLiteral("CPaginaDirectorio"));
  auto* fila = new QHBoxLayout(this);
  ruta_ = Control(new QLineEdit(this), 1199);
  ruta_->setMaxLength(259);
  examinar_ = Control(new QPushButton(QStringLiteral("..."), this), 1151);
  examinar_->setFixedWidth(32);
  fila->addWidget(ruta_);
  fila->addWidget(examinar_);
}

CPaginaEnvio::CPaginaEnvio(QWidget* padre) : QWidget(padre) {
  setObjectName(QStringLiteral("CPaginaEnvio"));
  auto* fila = new QHBoxLayout(this);
  datos_ = Control(new QCheckBox(QStringLiteral("Datos"), this), 1111);
  firmas_ = Control(new QCheckBox(QStringLiteral("Firmas"), this), 1214);
  habilitacion_ = Control(new QCheckBox(AQString("Habilitación"), this), 1215);
  // Stays disabled until signatures are being sent and enabling is set to "Sí"; RadioSi and
  // ActualizaEnvio decide that.
  habilitacion_->setEnabled(false);
  ruta_ = Control(new QLineEdit(this), 1199);
  // The user cannot type here: the path is the one stored in campos_ or the one ActualizaEnvio
  // derives from the configuration and the name.
  ruta_->setReadOnly(true);
  ruta_->setFrame(false);
  QPalette gris = ruta_->palette();
  gris.setColor(QPalette::Base, QColor(225, 225, 225));
  ruta_->setPalette(gris);
  ruta_->setAutoFillBackground(true);
  fila->addWidget(datos_);
  fila->addWidget(firmas_);
  fila->addWidget(habilitacion_);
  fila->addWidget(ruta_, 1);
}

// --- Dialog ------------------------------------------------------------------

CDlgAplicacion::CDlgAplicacion(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgAplicacion"));
  setWindowTitle(AQString("Aplicación Quillex/QZ"));
  Construye();
}

CDlgAplicacion::~CDlgAplicacion() = default;

// Indexes outside 0 to 4 give nullptr. The sending tab has its own page class, held in envio_, and
// Construye puts nothing in paginas_ for it.
CPaginaDirectorio* CDlgAplicacion::PaginaDirectorio(int pestana) const {
  return pestana >= 0 && pestana < 5 ? paginas_[pestana] : nullptr;
}

// Builds the controls and their connections, without any application's data. The widgets get a
// parent here, so Qt deletes them with the dialog.
void CDlgAplicacion::Construye() {
  panel_ = PanelDesplazable::Instala(this);
  QWidget* c = panel_->Contenido();
  auto* v = new QVBoxLayout(c);
  v->setContentsMargins(9, 6, 9, 6);
  v->setSpacing(3);

  // Name and purpose.
  auto* gNombre = Control(new QGroupBox(AQString(" Nombre              -          Propósito "), c), 1204);
  auto* lNombre = new QHBoxLayout(gNombre);
  nombre_ = Control(new QLineEdit(gNombre), 1003);
  nombre_->setMaxLength(24);
  new FiltroNombreAplicacion(nombre_, true);
  proposito_ = Control(new QComboBox(gNombre), 1007);
  // The empty first entry stands for "no purpose yet", which the handlers recognise by
  // IndiceProposito() being 0 or less.
  for (const char* p : {"", kPropositoFirmar, kPropositoVerificar}) proposito_->addItem(AQString(p));
  lNombre->addWidget(nombre_, 1);
  lNombre->addWidget(new QLabel(QStringLiteral("-"), gNombre));
  lNombre->addWidget(proposito_, 1);
  v->addWidget(gNombre);

  // Signatures.
  auto* gFirmas = Control(new QGroupBox(QStringLiteral(" Firmas "), c), 1206);
  auto* lFirmas = new QVBoxLayout(gFirmas);
  auto* gModo = new QGroupBox(QStringLiteral(" Modo de firma "), gFirmas);
  // Each row of the dialog holds what fits side by side, so that the whole
  // dialog fits a laptop's screen (1366 x 768) without scrolling.
  auto* lModo = new QHBoxLayout(gModo);
  modo_ = Control(new QComboBox(gModo), 1169);
  // The empty entry must stay at index 0, meaning no mode. Inicializa adds the modes with
  // AnadeOrdenado, which keeps it there because an empty text sorts before the others.
  modo_->addItem(QString());
  documento_ = Control(new QCheckBox(AQString("El fichero de firma contiene el documento firmado"), gModo), 1024);
  documento_->setEnabled(false);
  lModo->addWidget(modo_, 1);
  lModo->addWidget(documento_);
  auto* gValidacion = new QGroupBox(AQString(" Validación de firmas necesarias "), gFirmas);
  auto* lValidacion = new QGridLayout(gValidacion);
  usuariosGrupos_ = Control(new QRadioButton(QStringLiteral("Usuarios/Grupos"), gValidacion), 1218);
  orden_ = Control(new QCheckBox(QStringLiteral("Habilitar orden de los firmantes"), gValidacion), 1012);
  mancomunadas_ = Control(new QRadioButton(QStringLiteral("Reglas mancomunadas"), gValidacion), 1219);
  condiciones_ = Control(new QPushButton(QStringLiteral("Condiciones"), gValidacion), 1134);
  // Hidden until RadioMancomunadas finds that the application already has conditions.
  condiciones_->setVisible(false);
  condiciones_->setEnabled(false);
  lValidacion->addWidget(usuariosGrupos_, 0, 0);
  lValidacion->addWidget(orden_, 0, 1);
  lValidacion->addWidget(mancomunadas_, 1, 0);
  lValidacion->addWidget(condiciones_, 1, 1, Qt::AlignLeft);
  lValidacion->setColumnStretch(1, 1);
  lFirmas->addWidget(gModo);
  lFirmas->addWidget(gValidacion);
  v->addWidget(gFirmas);

  // Files.
  auto* gFicheros = Control(new QGroupBox(QStringLiteral(" Ficheros "), c), 1205);
  auto* lFicheros = new QVBoxLayout(gFicheros);
  auto* gDirectorios = new QGroupBox(QStringLiteral(" Directorios "), gFicheros);
  auto* lDirectorios = new QVBoxLayout(gDirectorios);
  pestanas_ = Control(new QTabWidget(gDirectorios), 1198);
  const char* etiquetas[] = {"Ficheros", "Firmas", "Envío", "Mover/Rechazar", "... XAdES"};
  for (int i = 0; i < 5; ++i) {
    QWidget* pagina = nullptr;
    if (i == kPestanaEnvio) {
      envio_ = new CPaginaEnvio(pestanas_);
      pagina = envio_;
    } else {
      paginas_[i] = new CPaginaDirectorio(pestanas_);
      pagina = paginas_[i];
      // The index is captured by value, since the loop variable is gone by the time the button is
      // clicked.
      connect(paginas_[i]->Examinar(), &QPushButton::clicked, this, [this, i] { Examina(i); });
    }
    // The path boxes of the five pages share the object name c1199, so a search by name has to
    // start from the right page; this property tells the pages apart. Likewise c1111 is both
    // "Datos" here and the certificate chain box further down.
    pagina->setProperty("pestana", i);
    pestanas_->addTab(pagina, AQString(etiquetas[i]));
  }
  lDirectorios->addWidget(pestanas_);
  lFicheros->addWidget(gDirectorios);
  grupoVisor_ = new QGroupBox(AQString(" Visualizador/Validador                    -                    "
                                       "Importe total máximo permitido en los ficheros (€) "),
                              gFicheros);
  auto* lVisor = new QHBoxLayout(grupoVisor_);
  visor_ = Control(new QComboBox(grupoVisor_), 1112);
  importe_ = Control(new QLineEdit(grupoVisor_), 1011);
  importe_->setMaxLength(99);
  // Lets the user type digits only; an empty box is also valid.
  importe_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), importe_));
  lVisor->addWidget(visor_, 2);
  lVisor->addWidget(importe_, 1);
  lFicheros->addWidget(grupoVisor_);
  v->addWidget(gFicheros);

  // Certificates, enabling, post-enabling command and mail.
  auto* fila = new QHBoxLayout;
  auto* gCertificados = Control(new QGroupBox(QStringLiteral(" Certificados "), c), 1207);
  auto* lCertificados = new QVBoxLayout(gCertificados);
  cadena_ = Control(new QCheckBox(AQString("Verificar cadena de certificación"), gCertificados), 1111);
  revocacion_ = Control(new QCheckBox(AQString("Verificar estado de revocación"), gCertificados), 1113);
  lCertificados->addWidget(cadena_);
  lCertificados->addWidget(revocacion_);
  auto* gHabilitacion = Control(new QGroupBox(AQString(" Habilitación "), c), 1223);
  auto* lHabilitacion = new QGridLayout(gHabilitacion);
  si_ = Control(new QRadioButton(AQString("Sí"), gHabilitacion), 1216);
  no_ = Control(new QRadioButton(QStringLiteral("No"), gHabilitacion), 1217);
  automatica_ = Control(new QCheckBox(AQString("Habilitación automática"), gHabilitacion), 1013);
  lHabilitacion->addWidget(si_, 0, 0);
  lHabilitacion->addWidget(no_, 0, 1);
  lHabilitacion->addWidget(automatica_, 1, 0, 1, 2);
  fila->addWidget(gCertificados, 1);
  fila->addWidget(gHabilitacion, 1);
  v->addLayout(fila);
  auto* filaTextos = new QHBoxLayout;
  grupoPosterior_ = Control(new QGroupBox(AQString(" Proceso posterior a la habilitación "), c), 1250);
  auto* lPosterior = new QHBoxLayout(grupoPosterior_);
  posterior_ = Control(new QLineEdit(grupoPosterior_), 1115);
  posterior_->setMaxLength(99);
  lPosterior->addWidget(posterior_);
  auto* gEmail = Control(new QGroupBox(QStringLiteral(" E-Mail notificaciones"), c), 1224);
  auto* lEmail = new QHBoxLayout(gEmail);
  email_ = Control(new QLineEdit(gEmail), 1032);
  email_->setMaxLength(99);
  lEmail->addWidget(email_);
  filaTextos->addWidget(grupoPosterior_, 1);
  filaTextos->addWidget(gEmail, 1);
  v->addLayout(filaTextos);

  // The hidden controls carry their values for the caller.
  sinHabilitacion_ = Control(new QCheckBox(QStringLiteral("Sin fichero de habilitación"), c), 1128);
  mancomunada_ = Control(new QCheckBox(AQString("Validación de firmas mancomunada"), c), 1129);
  lista1127_ = Control(new QComboBox(c), 1127);
  for (QWidget* oculto : std::initializer_list<QWidget*>{sinHabilitacion_, mancomunada_, lista1127_}) oculto->hide();

  v->addLayout(FilaBotones(this, c));
  v->addStretch();

  // activated and clicked are emitted for the user's actions and not for setCurrentIndex or
  // setChecked. Code that changes one of these controls must therefore call the matching handler
  // itself, as Inicializa and ReglaDocumento do.
  connect(proposito_, &QComboBox::activated, this, [this] { PropositoElegido(); });
  connect(modo_, &QComboBox::activated, this, [this] { ModoElegido(); });
  connect(visor_, &QComboBox::activated, this, [this] { VisorElegido(); });
  connect(documento_, &QCheckBox::clicked, this, [this] { ReglaDocumento(); });
  connect(si_, &QRadioButton::clicked, this, [this] { RadioSi(); });
  connect(no_, &QRadioButton::clicked, this, [this] { RadioNo(); });
  connect(mancomunadas_, &QRadioButton::clicked, this, [this] { RadioMancomunadas(); });
  connect(usuariosGrupos_, &QRadioButton::clicked, this, [this] { RadioUsuariosGrupos(); });
  connect(condiciones_, &QPushButton::clicked, this, [this] { Condiciones(); });
  // The sending directory ends in the application's name, so it is worked out again as the name is
  // typed. This concerns the signing purpose alone.
  connect(nombre_, &QLineEdit::textEdited, this, [this] {
    if (Empieza(Proposito(), kPropositoFirmar)) ActualizaEnvio();
  });
  for (QCheckBox* casilla : {envio_->Datos(), envio_->Firmas(), envio_->Habilitacion()})
    connect(casilla, &QCheckBox::clicked, this, [this] { ActualizaEnvio(); });

  qz::ui::CCambiaFuente::Aplica(this);
  QFont titulo = qz::ui::CCambiaFuente::CreaFuenteArial();
  titulo.setPixelSize(15);
  titulo.setWeight(QFont::DemiBold);
  for (QGroupBox* g : {gNombre, gFicheros, gFirmas, gCertificados, gHabilitacion, grupoPosterior_, gEmail})
    g->setFont(titulo);
  panel_->AjustaDialogo(720);
}

int CDlgAplicacion::IndiceProposito() const { return proposito_->currentIndex(); }
std::string CDlgAplicacion::Proposito() const { return DeQString(proposito_->currentText()); }
std::string CDlgAplicacion::Modo() const { return DeQString(modo_->currentText()); }
std::string CDlgAplicacion::Nombre() const { return DeQString(nombre_->text()); }

// Sets the path of a tab and remembers its bytes next to the text the box really shows. The shown
// text is read back from the box because the box may alter it: a path of 300 characters is cut to
// 259 on a directory page.
void CDlgAplicacion::PonTextoPestana(int pestana, const std::string& texto) {
  QLineEdit* edit = pestana == kPestanaEnvio ? envio_->Ruta() : paginas_[pestana]->Ruta();
  edit->setText(qz::ui::RutaAQString(texto));
  rutas_[pestana] = {texto, edit->text()};
}

// While the box still shows what PonTextoPestana left there, the remembered bytes are returned, so
// a path that was cut or does not survive the conversion to QString and back is not damaged by
// opening and accepting the dialog. Once the user edits the box, or code empties it with clear(),
// its present text is converted instead.
std::string CDlgAplicacion::TextoPestana(int pestana) const {
  const QLineEdit* edit = pestana == kPestanaEnvio ? envio_->Ruta() : paginas_[pestana]->Ruta();
  if (edit->text() == rutas_[pestana].mostrada) return rutas_[pestana].bytes;
  return qz::ui::RutaDeQString(edit->text());
}

int CDlgAplicacion::Ejecuta() {
  Inicializa();
  return qz::ui::EjecutaModal(*this);
}

// Loads campos_ into the controls, then applies the rules that depend on them. The order matters:
// values and lists go in first, then the enabling choice, the purpose, the mode and the validation
// choice, because each rule reads controls set before it.
void CDlgAplicacion::Inicializa() {
  // A copy: the handlers run below read the controls back into the fields.
  const CamposAplicacion f = campos_;
  nombre_->setText(AQString(f.nombre));
  // A purpose that is not in the list gives -1, which becomes 0, the empty entry.
  proposito_->setCurrentIndex(std::max(0, proposito_->findText(AQString(f.proposito))));
  importe_->setText(AQString(f.importeMaximo));
  orden_->setChecked(f.ordenFirmantes != 0);
  automatica_->setChecked(f.habilitacionAutomatica != 0);
  documento_->setChecked(f.documentoEnFirma != 0);
  email_->setText(AQString(f.email));
  posterior_->setText(AQString(f.procesoPosterior));
  sinHabilitacion_->setChecked(f.sinFicheroHabilitacion != 0);
  mancomunada_->setChecked(f.validacionMancomunada != 0);
  revocacion_->setChecked(f.verificaRevocacion != 0);
  cadena_->setChecked(f.verificaCadena != 0);
  // An application that has a name but no purpose needs the purpose first, since the mode and the
  // browse buttons refuse to work without it.
  if (Proposito().empty() && !f.nombre.empty() && !IgualSinMayusculas(f.nombre, kPlaceholderNombre))
    proposito_->setFocus();

  PonTextoPestana(kPestanaDatos, f.dirDatos);
  PonTextoPestana(kPestanaFirmas, f.dirFirmas);
  PonTextoPestana(kPestanaEnvio, f.dirEnvio);
  PonTextoPestana(kPestanaRechazar, f.dirRechazar);
  PonTextoPestana(kPestanaXades, f.plantillaXades);
  bool datos = false, firmas = false, habilitacion = false;
  // Unpacks the stored number into the three boxes; LeeControles packs them again with ModoEnvio.
  CasillasEnvio(f.modoEnvio, datos, firmas, habilitacion);
  envio_->Datos()->setChecked(datos);
  envio_->Firmas()->setChecked(firmas);
  envio_->Habilitacion()->setChecked(habilitacion);

  // Viewers: the payroll ones only for an application that already uses one.
  m_aLista.clear();
  std::vector<std::string> nombres;
  // A missing file is reported but does not stop the dialog, which still offers "<Ninguno>".
  if (LeerVisualizadores("", nombres) == -1)
    qz::CuadroMensaje("Error al leer los visualizadores, no se ha encontrado el fichero \"visualizadores.txt\".",
                      qz::TipoMensaje::Aviso);
  visor_->clear();
  visor_->addItem(QStringLiteral("<Ninguno>"));
  for (const std::string& n : nombres) {
    bool anade = true;
    // A name that starts with neither text is kept. One that does is listed just when the
    // application's present viewer contains the same text: "SEPA 34-14 (RRHH)" appears for an
    // application that uses it and is left out for the others.
    for (const char* reservado : {"SEPA 34-14 (RRHH)", "Transferencias y cheques - ISO 20022 (RRHH)"})
      if (Empieza(n, reservado)) anade = Contiene(f.visualizador, reservado);
    if (anade) AnadeOrdenado(visor_, AQString(n));
  }
  // No viewer, or one that is not listed, selects the first entry. The mode below is handled the
  // same way.
  const int visor = f.visualizador.empty() ? -1 : visor_->findText(AQString(f.visualizador));
  visor_->setCurrentIndex(visor >= 0 ? visor : 0);

  for (const char* m : kModos) AnadeOrdenado(modo_, AQString(m));
  const int modo = f.modoFirma.empty() ? -1 : modo_->findText(AQString(f.modoFirma));
  modo_->setCurrentIndex(modo >= 0 ? modo : 0);

  // Values other than 1 mean "Sí". The choice is made before the purpose is applied because
  // ActualizaEnvio, which that step may run, reads si_ to decide on the "Habilitación" box.
  if (f.radioHabilitacion == 1) {
    no_->setChecked(true);
    RadioNo();
  } else {
    si_->setChecked(true);
    RadioSi();
  }
  // For a signing application this reaches ActualizaEnvio, and so LeeControles, which overwrites
  // campos_ while the dialog is half loaded. On a first run no validation radio is marked yet and
  // campos_.radioValidacion becomes -1, which is why the code below goes on reading the copy f.
  ActualizaPorProposito();
  AplicaModoFirma();
  if (f.radioValidacion == 1) {
    mancomunadas_->setChecked(true);
    RadioMancomunadas();
  } else {
    usuariosGrupos_->setChecked(true);
    RadioUsuariosGrupos();
  }
  pestanas_->setCurrentIndex(0);
}

// Copies the controls into campos_, hidden ones included. Of the five paths it takes the sending
// one alone; accept() reads the others. With no viewer chosen, visualizador holds the text
// "<Ninguno>" and not an empty string.
void CDlgAplicacion::LeeControles() {
  CamposAplicacion& f = campos_;
  f.nombre = Nombre();
  f.proposito = Proposito();
  f.modoFirma = Modo();
  f.importeMaximo = DeQString(importe_->text());
  f.ordenFirmantes = orden_->isChecked() ? 1 : 0;
  f.habilitacionAutomatica = automatica_->isChecked() ? 1 : 0;
  f.documentoEnFirma = documento_->isChecked() ? 1 : 0;
  f.email = DeQString(email_->text());
  f.visualizador = DeQString(visor_->currentText());
  f.procesoPosterior = DeQString(posterior_->text());
  f.sinFicheroHabilitacion = sinHabilitacion_->isChecked() ? 1 : 0;
  f.validacionMancomunada = mancomunada_->isChecked() ? 1 : 0;
  f.verificaRevocacion = revocacion_->isChecked() ? 1 : 0;
  f.verificaCadena = cadena_->isChecked() ? 1 : 0;
  // The radios are stored as 0 for the first, 1 for the second and -1 when neither is marked.
  f.radioHabilitacion = si_->isChecked() ? 0 : no_->isChecked() ? 1 : -1;
  f.radioValidacion = usuariosGrupos_->isChecked() ? 0 : mancomunadas_->isChecked() ? 1 : -1;
  f.modoEnvio = ModoEnvio(envio_->Datos()->isChecked(), envio_->Firmas()->isChecked(),
                          envio_->Habilitacion()->isChecked());
  f.dirEnvio = TextoPestana(kPestanaEnvio);
}

// The template is dropped on a change of purpose because signing takes a file from "plantillas"
// and verifying one from "politicas".
void CDlgAplicacion::PropositoElegido() {
  PonTextoPestana(kPestanaXades, "");
  ActualizaPorProposito();
  if (IndiceProposito() > 0 && modo_->currentIndex() > 0 && Empieza(Modo(), "XADES")) {
    cadena_->setChecked(true);
    documento_->setChecked(true);
    // Needed because setChecked does not emit clicked; without the call "No" could stay locked
    // although the box is now ticked.
    ReglaDocumento();
  }
}

// Enables, clears and renames the controls for the current purpose. Without a purpose it closes
// the data tab and leaves the other controls as they are.
void CDlgAplicacion::ActualizaPorProposito() {
  CPaginaDirectorio* datos = paginas_[kPestanaDatos];
  CPaginaDirectorio* rechazar = paginas_[kPestanaRechazar];
  const std::string proposito = Proposito();
  if (IndiceProposito() <= 0) {
    Habilita(datos->Ruta(), false);
    Habilita(datos->Examinar(), false);
    datos->Ruta()->clear();
    pestanas_->setTabText(kPestanaDatos, QStringLiteral("Ficheros"));
    pestanas_->setTabText(kPestanaXades, QStringLiteral("... XAdES"));
    return;
  }
  Habilita(datos->Ruta(), true);
  Habilita(datos->Examinar(), true);
  // Verifying sends and rejects nothing and has no maximum amount, so those values are erased as
  // well as disabled and cannot be saved from an earlier choice of purpose. The following process
  // is titled as coming after acceptance, not enabling.
  if (Empieza(proposito, kPropositoVerificar)) {
    envio_->Ruta()->clear();
    for (QCheckBox* casilla : {envio_->Datos(), envio_->Firmas(), envio_->Habilitacion()}) {
      Limpia(casilla);
      Habilita(casilla, false);
    }
    Habilita(rechazar->Ruta(), false);
    rechazar->Ruta()->clear();
    Habilita(rechazar->Examinar(), false);
    importe_->clear();
    Habilita(importe_, false);
    Habilita(orden_, false);
    Habilita(revocacion_, true);
    ReglaDocumento();
    Habilita(mancomunada_, true);
    Habilita(automatica_, false);
    grupoPosterior_->setTitle(AQString(" Proceso posterior a la aceptación "));
    Habilita(posterior_, true);
    Habilita(email_, true);
    pestanas_->setTabText(kPestanaDatos, QStringLiteral("Ficheros recibidos"));
    pestanas_->setTabText(kPestanaXades, AQString("Política XAdES"));
  } else if (Empieza(proposito, kPropositoFirmar)) {
    Habilita(envio_->Ruta(), true);
    Habilita(envio_->Datos(), true);
    Habilita(envio_->Firmas(), true);
    // Runs after the two boxes are enabled because it may disable them again, when the
    // configuration has no sending directory.
    ActualizaEnvio();
    Habilita(rechazar->Ruta(), true);
    Habilita(rechazar->Examinar(), true);
    grupoPosterior_->setTitle(AQString(" Proceso posterior a la habilitación "));
    Habilita(importe_, true);
    Habilita(revocacion_, true);
    Habilita(email_, true);
    ReglaDocumento();
    pestanas_->setTabText(kPestanaDatos, QStringLiteral("Ficheros a firmar"));
    pestanas_->setTabText(kPestanaXades, QStringLiteral("Plantilla XAdES"));
  }
}

// Applies the selected mode to the template tab, the document box and the chain check. It serves
// both the user's choice and the loading of an application, so it must not ask for anything or
// reset the mode.
void CDlgAplicacion::AplicaModoFirma() {
  CPaginaDirectorio* xades = paginas_[kPestanaXades];
  const std::string modo = Modo();
  if (modo_->currentIndex() <= 0) {
    Habilita(xades->Ruta(), false);
    Habilita(xades->Examinar(), false);
    xades->Ruta()->clear();
    Limpia(documento_);
    return;
  }
  if (IndiceProposito() <= 0) xades->Ruta()->clear();
  Habilita(documento_, false);  // it shows a property of the mode
  if (Empieza(modo, "XADES")) {
    Habilita(xades->Ruta(), true);
    Habilita(xades->Examinar(), true);
    // Without a name the application is still being created, so a file can be proposed without
    // replacing one already stored. It is proposed just when the folder holds exactly one; with
    // several the choice is left to the user.
    if (Nombre().empty()) {
      const std::string proposito = Proposito();
      std::string carpeta;
      if (Empieza(proposito, kPropositoVerificar)) carpeta = DirectorioXades("politicas");
      else if (Empieza(proposito, kPropositoFirmar)) carpeta = DirectorioXades("plantillas");
      std::string fichero;
      if (!carpeta.empty() && BuscaFicherosXml(carpeta, fichero) == 1) PonTextoPestana(kPestanaXades, fichero);
    }
    // XAdES modes require the chain check: it is locked here and ticked below. The PKCS#7 branch
    // hands it back to the user.
    Habilita(cadena_, false);
    if (modo == "XADES_DETACHED_EXTERNA") {
      Limpia(documento_);
    } else {
      documento_->setChecked(true);
      // The first mode is compared in full because its _UNFICH variant starts with the same text
      // but contains the document itself, not its hash.
      const bool hash = modo == "XADES_DETACHED_INTERNA_EXPLICITA" || Empieza(modo, "XADES_ENVELOPING_EXPLICITA");
      documento_->setText(AQString(hash ? "El fichero de firma contiene el hash del documento firmado"
                                        : "El fichero de firma contiene el documento firmado"));
    }
    cadena_->setChecked(true);
  } else if (Empieza(modo, "PKCS#7")) {
    Habilita(xades->Ruta(), false);
    Habilita(xades->Examinar(), false);
    xades->Ruta()->clear();
    // "PKCS#7_ATTACHED" has the word at position 7. "PKCS#7_DETACHED" does not contain it, as it
    // has a single T, so the box is cleared for that mode.
    const bool adjunto = modo.find("ATTACHED", 1) != std::string::npos;
    documento_->setChecked(adjunto);
    documento_->setText(AQString(adjunto ? "El fichero de firma contiene el documento firmado"
                                         : "El fichero de firma no contiene el documento firmado"));
    Habilita(cadena_, true);
  }
  // The document box has just been set by code, so its effect on "Sí" and "No" must be applied by
  // hand.
  ReglaDocumento();
}

// Runs when the user picks a mode. Without a purpose the choice is undone, since the purpose
// decides which folder and which rules apply.
void CDlgAplicacion::ModoElegido() {
  if (IndiceProposito() <= 0) {
    qz::CuadroMensaje("Por favor, defina en primer lugar el propósito de la aplicación.");
    modo_->setCurrentIndex(0);
    proposito_->setFocus();
    return;
  }
  AplicaModoFirma();
  const std::string modo = Modo();
  // A default is proposed while the application has no template of its own; campos_.plantillaXades
  // is filled from the stored data, by Examina or by accept(). For XADES_ENVELOPED the path ends
  // in "XAdES/plantillas/pln-envped-BES.xml"; for XADES_DETACHED_EXTERNA the box is left empty.
  if (Contiene(Proposito(), kPropositoFirmar) && Empieza(modo, "XADES") && campos_.plantillaXades.empty()) {
    const std::string porDefecto = PlantillaPorDefecto(modo);
    PonTextoPestana(kPestanaXades,
                    porDefecto.empty() ? std::string() : DirectorioXades("plantillas") + "/" + porDefecto);
  }
}

// When the signature does not contain the document, enabling is compulsory: "Sí" is marked and
// "No" locked. Choosing PKCS#7_DETACHED therefore undoes an earlier "No", while PKCS#7_ATTACHED
// leaves both open.
void CDlgAplicacion::ReglaDocumento() {
  if (!documento_->isChecked()) {
    si_->setChecked(true);
    RadioSi();
    Habilita(no_, false);
  } else {
    Habilita(no_, true);
  }
}

// Opens what depends on enabling without ticking anything. Automatic enabling belongs to signing,
// and the enabling file can be sent only together with the signatures.
void CDlgAplicacion::RadioSi() {
  Habilita(posterior_, true);
  if (Empieza(Proposito(), kPropositoFirmar)) Habilita(automatica_, true);
  if (envio_->Firmas()->isChecked()) Habilita(envio_->Habilitacion(), true);
}

// Erases the dependent values as well as locking them, so that they are not saved. Going back to
// "Sí" does not bring them back.
void CDlgAplicacion::RadioNo() {
  Limpia(envio_->Habilitacion());
  Habilita(envio_->Habilitacion(), false);
  Limpia(automatica_);
  Habilita(automatica_, false);
  posterior_->clear();
  Habilita(posterior_, false);
}

// Joint rules and signing order exclude each other, so the order is cleared and locked.
void CDlgAplicacion::RadioMancomunadas() {
  Limpia(orden_);
  Habilita(orden_, false);
  Habilita(condiciones_, true);
  const std::string nombre = Nombre();
  if (!nombre.empty()) {
    t_Condicion* condiciones = nullptr;
    // The list itself is not needed, just its length. It is allocated by the reader and freed
    // here; free accepts the nullptr left when nothing was allocated.
    const int n = LeerCondicionesAplicacion(nombre.c_str(), &condiciones);
    std::free(condiciones);
    if (n > 0) condiciones_->setVisible(true);
  }
}

// The counterpart of RadioMancomunadas. The conditions button is disabled but stays visible if it
// was already shown.
void CDlgAplicacion::RadioUsuariosGrupos() {
  Habilita(orden_, true);
  Habilita(condiciones_, false);
}

// Opens the conditions of the application, which need users already related to it in the profiles.
// An unnamed application, one without relations and a failed read all end in the same message.
void CDlgAplicacion::Condiciones() {
  const std::string nombre = Nombre();
  int relaciones = 0;
  if (!nombre.empty()) {
    t_RelUsuarioGrupoAplicacion filtro{};
    qz::perfiles::PonTexto(filtro.szAplicacion, nombre);
    t_RelUsuarioGrupoAplicacion* lista = nullptr;
    relaciones = LeerRelUsuarioGrupoAplicacion(&filtro, &lista);
    std::free(lista);
  }
  if (relaciones <= 0) {
    qz::CuadroMensaje("Vuelva a esta opción una vez que haya definido la aplicación y asociado a ella los usuarios "
                      "correspondientes.");
    return;
  }
  CDlgCondiciones dialogo(this, nombre, Proposito());
  dialogo.Ejecuta();
}

// Some viewers work without a maximum amount; for them the amount is erased too, so that an old
// figure is not saved with the new viewer.
void CDlgAplicacion::VisorElegido() {
  campos_.visualizador = DeQString(visor_->currentText());
  if (VisorSinImporte(campos_.visualizador)) {
    importe_->clear();
    Habilita(importe_, false);
  } else {
    Habilita(importe_, true);
  }
}

// Works out the sending tab again from the name, the boxes and the configuration. It runs on each
// letter of the name and each click on the boxes, and reads the configuration anew whenever there
// is a name.
void CDlgAplicacion::ActualizaEnvio() {
  LeeControles();
  QCheckBox* datos = envio_->Datos();
  QCheckBox* firmas = envio_->Firmas();
  QCheckBox* habilitacion = envio_->Habilitacion();
  // The enabling file goes with signatures and exists when enabling is "Sí"; if either is missing
  // the box is cleared and locked.
  if (firmas->isChecked() && si_->isChecked()) {
    Habilita(habilitacion, true);
  } else {
    Limpia(habilitacion);
    Habilita(habilitacion, false);
  }
  std::string texto;
  const std::string nombre = Nombre();
  CParametrosConfiguracion configuracion;
  if (!nombre.empty() && configuracion.LeeConfiguracionQZ(false) == 1) {
    // With "/envios" configured and the name "NOMINAS" the path is "/envios/NOMINAS". If no
    // directory is configured, nothing can be sent and the three boxes are cleared and locked.
    if (!configuracion.m_sDirEnvioQuillex.empty()) {
      // As the configuration writes it for every sending application.
      texto = configuracion.m_sDirEnvioQuillex + "/" + nombre;
      Habilita(datos, true);
      Habilita(firmas, true);
    } else {
      for (QCheckBox* casilla : {datos, firmas, habilitacion}) {
        Limpia(casilla);
        Habilita(casilla, false);
      }
    }
  }
  // With nothing to send there is no directory either; accept() refuses one without the other.
  if (!datos->isChecked() && !firmas->isChecked() && !habilitacion->isChecked()) texto.clear();
  PonTextoPestana(kPestanaEnvio, texto);
  // Read a second time so that campos_ holds the boxes and the path as this method left them.
  LeeControles();
}

// Browses for the path of one tab, starting from its present text or from a place derived from the
// other data. A purpose is needed first because it decides between file and directory and between
// templates and policies.
void CDlgAplicacion::Examina(int pestana) {
  if (IndiceProposito() <= 0) {
    proposito_->setFocus();
    return;
  }
  const std::string proposito = Proposito();
  std::string inicial = TextoPestana(pestana);
  auto directorioDeDatos = [this] {
    const std::string datos = TextoPestana(kPestanaDatos);
    const std::size_t barra = datos.find_last_of('/');
    return barra == std::string::npos ? std::string() : datos.substr(0, barra);
  };
  std::string elegido;
  switch (pestana) {
    case kPestanaDatos:
      // Signing selects files, and a path ending in a file or a pattern; verifying selects the
      // directory where they are received.
      if (Empieza(proposito, kPropositoFirmar))
        elegido = qz::ui::SeleccionaFichero(inicial, "All Files (*.*)|*.*||", this, true);
      else
        elegido = qz::ui::SeleccionaDirectorio(inicial);
      campos_.dirDatos = elegido;
      break;
    case kPestanaFirmas:
      if (inicial.empty()) inicial = directorioDeDatos();
      elegido = qz::ui::SeleccionaDirectorio(inicial);
      campos_.dirFirmas = elegido;
      break;
    case kPestanaRechazar:
      if (inicial.empty()) {
        inicial = directorioDeDatos() + "/Rechazar";
        PonTextoPestana(pestana, inicial);
      }
      elegido = qz::ui::SeleccionaDirectorio(inicial);
      campos_.dirRechazar = elegido;
      break;
    case kPestanaXades:
      if (inicial.empty())
        inicial = DirectorioXades(Empieza(proposito, kPropositoFirmar) ? "plantillas" : "politicas") + "/*.xml";
      elegido = qz::ui::SeleccionaFichero(inicial, "*.xml|*.xml|All Files (*.*)|*.*||", this, true);
      // Stored at once because ModoElegido looks at this field to decide whether it may propose a
      // default; a file chosen here is then kept when the mode changes.
      campos_.plantillaXades = elegido;
      break;
    default:
      return;
  }
  PonTextoPestana(pestana, elegido);
}

// Builds the path of a XAdES folder of the installation, without a final slash. With "/opt/qz"
// installed, "Plantillas" gives "/opt/qz/XAdES/plantillas".
std::string CDlgAplicacion::DirectorioXades(std::string subcarpeta) {
  for (char& ch : subcarpeta) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (m_szInstallPath[0] == '\0') LeePath();
  std::string base = m_szInstallPath;
  // An installation path that is empty or starts with a dot is replaced by the current directory,
  // so that the result can be compared with the full paths a browser gives.
  if (base.empty() || base[0] == '.') base = qz::ficheros::DirectorioActual().value_or(".");
  if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += '/';
  return base + "XAdES/" + subcarpeta;
}

// Counts the visible XML files of a folder and leaves the last one found in fichero, which is
// therefore of use when the result is 1. With no files, or an error, which is reported here,
// fichero keeps its value and the result is 0.
int CDlgAplicacion::BuscaFicherosXml(const std::string& carpeta, std::string& fichero) {
  int error = 0;
  const auto entradas = qz::ficheros::BuscaFicheros(carpeta, "*.xml", &error);
  if (error != 0) {
    qz::CuadroMensaje("No se ha encontrado el directorio \"" + carpeta + "/*.xml\" , QUILLEX/QZ no está "
                      "correctamente instalado.\n", qz::TipoMensaje::Aviso);
    return 0;
  }
  int cuenta = 0;
  for (const auto& e : entradas) {
    if (e.oculto || e.esDirectorio) continue;
    ++cuenta;
    fichero = carpeta + "/" + e.nombre;
  }
  return cuenta;
}

// Gives an empty text for a mode without a default and for one that is not in the table.
std::string CDlgAplicacion::PlantillaPorDefecto(const std::string& modo) {
  const ModoXades* m = BuscaModoXades(modo);
  return m && m->porDefecto ? m->porDefecto : "";
}

// Refuses an installation template that belongs to another mode. The path must start with the
// templates folder for a template to be recognised; others, an empty one included, are accepted.
// XADES_ENVELOPED accepts "pln-envped-EPES-AGE-v1.9.xml" from that folder and refuses
// "pln-di-i-BES.xml".
bool CDlgAplicacion::PlantillaAdmitida(const std::string& modo, const std::string& plantilla) {
  const ModoXades* m = BuscaModoXades(modo);
  if (!m) return true;
  const std::string carpeta = DirectorioXades("plantillas") + "/";
  for (const char* p : kPlantillas) {
    if (!Empieza(plantilla, carpeta + p)) continue;
    if (std::find(m->admitidas.begin(), m->admitidas.end(), p) == m->admitidas.end()) return false;
  }
  return true;
}

// Checks the fields from the most basic to the most specific and stops at the first problem. Each
// return before QDialog::accept() leaves the dialog open with what the user entered.
void CDlgAplicacion::accept() {
  LeeControles();
  CamposAplicacion& f = campos_;
  using qz::TipoMensaje;
  if (f.nombre.empty() || IgualSinMayusculas(f.nombre, kPlaceholderNombre)) {
    qz::CuadroMensaje("Por favor, complete el campo Nombre de la aplicación.", TipoMensaje::Aviso);
    return;
  }
  // Pasted text passes no key filter: the name becomes a directory and part
  // of file names.
  if (const std::string rechazo = RechazoNombreAplicacion(f.nombre); !rechazo.empty()) {
    qz::CuadroMensaje(rechazo, TipoMensaje::Aviso);
    return;
  }
  // An application that is being edited finds itself in the profiles, so the duplicate check is
  // for new ones.
  if (f.nueva) {
    t_Aplicacion existente{};
    if (LeerAplicacion(f.nombre.c_str(), &existente) == 1) {
      qz::CuadroMensaje("En los perfiles de configuración, ya existe una aplicación denominada \"" + f.nombre +
                            "\". Por favor, indique otro nombre.",
                        TipoMensaje::Aviso);
      return;
    }
  }
  if (f.proposito.empty()) {
    qz::CuadroMensaje("Por favor, defina el propósito de la aplicación.", TipoMensaje::Aviso);
    return;
  }
  if (f.modoFirma.empty()) {
    qz::CuadroMensaje("Por favor, defina el modo de firma de la aplicación.", TipoMensaje::Aviso);
    return;
  }
  // LeeControles does not take four of these paths, so campos_ would keep old values for whatever
  // the user typed in the tabs.
  f.dirDatos = TextoPestana(kPestanaDatos);
  f.dirFirmas = TextoPestana(kPestanaFirmas);
  f.dirEnvio = TextoPestana(kPestanaEnvio);
  f.dirRechazar = TextoPestana(kPestanaRechazar);
  f.plantillaXades = TextoPestana(kPestanaXades);
  // The remaining checks concern sending and templates for signing, so the other purpose is
  // finished here.
  if (!Empieza(f.proposito, kPropositoFirmar)) {
    QDialog::accept();
    return;
  }
  // The data path may name a file or a pattern, so its directory is what gets compared. An empty
  // path skips the check, as it does for the signatures below.
  if (!f.dirDatos.empty() && DirectorioPath(f.dirDatos) == f.dirEnvio) {
    qz::CuadroMensaje("El directorio de envío debe ser diferente al directorio de datos.", TipoMensaje::Stop);
    return;
  }
  if (!f.dirFirmas.empty() && DirectorioPath(f.dirFirmas) == f.dirEnvio) {
    qz::CuadroMensaje("El directorio de envío debe ser diferente al directorio de firmas.", TipoMensaje::Stop);
    return;
  }
  // The directory and the boxes go together: this check and the next refuse either one without the
  // other.
  if (!f.dirEnvio.empty() && f.modoEnvio == 0) {
    qz::CuadroMensaje("En la pestaña \"Envío\", se ha indicado directorio pero no el tipo de ficheros a enviar: "
                      "\"Datos\", \"Firmas\" o ambos.\n\nElimine el directorio o marque las opciones deseadas.",
                      TipoMensaje::Aviso);
    return;
  }
  if (f.dirEnvio.empty() && f.modoEnvio != 0) {
    qz::CuadroMensaje("No se ha indicado el directorio en la pestaña \"Envío\".\n\nEscriba un directorio o "
                      "desmarque las casillas \"Datos\" y \"Firmas\".",
                      TipoMensaje::Aviso);
    return;
  }
  const std::string& modo = f.modoFirma;
  // "Yes" means the user wants to go back and change the setting, so the callers return and the
  // dialog stays open; "No" keeps the setting and goes on.
  auto pregunta = [](const char* texto) {
    return qz::CuadroMensaje(texto, TipoMensaje::Pregunta, qz::BotonesMensaje::SiNo) == qz::IDYES;
  };
  // As the question says, 3 and 5 send both data and signatures. The question comes last in the
  // condition, so it is asked just for the modes whose signature already holds the document.
  if ((f.modoEnvio == 3 || f.modoEnvio == 5) &&
      (Empieza(modo, "PKCS#7_ATTACHED") || Empieza(modo, "XADES_DETACHED_INTERNA_IMPLICITA") ||
       Empieza(modo, "XADES_DETACHED_INTERNA_EXPLICITA_UNFICH") || Empieza(modo, "XADES_ENVELOPING_IMPLICITA") ||
       Empieza(modo, "XADES_ENVELOPED")) &&
      pregunta("Con el modo de firma seleccionado, el documento de firma contiene el documento firmado, enviar "
               "\"Datos\" y \"Firmas\" al otro extremo es innecesario.\n\nEn la pestaña \"Envío\" debería "
               "seleccionar únicamente \"Firmas\", ¿desea modificarlo?"))
    return;
  // The opposite case: 2 and 4 send signatures without the data, which the receiver lacks when the
  // signature holds no more than a hash. The _UNFICH variant is excluded by name because it starts
  // like the explicit mode.
  if ((f.modoEnvio == 2 || f.modoEnvio == 4) &&
      (Empieza(modo, "PKCS#7_DETACHED") ||
       (Empieza(modo, "XADES_DETACHED_INTERNA_EXPLICITA") && !Empieza(modo, "XADES_DETACHED_INTERNA_EXPLICITA_UNFICH")) ||
       Empieza(modo, "XADES_ENVELOPING_EXPLICITA")) &&
      pregunta("Con el modo de firma seleccionado, el documento de firma contiene el hash del documento firmado, "
               "pero no el documento propiamente. Enviar \"Datos\" y \"Firmas\" al otro extremo es necesario.\n\n"
               "En la pestaña \"Envío\" debería seleccionar además \"Datos\", ¿desea modificarlo?"))
    return;
  if (envio_->Habilitacion()->isChecked() &&
      pregunta("El fichero de habilitacion debe enviarse exclusivamente a extremos que dispongan del producto "
               "Quillex/QZ en entorno Windows y siempre que se haya acordado previamente.\n\nEn la pestaña "
               "\"Envío\", ¿desea eliminar la selección \"Habilitación\"?"))
    return;
  // The final check, on the path as read from the tab, so it also covers a template that was typed
  // or kept from an earlier mode.
  if (Empieza(modo, "XADES_") && !PlantillaAdmitida(modo, f.plantillaXades)) {
    qz::CuadroMensaje("La plantilla\n" + f.plantillaXades + "\nno es apropiada para el modo de firma\n" + modo,
                      TipoMensaje::Stop);
    return;
  }
  QDialog::accept();
}

}  // namespace qz::admin
