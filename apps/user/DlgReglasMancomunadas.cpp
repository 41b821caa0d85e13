/*
 * Shows, for a data file chosen by the user, which of the application's joint-signature rules are
 * met. The first show fills the combo box; choosing an entry runs SeleccionaFichero, which works
 * out the file's total, evaluates each rule and rebuilds the table. When m_sProposito begins with
 * "V", both steps start from the signature files and the data file each belongs to; otherwise the
 * rules are judged by the total and the signers found for emission. The caller's members must be
 * set before the dialog is first shown.
 */
#include "apps/user/DlgReglasMancomunadas.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#include "formats/common/TareasFicherosSEPA.h"
#include "formats/common/TotalesQZ.h"
#include "platform/texto.h"
#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ListaInforme.h"
#include "ui/common/Texto.h"

namespace qz::user {

using qz::perfiles::PonTexto;
using qz::perfiles::Texto;
using qz::texto::FormatoC;
using qz::ui::AQString;

namespace {

// A name's bytes, as a list item keeps them.
QByteArray Bytes(const std::string& nombre) { return QByteArray(nombre.data(), static_cast<qsizetype>(nombre.size())); }

}  // namespace

// Two values are signals and not amounts: -1 says the total could not be obtained, and -100 leaves
// the label without a figure. Any other amount loses its decimals without rounding, so 1234.99 is
// formatted from 1234.
std::string TextoImporteTotal(double importe, const std::string& fichero) {
  if (importe == -1)
    return FormatoC("No se ha podido obtener la cantidad total del fichero \"%s\".",
                    qz::texto::NombreMostrable(fichero).c_str());
  if (importe == -100) return "Importe total (€): ";
  return "Importe total: " + CTareasFicherosSEPA::FormateaNumeroMiles(static_cast<std::int64_t>(std::trunc(importe))) +
         " €";
}

CDlgReglasMancomunadas::CDlgReglasMancomunadas(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgReglasMancomunadas"));
  setWindowTitle(AQString("Validación de las reglas mancomunadas"));
  const QColor gris(qz::ui::kGrisTrabajando);
  aplicacion_ = new QLabel(this);
  aplicacion_->setObjectName(QStringLiteral("c1004"));
  // A label doesn't paint its background by default; without this the grey would not show.
  aplicacion_->setAutoFillBackground(true);
  qz::ui::PonColores(aplicacion_, QColor(), gris);
  total_ = new QLabel(AQString(m_sTotal), this);
  total_->setObjectName(QStringLiteral("c1055"));
  total_->setAutoFillBackground(true);
  qz::ui::PonColores(total_, QColor(), gris);
  ficheros_ = new QComboBox(this);
  ficheros_->setObjectName(QStringLiteral("c1015"));
  ficheros_->setMinimumContentsLength(30);
  // The activated signal comes only from the user's choice, so filling the box in showEvent
  // computes nothing. It also comes when the same entry is picked again, which repeats the check.
  connect(ficheros_, &QComboBox::activated, this, &CDlgReglasMancomunadas::SeleccionaFichero);
  lista_ = qz::ui::CreaListaInforme(this, "c1053");
  qz::ui::PonColumnasFijas(lista_, {{"Estado Regla", 120},
                                    {"Valor Máximo (€)", 110, Qt::AlignRight},
                                    {"Firmas necesarias", 110, Qt::AlignRight},
                                    {"Usuarios", 180}});
  lista_->horizontalHeader()->setStretchLastSection(true);

  auto* grupoAplicacion = new QGroupBox(AQString(" Aplicación "), this);
  (new QVBoxLayout(grupoAplicacion))->addWidget(aplicacion_);
  auto* grupoFicheros = new QGroupBox(AQString(" Ficheros "), this);
  auto* f = new QVBoxLayout(grupoFicheros);
  f->addWidget(ficheros_);
  f->addWidget(total_);
  auto* grupoCondiciones = new QGroupBox(AQString(" Condiciones mancomunadas de la aplicación "), this);
  (new QVBoxLayout(grupoCondiciones))->addWidget(lista_);
  auto* ok = new QPushButton(AQString("OK"), this);
  ok->setObjectName(QStringLiteral("c1"));
  // Keeps Enter from pressing the button and closing the dialog.
  ok->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* abajo = new QHBoxLayout;
  abajo->addStretch();
  abajo->addWidget(ok);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(grupoAplicacion);
  capa->addWidget(grupoFicheros);
  capa->addWidget(grupoCondiciones, 1);
  capa->addLayout(abajo);
  qz::ui::CCambiaFuente::Aplica(this);
  resize(600, 420);
}

// The list is filled once; showing the dialog again keeps the entries and the selection.
void CDlgReglasMancomunadas::showEvent(QShowEvent* evento) {
  if (!mostrado_) {
    mostrado_ = true;
    aplicacion_->setText(AQString(m_sAplicacion));
    t_FicheroAplicacion* entradas = nullptr;
    const int n = flujo_.DameFicherosAplicacionQZ(m_sAplicacion.c_str(), &entradas);
    const bool verificacion = m_sProposito.starts_with("V");
    for (int i = 0; i < n; ++i) {
      std::string nombre(Texto(entradas[i].szDatos));
      if (verificacion) {
        // Each data file once, however many signature files it has.
        std::string datos;
        flujo_.FicheroDatosCorrespondienteAFirma(m_sAplicacion, std::string(Texto(entradas[i].szFirma)), datos);
        // The name derived from the signature file wins; the entry's own data name serves when
        // none could be derived. SeleccionaFichero applies the same rule, so its comparison finds
        // these names again.
        if (!datos.empty()) nombre = datos;
        if (ficheros_->findData(Bytes(nombre)) >= 0) continue;
      }
      // Shown so that no two names look alike; the item keeps the name's
      // bytes, which the checks use.
      ficheros_->addItem(qz::ui::NombreAQString(nombre), Bytes(nombre));
    }
    std::free(entradas);
    // A combo box selects its first item by itself when it is filled. Clearing that avoids showing
    // a file as chosen before its total and rules have been worked out.
    ficheros_->setCurrentIndex(-1);
  }
  QDialog::showEvent(evento);
}

// The steps depend on each other: the viewer is needed for the total, and the total for judging
// the rules with a maximum.
void CDlgReglasMancomunadas::SeleccionaFichero() {
  m_sFichero = ficheros_->currentData().toByteArray().toStdString();
  t_Aplicacion a{};
  if (flujo_.LeerAplicacion(m_sAplicacion.c_str(), &a) != 1) return;
  // The user's own viewer, else the application's.
  std::string visor;
  t_RelUsuarioGrupoAplicacion filtro{};
  PonTexto(filtro.szUsuario, m_sUsuario);
  PonTexto(filtro.szAplicacion, m_sAplicacion);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  // The count is tested first because the pointer is still null when nothing was read. Only the
  // first relation is looked at, and "<Ninguno>" counts as having no viewer.
  if (flujo_.LeerRelUsuarioGrupoAplicacion(&filtro, &relaciones) > 0 &&
      Texto(relaciones[0].szVisualizador) != "<Ninguno>")
    visor = Texto(relaciones[0].szVisualizador);
  std::free(relaciones);
  if (visor.empty()) visor = Texto(a.szVisualizador);
  std::string ruta;
  flujo_.FicheroDatos(m_sAplicacion, m_sFichero, ruta);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const double importe = dameTotales(visor.c_str(), ruta.c_str(), nullptr);
  QApplication::restoreOverrideCursor();
  m_sTotal = TextoImporteTotal(importe, m_sFichero);
  total_->setText(AQString(m_sTotal));

  t_Condicion* condiciones = nullptr;
  const int n = flujo_.LeerCondicionesAplicacion(m_sAplicacion.c_str(), &condiciones);
  lista_->setRowCount(0);
  std::vector<std::string> firmas;
  const bool verificacion = m_sProposito.starts_with("V");
  if (verificacion) {
    t_FicheroAplicacion* entradas = nullptr;
    const int m = flujo_.DameFicherosAplicacionQZ(m_sAplicacion.c_str(), &entradas);
    // Gathers the signature files whose data file is the chosen one; the rules are checked against
    // this set as a whole.
    for (int i = 0; i < m; ++i) {
      const std::string firma(Texto(entradas[i].szFirma));
      std::string datos;
      flujo_.FicheroDatosCorrespondienteAFirma(m_sAplicacion, firma, datos);
      if ((datos.empty() ? std::string(Texto(entradas[i].szDatos)) : datos) == m_sFichero) firmas.push_back(firma);
    }
    std::free(entradas);
  }
  const QIcon cumplida = style()->standardIcon(QStyle::SP_DialogApplyButton);
  const QIcon incumplida = style()->standardIcon(QStyle::SP_DialogCancelButton);
  for (int c = 0; c < n; ++c) {
    const t_Condicion& condicion = condiciones[c];
    // A rule counts as not met until one of the two branches proves otherwise.
    bool cumple = false;
    if (verificacion) {
      cumple = flujo_.VerificaCondicionMancomunadaRecepcion(a, m_sFichero, firmas, condicion) == 1;
    } else if (!(condicion.iImporteMaximo != 0 && (importe <= 0 || condicion.iImporteMaximo < importe))) {
      // Reached when the rule has no maximum (0), or when the total is above 0 and no higher than
      // the maximum. With a maximum of 3000, a total of 3000 gets here, while 3000.50, 0 or the -1
      // of an unknown total leave the rule unmet without looking at the signers.
      std::vector<std::string> usuarios, firmados, sujetos;
      CPerfilesQZ::DameListaUsuariosCondicion(&condicion, usuarios);
      cumple = flujo_.DameFirmantesMancomunadoEmision(m_sAplicacion, m_sFichero, usuarios, firmados, sujetos) >=
               condicion.iFirmas;
    }
    const int fila = qz::ui::AnadeFilaInforme(
        lista_, {cumple ? "SE CUMPLE" : "NO CUMPLIDA", FormatoC("%d ", condicion.iImporteMaximo),
                 FormatoC("%d", condicion.iFirmas), std::string(Texto(condicion.szUsuarios))});
    lista_->item(fila, 0)->setIcon(cumple ? cumplida : incumplida);
  }
  // Released only after the loop, whose condicion references point into this array.
  std::free(condiciones);
}

}  // namespace qz::user
