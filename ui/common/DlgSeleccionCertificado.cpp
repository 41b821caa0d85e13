#include "ui/common/DlgSeleccionCertificado.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "platform/mensajes.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ImagenesRecurso.h"
#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

constexpr char kSeleccioneCertificado[] = "Seleccione un certificado de la lista.";

}  // namespace

CDlgSeleccionCertificado::CDlgSeleccionCertificado(const std::vector<CertificadoUsuario>& certificados,
                                                   const std::vector<std::string>& inutiles, QWidget* padre)
    : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgSeleccionCertificado"));
  setWindowTitle(AQString("Seleccione el certificado"));
  setWindowIcon(IconoRecurso(100, 16));

  auto* icono = new QLabel(this);
  icono->setObjectName(QStringLiteral("c1066"));
  icono->setGeometry(10, 10, 64, 64);
  icono->setPixmap(ImagenRecurso(192, 64));
  lista_ = new CListaGestionada(this);
  lista_->setObjectName(QStringLiteral("c1017"));
  lista_->PonColumnasLista({"DN", "Emisor", "Nº Serie"}, {420, 200, 165},
                           {Alineacion::Izquierda, Alineacion::Izquierda, Alineacion::Centro});
  for (const CertificadoUsuario& c : certificados) {
    const int fila = gestion_.AnadeFila({c.dn, c.emisor, c.serie}, *lista_);
    const bool inutil = std::find(inutiles.begin(), inutiles.end(), c.emisor + "***" + c.serie) != inutiles.end();
    for (int col = 0; col < 3; ++col) lista_->Filas().PonColor(fila, col, inutil ? kColorCertificadoInutil : 0x000000u);
  }
  lista_->Refresca();
  if (!certificados.empty()) lista_->selectRow(0);
  CCambiaFuente::Aplica(this);
  // The columns' widths are the least; a longer DN or issuer widens its column.
  const int anchoLista = std::min(lista_->AmpliaColumnas() + 2 * lista_->frameWidth() + 2, 1400);
  lista_->setGeometry(84, 10, anchoLista, 240);
  const int derecha = 84 + anchoLista;
  setFixedSize(derecha + 10, 300);

  auto* ver = new QPushButton(AQString("Ver certificado"), this);
  ver->setObjectName(QStringLiteral("c1077"));
  ver->setGeometry(84, 262, 130, 26);
  ver->setAutoDefault(false);
  auto* seleccionar = new QPushButton(AQString("Seleccionar"), this);
  seleccionar->setObjectName(QStringLiteral("c1"));
  seleccionar->setGeometry(derecha - 210, 262, 100, 26);
  seleccionar->setDefault(true);
  auto* cancelar = new QPushButton(AQString("Cancelar"), this);
  cancelar->setObjectName(QStringLiteral("c2"));
  cancelar->setGeometry(derecha - 100, 262, 100, 26);
  cancelar->setAutoDefault(false);
  connect(seleccionar, &QPushButton::clicked, this, &CDlgSeleccionCertificado::Selecciona);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(ver, &QPushButton::clicked, this, &CDlgSeleccionCertificado::VerCertificado);
  connect(lista_, &QAbstractItemView::doubleClicked, this, &CDlgSeleccionCertificado::Selecciona);
  CCambiaFuente::Aplica(this);
}

void CDlgSeleccionCertificado::Selecciona() {
  if (gestion_.DameFilaSeleccionada(*lista_) < 0) {
    CuadroMensaje(kSeleccioneCertificado, TipoMensaje::Informacion);
    return;
  }
  dn_ = gestion_.DameTextoSeleccionado(*lista_, 0);
  serie_ = gestion_.DameTextoSeleccionado(*lista_, 2);
  accept();
}

void CDlgSeleccionCertificado::VerCertificado() {
  if (gestion_.DameFilaSeleccionada(*lista_) < 0) {
    CuadroMensaje(kSeleccioneCertificado, TipoMensaje::Informacion);
    return;
  }
  if (verCertificado)
    verCertificado(gestion_.DameTextoSeleccionado(*lista_, 0), gestion_.DameTextoSeleccionado(*lista_, 2), this);
}

}  // namespace qz::ui
