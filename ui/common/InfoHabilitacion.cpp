/*
 * Shows what an enabling file, or an acceptance or rejection file, contains, and the certificate
 * of its signer. MuestraFicheroHabilitacion reads an enabling file in the current format or else
 * in the older one, fills a CDlgInfoHabilitacion and runs it modally. Each dialog works in two
 * steps: Llena or LlenaAntiguo puts the record into members, and the first showEvent moves these
 * to the controls, so a dialog must be filled before it is shown. The certificate buttons go back
 * to the file itself through MuestraFirmante, and the acceptance dialog can open the enabling file
 * in turn.
 */
#include "ui/common/InfoHabilitacion.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <set>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "ui/common/Colores.h"
#include "ui/common/ControlId.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ListaInforme.h"
#include "ui/common/Texto.h"

namespace qz::ui {

using qz::perfiles::Texto;

namespace {

const QColor kGris(kGrisTrabajando);

// Read-only instead of disabled, so a long text can still be scrolled and copied.
QLineEdit* CampoGris(QWidget* padre, int id) {
  auto* campo = new QLineEdit(padre);
  campo->setObjectName(QStringLiteral("c%1").arg(id));
  campo->setReadOnly(true);
  PonColores(campo, QColor(), kGris);
  return campo;
}

// The layout makes the box the parent of `contenido`; the box itself has no parent until a layout
// or setParent takes it in.
QGroupBox* Grupo(const char* titulo, QWidget* contenido) {
  auto* grupo = new QGroupBox(AQString(titulo));
  auto* capa = new QVBoxLayout(grupo);
  capa->addWidget(contenido);
  return grupo;
}

// The enabling or answer file a dialog names: a path as it is, a bare name
// in the application's signature directory.
std::string RutaEnFirmas(const t_Aplicacion& aplicacion, const std::string& fichero) {
  if (fichero.find('/') != std::string::npos) return fichero;
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(aplicacion, datos, busqueda, firmas);
  return qz::ficheros::UneRuta(firmas, fichero);
}

// Verifies an attached signature file and shows its signer's certificate;
// `validar` checks the certificate first and reports a failure (the
// certificate is shown anyway).
void MuestraFirmante(QWidget* ventana, const std::string& ruta, bool validar) {
  // The verification fills dn and id, and id must stay until MostrarCertID has used it, so both
  // are released last. A negative result means there is no signer to show, and no window opens.
  char* dn = nullptr;
  KR_CERT_ID id{};
  if (VerificarFirmaFichero(1, ruta.c_str(), nullptr, &dn, &id) < 0) return;
  if (validar && ValidarCertificadoID(&id) < 0)
    qz::CuadroMensaje(std::string("Error al validar el certificado.\n") + ObtenerTextoError(), qz::TipoMensaje::Stop);
  MostrarCertID(ventana, kTituloCertificadoHabilitacion, &id);
  LiberarIdentificador(&id);
  if (dn != nullptr) LiberarSzDN(dn);
}

bool EmpiezaEnBlanco(std::string_view texto) { return texto.empty() || texto.front() == ' '; }

}  // namespace

// A ditto mark in the middle of 33 characters, for cells that repeat the row above.
std::string MarcaIdem() { return std::string(16, ' ') + '"' + std::string(16, ' '); }

// Returns one flat list, three texts to a row: data file, signature file, signer's DN. An attached
// file with two signers and a condition gives nine texts: name, shared file, first DN; mark, mark,
// second DN; name, condition, condition. `deNombres`, when given, gets a list of the same length
// that tells which texts are file names.
std::vector<std::string> FilasHabilitacion(const t_FicheroHabilitacion& registro, bool delUltimo,
                                           std::vector<bool>* deNombres) {
  std::vector<std::string> filas;
  std::vector<bool> nombres;
  for (int i = 0; i < registro.iNumFicheros && registro.pFicheros != nullptr; ++i) {
    const t_FicheroDatosHabilitacion& e = registro.pFicheros[i];
    const std::string nombre(Texto(e.szDatos));
    // One file for all signers: the first (or last) entry that carries a
    // name; a blank entry would show no file at all.
    std::string compartida;
    if (registro.cAttached != 0 && e.pFirmantes != nullptr)
      for (int k = 0; k < e.iNumFirmantes && compartida.empty(); ++k) {
        // With three signers and `delUltimo` the order is 2, 1, 0, and the first one that carries
        // a name ends the search.
        const int j = delUltimo ? e.iNumFirmantes - 1 - k : k;
        if (!EmpiezaEnBlanco(Texto(e.pFirmantes[j].szFirma))) compartida = Texto(e.pFirmantes[j].szFirma);
      }
    for (int j = 0; j < e.iNumFirmantes && e.pFirmantes != nullptr; ++j) {
      filas.push_back(j == 0 ? nombre : MarcaIdem());
      if (registro.cAttached != 0) filas.push_back(j == 0 ? compartida : MarcaIdem());
      else filas.emplace_back(Texto(e.pFirmantes[j].szFirma));
      filas.emplace_back(Texto(e.pFirmantes[j].szDN));
      // A ditto mark is not a name, so among the signers' rows only the first has its data file
      // flagged. The signature cell is flagged there too, and in every row when the signatures are
      // not attached; a DN never is.
      nombres.insert(nombres.end(), {j == 0, j == 0 || registro.cAttached == 0, false});
    }
    const std::string condicion(Texto(e.szCondicion));
    // A condition gets a row of its own and fills both right-hand columns; a file with neither
    // signers nor a condition gives no row.
    if (!EmpiezaEnBlanco(condicion)) {
      filas.push_back(nombre);
      filas.push_back(condicion);
      filas.push_back(condicion);
      nombres.insert(nombres.end(), {true, false, false});
    }
  }
  if (deNombres != nullptr) *deNombres = std::move(nombres);
  return filas;
}

// ----- CDlgInfoHabilitacion ---------------------------------------------

CDlgInfoHabilitacion::CDlgInfoHabilitacion(const FormaInfoHabilitacion& forma, QWidget* padre)
    : QDialog(padre), forma_(forma) {
  setObjectName(QStringLiteral("CDlgInfoHabilitacion"));
  setWindowTitle(AQString("Información del fichero de habilitación"));
  fichero_ = CampoGris(this, 1015);
  firmante_ = CampoGris(this, 1019);
  fecha_ = CampoGris(this, 1013);
  certificado_ = CampoGris(this, 1007);
  comprimida_ = new QCheckBox(AQString("Compresión"), this);
  comprimida_->setObjectName(QStringLiteral("c1018"));
  comprimida_->setEnabled(false);
  attached_ = new QCheckBox(AQString("Attached"), this);
  attached_->setObjectName(QStringLiteral("c1068"));
  attached_->setEnabled(false);
  modo_ = new QLabel(this);
  modo_->setObjectName(QStringLiteral("c1093"));
  modo_->setAutoFillBackground(true);
  PonColores(modo_, QColor(), kGris);
  lista_ = CreaListaInforme(this, "c1014");

  auto* generacion = new QGroupBox(AQString(" Datos de la generación del fichero "), this);
  auto* g = new QGridLayout(generacion);
  g->addWidget(Grupo(" Fichero ", fichero_), 0, 0);
  g->addWidget(Grupo(" Fecha - Hora de generación ", fecha_), 0, 1);
  g->addWidget(Grupo(" DN del usuario que lo ha generado ", firmante_), 1, 0, 1, 2);
  g->setColumnStretch(0, 3);
  g->setColumnStretch(1, 1);

  auto* aplicacion = new QGroupBox(AQString(" Datos de la aplicación "), this);
  auto* a = new QGridLayout(aplicacion);
  a->addWidget(comprimida_, 0, 0);
  a->addWidget(attached_, 1, 0);
  a->addWidget(Grupo(" Modo de firma ", modo_), 0, 1, 2, 1);
  a->addWidget(Grupo(" DN del certificado para el cifrado de datos ", certificado_), 0, 2, 2, 1);
  a->setColumnStretch(2, 1);

  auto* ficheros = Grupo(" Información de los ficheros de la aplicación ", lista_);
  ficheros->setParent(this);

  auto* ver = qz::ui::BotonId(this, 1032, forma_.botonCertificado);
  auto* salir = qz::ui::BotonId(this, 1, "Salir");
  salir->setDefault(true);
  connect(ver, &QPushButton::clicked, this, &CDlgInfoHabilitacion::VerCertificado);
  connect(salir, &QPushButton::clicked, this, &QDialog::accept);
  auto* botones = new QHBoxLayout;
  botones->addWidget(ver);
  botones->addStretch();
  botones->addWidget(salir);

  auto* capa = new QVBoxLayout(this);
  capa->addWidget(generacion);
  capa->addWidget(aplicacion);
  capa->addWidget(ficheros, 1);
  capa->addLayout(botones);
  // Aplica sets the font on the children that exist now, so it comes after all of them have been
  // built.
  CCambiaFuente::Aplica(this);
  resize(820, 520);
}

// The members take all that is shown, so the caller may release `registro` as soon as this
// returns, as MuestraFicheroHabilitacion does before it runs the dialog. The rows are worked out
// here, while the record's arrays still exist; format 1 makes MuestraMiembros use them.
void CDlgInfoHabilitacion::Llena(const t_FicheroHabilitacion& registro, const std::string& aplicacion,
                                 const std::string& fichero) {
  m_sFirmante = Texto(registro.szFirmante);
  m_sFecha = Texto(registro.szFecha);
  m_sCertificado = Texto(registro.szCertificado);
  m_iComprimida = registro.cComprimida;
  m_iAttached = registro.cAttached;
  m_sModo = Texto(registro.szModoFirma);
  m_sAplicacion = aplicacion;
  m_sFichero = fichero;
  m_iFormatoActual = 1;
  m_Filas = FilasHabilitacion(registro, forma_.firmaDelUltimo, &m_FilasNombres);
}

// The older format has one signature and one DN to a file, kept in three lists of equal length,
// which format 0 selects in MuestraMiembros. The file's name comes from the record, not from the
// caller; the signing mode and the attached flag are left as they are.
void CDlgInfoHabilitacion::LlenaAntiguo(const t_FicheroHabilitacionAntiguo& registro, const std::string& aplicacion) {
  m_sFirmante = Texto(registro.szFirmante);
  m_sFecha = Texto(registro.szFecha);
  m_sFichero = Texto(registro.szRuta);
  m_iComprimida = registro.cComprimida;
  m_sCertificado = Texto(registro.szCertificado);
  m_sAplicacion = aplicacion;
  m_iFormatoActual = 0;
  m_Datos.clear();
  m_Firmas.clear();
  m_DNs.clear();
  // The format's limit bounds the count given in the record, so a larger count reads no entry past
  // it.
  for (int i = 0; i < registro.iNumFicheros && i < static_cast<int>(qz::flujo::kMaxFicherosHabilitacionAntigua);
       ++i) {
    m_Datos.emplace_back(Texto(registro.Ficheros[i].szDatos));
    m_Firmas.emplace_back(Texto(registro.Ficheros[i].szFirma));
    m_DNs.emplace_back(Texto(registro.Ficheros[i].szDN));
  }
}

void CDlgInfoHabilitacion::showEvent(QShowEvent* evento) {
  // A window may get this event again, for instance after being minimised; filling it once keeps
  // the list from being emptied and rebuilt each time.
  if (!mostrado_) {
    mostrado_ = true;
    MuestraMiembros();
  }
  QDialog::showEvent(evento);
}

void CDlgInfoHabilitacion::MuestraMiembros() {
  fichero_->setText(NombreAQString(m_sFichero));
  firmante_->setText(AQString(m_sFirmante));
  fecha_->setText(AQString(m_sFecha));
  certificado_->setText(AQString(m_sCertificado));
  comprimida_->setChecked(m_iComprimida != 0);
  attached_->setChecked(m_iAttached != 0);
  modo_->setText(AQString(m_sModo));
  for (QLineEdit* campo : {fichero_, firmante_, fecha_, certificado_}) {
    // setText leaves the cursor at the end, where a long DN would show only its tail; position 0
    // brings the beginning into view, and the tool tip has the whole text.
    campo->setCursorPosition(0);
    campo->setToolTip(campo->text());
  }
  lista_->setRowCount(0);
  if (m_iFormatoActual != 0) {
    PreparaColumnas(lista_, {"Fichero de datos" + std::string(forma_.blancos[0], ' '),
                             "Fichero de firma" + std::string(forma_.blancos[1], ' '),
                             "DN de los firmantes" + std::string(forma_.blancos[2], ' ')});
    // The files' names shown so that no two look alike.
    for (std::size_t i = 0; i + 2 < m_Filas.size(); i += 3) {
      // Texts and flags share an index: the third row starts at 6, and entry 7 tells whether its
      // signature cell is a name. An entry beyond the end of the flags counts as no name.
      std::set<int> nombres;
      for (int c = 0; c < 3; ++c)
        if (i + c < m_FilasNombres.size() && m_FilasNombres[i + c]) nombres.insert(c);
      AnadeFilaInforme(lista_, {m_Filas[i], m_Filas[i + 1], m_Filas[i + 2]}, QColor(), nombres);
    }
  } else {
    PreparaColumnas(lista_, {"Fichero de Datos", "Fichero de Firma", "DN del Firmante."});
    for (std::size_t i = 0; i < m_Datos.size() && i < m_Firmas.size() && i < m_DNs.size(); ++i)
      AnadeFilaInforme(lista_, {m_Datos[i], m_Firmas[i], m_DNs[i]}, QColor(), {0, 1});
  }
  // Nothing the user must read is cut: columns grow to their widest cell.
  AmpliaColumnas(lista_);
}

void CDlgInfoHabilitacion::VerCertificado() {
  CFicherosAplicacionQZ flujo;
  t_Aplicacion aplicacion{};
  // A bare name needs the application's signature directory, so without the application there is
  // nowhere to look; a path goes on without it.
  if (flujo.LeerAplicacion(m_sAplicacion.c_str(), &aplicacion) != 1 && m_sFichero.find('/') == std::string::npos)
    return;
  MuestraFirmante(this, RutaEnFirmas(aplicacion, m_sFichero), aplicacion.iVerificaCertificados != 0);
}

// ----- CDlgInfoAceptacionRechazo ----------------------------------------

CDlgInfoAceptacionRechazo::CDlgInfoAceptacionRechazo(const FormaInfoHabilitacion& forma, QWidget* padre)
    : QDialog(padre), forma_(forma) {
  setObjectName(QStringLiteral("CDlgInfoAceptacionRechazo"));
  setWindowTitle(AQString("Información de Aceptación - Rechazo"));
  fichero_ = CampoGris(this, 1015);
  firmante_ = CampoGris(this, 1019);
  fecha_ = CampoGris(this, 1013);
  // This text only holds the place until showEvent puts the record's remarks here.
  observaciones_ = new QLabel(AQString("Observacion 1"), this);
  observaciones_->setObjectName(QStringLiteral("c1024"));
  observaciones_->setAutoFillBackground(true);
  observaciones_->setWordWrap(true);
  observaciones_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  observaciones_->setMinimumHeight(60);
  PonColores(observaciones_, QColor(), kGris);

  auto* generacion = new QGroupBox(AQString(" Datos de la generación del fichero "), this);
  auto* g = new QGridLayout(generacion);
  g->addWidget(Grupo(" Fichero ", fichero_), 0, 0);
  g->addWidget(Grupo(" Fecha - Hora de la generación ", fecha_), 0, 1);
  g->addWidget(Grupo(" DN del usuario que lo ha generado ", firmante_), 1, 0, 1, 2);
  g->setColumnStretch(0, 3);
  g->setColumnStretch(1, 1);

  auto* ver = qz::ui::BotonId(this, 1032, "Ver certificado");
  habilitacion_ = qz::ui::BotonId(this, 1039, "Ver fichero de habilitación generado en emisión");
  auto* cerrar = qz::ui::BotonId(this, 1, "Cerrar");
  cerrar->setDefault(true);
  connect(ver, &QPushButton::clicked, this, &CDlgInfoAceptacionRechazo::VerCertificado);
  connect(habilitacion_, &QPushButton::clicked, this, &CDlgInfoAceptacionRechazo::VerHabilitacion);
  connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
  auto* botones = new QHBoxLayout;
  botones->addWidget(ver);
  botones->addWidget(habilitacion_);
  botones->addStretch();
  botones->addWidget(cerrar);

  auto* capa = new QVBoxLayout(this);
  capa->addWidget(generacion);
  capa->addWidget(Grupo(" Observaciones ", observaciones_), 1);
  capa->addLayout(botones);
  CCambiaFuente::Aplica(this);
  resize(640, 360);
}

void CDlgInfoAceptacionRechazo::Llena(const t_FicheroValRech& registro, const std::string& aplicacion,
                                      const std::string& habilitacion) {
  m_sFichero = Texto(registro.szFichero);
  m_sFecha = Texto(registro.szFecha);
  m_sFirmante = Texto(registro.szFirmante);
  m_sObservaciones = Texto(registro.szObservaciones);
  m_sAplicacion = aplicacion;
  m_sHabilitacion = habilitacion;
}

void CDlgInfoAceptacionRechazo::showEvent(QShowEvent* evento) {
  if (!mostrado_) {
    mostrado_ = true;
    fichero_->setText(NombreAQString(m_sFichero));
    firmante_->setText(AQString(m_sFirmante));
    fecha_->setText(AQString(m_sFecha));
    for (QLineEdit* campo : {fichero_, firmante_, fecha_}) {
      campo->setCursorPosition(0);
      campo->setToolTip(campo->text());
    }
    observaciones_->setText(AQString(m_sObservaciones));
    CPerfilesQZ perfiles;
    t_Aplicacion aplicacion{};
    const bool leida = perfiles.LeerAplicacion(m_sAplicacion.c_str(), &aplicacion) == 1;
    // The button needs a file to open, and it is hidden when the application was read and
    // DameAplicacionAttachedUnFichero gives other than 0 for it. When the application cannot be
    // read, having a file is enough.
    habilitacion_->setVisible(!m_sHabilitacion.empty() &&
                              !(leida && CPerfilesQZ::DameAplicacionAttachedUnFichero(&aplicacion) != 0));
  }
  QDialog::showEvent(evento);
}

// m_sFichero is used as it is, without RutaEnFirmas, so a bare name is not looked up in the
// signature directory; the certificate is shown without validating it first.
void CDlgInfoAceptacionRechazo::VerCertificado() { MuestraFirmante(this, m_sFichero, false); }

void CDlgInfoAceptacionRechazo::VerHabilitacion() {
  MuestraFicheroHabilitacion(m_sAplicacion, m_sHabilitacion, forma_, this);
}

// Returns true once the user has closed the dialog and false after the message. The older format
// is tried only when reading the current one does not give 1.
bool MuestraFicheroHabilitacion(const std::string& aplicacion, const std::string& ruta,
                                const FormaInfoHabilitacion& forma, QWidget* padre) {
  CFicherosAplicacionQZ flujo;
  t_FicheroHabilitacion registro{};
  if (flujo.DameInformacionCompletaFichHabilitacion(aplicacion.c_str(), &registro, ruta.c_str(), -1) == 1) {
    CDlgInfoHabilitacion dialogo(forma, padre);
    dialogo.Llena(registro, aplicacion, ruta);
    qz::flujo::LiberaHabilitacion(registro);
    EjecutaModal(dialogo);
    return true;
  }
  // The older record is made on the heap, and only when it is needed.
  auto antiguo = std::make_unique<t_FicheroHabilitacionAntiguo>();
  if (flujo.DameInformacionCompletaFichHabilitacionAntiguo(aplicacion.c_str(), antiguo.get(), ruta.c_str(), -1) == 1) {
    CDlgInfoHabilitacion dialogo(forma, padre);
    dialogo.LlenaAntiguo(*antiguo, aplicacion);
    EjecutaModal(dialogo);
    return true;
  }
  // One message serves for a file that is missing and for one that neither format can read.
  qz::CuadroMensaje(
      "No se puede mostrar el fichero de habilitación.\n\nSi existe, el fichero podría haber sido manipulado "
      "externamente.");
  return false;
}

}  // namespace qz::ui
