/*
 * Builds the summary dialog of one application and fills it from the workflow object flujo_.
 * Choosing an application, or the first show when one is already named, runs MuestraResumen: it
 * reads the settings and the state into the m_ members, copies them to the controls, gathers the
 * data file names and hands each to AnadeFilasFichero. That method adds the file's own row and
 * then the rows of its rules, either users and groups or joint-signature conditions, as
 * m_iVistaReglas says, so MuestraResumen must have set that member first. The buttons at the
 * bottom open further dialogs for m_sAplicacion or close this one with the wish to sign.
 */
#include "apps/user/DlgResumen.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "apps/user/DlgReglasMancomunadas.h"
#include "core/profiles/Ayudas.h"
#include "core/workflow/EstadosFlujo.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/Colores.h"
#include "ui/common/ControlId.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/InfoHabilitacion.h"
#include "ui/common/ListaInforme.h"
#include "ui/common/Texto.h"

namespace qz::user {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;
using qz::texto::FormatoC;
using qz::ui::AQString;

namespace {

// Fila compares a row's first cell with this text to recognise a file's row, so file rows must be
// built with this constant.
constexpr const char* kFichero = "FICHERO";
constexpr const char* kUsuario = " USUARIO";
constexpr const char* kUsuarioGrupo = "  USUARIO GRUPO";
constexpr const char* kGrupo = " GRUPO";
constexpr const char* kMancomunada = " R. MANCOMUNADA";
const QColor kAzulFichero(30, 45, 110);

// The completeness of a data file (DameEstadoFichero) as a file-state text:
// its three answers are no indexes of the file states.
int EstadoDeCompletitud(int completitud) {
  switch (completitud) {
    case qz::flujo::kFirmasCompletas: return qz::flujo::kFicheroFirmado;
    case qz::flujo::kFirmasInvalidas: return qz::flujo::kFirmaInvalida;
    // Any other answer, a negative one included, reads as a file without signatures.
    default: return qz::flujo::kFicheroSinFirmas;
  }
}

// The range check comes before the table is indexed: the -1 a state starts with, or a number past
// the table, gives an empty text instead of a read outside it.
std::string TextoEstadoFichero(int estado) {
  return estado >= 0 && estado < qz::flujo::kNumEstadosFichero ? TextosEstadosFichero[estado] : "";
}

// Read-only check boxes and radio buttons: they show a setting.
template <typename T>
T* Indicador(QWidget* padre, int id, const char* texto) {
  auto* control = new T(AQString(texto), padre);
  control->setObjectName(QStringLiteral("c%1").arg(id));
  // Mouse and keyboard are kept away while the control stays enabled, so it is not greyed as a
  // disabled one would be and setChecked still works on it from the code.
  control->setAttribute(Qt::WA_TransparentForMouseEvents);
  control->setFocusPolicy(Qt::NoFocus);
  return control;
}

// Owns the block that a read function allocates and stores through &p, and frees it on every way
// out of the scope, early returns included. A null pointer is harmless to std::free. It must not
// be copied, since both copies would free the same block.
template <typename T>
struct Liberador {
  T* p = nullptr;
  ~Liberador() { std::free(p); }
};

}  // namespace

// Turns the colour name of a state into an RGB value. Zero can serve as "no colour" because qRgb
// always sets the alpha byte: even black would be 0xFF000000. Callers must test for 0 before
// building a QColor, which would otherwise come out black.
unsigned ColorTextoEstado(const std::string& estado) {
  const std::string color = CFicherosAplicacionQZ::ColorEstado(estado);
  if (color == "rojo") return qRgb(255, 0, 0);
  if (color == "verde") return qRgb(34, 139, 34);
  if (color == "ambar") return qRgb(255, 140, 0);
  return 0;
}

// Creates the controls, their layouts and connections, but reads no data; that waits for
// setVisible. The object names are "c" followed by the control's number, the same form that
// Indicador builds.
CDlgResumen::CDlgResumen(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgResumen"));
  setWindowTitle(AQString("Resumen de la aplicación"));

  aplicaciones_ = new QComboBox(this);
  aplicaciones_->setObjectName(QStringLiteral("c1042"));
  aplicaciones_->setMinimumContentsLength(24);
  proposito_ = new QLabel(this);
  proposito_->setObjectName(QStringLiteral("c1033"));
  modo_ = new QLabel(this);
  modo_->setObjectName(QStringLiteral("c1093"));
  estado_ = new QLineEdit(this);
  estado_->setObjectName(QStringLiteral("c1037"));
  estado_->setReadOnly(true);
  visor_ = new QLineEdit(this);
  visor_->setObjectName(QStringLiteral("c1067"));
  visor_->setReadOnly(true);
  // The signal activated comes only from a choice made by the user, not from setCurrentIndex, so
  // setVisible can select an entry without starting a summary and has to call MuestraResumen
  // itself.
  connect(aplicaciones_, &QComboBox::activated, this, [this] {
    m_sAplicacion = qz::ui::DeQString(aplicaciones_->currentText());
    MuestraResumen();
  });

  auto* nombre = new QGroupBox(AQString(" Nombre - Propósito - Tipo de firma - Estado "), this);
  auto* n = new QGridLayout(nombre);
  n->addWidget(aplicaciones_, 0, 0);
  n->addWidget(proposito_, 0, 1);
  n->addWidget(modo_, 0, 2);
  n->addWidget(estado_, 1, 0, 1, 3);
  n->setColumnStretch(2, 1);

  auto* visualizador = new QGroupBox(AQString("Visualizador/Validador"), this);
  (new QVBoxLayout(visualizador))->addWidget(visor_);

  compresion_ = Indicador<QCheckBox>(this, 1036, "Compresión");
  cifrado_ = Indicador<QCheckBox>(this, 1035, "Cifrado");
  attached_ = Indicador<QCheckBox>(this, 1024, "Firma Attached");
  automatica_ = Indicador<QCheckBox>(this, 1013, "Habilitación Automática");
  orden_ = Indicador<QCheckBox>(this, 1012, "Orden de los Firmantes");
  sinHabilitacion_ = Indicador<QCheckBox>(this, 1025, "Sin Fichero de Habilitación");
  validacion_ = Indicador<QCheckBox>(this, 1026, "Validación Mancomunada");
  si_ = Indicador<QRadioButton>(this, 1103, "Sí");
  no_ = Indicador<QRadioButton>(this, 1104, "No");
  auto* habilitacion = new QGroupBox(AQString(" Habilitación "), this);
  auto* h = new QGridLayout(habilitacion);
  h->addWidget(compresion_, 0, 0);
  h->addWidget(cifrado_, 0, 1);
  h->addWidget(attached_, 0, 2);
  h->addWidget(automatica_, 1, 0);
  h->addWidget(orden_, 1, 1);
  h->addWidget(sinHabilitacion_, 1, 2);
  h->addWidget(validacion_, 2, 0);
  h->addWidget(si_, 2, 1);
  h->addWidget(no_, 2, 2);

  usuarios_ = Indicador<QRadioButton>(this, 1101, "Usuarios/Grupos");
  reglas_ = Indicador<QRadioButton>(this, 1102, "Reglas mancomunadas");
  mancomunado_ = qz::ui::BotonId(this, 1043, "Ver Info Mancomunado");
  auto* validas = new QGroupBox(AQString(" Validación de firmas necesarias "), this);
  auto* v = new QHBoxLayout(validas);
  v->addWidget(usuarios_);
  v->addWidget(reglas_);
  v->addStretch();
  v->addWidget(mancomunado_);
  // Each pair has its own exclusive group: checking one button clears its partner and leaves the
  // other pair alone. The filling code relies on this, as it only ever checks the button that
  // applies and never unchecks one.
  auto* vista = new QButtonGroup(this);
  vista->addButton(usuarios_);
  vista->addButton(reglas_);
  auto* enlace = new QButtonGroup(this);
  enlace->addButton(si_);
  enlace->addButton(no_);

  lista_ = qz::ui::CreaListaInforme(this, "c1034");
  auto* ficheros = new QGroupBox(AQString(" Ficheros "), this);
  (new QVBoxLayout(ficheros))->addWidget(lista_);

  habilitacion_ = qz::ui::BotonId(this, 1099, "Habilitación");
  aceptacion_ = qz::ui::BotonId(this, 1100, "Aceptación/Rechazo");
  irAFirmar_ = qz::ui::BotonId(this, 1041, "Ir a Firmar");
  auto* cerrar = qz::ui::BotonId(this, 1, "Cerrar");
  connect(habilitacion_, &QPushButton::clicked, this, &CDlgResumen::VerHabilitacion);
  connect(aceptacion_, &QPushButton::clicked, this, &CDlgResumen::VerAceptacionRechazo);
  connect(irAFirmar_, &QPushButton::clicked, this, &CDlgResumen::IrAFirmar);
  connect(mancomunado_, &QPushButton::clicked, this, &CDlgResumen::VerInfoMancomunado);
  // Closing this way rejects the dialog and leaves m_iIrAFirmar as it is; IrAFirmar is the path
  // that accepts it.
  connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
  auto* botones = new QHBoxLayout;
  botones->addWidget(habilitacion_);
  botones->addWidget(aceptacion_);
  botones->addStretch();
  botones->addWidget(irAFirmar_);
  botones->addWidget(cerrar);

  auto* arriba = new QHBoxLayout;
  arriba->addWidget(nombre, 2);
  arriba->addWidget(visualizador, 1);
  auto* capa = new QVBoxLayout(this);
  capa->addLayout(arriba);
  capa->addWidget(habilitacion);
  capa->addWidget(validas);
  capa->addWidget(ficheros, 1);
  capa->addLayout(botones);
  qz::ui::CCambiaFuente::Aplica(this);

  qz::ui::PonColores(estado_, QColor(), QColor(qz::ui::kGrisTrabajando));
  qz::ui::PreparaColumnas(lista_, {"Tipo" + std::string(23, ' '), "Nombre * Definición" + std::string(53, ' '),
                                   "Estado" + std::string(66, ' '), "Importe (€)" + std::string(16, ' '),
                                   "Firmado por..." + std::string(58, ' ')});
  qz::ui::OrdenaAlPulsarTitulo(lista_);
  resize(1000, 640);
}

void CDlgResumen::setVisible(bool visible) {
  // Filled before it first shows, as a dialog reads its data when it is
  // created: the wait window tells the user meanwhile, and whatever the
  // program handles while it is up finds the dialog not yet on the screen.
  if (visible && !mostrado_) {
    // Set before the filling starts, so that another setVisible(true) during it, or after the
    // dialog was hidden, does not add the applications a second time.
    mostrado_ = true;
    m_iIrAFirmar = 0;
    // The applications of the user's relations, in the order read.
    t_RelUsuarioGrupoAplicacion filtro{};
    PonTexto(filtro.szUsuario, m_sUsuario);
    Liberador<t_RelUsuarioGrupoAplicacion> relaciones;
    // Without a user the query is skipped and the combo stays empty. A negative answer is harmless
    // too, as the loop below then does not run.
    const int n = m_sUsuario.empty() ? 0 : flujo_.LeerRelUsuarioGrupoAplicacion(&filtro, &relaciones.p);
    QStringList nombres;
    for (int i = 0; i < n; ++i) {
      const QString nombre = AQString(Texto(relaciones.p[i].szAplicacion));
      t_Aplicacion a{};
      // A user related to one application through several groups has several relations with the
      // same name. The name is looked up in the list first, so a repeated one costs no second
      // read, and an application that cannot be read is left out.
      if (!nombres.contains(nombre) && flujo_.LeerAplicacion(std::string(Texto(relaciones.p[i].szAplicacion)).c_str(), &a) == 1)
        nombres << nombre;
    }
    aplicaciones_->addItems(nombres);
    // Adding items to an empty combo selects the first one, so the selection is removed: otherwise
    // the combo would name an application whose summary is not shown.
    aplicaciones_->setCurrentIndex(-1);
    if (!m_sAplicacion.empty()) {
      // findText gives -1 for a name that is not in the list. The combo then shows no selection,
      // but the summary is still attempted for m_sAplicacion.
      aplicaciones_->setCurrentIndex(aplicaciones_->findText(AQString(m_sAplicacion)));
      MuestraResumen();
    }
  }
  QDialog::setVisible(visible);
}

// Copies the m_ members to the controls, so a member must be changed before the call to be seen.
// MuestraResumen calls it after clearing the texts, after reading the settings and again once the
// state is known, so the user sees the quick data while the slower checks run. The Sí/No pair is
// not handled here; MuestraResumen sets it directly.
void CDlgResumen::MuestraMiembros() {
  proposito_->setText(AQString(m_sProposito));
  modo_->setText(AQString(m_sModo));
  estado_->setText(AQString(m_sEstado));
  visor_->setText(AQString(m_sVisor));
  compresion_->setChecked(m_iCompresion != 0);
  cifrado_->setChecked(m_iCifrado != 0);
  attached_->setChecked(m_iAttached != 0);
  automatica_->setChecked(m_iHabilitacionAutomatica != 0);
  orden_->setChecked(m_iOrdenFirmantes != 0);
  sinHabilitacion_->setChecked(m_iSinHabilitacion != 0);
  (m_iVistaReglas != 0 ? reglas_ : usuarios_)->setChecked(true);
  const unsigned color = ColorTextoEstado(m_sEstado);
  // The 0 of ColorTextoEstado is turned into an invalid QColor here, which keeps "no colour" apart
  // from black.
  qz::ui::PonColores(estado_, color != 0 ? QColor(color) : QColor(), QColor(qz::ui::kGrisTrabajando));
}

// Appends one row to the list. The first text is the row's kind and must be there, because front()
// on an empty vector is undefined; later cells may be left out, as the group rows do, which give
// three.
void CDlgResumen::Fila(const std::vector<std::string>& textos) {
  // A file's row names it in its second column: shown so that no two names
  // look alike.
  const bool fichero = textos.front() == kFichero;
  qz::ui::AnadeFilaInforme(lista_, textos, fichero ? kAzulFichero : QColor(Qt::black),
                           fichero ? std::set<int>{1} : std::set<int>{});
  // The user watches the list grow (drawn now; no event is handled
  // meanwhile).
  if (lista_->isVisible()) lista_->viewport()->repaint();
}

// Rebuilds the whole summary for m_sAplicacion, which the caller must have set. The order matters:
// old rows and texts go first, then come settings, state, file names and finally the rows, which
// depend on the settings. Each failure ends the method at that point, so the later parts stay
// empty.
void CDlgResumen::MuestraResumen() {
  lista_->setRowCount(0);
  m_sVisor.clear();
  m_sModo.clear();
  m_sProposito.clear();
  m_sEstado.clear();
  MuestraMiembros();
  t_Aplicacion a{};
  if (flujo_.LeerAplicacion(m_sAplicacion.c_str(), &a) != 1) return;
  m_sModo = Texto(a.szModoFirma);
  m_iCompresion = a.iComprimir;
  m_iCifrado = a.iCifrar;
  // The stored field holds more than yes or no: its value kAttachedSinHabilitacion is also tested
  // by itself below, for the check box and for the Sí/No pair.
  m_iAttached = a.iAttached != 0;
  m_iHabilitacionAutomatica = a.iHabilitacionAutomatica;
  m_iOrdenFirmantes = a.iCoordinacionFirmantes == 1 || a.iCoordinacionFirmantes == 3;
  m_iSinHabilitacion = a.iAttached == qz::flujo::kAttachedSinHabilitacion;
  (a.iAttached == qz::flujo::kAttachedSinHabilitacion ? no_ : si_)->setChecked(true);
  std::string nombreVisor;
  std::vector<std::string> programas{std::string(Texto(a.szVisualizador))};
  // m_sVisor was cleared above, so when no viewer is found its field stays empty.
  if (flujo_.BuscaVisualizador(nombreVisor, &programas) == 1) m_sVisor = nombreVisor;
  // Decides which kind of rule rows AnadeFilasFichero adds under each file.
  m_iVistaReglas = CPerfilesQZ::AplicacionMancomunada(&a) != 0;

  std::string datos, busqueda, firmas;
  // Fills all three strings, but only the signature directory is needed here, to locate the
  // enabling file.
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  if (emision) {
    m_sProposito = "Firmar";
  } else {
    // For received files the flags of the enabling file replace the two settings just read: bit 2
    // means compressed and bit 1 encrypted, so 3 checks both boxes and 2 only compression. Only
    // the shown members change; the record a keeps its own values, and AnadeFilasFichero goes by
    // those.
    const int marcas =
        CFicherosAplicacionQZ::AplicacionCifradaComprimida(CFicherosAplicacionQZ::DameFicheroHabilitacion(firmas, m_sAplicacion));
    m_iCompresion = (marcas & 2) != 0;
    m_iCifrado = (marcas & 1) != 0;
    m_sProposito = "Verificar firmas";
  }
  irAFirmar_->setVisible(emision);
  MuestraMiembros();

  MuestraTrabajando("Comprobando el estado de la aplicación...", 1, 193);
  const int estado = flujo_.DameEstadoAplicacion(m_sAplicacion);
  // Taken down before the result is examined, so that the error message below does not appear
  // together with the wait window.
  OcultaTrabajando();
  if (estado < 0) {
    qz::CuadroMensaje("Error obteniendo el estado de la aplicación.");
    return;
  }
  // A state that depends on signatures not checked is said to be so.
  m_sEstado = flujo_.TextoEstadoAplicacion(estado);
  // The three buttons depend on the state number alone. State 2 enables only "Ir a Firmar" (which
  // is hidden for received files), 5 and 20 enable the other two, 14 only the enabling
  // information, and 3 or 7 none.
  irAFirmar_->setEnabled(estado <= 2);
  aceptacion_->setEnabled(estado == 5 || estado == 6 || estado == 17 || estado == 18 || estado == 20 || estado == 21);
  habilitacion_->setEnabled(estado == 4 || estado == 5 || estado == 6 || estado == 8 || estado == 9 || estado == 10 ||
                            estado == 12 || estado >= 14);
  MuestraMiembros();

  // Override cursors are stacked, so this one needs exactly one restore. For that reason a failed
  // read is only noted in leido, and the method returns after the cursor has been restored.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const std::string habilitacion = qz::ficheros::UneRuta(firmas, m_sAplicacion + ".p7b");
  std::vector<std::string> nombres;
  bool leido = true;
  // The file names come from the enabling file when the application uses one and it exists,
  // otherwise from the application's own file list. A missing enabling file is therefore no error,
  // but one that exists and cannot be read is.
  if (a.iAttached != qz::flujo::kAttachedSinHabilitacion && CFicherosAplicacionQZ::ExisteFichero(habilitacion)) {
    t_FicheroHabilitacion registro{};
    if (flujo_.DameInformacionCompletaFichHabilitacion(m_sAplicacion.c_str(), &registro, habilitacion.c_str(),
                                                       estado) == 1) {
      // The names are copied into strings before the record is released, because its file array
      // does not outlive LiberaHabilitacion.
      for (int i = 0; i < registro.iNumFicheros; ++i) nombres.emplace_back(Texto(registro.pFicheros[i].szDatos));
      qz::flujo::LiberaHabilitacion(registro);
    } else {
      leido = false;
    }
  } else {
    Liberador<t_FicheroAplicacion> lista;
    const int n = flujo_.DameFicherosAplicacionQZ(m_sAplicacion.c_str(), &lista.p);
    for (int i = 0; i < n; ++i) nombres.emplace_back(Texto(lista.p[i].szDatos));
  }
  QApplication::restoreOverrideCursor();
  if (!leido) {
    qz::CuadroMensaje("El fichero de habilitación tiene un formato inválido.", qz::TipoMensaje::Stop);
    return;
  }
  const int n = static_cast<int>(nombres.size());
  MuestraTrabajando("Comprobando los ficheros y sus estados...", n + 1, 193);
  for (int i = 0; i < n; ++i) {
    const std::string& nombre = nombres[static_cast<std::size_t>(i)];
    MuestraTrabajando(
        FormatoC("Comprobando los ficheros y sus estados...\n\n%d de %d --> %s", i + 1, n,
                 qz::texto::NombreMostrable(nombre).c_str()),
        0, 0);
    AnadeFilasFichero(a, nombre);
  }
  qz::ui::AmpliaColumnas(lista_);
  OcultaTrabajando();
}

void CDlgResumen::MuestraTrabajando(const std::string& texto, int rango, int icono) {
  trabajando_.MuestraTrabajando(texto, rango, icono);
}

void CDlgResumen::OcultaTrabajando() { trabajando_.OcultaTrabajando(); }

// Reads the user to learn his type and decides from it whether he signs here: types 0 and 3 for
// files to be sent, type 1 for received ones. A user who cannot be read gets an empty cell like
// one who does not sign. *estado is written only when his own state is computed, so callers must
// look at *calculado before using it.
std::string CDlgResumen::CeldaUsuario(const t_Aplicacion& aplicacion, const t_RelUsuarioGrupoAplicacion& relacion,
                                      int estadoFichero, double importe, const std::vector<std::string>& firmantes,
                                      bool* calculado, int* estado) {
  *calculado = false;
  t_Usuario usuario{};
  if (flujo_.LeerUsuario(std::string(Texto(relacion.szUsuario)).c_str(), &usuario) != 1) return {};
  const bool firma = aplicacion.iSentido == qz::flujo::kSentidoEmision ? (usuario.iTipo == 0 || usuario.iTipo == 3)
                                                                       : usuario.iTipo == 1;
  if (!firma) return {};
  // A state common to the whole file wins, and the user's own is then not computed, so *calculado
  // stays false.
  if (estadoFichero >= 0) return TextoEstadoFichero(estadoFichero);
  *estado = flujo_.DameEstadoFicheroUsuario(importe, aplicacion, relacion, firmantes);
  *calculado = true;
  return TextoEstadoFichero(*estado);
}

// Works out the file's state, amount and signers, adds its row, and then adds the rows of users,
// groups or conditions judged against those signers. A file to be sent that is not on disk gets a
// single row and no rules.
void CDlgResumen::AnadeFilasFichero(const t_Aplicacion& a, const std::string& nombre) {
  int estado = -1;
  // The file's text that every signer's cell shows instead of his own state
  // (below), or -1.
  int comun = -1;
  double importe = -1;
  std::vector<std::string> firmantes;
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  // Received files that are encrypted or compressed are not read for signers or amount. The
  // application's .DES file in the data directory decides: without it the state is "encrypted or
  // compressed", with it the state is asked of DameEstadoFichero. The amount is -100 in both
  // cases, the mark for no amount given.
  if (!emision && (a.iCifrar != 0 || a.iComprimir != 0)) {
    const std::string marca =
        qz::ficheros::UneRuta(CFicherosAplicacionQZ::DirectorioPath(Texto(a.szDirDatos)), m_sAplicacion + ".DES");
    if (!CFicherosAplicacionQZ::ExisteFichero(marca)) estado = qz::flujo::kFicheroCifradoComprimido;
    importe = -100;
    if (estado != qz::flujo::kFicheroCifradoComprimido)
      estado = EstadoDeCompletitud(flujo_.DameEstadoFichero(-100, a, firmantes));
  } else {
    std::string ruta;
    // A received name may be that of a signature file, while the amount has to come from the data
    // it signs. The matching data file is looked up first, and the name itself is used when none
    // is found.
    if (!emision && CFicherosAplicacionQZ::EsFichFirma(nombre, m_sAplicacion, Texto(a.szModoFirma))) {
      std::string datos;
      flujo_.FicheroDatosCorrespondienteAFirma(m_sAplicacion, nombre, datos);
      flujo_.FicheroDatos(m_sAplicacion, datos.empty() ? nombre : datos, ruta);
    } else {
      flujo_.FicheroDatos(m_sAplicacion, nombre, ruta);
    }
    if (emision && !CFicherosAplicacionQZ::ExisteFichero(ruta)) {
      Fila({kFichero, nombre, "¡Fichero no encontrado!", "", ""});
      return;
    }
    std::vector<std::string> sujetos;
    std::string textoImporte;
    // A negative answer means that the signatures gave no usable result, and a file whose check
    // could not be made is told apart from one with an invalid signature. The amount then keeps
    // its initial -1.
    if (const int r = flujo_.DameFirmantesFichero(nombre, m_sAplicacion, firmantes, sujetos, textoImporte); r < 0) {
      estado = r == qz::flujo::kFirmasSinComprobar ? qz::flujo::kEstadoXadesSinComprobar : qz::flujo::kFirmaInvalida;
    } else {
      // ImporteFichero answers exactly -1 when it gets no amount, and the file is then shown as
      // not of the norm without asking for its completeness.
      importe = CFicherosAplicacionQZ::ImporteFichero(a, textoImporte, ruta);
      estado = importe == -1 ? qz::flujo::kFicheroNoEsDeLaNorma
                             : EstadoDeCompletitud(flujo_.DameEstadoFichero(importe, a, firmantes));
    }
  }
  // Every signer's cell shows the file's own state when it is invalid
  // ("Firma inválida", its signatures read or not), not of the norm, or
  // could not be checked: each user's state would say nothing true then.
  if (estado == qz::flujo::kFirmaInvalida || estado == qz::flujo::kFicheroNoEsDeLaNorma ||
      estado == qz::flujo::kEstadoXadesSinComprobar)
    comun = estado;
  std::string celdaFirmantes;
  // Joins the signers with a separator before each one but the first: two signers A and B give "A,
  // B".
  for (const std::string& f : firmantes) {
    if (!celdaFirmantes.empty()) celdaFirmantes += ", ";
    celdaFirmantes += f;
  }
  Fila({kFichero, nombre, TextoEstadoFichero(estado), CeldaImporte(importe), celdaFirmantes.empty() ? " " : celdaFirmantes});

  // Only the application is set in the filter, so this reads its relations with or without a
  // group. They are read once, and both views below use them.
  t_RelUsuarioGrupoAplicacion deAplicacion{};
  PonTexto(deAplicacion.szAplicacion, m_sAplicacion);
  Liberador<t_RelUsuarioGrupoAplicacion> relaciones;
  const int nRelaciones = flujo_.LeerRelUsuarioGrupoAplicacion(&deAplicacion, &relaciones.p);
  bool calculado = false;
  int estadoUsuario = 0;
  // In this view each group gets its members' rows first and its verdict after them, because the
  // verdict needs the count of those who signed. Users without a group follow at the end.
  if (m_iVistaReglas == 0) {
    t_RelGrupoAplicacion filtro{};
    PonTexto(filtro.szAplicacion, m_sAplicacion);
    Liberador<t_RelGrupoAplicacion> grupos;
    const int nGrupos = flujo_.LeerRelGrupoAplicacion(&filtro, &grupos.p);
    for (int g = 0; g < nGrupos; ++g) {
      const t_RelGrupoAplicacion& grupo = grupos.p[g];
      t_RelUsuarioGrupoAplicacion deGrupo{};
      // Group and application are both set, so that only the members the group has for this
      // application are listed.
      PonTexto(deGrupo.szGrupo, Texto(grupo.szGrupo));
      PonTexto(deGrupo.szAplicacion, m_sAplicacion);
      Liberador<t_RelUsuarioGrupoAplicacion> miembros;
      const int nMiembros = flujo_.LeerRelUsuarioGrupoAplicacion(&deGrupo, &miembros.p);
      int firmados = 0;
      for (int m = 0; m < nMiembros; ++m) {
        const std::string alias(Texto(miembros.p[m].szUsuario));
        Fila({kUsuarioGrupo, alias,
              CeldaUsuario(a, miembros.p[m], comun, importe, firmantes, &calculado, &estadoUsuario)});
        // A member counts when he has signed: his own state says so, or, when
        // the cell shows the file's state, the signers found say so.
        if ((calculado ? estadoUsuario == qz::flujo::kFicheroFirmado : comun >= 0) && ExisteEnLista(&firmantes, alias))
          ++firmados;
      }
      // The maximum is tested first and only when the group uses it; the minimum comes next. With
      // a minimum of 2 and a maximum of 3 in use, 4 signatures are too many, 1 is too few, and 2
      // or 3 are correct. With the maximum not in use 4 are correct as well, although the row
      // still shows the figure.
      const char* veredicto = grupo.iUsarMaximo != 0 && grupo.iMaximo < firmados ? "Superado nº firmas permitidas"
                              : firmados < grupo.iMinimo                        ? "Faltan firmas obligatorias"
                                                                                : "Nº firmas obligatorias y permitidas correcto";
      Fila({kGrupo,
            FormatoC("%s * Obligatorias (%d) * Permitidas (%d)", std::string(Texto(grupo.szGrupo)).c_str(),
                     grupo.iMinimo, grupo.iMaximo),
            veredicto});
    }
    for (int r = 0; r < nRelaciones; ++r) {
      // Relations with a group belong to the group rows above; only users related directly to the
      // application are added here.
      if (!Texto(relaciones.p[r].szGrupo).empty()) continue;
      Fila({kUsuario, std::string(Texto(relaciones.p[r].szUsuario)),
            CeldaUsuario(a, relaciones.p[r], comun, importe, firmantes, &calculado, &estadoUsuario)});
    }
    return;
  }
  for (int r = 0; r < nRelaciones && Texto(relaciones.p[r].szGrupo).empty(); ++r)
    Fila({kUsuario, std::string(Texto(relaciones.p[r].szUsuario)),
          CeldaUsuario(a, relaciones.p[r], comun, importe, firmantes, &calculado, &estadoUsuario)});
  Liberador<t_Condicion> condiciones;
  const int nCondiciones = flujo_.LeerCondicionesAplicacion(m_sAplicacion.c_str(), &condiciones.p);
  for (int c = 0; c < nCondiciones; ++c) {
    const t_Condicion& condicion = condiciones.p[c];
    bool cumple = false;
    // A maximum of 0 means no limit. With a maximum of 1000, an amount of 1500 fails the condition
    // whoever signed, while exactly 1000 still goes on to the count of signatures.
    if (!(condicion.iImporteMaximo != 0 && condicion.iImporteMaximo < importe)) {
      std::vector<std::string> usuarios;
      CPerfilesQZ::DameListaUsuariosCondicion(&condicion, usuarios);
      // Counts the equal names between the condition's users and the file's signers. With users A,
      // B and C, signers B and C and two signatures needed, the count is 2 and the condition is
      // met; a signer outside the list adds nothing. When no signature is required, 0 is enough.
      int pares = 0;
      for (const std::string& u : usuarios)
        for (const std::string& f : firmantes) pares += u == f;
      cumple = pares >= condicion.iFirmas;
    }
    Fila({kMancomunada,
          FormatoC("%s * Necesarias (%d) * Imp. Max. (%d€)", std::string(Texto(condicion.szUsuarios)).c_str(),
                   condicion.iFirmas, condicion.iImporteMaximo),
          cumple ? "Se cumple" : "No se cumple"});
  }
}

void CDlgResumen::IrAFirmar() {
  // Set before accept() closes the dialog, so that the caller finds it when the dialog returns.
  m_iIrAFirmar = 1;
  accept();
}

void CDlgResumen::VerInfoMancomunado() {
  CDlgReglasMancomunadas dialogo(this);
  // The application, purpose and user must be in place before the dialog runs. No file is passed,
  // as the user chooses it there.
  dialogo.m_sAplicacion = m_sAplicacion;
  dialogo.m_sProposito = m_sProposito;
  dialogo.m_sUsuario = m_sUsuario;
  qz::ui::EjecutaModal(dialogo);
}

// Reads the application and its enabling file afresh instead of keeping them from MuestraResumen,
// so it shows what is on disk at the moment of the click. If either read fails, nothing opens.
void CDlgResumen::VerHabilitacion() {
  t_Aplicacion a{};
  if (flujo_.LeerAplicacion(m_sAplicacion.c_str(), &a) != 1) return;
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  const std::string nombre = m_sAplicacion + ".p7b";
  const std::string ruta = qz::ficheros::UneRuta(firmas, nombre);
  t_FicheroHabilitacion registro{};
  if (flujo_.DameInformacionCompletaFichHabilitacion(m_sAplicacion.c_str(), &registro, ruta.c_str(), -1) != 1) return;
  qz::ui::CDlgInfoHabilitacion dialogo(qz::ui::kInfoHabilitacionUsuario, this);
  // Llena has to come before the release on the next line, while the record still holds its file
  // list.
  dialogo.Llena(registro, m_sAplicacion, nombre);
  qz::flujo::LiberaHabilitacion(registro);
  qz::ui::EjecutaModal(dialogo);
}

void CDlgResumen::VerAceptacionRechazo() {
  t_FicheroValRech registro{};
  // Any answer but 1 ends here without a dialog. The name handed to Llena below comes from the
  // record itself, whereas VerHabilitacion builds it from the application's name.
  if (flujo_.DameInformacionCompletaFichValRech(m_sAplicacion.c_str(), &registro, nullptr) != 1) return;
  qz::ui::CDlgInfoAceptacionRechazo dialogo(qz::ui::kInfoHabilitacionUsuario, this);
  dialogo.Llena(registro, m_sAplicacion, std::string(Texto(registro.szHabilitacion)));
  qz::ui::EjecutaModal(dialogo);
}

}  // namespace qz::user
