/*
 * Lets the user view, test and save the general settings, spread over three tabs of one dialog.
 * The pages only create widgets; the dialog connects them, and its rule methods decide which
 * fields are open according to the boxes ticked. Carga copies the stored settings into the widgets
 * and applies those rules itself, and accept checks the fields before writing the general and the
 * connection settings through one parameters object. The two test buttons work on the typed
 * values, saved or not. A separate check, made once until it is reset, compares the applications'
 * sending directories with the general one and opens this dialog at the first mismatch.
 */
#include "apps/admin/Controles.h"
#include "apps/admin/DlgConfiguracion.h"
#include "apps/admin/VistaAdmin.h"
#include "apps/admin/PruebaRecurso.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string.h>

#include <atomic>
#include <thread>

#include "core/profiles/ParametrosConfiguracion.h"
#include "platform/correo.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/SeleccionaDirectorio.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

QLineEdit* Edicion(QWidget* padre, int id, bool password = false) {
  auto* e = Control(new QLineEdit(padre), id);
  if (password) e->setEchoMode(QLineEdit::Password);
  return e;
}

std::string Texto(const QLineEdit* e) { return DeQString(e->text()); }

constexpr const char* kSinDatos = "No hay datos suficientes para realizar la prueba.";
constexpr const char* kDistintas = "Las contraseñas introducidas no son iguales.";

}  // namespace

CPaginaVarios::CPaginaVarios(QWidget* padre) : QWidget(padre) {
  auto* v = new QVBoxLayout(this);
  primeraFirma = Control(new QCheckBox(AQString("Primera firma automática"), this), 1215);
  v->addWidget(primeraFirma);
  auto* gPuerto = new QGroupBox(QStringLiteral(" Puerto Servidor/Servicio QuillexQZ "), this);
  auto* lPuerto = new QHBoxLayout(gPuerto);
  puerto = Edicion(gPuerto, 1255);
  // Digits or nothing. The field may be left empty, in which case Carga shows the default port the
  // next time.
  puerto->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), puerto));
  lPuerto->addWidget(puerto);
  v->addWidget(gPuerto);
  auto* gEnvio = new QGroupBox(AQString(" Directorio envíos Quillex "), this);
  auto* lEnvio = new QHBoxLayout(gEnvio);
  dirEnvio = Edicion(gEnvio, 1256);
  auto* examinar = Control(new QPushButton(QStringLiteral("..."), gEnvio), 1257);
  examinar->setFixedWidth(32);
  auto* ayuda = Control(new QPushButton(gEnvio), 1197);
  ayuda->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  ayuda->setFlat(true);
  lEnvio->addWidget(dirEnvio, 1);
  lEnvio->addWidget(examinar);
  lEnvio->addWidget(ayuda);
  v->addWidget(gEnvio);
  v->addStretch();
  connect(examinar, &QPushButton::clicked, this, [this] {
    // The current text is handed to the chooser, and whatever path it returns replaces it.
    const std::string elegido = qz::ui::SeleccionaDirectorio(qz::ui::RutaDeQString(dirEnvio->text()));
    dirEnvio->setText(qz::ui::RutaAQString(elegido));
  });
  connect(ayuda, &QPushButton::clicked, this, [] {
    qz::CuadroMensaje(
        "Este directorio se utiliza para el envío de los ficheros con Quillex.\n\nCuando todos los ficheros de una "
        "aplicación alcancen el número de firmas necesarias (de acuerdo a los perfiles) y todas ellas sean "
        "correctas, el conjunto de ficheros de la aplicación (ficheros de datos, de firmas y habilitación, si "
        "procede) se moverán de manera automática a un subdirectorio bajo este cuyo nombre será el de la "
        "aplicación. Este directorio y sus subdirectorios deben ser accesibles desde los puestos firmantes (igual "
        "que el directorio de datos y de firmas) puesto que el movimiento se desencadenará desde uno de ellos.\n\n"
        "Para hacer uso de esta funcionalidad, es necesario seleccionar en la pestaña \"Envío\" del diálogo de "
        "configuración de la aplicación algún tipo de fichero (Datos, Firmas, etc.), en caso contrario el "
        "movimiento de los ficheros no se realizará.\n\nUna vez que los ficheros de la aplicación se encuentren en "
        "el subdirectorio correspondiente bajo este, Quillex enviará únicamente los del tipo seleccionado en la "
        "configuración.\n\nCuando se modifica este directorio, se actualiza automáticamente el valor de los "
        "directorios de envío de todas las aplicaciones en las que esté marcado algún tipo de ficheros.");
  });
}

CPaginaCorreo::CPaginaCorreo(QWidget* padre) : QWidget(padre) {
  auto* v = new QVBoxLayout(this);
  servicios = Control(new QCheckBox(AQString("Envío automático de emails desde servicios: notificación de ficheros "
                                             "disponibles a los firmantes, información de errores al correo "
                                             "genérico, etc. Obligatorio SMTP."),
                                    this),
                      1111);
  userQZ = Control(new QCheckBox(AQString("Envío de emails desde UserQZ.exe"), this), 1226);
  // Both radio buttons have the same parent, so Qt makes them exclusive: checking one clears the
  // other, and Carga needs to set just one of them.
  outlook = Control(new QRadioButton(QStringLiteral("Utilizar cliente de Microsoft Outlook"), this), 1121);
  smtp = Control(new QRadioButton(AQString("Utilizar servidor estándar SMTP"), this), 1122);
  v->addWidget(servicios);
  v->addWidget(userQZ);
  v->addWidget(outlook);
  v->addWidget(smtp);
  auto* g = new QGroupBox(QStringLiteral("  Configuración de servidor SMTP  "), this);
  g->setTitle(AQString("  Configuración de servidor SMTP  "));
  auto* l = new QGridLayout(g);
  servidor = Edicion(g, 1123);
  puerto = Edicion(g, 1154);
  remitente = Edicion(g, 1212);
  usuario = Edicion(g, 1210);
  password = Edicion(g, 1211, true);
  repetida = Edicion(g, 1213, true);
  comprobar = Control(new QPushButton(QStringLiteral("Comprobar SMTP"), g), 1249);
  // What the SMTP test could carry: longer texts are not taken.
  servidor->setMaxLength(200);
  puerto->setMaxLength(5);
  puerto->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), puerto));
  remitente->setMaxLength(99);
  usuario->setMaxLength(49);
  password->setMaxLength(49);
  repetida->setMaxLength(49);
  l->addWidget(new QLabel(QStringLiteral("Servidor SMTP : Puerto SMTP"), g), 0, 0);
  auto* fila = new QHBoxLayout;
  fila->addWidget(servidor, 3);
  fila->addWidget(new QLabel(QStringLiteral(":"), g));
  fila->addWidget(puerto, 1);
  l->addLayout(fila, 0, 1);
  const struct {
    const char* etiqueta;
    QLineEdit* edit;
  } filas[] = {{"Dirección email remitente", remitente}, {"Usuario para autenticación", usuario},
               {"Contraseña para autenticación", password}, {"Repita la contraseña", repetida}};
  // Row 0 holds the server and port, so the four labelled fields take rows 1 to 4 and the test
  // button ends up in row 5.
  int i = 1;
  for (const auto& f : filas) {
    l->addWidget(new QLabel(AQString(f.etiqueta), g), i, 0);
    l->addWidget(f.edit, i++, 1);
  }
  l->addWidget(comprobar, i, 1, Qt::AlignRight);
  v->addWidget(g);
  v->addStretch();
  // The page starts closed. The rule methods of CDlgConfiguracion open these fields when the
  // ticked options need them.
  for (QWidget* w : std::initializer_list<QWidget*>{outlook, smtp, servidor, puerto, remitente, usuario, password, repetida})
    w->setEnabled(false);
}

CPaginaConexion::CPaginaConexion(QWidget* padre) : QWidget(padre) {
  auto* v = new QVBoxLayout(this);
  comun = Control(new QCheckBox(QStringLiteral("Servidor común para ficheros de configuración y para ficheros a firmar"),
                                this),
                  1111);
  v->addWidget(comun);
  auto* l = new QGridLayout;
  const char* etiquetas[] = {"IP o Nombre DNS", "Directorio compartido", "Dominio del usuario", "Usuario",
                             "Contraseña", "Repita la contraseña"};
  for (int i = 0; i < 6; ++i) l->addWidget(new QLabel(AQString(etiquetas[i]), this), i + 1, 0);
  // Builds one server's column and returns pointers to its widgets, which the page owns. The
  // parameter is really a pointer, so the compiler does not check the length: the caller must
  // supply seven numbers, six for the edits from top to bottom and one for the button.
  auto columna = [&](int c, const int ids[7], int idTitulo, const char* titulo) {
    Columna col{};
    col.titulo = Control(new QLabel(AQString(titulo), this), idTitulo);
    col.titulo->setWordWrap(true);
    col.ip = Edicion(this, ids[0]);
    col.recurso = Edicion(this, ids[1]);
    col.dominio = Edicion(this, ids[2]);
    col.usuario = Edicion(this, ids[3]);
    col.password = Edicion(this, ids[4], true);
    col.repetida = Edicion(this, ids[5], true);
    col.comprobar = Control(new QPushButton(AQString("Comprobar conexión"), this), ids[6]);
    l->addWidget(col.titulo, 0, c);
    // The edits must be listed in the order of `etiquetas`: both start in row 1, and only the
    // position pairs a label with its field. The button follows in row 7.
    int f = 1;
    for (QLineEdit* e : {col.ip, col.recurso, col.dominio, col.usuario, col.password, col.repetida}) l->addWidget(e, f++, c);
    l->addWidget(col.comprobar, f, c);
    return col;
  };
  const int idsPerfiles[] = {1153, 1243, 1245, 1248, 1211, 1213, 1249};
  const int idsFicheros[] = {1154, 1244, 1246, 1250, 1212, 1214, 1251};
  perfiles = columna(1, idsPerfiles, 1254, "Servidor de ficheros de configuración");
  ficheros = columna(2, idsFicheros, 1253, "Servidor de ficheros a firmar");
  v->addLayout(l);
  v->addStretch();
}

CDlgConfiguracion::CDlgConfiguracion(QWidget* padre, bool aviso) : QDialog(padre), aviso_(aviso) {
  setObjectName(QStringLiteral("CDlgConfiguracion"));
  setWindowTitle(QStringLiteral("Configuraciones generales"));
  auto* v = new QVBoxLayout(this);
  pestanas_ = Control(new QTabWidget(this), 1242);
  varios_ = new CPaginaVarios(pestanas_);
  correo_ = new CPaginaCorreo(pestanas_);
  conexion_ = new CPaginaConexion(pestanas_);
  pestanas_->addTab(varios_, QStringLiteral("Varios"));
  pestanas_->addTab(correo_, AQString("Envío de emails"));
  pestanas_->addTab(conexion_, AQString("Conexión a servidores"));
  v->addWidget(pestanas_);
  v->addLayout(FilaBotones(this, this));
  // These connections use clicked, which a setChecked call in the code does not emit. Code that
  // changes a box, as Carga does, therefore has to call the matching rule itself.
  connect(correo_->userQZ, &QCheckBox::clicked, this, [this] { ReglaUserQZ(); });
  connect(correo_->servicios, &QCheckBox::clicked, this, [this] { ReglaServicios(); });
  connect(correo_->smtp, &QRadioButton::clicked, this, [this] { ReglaSmtp(); });
  connect(correo_->outlook, &QRadioButton::clicked, this, [this] { ReglaOutlook(); });
  connect(correo_->comprobar, &QPushButton::clicked, this, [this] { PruebaSmtp(); });
  connect(conexion_->comun, &QCheckBox::clicked, this, [this] { ReglaComun(); });
  connect(conexion_->perfiles.comprobar, &QPushButton::clicked, this, [this] { PruebaConexion(true); });
  connect(conexion_->ficheros.comprobar, &QPushButton::clicked, this, [this] { PruebaConexion(false); });
  qz::ui::CCambiaFuente::Aplica(this);
  resize(640, 480);
}

// Opens or closes the SMTP fields and their test button together. `vaciar` also erases what was
// typed, so values that no longer apply do not remain in the closed fields.
void CDlgConfiguracion::HabilitaSmtp(bool si, bool vaciar) {
  CPaginaCorreo* c = correo_;
  for (QLineEdit* e : {c->servidor, c->puerto, c->usuario, c->password, c->repetida, c->remitente}) {
    if (vaciar) e->clear();
    e->setEnabled(si);
  }
  c->comprobar->setEnabled(si);
}

void CDlgConfiguracion::ReglaUserQZ() {
  correo_->outlook->setEnabled(correo_->userQZ->isChecked());
  correo_->smtp->setEnabled(correo_->userQZ->isChecked());
  // The choice between Outlook and SMTP is left as it was, so the SMTP fields are settled by the
  // services rule.
  ReglaServicios();
}

// Ticked services open the SMTP fields and keep their contents. Without them the fields are closed
// and emptied if Outlook is chosen; if SMTP is chosen they stay as they are.
void CDlgConfiguracion::ReglaServicios() {
  if (correo_->servicios->isChecked())
    HabilitaSmtp(true, false);
  else if (correo_->outlook->isChecked())
    HabilitaSmtp(false, true);
}

void CDlgConfiguracion::ReglaSmtp() { HabilitaSmtp(true, false); }

void CDlgConfiguracion::ReglaOutlook() {
  // Services always mail through SMTP.
  if (!correo_->servicios->isChecked()) HabilitaSmtp(false, true);
}

// With a common server the second column is emptied as well as disabled. An empty address for the
// files server is how Carga later recognises that the server is common.
void CDlgConfiguracion::ReglaComun() {
  CPaginaConexion::Columna& f = conexion_->ficheros;
  const bool comun = conexion_->comun->isChecked();
  conexion_->perfiles.titulo->setText(AQString(comun ? "Servidor de ficheros de configuración y de ficheros a firmar"
                                                     : "Servidor de ficheros de configuración"));
  for (QLineEdit* e : {f.ip, f.recurso, f.dominio, f.usuario, f.password, f.repetida}) {
    if (comun) e->clear();
    e->setEnabled(!comun);
  }
  f.comprobar->setEnabled(!comun);
}

int CDlgConfiguracion::Ejecuta() {
  // Loads before the dialog runs, so messages about unreadable settings appear ahead of it.
  Carga();
  if (aviso_) {
    // The notice must not hold the dialog up: a thread of its own shows it
    // and touches nothing of the dialog.
    std::thread([] {
      qz::CuadroMensaje(
          "Se ha detectado que el directorio de envío de al menos una aplicación es incoherente con la "
          "configuración general. Por favor, rellene o compruebe el contenido de \"Directorio envíos Quillex\".\n\n"
          "Al pulsar Guardar, en las aplicaciones en las que sea necesario, se actualizará automáticamente el valor "
          "del directorio de envío según el patrón:\n\n[Directorio envíos Quillex]/[Nombre aplicación]\n\nSi no desea "
          "utilizar la funcionalidad de envío con Quillex, deje el directorio en blanco.");
    }).detach();
  }
  return qz::ui::EjecutaModal(*this);
}

// Takes the stored settings to the widgets. The order matters, because the rules called along the
// way can empty fields: the boxes come first, then their rules, and the texts last.
void CDlgConfiguracion::Carga() {
  // A common server is the starting point, and it stays so when the connection settings cannot be
  // read or name no files server.
  conexion_->comun->setChecked(true);
  ReglaComun();
  CParametrosConfiguracion c;
  if (c.LeeConfiguracionQZ(false) == 1) {
    varios_->primeraFirma->setChecked(c.m_iPrimeraFirmaAutomatica != 0);
    varios_->puerto->setText(AQString(c.m_sPuertoServQZ.empty() ? std::string("8300") : c.m_sPuertoServQZ));
    varios_->dirEnvio->setText(qz::ui::RutaAQString(c.m_sDirEnvioQuillex));
    if (c.m_iNotificarFicherosDisponibles) {
      correo_->servicios->setChecked(true);
      ReglaServicios();
    }
    if (c.m_iPuestosFirmantesCorreo) {
      correo_->userQZ->setChecked(true);
      ReglaUserQZ();
    }
    // The SMTP choice counts only if the signing stations send mail at all; otherwise Outlook is
    // marked. When services are on, ReglaOutlook leaves the SMTP fields open.
    if (c.m_iPuestosFirmantesCorreo && c.m_iCorreoSmtp) {
      correo_->smtp->setChecked(true);
      ReglaSmtp();
    } else {
      correo_->outlook->setChecked(true);
      ReglaOutlook();
    }
    // Filled after the rules, since ReglaOutlook may have emptied these fields. With services
    // ticked and no mail from the stations, Outlook is marked and yet the SMTP values are shown,
    // because the services need them.
    if ((c.m_iPuestosFirmantesCorreo && c.m_iCorreoSmtp) || c.m_iNotificarFicherosDisponibles) {
      // Server and port are stored as one text, which accept joins with a colon: "correo:25" is
      // shown as "correo" and "25".
      const std::size_t dos = c.m_sServidorSMTP.find(':');
      correo_->servidor->setText(AQString(dos == std::string::npos ? std::string() : c.m_sServidorSMTP.substr(0, dos)));
      correo_->puerto->setText(AQString(dos == std::string::npos ? c.m_sServidorSMTP : c.m_sServidorSMTP.substr(dos + 1)));
      correo_->remitente->setText(AQString(c.m_sEmailFrom));
      correo_->usuario->setText(AQString(c.m_sUsuarioAutenticacion));
      correo_->password->setText(AQString(c.m_sPasswordAutenticacion));
      // The repeated field gets the stored password too, so that saving without touching it passes
      // the comparison in accept.
      correo_->repetida->setText(AQString(c.m_sPasswordAutenticacion));
    }
  }
  if (!c.m_sMensaje.empty()) qz::CuadroMensaje(c.m_sMensaje, qz::TipoMensaje::Aviso);
  // The same object is used for the second read; clearing the text keeps this message from being
  // shown twice.
  c.m_sMensaje.clear();
  if (c.LeeConfiguracionConexQZ(false) == 1) {
    // Empty stored values are skipped, so the field keeps what it has.
    auto pon = [](QLineEdit* e, const std::string& v) {
      if (!v.empty()) e->setText(AQString(v));
    };
    CPaginaConexion::Columna& p = conexion_->perfiles;
    pon(p.ip, c.m_sIpServidorPerfiles);
    pon(p.recurso, c.m_sRecursoServidorPerfiles);
    pon(p.dominio, c.m_sDominioServidorPerfiles);
    pon(p.usuario, c.m_sUsuarioServidorPerfiles);
    pon(p.password, c.m_sPasswordServidorPerfiles);
    pon(p.repetida, c.m_sPasswordServidorPerfiles);
    // A stored address for the files server means a separate one: the box is unticked and the rule
    // opens the second column.
    if (!c.m_sIpServidorFicheros.empty()) {
      conexion_->comun->setChecked(false);
      ReglaComun();
      CPaginaConexion::Columna& f = conexion_->ficheros;
      pon(f.ip, c.m_sIpServidorFicheros);
      pon(f.recurso, c.m_sRecursoServidorFicheros);
      pon(f.dominio, c.m_sDominioServidorFicheros);
      pon(f.usuario, c.m_sUsuarioServidorFicheros);
      pon(f.password, c.m_sPasswordServidorFicheros);
      pon(f.repetida, c.m_sPasswordServidorFicheros);
    }
  }
  if (!c.m_sMensaje.empty()) qz::CuadroMensaje(c.m_sMensaje, qz::TipoMensaje::Aviso);
}

// Gathers the widgets into a new parameters object, checks them and then writes. Each refusal
// returns without calling QDialog::accept, so the dialog stays open for correction.
void CDlgConfiguracion::accept() {
  CParametrosConfiguracion c;
  c.m_iPrimeraFirmaAutomatica = varios_->primeraFirma->isChecked() ? 1 : 0;
  c.m_sPuertoServQZ = Texto(varios_->puerto);
  c.m_sDirEnvioQuillex = qz::ui::RutaDeQString(varios_->dirEnvio->text());
  CPaginaCorreo* m = correo_;
  // The SMTP fields are checked and saved only when something will use them: the services, or the
  // stations with SMTP chosen. With Outlook and no services, the SMTP members of c are not filled
  // in.
  const bool requiereSmtp = m->servicios->isChecked() || (m->userQZ->isChecked() && m->smtp->isChecked());
  if (requiereSmtp) {
    if (Texto(m->servidor).empty() || Texto(m->puerto).empty() || Texto(m->remitente).empty()) {
      qz::CuadroMensaje("Las opciones seleccionadas requieren configurar los parámetros SMTP.", qz::TipoMensaje::Stop);
      return;
    }
    if (Texto(m->usuario).empty() && Texto(m->password).empty() && Texto(m->repetida).empty()) {
      // Leaving user and passwords blank is valid for a server without authentication, so the user
      // is asked. Yes goes back to the dialog to fill them in; No carries on with the save.
      if (qz::CuadroMensaje("¿El servidor SMTP requiere autenticación?", qz::TipoMensaje::Pregunta,
                            qz::BotonesMensaje::SiNo) == qz::IDYES)
        return;
    }
    if (Texto(m->usuario).empty() && !Texto(m->password).empty()) {
      qz::CuadroMensaje("Especifique el usuario para la autenticación.", qz::TipoMensaje::Aviso);
      return;
    }
    if (Texto(m->password) != Texto(m->repetida)) {
      qz::CuadroMensaje("Las contraseñas introducidas para la configuración de SMTP no son iguales.",
                        qz::TipoMensaje::Stop);
      // Both are emptied, since nothing tells which of the two was mistyped.
      m->password->clear();
      m->repetida->clear();
      return;
    }
    c.m_sServidorSMTP = Texto(m->servidor) + ":" + Texto(m->puerto);
    c.m_sEmailFrom = Texto(m->remitente);
    c.m_sUsuarioAutenticacion = Texto(m->usuario);
    c.m_sPasswordAutenticacion = Texto(m->password);
  }
  c.m_iNotificarFicherosDisponibles = m->servicios->isChecked() ? 1 : 0;
  c.m_iPuestosFirmantesCorreo = m->userQZ->isChecked() ? 1 : 0;
  // The radio button stays checked when userQZ is unticked, so its state has to be combined with
  // that box.
  c.m_iCorreoSmtp = m->userQZ->isChecked() && m->smtp->isChecked() ? 1 : 0;

  // Both servers' passwords are checked before anything is written, so a
  // refusal leaves both files as they were.
  const CPaginaConexion::Columna& p = conexion_->perfiles;
  const CPaginaConexion::Columna& f = conexion_->ficheros;
  // Returns true when the two passwords differ, after telling the user and emptying both. Because
  // of those effects it should be called only for a column that matters to the save.
  auto distintas = [](const CPaginaConexion::Columna& col) {
    if (Texto(col.password) == Texto(col.repetida)) return false;
    qz::CuadroMensaje("Las contraseñas introducidas para \"" + DeQString(col.titulo->text()) + "\" no son iguales.",
                      qz::TipoMensaje::Stop);
    col.password->clear();
    col.repetida->clear();
    return true;
  };
  if (distintas(p)) return;
  // The files server counts as separate if any of the five values differs. Two columns with
  // identical contents count as one server even with the box unticked, and the second set is then
  // not filled in.
  const bool otroServidor = Texto(f.ip) != Texto(p.ip) || Texto(f.recurso) != Texto(p.recurso) ||
                            Texto(f.dominio) != Texto(p.dominio) || Texto(f.usuario) != Texto(p.usuario) ||
                            Texto(f.password) != Texto(p.password);
  // Evaluated left to right: when the columns match, the files passwords are not compared and no
  // message appears.
  if (otroServidor && distintas(f)) return;
  if (!PuedeGuardarPerfiles()) return;

  if (c.GrabaConfiguracionQZ() != 1 && !c.m_sMensaje.empty()) qz::CuadroMensaje(c.m_sMensaje, qz::TipoMensaje::Stop);
  // c is written twice, and without this a message from the first write would be shown again if
  // the second one failed with no text of its own.
  c.m_sMensaje.clear();
  c.m_sIpServidorPerfiles = Texto(p.ip);
  c.m_sRecursoServidorPerfiles = Texto(p.recurso);
  c.m_sDominioServidorPerfiles = Texto(p.dominio);
  c.m_sUsuarioServidorPerfiles = Texto(p.usuario);
  c.m_sPasswordServidorPerfiles = Texto(p.password);
  // With the common box ticked the second column is empty, so it differs from a filled first one
  // and these assignments store empty texts, which Carga reads back as a common server.
  if (otroServidor) {
    c.m_sIpServidorFicheros = Texto(f.ip);
    c.m_sRecursoServidorFicheros = Texto(f.recurso);
    c.m_sDominioServidorFicheros = Texto(f.dominio);
    c.m_sUsuarioServidorFicheros = Texto(f.usuario);
    c.m_sPasswordServidorFicheros = Texto(f.password);
  }
  if (c.GrabaConfiguracionConexQZ() != 1 && !c.m_sMensaje.empty())
    qz::CuadroMensaje(c.m_sMensaje, qz::TipoMensaje::Stop);
  QDialog::accept();
}

void CDlgConfiguracion::PruebaSmtp() {
  CPaginaCorreo* m = correo_;
  // Server, port and sender are the minimum. The user and password may be empty, for servers
  // without authentication.
  const std::string servidor = Texto(m->servidor), puerto = Texto(m->puerto), remitente = Texto(m->remitente);
  if (servidor.empty() || puerto.empty() || remitente.empty()) {
    qz::CuadroMensaje(kSinDatos, qz::TipoMensaje::Stop);
    return;
  }
  // A typed password must match its repetition before the test. PruebaConexion is more lenient:
  // there an empty repetition is accepted.
  if (!Texto(m->password).empty() && Texto(m->password) != Texto(m->repetida)) {
    qz::CuadroMensaje(kDistintas, qz::TipoMensaje::Stop);
    m->password->clear();
    m->repetida->clear();
    return;
  }
  // The mail goes out through the installation's SMTP client with the typed
  // values: no password on any command line or in any file.
  qz::correo::Servidor s;
  s.direccion = servidor + ":" + puerto;
  s.usuario = Texto(m->usuario);
  s.password = Texto(m->password);
  qz::correo::AplicaAjustesRegistro(s);
  qz::correo::Correo correo;
  correo.remitente = remitente;
  // The message goes from the sender's address to that same address, so the test needs no
  // recipient to be asked for.
  correo.destinatarios = remitente;
  correo.asunto = "Quillex/QZ: prueba de servidor SMTP";
  correo.cuerpo = "Correo de prueba enviado desde " + servidor + ":" + puerto + ".";
  // The cursor change is undone as soon as the call returns, before a message box opens. Qt stacks
  // override cursors, so each set needs its own restore.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const qz::correo::Resultado r = qz::correo::Envia(s, correo);
  QGuiApplication::restoreOverrideCursor();
  if (r.enviado)
    qz::CuadroMensaje(qz::texto::FormatoC("Correo de prueba enviado correctamente desde el servidor %s al destinatario %s.",
                                          s.direccion.c_str(), remitente.c_str()));
  else
    qz::CuadroMensaje("Error SMTP enviando el email a " + remitente + ".\n\nCausa: " + r.causa, qz::TipoMensaje::Stop);
}

void CDlgConfiguracion::PruebaConexion(bool perfiles) {
  // The reference is const, but the struct holds pointers, so the fields themselves can still be
  // emptied below.
  const CPaginaConexion::Columna& col = perfiles ? conexion_->perfiles : conexion_->ficheros;
  const std::string ip = Texto(col.ip), recurso = Texto(col.recurso), dominio = Texto(col.dominio),
                    usuario = Texto(col.usuario);
  // The password is not among the required values, so an account without one can be tried.
  if (ip.empty() || recurso.empty() || dominio.empty() || usuario.empty()) {
    qz::CuadroMensaje(kSinDatos, perfiles ? qz::TipoMensaje::Informacion : qz::TipoMensaje::Stop);
    return;
  }
  // Looks at the repeated field, not the password: a password typed just once can be tested, while
  // a repetition that differs is refused.
  if (!Texto(col.repetida).empty() && Texto(col.repetida) != Texto(col.password)) {
    qz::CuadroMensaje(kDistintas, qz::TipoMensaje::Stop);
    col.password->clear();
    col.repetida->clear();
    return;
  }
  // The typed values are tried against the server itself; the wait is
  // bounded, so an address where nothing answers ends in a few seconds.
  DatosRecurso datos{ip, recurso, dominio, usuario, Texto(col.password)};
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const ResultadoRecurso r = PruebaRecursoCompartido(datos);
  QGuiApplication::restoreOverrideCursor();
  // This copy is no longer needed once the test has returned. explicit_bzero is used because a
  // compiler may drop a plain memset on memory that is not read afterwards.
  explicit_bzero(datos.password.data(), datos.password.size());
  // The doubled backslashes are C escapes: with address "srv" and resource "perfiles" the user
  // reads "\\srv\perfiles".
  const std::string conexion =
      r.conectado
          ? qz::texto::FormatoC("* Se ha podido establecer de manera correcta conexión con:\n\n\\\\Servidor\\Directorio "
                                "--> \\\\%s\\%s\nDominio\\Usuario --> %s\\%s\ny la password introducida.",
                                ip.c_str(), recurso.c_str(), dominio.c_str(), usuario.c_str())
          : qz::texto::FormatoC("Error estableciendo conexión con:\n\n\\\\Servidor\\Directorio --> \\\\%s\\%s\n"
                                "Dominio\\Usuario --> %s\\%s\ny la password introducida.\n\nCausa: %s",
                                ip.c_str(), recurso.c_str(), dominio.c_str(), usuario.c_str(), r.causa.c_str());
  // Stays empty when the connection failed, as there was nothing to disconnect. The message then
  // ends after the first part.
  std::string desconexion;
  if (r.conectado)
    desconexion = r.desconectado
                      ? qz::texto::FormatoC("* Se ha podido eliminar de manera correcta la conexión con:\n\n"
                                            "\\\\Servidor\\Directorio --> \\\\%s\\%s",
                                            ip.c_str(), recurso.c_str())
                      : "Error eliminando la conexión con el servidor.\n\nCausa: " + r.causaDesconexion;
  // The icon depends on the word "Error" in the two texts above, so rewording a failure text
  // without it would show that failure as plain information. A test that connects but cannot
  // disconnect also counts as an error.
  const bool error = conexion.find("Error") != std::string::npos || desconexion.find("Error") != std::string::npos;
  qz::CuadroMensaje(conexion + "\n\n\n" + desconexion,
                    error ? qz::TipoMensaje::Stop : qz::TipoMensaje::Informacion);
}

namespace {
// Shared by the whole process, so the check is made once however many callers ask for it.
std::atomic<bool> g_comprobacionHecha{false};
}  // namespace

// Makes the next call to CompruebaDirectoriosEnvio do its work again.
void ReiniciaComprobacionEnvio() { g_comprobacionHecha = false; }

// Returns true when the caller finds nothing to settle: the check was already made, the
// directories agree, or the user saved the dialog. It returns false when the dialog was closed
// without saving.
bool CompruebaDirectoriosEnvio(int cuenta, const t_Aplicacion* aplicaciones) {
  // exchange sets the flag and returns its former value in one step, so of two simultaneous
  // callers just one goes on. The flag stays set whatever the outcome, and a cancelled dialog is
  // not offered again until the reset.
  if (g_comprobacionHecha.exchange(true)) return true;
  CParametrosConfiguracion c;
  c.LeeConfiguracionQZ(false);
  for (int i = 0; i < cuenta; ++i) {
    const t_Aplicacion& a = aplicaciones[i];
    // Applications with another iSentido, or with iModoEnvio at 0, are left out of the comparison.
    if (a.iSentido != 3 || a.iModoEnvio == 0) continue;
    // As the configuration writes it for every sending application.
    const std::string esperado = c.m_sDirEnvioQuillex + "/" + std::string(qz::perfiles::Texto(a.szNombre));
    // The comparison is exact: with the general directory "/envios", the application "Nominas"
    // must have "/envios/Nominas".
    if (esperado == qz::perfiles::Texto(a.szDirEnvio)) continue;
    CDlgConfiguracion dialogo(nullptr, true);
    // The first mismatch ends the search. One is enough, because the notice speaks of at least one
    // application and the dialog deals with the general directory.
    return dialogo.Ejecuta() == QDialog::Accepted;
  }
  return true;
}

}  // namespace qz::admin
