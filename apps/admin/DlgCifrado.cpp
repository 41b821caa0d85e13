/*
 * Implements the two dialogs by which a receiving installation tells a sending one which
 * applications to encrypt. The first picks applications and a certificate of a local user and
 * generates a signed file that carries the list. The second reads such a file, lets the
 * administrator adjust the list, stores the certificate it contains and switches on encryption in
 * the chosen application records. In both, Ejecuta() fills the lists from aplicaciones_, so that
 * member has to be set beforehand, and accept() does the real work and closes the dialog only when
 * it gets to the end. In the second, the controls for inserting stay disabled until ObtenerDatos()
 * has read a file.
 */
#include "apps/admin/DlgCifrado.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "apps/admin/Controles.h"
#include "platform/mensajes.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/Fuentes.h"
#include "ui/common/SeleccionaFichero.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;
using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

// Size of the identity array in accept() and also the limit handed to ObtenerCertID(), so the two
// cannot drift apart.
constexpr int kMaxIdentidades = 50;

QLabel* Explicacion(const char* texto, QWidget* padre) {
  auto* l = new QLabel(AQString(texto), padre);
  l->setWordWrap(true);
  return l;
}

// Copies the first column in row order, so the result stays valid when the list changes
// afterwards.
std::vector<std::string> Nombres(const qz::ui::CListaGestionada& lista) {
  std::vector<std::string> r;
  for (int i = 0; i < lista.Filas().Filas(); ++i) r.push_back(lista.Filas().Celda(i, 0));
  return r;
}

// Removes a row from the list's data and then refreshes the view. A row outside the data is
// ignored: with two rows, -1 and 2 both leave the list as it was, so callers can pass a selection
// without checking it.
void QuitaFila(qz::ui::CListaGestionada& lista, int fila) {
  auto& datos = lista.Filas().Datos();
  if (fila < 0 || fila >= static_cast<int>(datos.size())) return;
  datos.erase(datos.begin() + fila);
  lista.Refresca();
}

// Building a std::string from a null pointer is undefined, so a null error text becomes an empty
// string.
std::string ErrorBiblioteca() {
  const char* t = ObtenerTextoError();
  return t ? t : "";
}

}  // namespace

// ---------------------------------------------------------------------------

CDlgFirmaCifrado::CDlgFirmaCifrado(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgFirmaCifrado"));
  setWindowTitle(AQString("Generación de firma para el cifrado"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(Explicacion("          Desde este diálogo se genera un fichero firmado que incluirá la lista de "
                           "aplicaciones que se deben recibir cifradas.",
                           this));
  v->addWidget(Explicacion("          Una vez generado el fichero, se enviará al extremo emisor para que pueda "
                           "incorporar el certificado que contiene (parte pública) en las aplicaciones de emisión "
                           "que debe cifrar.",
                           this));
  v->addWidget(Explicacion("          De este modo, los ficheros recibidos podrán ser descifrados únicamente con la "
                           "clave privada del certificado que se ha utilizado para cifrar.",
                           this));
  auto* grupo = new QGroupBox(AQString(" Datos para la generación de la firma  "), this);
  auto* g = new QGridLayout(grupo);
  // The list to encrypt is in the left column and the reception list in the right one, which is
  // why "<<" adds an application and ">>" takes one out.
  cifradas_ = Control(new qz::ui::CListaGestionada(grupo), 1109);
  recepcion_ = Control(new qz::ui::CListaGestionada(grupo), 1110);
  auto* botones = new QVBoxLayout;
  anadir_ = Control(new QPushButton(QStringLiteral("<<"), grupo), 1106);
  quitar_ = Control(new QPushButton(QStringLiteral(">>"), grupo), 1107);
  quitar_->setEnabled(false);
  botones->addStretch();
  botones->addWidget(anadir_);
  botones->addWidget(quitar_);
  botones->addStretch();
  g->addWidget(cifradas_, 0, 0);
  g->addLayout(botones, 0, 1);
  g->addWidget(recepcion_, 0, 2);
  auto* fila = new QHBoxLayout;
  fila->addWidget(new QLabel(QStringLiteral("Path de destino:"), grupo));
  ruta_ = Control(new QLineEdit(grupo), 1093);
  fila->addWidget(ruta_, 1);
  auto* busca = Control(new QPushButton(QStringLiteral("..."), grupo), 1094);
  busca->setFixedWidth(32);
  fila->addWidget(busca);
  g->addLayout(fila, 1, 0, 1, 3);
  v->addWidget(grupo);
  v->addLayout(FilaBotones(this, this, "Firmar"));
  // The filter sees focus arriving at the two lists and the path, but not at the buttons. Clicking
  // "<<" or ">>" therefore leaves the button in the state that the last focused list gave it.
  for (QWidget* w : {static_cast<QWidget*>(cifradas_), static_cast<QWidget*>(recepcion_), static_cast<QWidget*>(ruta_)})
    w->installEventFilter(this);
  connect(anadir_, &QPushButton::clicked, this, [this] { Anade(); });
  connect(quitar_, &QPushButton::clicked, this, [this] { Quita(); });
  connect(busca, &QPushButton::clicked, this, [this] {
    quitar_->setEnabled(false);
    ruta_->setText(AQString(qz::ui::SeleccionaFichero(DeQString(ruta_->text()),
                                                      "(*.p7b)|*.p7b|All Files (*.*)|*.*||", this, true)));
  });
  qz::ui::CCambiaFuente::Aplica(this);
  resize(640, 460);
}

// The columns are prepared before the rows go in. Only the reception list is filled here; the
// other one receives its rows through Anade().
int CDlgFirmaCifrado::Ejecuta() {
  PreparaColumnas({"Aplicaciones de Recepción"}, *recepcion_);
  PreparaColumnas({"Aplicaciones a recibir cifradas"}, *cifradas_);
  for (const std::string& a : aplicaciones_) AnadeFila({a}, *recepcion_);
  return qz::ui::EjecutaModal(*this);
}

// Focus decides which button can be used: the reception list enables "<<", the list to encrypt
// enables ">>", and the path disables both. The event is still passed on to QDialog, so the focus
// change itself goes ahead.
bool CDlgFirmaCifrado::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::FocusIn) {
    anadir_->setEnabled(objeto == recepcion_);
    quitar_->setEnabled(objeto == cifradas_);
  }
  return QDialog::eventFilter(objeto, evento);
}

// The application stays in the reception list, and a name already in the other list is not added
// twice. Both buttons are then disabled until a list receives the focus again.
void CDlgFirmaCifrado::Anade() {
  const std::string nombre = DameTextoSeleccionado(*recepcion_, 0);
  if (!nombre.empty() && BuscaFila(nombre, *cifradas_) < 0) AnadeFila({nombre}, *cifradas_);
  anadir_->setEnabled(false);
  quitar_->setEnabled(false);
}

void CDlgFirmaCifrado::Quita() {
  QuitaFila(*cifradas_, DameFilaSeleccionada(*cifradas_));
  anadir_->setEnabled(false);
  quitar_->setEnabled(false);
}

// Checks the input, lets the administrator choose a certificate, finds its identity in the store
// and signs the list with it. Each early return leaves the dialog open with its lists and path
// intact.
void CDlgFirmaCifrado::accept() {
  const std::string ruta = DeQString(ruta_->text());
  if (cifradas_->Filas().Filas() == 0) {
    qz::CuadroMensaje("Debe seleccionar al menos una aplicación.");
    return;
  }
  if (ruta.empty()) {
    qz::CuadroMensaje("Por favor, especifique un path de destino para el fichero de firma...");
    return;
  }
  // Local users only: neither the automatic signer nor remote users sign
  // for this installation.
  t_Usuario filtro{};
  filtro.iTipo = 0;
  // Starts as null so that the std::free() below is harmless if no records are handed back. A
  // count of zero or less gives no passes through the loop, and the selection then opens with no
  // certificates.
  t_Usuario* usuarios = nullptr;
  const int n = LeerUsuarios(&filtro, &usuarios);
  // Holds its own copies of the DN, issuer and serial number, because the user records are freed
  // before the selection dialog uses them. At most three certificates are read per user, even if
  // iNumCertificados is larger.
  std::vector<qz::ui::CertificadoUsuario> certificados;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < usuarios[i].iNumCertificados && c < 3; ++c)
      certificados.push_back({std::string(Texto(usuarios[i].Certificados[c].szDN)),
                              std::string(Texto(usuarios[i].Certificados[c].szEmisor)),
                              std::string(Texto(usuarios[i].Certificados[c].szNumeroSerie))});
  std::free(usuarios);
  // The administrator's form of the choice, as at the login.
  qz::ui::CDlgSeleccionCertificado seleccion(certificados, {}, this, qz::ui::FormaSeleccionAdministrador());
  if (qz::ui::EjecutaModal(seleccion) != QDialog::Accepted) return;
  const std::vector<std::string> nombres = Nombres(*cifradas_);

  for (const auto& c : certificados) {
    // The selection is matched back to the collected certificates by serial number, since the DN
    // is needed for the search in the store.
    if (c.serie != seleccion.Serie()) continue;
    // The store's identity of that DN with the chosen serial number: a
    // certificate of a similar DN never signs in its place.
    KR_CERT_ID ids[kMaxIdentidades] = {};
    const int encontrados = ObtenerCertID(c.dn.c_str(), ids, kMaxIdentidades);
    // Points into ids and owns nothing, so the identities may be released only after the signature
    // has been generated. The loop stops at the first identity whose serial number matches.
    KR_CERT_ID* id = nullptr;
    for (int i = 0; i < encontrados && !id; ++i)
      if (qz::ui::FilaCertificado(&ids[i], "SerialNumber") == c.serie) id = &ids[i];
    bool hecho = false;
    if (id) {
      CCertCifDes firma;
      hecho = firma.GeneraFirmaDescifrar(id, ruta, nombres) == 1;
      if (hecho)
        qz::CuadroMensaje("Fichero " + ruta + " generado correctamente.", TipoMensaje::Informacion);
      else
        qz::CuadroMensaje("Error al generar la firma con el certificado para Descifrar.");
    }
    // Every identity found is released, not just the one that signed, and this happens whether or
    // not the signature succeeded.
    for (int i = 0; i < encontrados; ++i) LiberarIdentificador(&ids[i]);
    if (hecho) QDialog::accept();
    return;  // only the first certificate with that serial is tried
  }
}

// ---------------------------------------------------------------------------

CDlgCertificadoCifrado::CDlgCertificadoCifrado(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgCertificadoCifrado"));
  setWindowTitle(AQString("Incorporación del certificado para cifrar"));
  auto* v = new QVBoxLayout(this);
  // Each literal in this list becomes its own wrapped paragraph above the group box.
  for (const char* t :
       {"          Desde este diálogo se obtiene, a partir de un fichero de firma enviado por el destinatario de las "
        "aplicaciones, el certificado con el que se ha firmado (parte pública) y la lista de aplicaciones que dicho "
        "destinatario desea recibir cifradas.",
        "           Para obtener toda esa información, seleccione el fichero de firma recibido y pulse \"Obtener "
        "datos de la firma\".",
        "          Una vez leído el fichero de firma, se mostrarán las aplicaciones que incluye. Es posible modificar "
        "dicha lista eliminando y añadiendo las aplicaciones de las listas.",
        "          Para finalizar, pulse \"Insertar\". Se guardará el certificado con el que se cifrarán las "
        "aplicaciones seleccionadas y se modificará el perfil de éstas para activar el cifrado de datos."})
    v->addWidget(Explicacion(t, this));
  auto* grupo = new QGroupBox(AQString(" Datos para insertar el certificado "), this);
  auto* g = new QGridLayout(grupo);
  g->addWidget(new QLabel(QStringLiteral("Path de la firma:"), grupo), 0, 0);
  firma_ = Control(new QLineEdit(grupo), 1095);
  g->addWidget(firma_, 0, 1, 1, 3);
  buscaFirma_ = Control(new QPushButton(QStringLiteral("..."), grupo), 1099);
  buscaFirma_->setFixedWidth(32);
  g->addWidget(buscaFirma_, 0, 4);
  obtener_ = Control(new QPushButton(QStringLiteral("Obtener datos de la firma"), grupo), 1105);
  g->addWidget(obtener_, 1, 1, 1, 2);
  cifrar_ = Control(new qz::ui::CListaGestionada(grupo), 1104);
  emision_ = Control(new qz::ui::CListaGestionada(grupo), 1103);
  auto* botones = new QVBoxLayout;
  anadir_ = Control(new QPushButton(QStringLiteral("<<"), grupo), 1101);
  sup_ = Control(new QPushButton(QStringLiteral("Sup"), grupo), 1102);
  QFont gruesa(QStringLiteral("MS Sans Serif"));
  gruesa.setPixelSize(18);
  gruesa.setBold(true);
  anadir_->setFont(gruesa);
  sup_->setFont(gruesa);
  botones->addStretch();
  botones->addWidget(anadir_);
  botones->addWidget(sup_);
  botones->addStretch();
  g->addWidget(cifrar_, 2, 0, 1, 2);
  g->addLayout(botones, 2, 2);
  g->addWidget(emision_, 2, 3, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Path de destino del certificado:"), grupo), 3, 0);
  destino_ = Control(new QLineEdit(grupo), 1098);
  g->addWidget(destino_, 3, 1, 1, 3);
  buscaDestino_ = Control(new QPushButton(QStringLiteral("..."), grupo), 1100);
  buscaDestino_->setFixedWidth(32);
  g->addWidget(buscaDestino_, 3, 4);
  v->addWidget(grupo);
  v->addLayout(FilaBotones(this, this, "Insertar"));
  // The button is looked up by object name, so this must come after FilaBotones() has created the
  // row. findChild() returns null when nothing has that name, and the loop below dereferences the
  // result.
  insertar_ = findChild<QPushButton*>(QStringLiteral("c1"));
  // Until a signature file is read only its part can be used.
  for (QWidget* w : std::initializer_list<QWidget*>{insertar_, destino_, cifrar_, emision_, sup_, buscaDestino_, anadir_})
    w->setEnabled(false);
  // These three controls drive sup_: focus on cifrar_ enables it, focus on the other two disables
  // it.
  for (QWidget* w : std::initializer_list<QWidget*>{cifrar_, emision_, destino_}) w->installEventFilter(this);
  connect(buscaFirma_, &QPushButton::clicked, this, [this] {
    firma_->setText(AQString(qz::ui::SeleccionaFichero(DeQString(firma_->text()),
                                                       "(*.p7b)|*.p7b|All Files (*.*)|*.*||", this, true)));
  });
  connect(buscaDestino_, &QPushButton::clicked, this, [this] {
    destino_->setText(AQString(qz::ui::SeleccionaFichero(
        DeQString(firma_->text()), "(*.cer)|*.cer|(*.pfx)|*.pfx|All Files (*.*)|*.*||", this, true)));
  });
  connect(obtener_, &QPushButton::clicked, this, [this] { ObtenerDatos(); });
  connect(anadir_, &QPushButton::clicked, this, [this] { Anade(); });
  connect(sup_, &QPushButton::clicked, this, [this] { Suprime(); });
  qz::ui::CCambiaFuente::Aplica(this);
  // The bold font is set again because Aplica() has just run over the whole dialog; this way the
  // two buttons end up with it whatever Aplica() did to their fonts.
  anadir_->setFont(gruesa);
  sup_->setFont(gruesa);
  resize(700, 560);
}

// Applications already in the list to encrypt are left out of the emission list, so they are not
// offered a second time.
int CDlgCertificadoCifrado::Ejecuta() {
  PreparaColumnas({"Aplicaciones de emisión de Quillex/QZ"}, *emision_);
  PreparaColumnas({"Aplicaciones a cifrar con el certificado"}, *cifrar_);
  for (const std::string& a : aplicaciones_)
    if (BuscaFila(a, *cifrar_) < 0) AnadeFila({a}, *emision_);
  return qz::ui::EjecutaModal(*this);
}

bool CDlgCertificadoCifrado::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::FocusIn) sup_->setEnabled(objeto == cifrar_);
  return QDialog::eventFilter(objeto, evento);
}

// Reads the application names out of the signature file and unlocks the rest of the dialog. If the
// path is empty or the reading fails, no control changes state, so another file can be tried.
void CDlgCertificadoCifrado::ObtenerDatos() {
  const std::string ruta = DeQString(firma_->text());
  if (ruta.empty()) {
    qz::CuadroMensaje("Por favor, rellene el campo \"Path de la firma\".");
    return;
  }
  std::vector<std::string> nombres;
  if (certificado_.ObtenerAplicacionesdeFima(ruta, nombres) != 1) {
    qz::CuadroMensaje("Error al obtener el certificado para cifrar.\n" + certificado_.DameError());
    return;
  }
  // The names come from the recipient and are not compared here with the local applications;
  // accept() looks each one up before it modifies anything.
  for (const std::string& n : nombres) AnadeFila({n}, *cifrar_);
  // One signature file per use of the dialog.
  for (QWidget* w : std::initializer_list<QWidget*>{cifrar_, emision_, anadir_, destino_, buscaDestino_, insertar_})
    w->setEnabled(true);
  // Locking the path matters beyond the single use: accept() takes it from firma_ again, so it
  // must still name the file whose applications are listed. sup_ is not enabled above because it
  // waits for the focus on cifrar_.
  for (QWidget* w : std::initializer_list<QWidget*>{firma_, buscaFirma_, obtener_}) w->setEnabled(false);
}

// Copies the selected emission application across without removing it from its own list; an empty
// selection or a name already present does nothing.
void CDlgCertificadoCifrado::Anade() {
  const std::string nombre = DameTextoSeleccionado(*emision_, 0);
  if (!nombre.empty() && BuscaFila(nombre, *cifrar_) < 0) AnadeFila({nombre}, *cifrar_);
}

// After a removal sup_ stays disabled until cifrar_ receives the focus again, so a further removal
// needs a new visit to the list.
void CDlgCertificadoCifrado::Suprime() {
  QuitaFila(*cifrar_, DameFilaSeleccionada(*cifrar_));
  sup_->setEnabled(false);
}

// Extracts the signer's certificate from the file and validates it. A valid one is accepted
// without a question; otherwise the library's error text is shown and the administrator has to
// answer Yes for the result to be true.
bool CDlgCertificadoCifrado::FirmanteAceptado(const std::string& firma) {
  // Binary mode keeps the bytes exact where text mode would translate line ends. The length is
  // passed along with the data because a signature can contain zero bytes.
  std::ifstream entrada(firma, std::ios::binary);
  const std::string datos((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  KR_CERT_ID id{};
  char* sujeto = nullptr;
  // Called ahead of the two library calls, whose error text ErrorBiblioteca() fetches for the
  // question below.
  InicializaError();
  bool valido = false;
  if (ObtenerCertificadoFirmante(reinterpret_cast<const unsigned char*>(datos.data()), static_cast<int>(datos.size()),
                                 &sujeto, &id) >= 0)
    valido = ValidarCertificadoID(&id) == 1;
  // Runs on both outcomes. The identity was zero-initialised, so it has a defined content even if
  // the extraction failed, and the subject is released only if one was returned.
  LiberarIdentificador(&id);
  if (sujeto) LiberarSzDN(sujeto);
  if (valido) return true;
  return qz::CuadroMensaje(ErrorBiblioteca() + "\n\n¿Desea incorporar el certificado de todos modos?",
                           TipoMensaje::Pregunta, BotonesMensaje::SiNo, IDNO) == IDYES;
}

// The order limits what a failure can leave behind: the path is checked first, then the signer,
// then the certificate is written, and only after that are application records touched. A return
// before the loop changes no application.
void CDlgCertificadoCifrado::accept() {
  const std::string destino = DeQString(destino_->text());
  const std::string firma = DeQString(firma_->text());
  if (destino.empty()) {
    qz::CuadroMensaje("Por favor, rellene el path de destino del certificado.");
    return;
  }
  // The application record keeps 259 characters of the path: a longer one
  // would be cut and name another file.
  if (destino.size() > kMaxRutaCertificado) {
    qz::CuadroMensaje("La ruta del certificado no puede superar 259 caracteres.", TipoMensaje::Aviso);
    return;
  }
  if (!FirmanteAceptado(firma)) return;
  if (certificado_.GrabarCertCifrar(firma, destino) != 1) {
    qz::CuadroMensaje("Error al Obtener el certificado para cifrar.\n" + certificado_.DameError(), TipoMensaje::Stop);
    return;
  }
  // Each application is handled on its own: a missing one or one that is not for emission gets a
  // warning and is skipped, while the rest are still processed. With three names of which the
  // second does not exist, the first and third go on to the modification.
  for (const std::string& nombre : Nombres(*cifrar_)) {
    t_Aplicacion antes{};
    if (LeerAplicacion(nombre.c_str(), &antes) != 1) {
      qz::CuadroMensaje("¡Aplicación " + nombre + " no existente!", TipoMensaje::Aviso);
      continue;
    }
    // Only records with iSentido 3 pass, which the message describes as emission; encryption is
    // set up on the sending side.
    if (antes.iSentido != 3) {
      qz::CuadroMensaje("¡La Aplicación " + nombre + " no es de Emisión.!\nNo se modifican los datos de la Aplicación.",
                        TipoMensaje::Aviso);
      continue;
    }
    // Starts from a full copy so that the fields not set here keep their values.
    // ModificarAplicacion() receives the record as read and the changed one, so antes must stay
    // untouched.
    t_Aplicacion despues = antes;
    despues.iCifrar = 1;
    PonTexto(despues.szCertificadoCifrado, destino);
    ModificarAplicacion(&antes, &despues);
    qz::CuadroMensaje("Aplicación " + nombre + " modificada.", TipoMensaje::Informacion);
  }
  // Reached even when some applications were skipped, since the certificate has been stored by
  // then.
  QDialog::accept();
}

}  // namespace qz::admin
