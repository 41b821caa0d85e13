/*
 * Fills a list with one row for each certificate and, on OK, copies texts of the selected row into
 * members that the caller reads after the dialog closes. A FormaSeleccion supplies the wording,
 * the icon and the switches; the dialog keeps its own copy because the handlers use it after the
 * constructor ends. Rows go in through gestion_, and the button handlers read the selection back
 * through it.
 */
#include "ui/common/DlgSeleccionCertificado.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "platform/mensajes.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ImagenesRecurso.h"
#include "ui/common/Texto.h"

namespace qz::ui {

// Sets every field, so a change to the user workstation's defaults does not reach the
// administrator's form.
FormaSeleccion FormaSeleccionAdministrador() {
  FormaSeleccion f;
  f.titulo = "Selección de certificados";
  f.indicacion = "Seleccione el certificado con el que desea acceder:";
  f.icono = 187;
  f.idIcono = 1142;
  f.sinSeleccion = "Por favor, seleccione un certificado en la lista.";
  f.botonVer = false;
  f.soloSerie = true;
  return f;
}

CDlgSeleccionCertificado::CDlgSeleccionCertificado(const std::vector<CertificadoUsuario>& certificados,
                                                   const std::vector<std::string>& inutiles, QWidget* padre,
                                                   const FormaSeleccion& forma)
    : QDialog(padre), forma_(forma) {
  setObjectName(QStringLiteral("CDlgSeleccionCertificado"));
  setWindowTitle(AQString(forma_.titulo));
  setWindowIcon(IconoRecurso(100, 16));

  auto* icono = new QLabel(this);
  icono->setObjectName(QStringLiteral("c%1").arg(forma_.idIcono));
  icono->setGeometry(10, 10, 64, 64);
  icono->setPixmap(ImagenRecurso(forma_.icono, 64));
  // A prompt, where the form has one, stands above the list.
  const int arriba = forma_.indicacion.empty() ? 10 : 36;
  if (!forma_.indicacion.empty()) {
    auto* indicacion = new QLabel(AQString(forma_.indicacion), this);
    indicacion->setObjectName(QStringLiteral("indicacion"));
    indicacion->setGeometry(84, 10, 600, 20);
  }
  lista_ = new CListaGestionada(this);
  lista_->setObjectName(QStringLiteral("c1017"));
  lista_->PonColumnasLista({"DN", "Emisor", "Nº Serie"}, {420, 200, 165},
                           {Alineacion::Izquierda, Alineacion::Izquierda, Alineacion::Centro});
  for (const CertificadoUsuario& c : certificados) {
    const int fila = gestion_.AnadeFila({c.dn, c.emisor, c.serie}, *lista_);
    // The key must match an entry of inutiles character for character: issuer "X" with serial "12"
    // looks for "X***12".
    const bool inutil = std::find(inutiles.begin(), inutiles.end(), c.emisor + "***" + c.serie) != inutiles.end();
    for (int col = 0; col < 3; ++col) lista_->Filas().PonColor(fila, col, inutil ? kColorCertificadoInutil : 0x000000u);
  }
  lista_->Refresca();
  // The first row starts selected, so the user can accept at once. An empty list leaves no
  // selection, the case the handlers answer with sinSeleccion.
  if (!certificados.empty()) lista_->selectRow(0);
  // The buttons do not exist yet at this point; the call at the end of the constructor comes after
  // they are made.
  CCambiaFuente::Aplica(this);
  // The columns' widths are the least; a longer DN or issuer widens its column.
  const int anchoLista = std::min(lista_->AmpliaColumnas() + 2 * lista_->frameWidth() + 2, 1400);
  // The rest of the layout hangs on the list. A list 800 wide puts derecha at 884 and makes the
  // dialog 894 wide; with a prompt, arriba is 36, so the buttons stand at 288 and the dialog is
  // 326 high.
  lista_->setGeometry(84, arriba, anchoLista, 240);
  const int derecha = 84 + anchoLista;
  const int botones = arriba + 252;
  setFixedSize(derecha + 10, botones + 38);

  auto* ver = new QPushButton(AQString("Ver certificado"), this);
  ver->setObjectName(QStringLiteral("c1077"));
  ver->setGeometry(84, botones, 130, 26);
  ver->setAutoDefault(false);
  ver->setVisible(forma_.botonVer);
  auto* seleccionar = new QPushButton(AQString("Seleccionar"), this);
  seleccionar->setObjectName(QStringLiteral("c1"));
  seleccionar->setGeometry(derecha - 210, botones, 100, 26);
  seleccionar->setDefault(true);
  auto* cancelar = new QPushButton(AQString("Cancelar"), this);
  cancelar->setObjectName(QStringLiteral("c2"));
  cancelar->setGeometry(derecha - 100, botones, 100, 26);
  cancelar->setAutoDefault(false);
  connect(seleccionar, &QPushButton::clicked, this, &CDlgSeleccionCertificado::Selecciona);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(ver, &QPushButton::clicked, this, &CDlgSeleccionCertificado::VerCertificado);
  connect(lista_, &QAbstractItemView::doubleClicked, this, &CDlgSeleccionCertificado::Selecciona);
  CCambiaFuente::Aplica(this);
}

// Serves both the button and a double click on the list. Without a selection it returns before
// accept(), so the dialog stays open.
void CDlgSeleccionCertificado::Selecciona() {
  if (gestion_.DameFilaSeleccionada(*lista_) < 0) {
    CuadroMensaje(forma_.sinSeleccion, TipoMensaje::Informacion);
    return;
  }
  if (!forma_.soloSerie) dn_ = gestion_.DameTextoSeleccionado(*lista_, 0);
  // Column 2 is the serial number and column 0 the DN, in the order the constructor adds them;
  // moving a column means changing these indexes too.
  serie_ = gestion_.DameTextoSeleccionado(*lista_, 2);
  accept();
}

void CDlgSeleccionCertificado::VerCertificado() {
  if (gestion_.DameFilaSeleccionada(*lista_) < 0) {
    CuadroMensaje(forma_.sinSeleccion, TipoMensaje::Informacion);
    return;
  }
  // Calling an empty std::function throws, so the button does nothing until a program sets the
  // handler.
  if (verCertificado)
    verCertificado(gestion_.DameTextoSeleccionado(*lista_, 0), gestion_.DameTextoSeleccionado(*lista_, 2), this);
}

}  // namespace qz::ui
