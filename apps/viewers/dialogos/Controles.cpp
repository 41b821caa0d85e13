#include "apps/viewers/dialogos/Controles.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::lectores::Lista;
using qz::ui::AQString;

void TablaLector::Muestra(const std::vector<Lista>* listas) {
  const Lista* lista = nullptr;
  if (listas != nullptr)
    for (const Lista& l : *listas)
      if (l.Id() == id_) lista = &l;
  Muestra(lista);
}

void TablaLector::Muestra(const Lista* lista) {
  // The view lets go of the old adapter before it goes.
  auto modelo = lista != nullptr ? std::make_unique<qz::ui::ListaComoModelo<Lista>>(*lista) : nullptr;
  vista_->PonModelo(modelo.get());
  modelo_ = std::move(modelo);
}

qz::ui::TablaMarcada* CreaTabla(QWidget* padre, int id, ColumnasUi columnas, const QRect& posicion,
                                const qz::ui::UnidadesDialogo& u) {
  auto* tabla = new qz::ui::TablaMarcada(padre);
  tabla->setObjectName(QStringLiteral("c%1").arg(id));
  // A column as narrow as its table says (VisorUnico's "Por cuenta de" is
  // 10 pixels), not as the style's least.
  tabla->horizontalHeader()->setMinimumSectionSize(1);
  tabla->PonColumnas(columnas);
  tabla->setGeometry(u.Rect(posicion.x(), posicion.y(), posicion.width(), posicion.height()));
  return tabla;
}

QGroupBox* CreaMarco(QWidget* padre, int id, const char* texto, const QRect& posicion, const qz::ui::UnidadesDialogo& u) {
  auto* marco = new QGroupBox(AQString(texto), padre);
  if (id != -1) marco->setObjectName(QStringLiteral("c%1").arg(id));
  marco->setGeometry(u.Rect(posicion.x(), posicion.y(), posicion.width(), posicion.height()));
  return marco;
}

QPushButton* CreaBoton(QWidget* padre, int id, const char* texto, const QRect& posicion,
                       const qz::ui::UnidadesDialogo& u) {
  auto* boton = new QPushButton(AQString(texto), padre);
  boton->setObjectName(QStringLiteral("c%1").arg(id));
  boton->setGeometry(u.Rect(posicion.x(), posicion.y(), posicion.width(), posicion.height()));
  return boton;
}

void AjustaAncho(QLabel* texto, int anchoVentana) {
  const QRect r = texto->geometry();
  const int ancho = std::min(std::max(r.width(), texto->fontMetrics().horizontalAdvance(texto->text()) + 4), anchoVentana);
  int x = (texto->alignment() & Qt::AlignRight) ? r.right() + 1 - ancho : r.x();
  x = std::clamp(x, 0, anchoVentana - ancho);
  texto->setGeometry(x, r.y(), ancho, r.height());
}

ControlesPlantilla::ControlesPlantilla(QWidget* padre, DisenoControles diseno, const qz::ui::UnidadesDialogo& u) {
  // Group boxes first, so that the controls they frame lie above them.
  for (const ControlPlantilla& c : diseno) {
    if (c.tipo != TipoControl::Marco) continue;
    marcos_.push_back(CreaMarco(padre, c.id, c.texto, c.posicion, u));
  }
  for (const ControlPlantilla& c : diseno) {
    if (c.tipo == TipoControl::Lista) {
      tablas_.emplace_back(c.id, CreaTabla(padre, c.id, c.columnas, c.posicion, u));
    } else if (c.tipo == TipoControl::Texto) {
      auto* texto = new QLabel(AQString(c.texto), padre);
      if (c.id != -1) texto->setObjectName(QStringLiteral("c%1").arg(c.id));
      texto->setGeometry(u.Rect(c.posicion.x(), c.posicion.y(), c.posicion.width(), c.posicion.height()));
    } else if (c.tipo == TipoControl::Boton) {
      QPushButton* boton = CreaBoton(padre, c.id, c.texto, c.posicion, u);
      boton->setAutoDefault(false);
      botones_.emplace_back(c.id, boton);
    }
  }
}

TablaLector* ControlesPlantilla::Tabla(int id) {
  for (TablaLector& t : tablas_)
    if (t.Id() == id) return &t;
  return nullptr;
}

QPushButton* ControlesPlantilla::Boton(int id) const {
  for (const auto& [i, b] : botones_)
    if (i == id) return b;
  return nullptr;
}

void ControlesPlantilla::Muestra(const std::vector<Lista>* listas) {
  for (TablaLector& t : tablas_) t.Muestra(listas);
}

}  // namespace qz::visores
