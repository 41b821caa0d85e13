/*
 * Dialog that queries the secure log by application and starting moment, lists the records found
 * and opens the detail of one. Consulta copies the controls into the m_s members, turns date and
 * time into a time_t, reads through log_ and fills the list. VerDetalle then works from the cells
 * of the selected row alone, so the order of the columns ties the two together. The functions
 * before the class hold the text handling: masking what is typed, reading the moment and finding a
 * file name in a message.
 */
#include "ui/common/ConsultaLog.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/ControlId.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

// Serves both as the first entry of the combo box and as the value Consulta compares with to drop
// the application filter.
constexpr const char* kTodas = "<Todas>";

// Titles whose blanks set the widths of the columns.
const std::array<std::string, 4> kTitulos = {"Fecha" + std::string(10, ' '), "Hora" + std::string(8, ' '),
                                             "Aplicación" + std::string(16, ' '),
                                             "Mensaje de Log" + std::string(185, ' ')};

// Reads a number at a fixed position, with the blanks around it removed: in "2024/5 /07", position
// 5 and length 2 give "5 ", read as 5. A start beyond the text or an unreadable part gives 0,
// which MomentoConsulta refuses for year, month and day but takes as zero for the time.
int Numero(const std::string& texto, std::size_t desde, std::size_t largo) {
  if (desde >= texto.size()) return 0;
  long long valor = 0;
  std::string parte = texto.substr(desde, largo);
  while (!parte.empty() && parte.back() == ' ') parte.pop_back();
  while (!parte.empty() && parte.front() == ' ') parte.erase(0, 1);
  return qz::texto::LeeEntero(parte, valor) ? static_cast<int>(valor) : 0;
}

}  // namespace

// Rebuilds the field from its digits after each edit, so separators typed, deleted or misplaced do
// not matter. "20240" with the caret at 5 becomes "2024/0 /" with the caret at 6. Only blanks at
// the end are dropped; the separators stay even when the digits behind them are missing.
std::string AyudaEntrada(std::string_view texto, bool hora, int& cursor) {
  std::string digitos;
  int antes = 0;  // digits before the caret
  for (int i = 0; i < static_cast<int>(texto.size()); ++i)
    if (std::isdigit(static_cast<unsigned char>(texto[i]))) {
      digitos += texto[i];
      // The caret is remembered as a count of digits, because character positions change when
      // separators are put in.
      if (i < cursor) ++antes;
    }
  const std::size_t total = hora ? 6 : 8;
  if (digitos.size() > total) digitos.resize(total);
  antes = std::min(antes, static_cast<int>(total));
  // Padding to the full count lets the substr calls below cut each group at its fixed place
  // however few digits there are.
  digitos.resize(total, ' ');
  const char separador = hora ? ':' : '/';
  std::string r = hora ? digitos.substr(0, 2) + separador + digitos.substr(2, 2) + separador + digitos.substr(4, 2)
                       : digitos.substr(0, 4) + separador + digitos.substr(4, 2) + separador + digitos.substr(6, 2);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  // The caret after the same digits, and past the separator behind them.
  int posicion = 0;
  // Walks the new text until as many digits have passed as stood before the caret. For "2024" that
  // stops at 4, on the separator, and the step below moves on to 5, where the month begins.
  for (int vistos = 0; posicion < static_cast<int>(r.size()) && vistos < antes; ++posicion)
    if (r[posicion] != separador) ++vistos;
  if (posicion < static_cast<int>(r.size()) && r[posicion] == separador && static_cast<int>(texto.size()) >= cursor &&
      antes > 0)
    ++posicion;
  cursor = std::min(posicion, static_cast<int>(r.size()));
  return r;
}

bool MomentoConsulta(const std::string& fecha, const std::string& hora, std::time_t* momento) {
  const std::string texto = fecha + "-" + hora;
  // The positions fit "yyyy/mm/dd-hh:mm:ss": the date must fill its ten characters for the time to
  // start at 11. The seconds are taken from the last two characters of the text.
  const int anio = Numero(texto, 0, 4), mes = Numero(texto, 5, 2), dia = Numero(texto, 8, 2);
  const int h = Numero(texto, 11, 2), m = Numero(texto, 14, 2);
  const int s = texto.size() >= 2 ? Numero(texto, texto.size() - 2, 2) : 0;
  if (anio < 2000 || mes < 1 || mes > 12 || dia < 1 || dia > 31) return false;
  // February takes 29 in any year; mktime normalises the date, so 29 February 2023 becomes 1
  // March. The time fields go to mktime without a range test, and it carries any excess over in
  // the same way.
  if (mes == 2 && dia > 29) return false;
  if ((mes == 4 || mes == 6 || mes == 9 || mes == 11) && dia > 30) return false;
  std::tm t{};
  t.tm_year = anio - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  // Leaves it to mktime to find out whether summer time applied on that date; a fixed 0 would move
  // summer moments by an hour.
  t.tm_isdst = -1;
  *momento = std::mktime(&t);
  return true;
}

// Takes what follows the first colon after the word "Fichero": "Aceptada Fichero: a.xml" has that
// colon at 16 and gives the text from 18, "a.xml". Gives an empty name when the word or the colon
// is missing.
std::string FicheroDeRegistro(std::string_view texto) {
  const std::size_t fichero = texto.find("Fichero");
  if (fichero == std::string_view::npos) return {};
  const std::size_t dos = texto.find(':', fichero);
  if (dos == std::string_view::npos) return {};
  // Skips the colon and the one character behind it. If the colon ends the text this lies past the
  // end, where substr would throw, hence the test below.
  const std::size_t desde = dos + 2;
  return desde <= texto.size() ? std::string(texto.substr(desde)) : std::string();
}

// ----- CDlgConsultaLog ----------------------------------------------------

CDlgConsultaLog::CDlgConsultaLog(const FormaConsultaLog& forma, QWidget* padre) : QDialog(padre), forma_(forma) {
  setObjectName(QStringLiteral("CDlgConsultaLog"));
  setWindowTitle(AQString(forma_.titulo));

  aplicaciones_ = new QComboBox(this);
  aplicaciones_->setObjectName(QStringLiteral("c%1").arg(forma_.idAplicaciones));
  aplicaciones_->setMinimumContentsLength(24);
  fecha_ = new QLineEdit(this);
  fecha_->setObjectName(QStringLiteral("c1011"));
  fecha_->setMaxLength(10);
  hora_ = new QLineEdit(this);
  hora_->setObjectName(QStringLiteral("c1013"));
  hora_->setMaxLength(8);
  // textEdited fires for the user's edits but not for setText, so EntradaEditada can rewrite the
  // field without calling itself again.
  connect(fecha_, &QLineEdit::textEdited, this, [this] { EntradaEditada(fecha_, false); });
  connect(hora_, &QLineEdit::textEdited, this, [this] { EntradaEditada(hora_, true); });
  auto* consultar = qz::ui::BotonId(this, 1015, "Consultar");
  connect(consultar, &QPushButton::clicked, this, &CDlgConsultaLog::Consulta);

  auto* filtro = new QGroupBox(AQString(" Filtro de datos a mostrar "), this);
  auto* f = new QGridLayout(filtro);
  f->addWidget(new QLabel(AQString(forma_.etiquetaAplicacion)), 0, 0);
  f->addWidget(aplicaciones_, 1, 0);
  f->addWidget(new QLabel(AQString("Fecha (AAAA/MM/DD) / Hora (HH:MM:SS)")), 0, 1, 1, 3);
  f->addWidget(fecha_, 1, 1);
  f->addWidget(new QLabel(AQString(" / ")), 1, 2);
  f->addWidget(hora_, 1, 3);
  f->addWidget(consultar, 1, 4);
  // The empty sixth column takes the spare width and keeps the filter controls together on the
  // left.
  f->setColumnStretch(5, 1);

  // Both labels show placeholders until the first successful Consulta fills them from the log's
  // header.
  cuenta_ = new QLabel(AQString("XXX"), this);
  cuenta_->setObjectName(QStringLiteral("c1030"));
  ultima_ = new QLabel(AQString("yyyy/mm/dd-hh:mm:ss"), this);
  ultima_->setObjectName(QStringLiteral("c1029"));
  auto* cabecera = new QGroupBox(AQString(" Información de la cabecera del fichero de log "), this);
  auto* c = new QHBoxLayout(cabecera);
  c->addWidget(cuenta_);
  c->addSpacing(40);
  c->addWidget(ultima_);
  c->addStretch();

  lista_ = new CListaGestionada(this);
  lista_->setObjectName(QStringLiteral("c1082"));
  auto* detalle = qz::ui::BotonId(this, 1031, "Ver detalle del registro");
  connect(detalle, &QPushButton::clicked, this, &CDlgConsultaLog::VerDetalle);
  connect(lista_, &QTableView::doubleClicked, this, &CDlgConsultaLog::VerDetalle);
  auto* registros = new QGroupBox(AQString(" Registros del fichero de log "), this);
  auto* r = new QVBoxLayout(registros);
  r->addWidget(lista_, 1);
  auto* rb = new QHBoxLayout;
  rb->addStretch();
  rb->addWidget(detalle);
  r->addLayout(rb);

  auto* integridad = new QGroupBox(AQString(" Integridad del fichero "), this);
  auto* i = new QHBoxLayout(integridad);
  auto* explicacion = new QLabel(AQString(
      "Si desea comprobar la integridad del log, y así verificar si el fichero ha sido modificado externamente, "
      "por favor pulse sobre el siguiente botón:"));
  explicacion->setWordWrap(true);
  i->addWidget(explicacion, 1);
  auto* comprobar = qz::ui::BotonId(this, 1028, "Comprobar");
  connect(comprobar, &QPushButton::clicked, this, [this] { CompruebaIntegridad(); });
  i->addWidget(comprobar);

  auto* salir = qz::ui::BotonId(this, 1, "Salir");
  connect(salir, &QPushButton::clicked, this, &QDialog::accept);
  auto* abajo = new QHBoxLayout;
  abajo->addStretch();
  abajo->addWidget(salir);

  auto* capa = new QVBoxLayout(this);
  capa->addWidget(filtro);
  capa->addWidget(cabecera);
  capa->addWidget(registros, 1);
  capa->addWidget(integridad);
  capa->addLayout(abajo);
  CCambiaFuente::Aplica(this);

  // Column widths from the padded titles in the dialog's font.
  gestion_.PreparaColumnas(std::vector<std::string>(kTitulos.begin(), kTitulos.end()), *lista_);
  resize(900, 600);
}

CDlgConsultaLog::~CDlgConsultaLog() = default;

void CDlgConsultaLog::showEvent(QShowEvent* evento) {
  // A dialog can be shown more than once. Without this flag a second show would add the
  // applications again and overwrite the date and time typed by the user.
  if (!mostrado_) {
    mostrado_ = true;
    aplicaciones_->addItem(AQString(kTodas));
    CPerfilesQZ perfiles;
    t_Aplicacion filtro{};
    filtro.iSentido = 11;
    t_Aplicacion* leidas = nullptr;
    const int n = perfiles.LeerAplicaciones(&filtro, &leidas);
    QStringList nombres;
    for (int k = 0; k < n; ++k) nombres << AQString(qz::perfiles::Texto(leidas[k].szNombre));
    // The names have been copied into the QStringList by now. When nothing was read the pointer
    // may still be null, which free accepts.
    std::free(leidas);
    // Sorted before joining the combo box, so the entry for all applications stays first and index
    // 0 selects it.
    if (forma_.aplicacionesOrdenadas) nombres.sort(Qt::CaseInsensitive);
    aplicaciones_->addItems(nombres);
    aplicaciones_->setCurrentIndex(0);
    // A date or time already in the members is kept; otherwise the query starts today at midnight.
    if (m_sFecha.empty()) m_sFecha = DeQString(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    if (m_sHora.empty()) m_sHora = "00:00:00";
    fecha_->setText(AQString(m_sFecha));
    hora_->setText(AQString(m_sHora));
    if (lista_->Filas().Filas() > 0) lista_->scrollToBottom();
  }
  QDialog::showEvent(evento);
}

void CDlgConsultaLog::LeeControles() {
  m_sFecha = DeQString(fecha_->text());
  m_sHora = DeQString(hora_->text());
  m_sAplicacion = DeQString(aplicaciones_->currentText());
}

void CDlgConsultaLog::EntradaEditada(QLineEdit* campo, bool hora) {
  // The caret is read before setText, which moves it to the end, and put back afterwards. An
  // unchanged text is not set again, as setText also clears the undo history.
  int cursor = campo->cursorPosition();
  const QString nuevo = AQString(AyudaEntrada(DeQString(campo->text()), hora, cursor));
  if (nuevo != campo->text()) campo->setText(nuevo);
  campo->setCursorPosition(cursor);
}

void CDlgConsultaLog::Consulta() {
  // The moment is checked before the list is touched, so an invalid date leaves the earlier rows
  // in place.
  LeeControles();
  std::time_t desde = 0;
  if (!MomentoConsulta(m_sFecha, m_sHora, &desde)) {
    qz::CuadroMensaje("La fecha es inválida.");
    return;
  }
  // Emptied before the log is read: after a failed read the list is blank and does not show rows
  // of another query.
  lista_->Filas().Vacia();
  lista_->Refresca();
  CSecureLog::Cabecera cabecera{};
  std::vector<CSecureLog::Log*> leidos;
  const bool todas = m_sAplicacion == kTodas;
  const int r = log_.slRetornaLog(todas ? nullptr : m_sAplicacion.c_str(), &desde, &cabecera, &leidos);
  if (r == 0) {
    // A failed read may have left some records in the vector; they are released here because the
    // loop below, which frees them on success, is not reached.
    CSecureLog::slLiberaRegistros(leidos);
    qz::CuadroMensaje(log_.slDameError());
    return;
  }
  cuenta_->setText(AQString(qz::texto::FormatoC("Número total de registros: %d", cabecera.registros)));
  ultima_->setText(AQString(qz::texto::FormatoC("Última modificación: %s-%s", qz::perfiles::Texto(cabecera.fecha).data(),
                                                qz::perfiles::Texto(cabecera.hora).data())));
  // The header texts are longer than the template's placeholders.
  layout()->activate();
  std::vector<FilaLista>& filas = lista_->Filas().Datos();
  filas.reserve(leidos.size());
  // Each record is copied into a row, in the order of kTitulos, and then freed. VerDetalle reads
  // column 2 as the application and column 3 as the message, so a change of order here has to be
  // made there too.
  for (CSecureLog::Log*& l : leidos) {
    FilaLista fila;
    fila.textos = {std::string(qz::perfiles::Texto(l->fecha)), std::string(qz::perfiles::Texto(l->hora)),
                   CSecureLogQZ::slNombre(*l), CSecureLogQZ::slTexto(*l)};
    filas.push_back(std::move(fila));
    std::free(l);
    l = nullptr;
  }
  leidos.clear();
  lista_->Refresca();
  lista_->scrollToBottom();
}

void CDlgConsultaLog::VerDetalle() {
  // A negative row means that nothing is selected. The double click comes through here as well and
  // uses the selection, not the clicked index.
  const int fila = lista_->FilaSeleccionada();
  if (fila < 0) {
    qz::CuadroMensaje("Por favor, seleccione un registro de la lista.");
    return;
  }
  const std::string texto = lista_->Filas().Celda(fila, 3);
  const std::string aplicacion = lista_->Filas().Celda(fila, 2);
  const std::string fichero = FicheroDeRegistro(texto);
  // The first word of the message decides the detail: these two show the file's authorisation
  // data, the next two its acceptance or rejection, and the rest just the message itself. The
  // match is exact in case and only at the start.
  if (texto.starts_with("Habilitado") || texto.starts_with("Validada")) {
    MuestraFicheroHabilitacion(aplicacion, fichero, *forma_.info, this);
    return;
  }
  if (texto.starts_with("Aceptada") || texto.starts_with("Rechazada")) {
    CFicherosAplicacionQZ flujo;
    t_FicheroValRech registro{};
    // The empty name is tested first, so no lookup is made without a file. A result other than 1
    // is reported as a file changed or deleted.
    if (fichero.empty() ||
        flujo.DameInformacionCompletaFichValRech(aplicacion.c_str(), &registro, fichero.c_str()) != 1) {
      qz::CuadroMensaje("Atención, el fichero " + fichero + " ha sido modificado o eliminado.",
                        qz::TipoMensaje::Stop);
      return;
    }
    CDlgInfoAceptacionRechazo dialogo(*forma_.info, this);
    dialogo.Llena(registro, aplicacion, {});
    EjecutaModal(dialogo);
    return;
  }
  // "Error" anywhere in the message, in this exact case, selects the stop icon.
  qz::CuadroMensaje(texto, texto.find("Error") != std::string::npos ? qz::TipoMensaje::Stop
                                                                      : qz::TipoMensaje::Informacion);
}

// A positive result is the number of log records checked and is quoted in the message; zero counts
// as a failure, like a negative value. The result is also returned, though the button's handler
// ignores it.
int CDlgConsultaLog::CompruebaIntegridad() {
  const int n = log_.slCompruebaIntegridad();
  if (n > 0) {
    qz::CuadroMensaje(qz::texto::FormatoC("Comprobado el Registro de Cabecera y %d Registros de Log.\nEl fichero de "
                                          "Log es correcto y no ha sido manipulado externamente.",
                                          n));
  } else {
    qz::CuadroMensaje(log_.slDameError(), qz::TipoMensaje::Stop);
  }
  return n;
}

}  // namespace qz::ui
