/*
 * Reads a data file made of logical files into a model of lists and pages, and builds a text
 * report with a section for each. Abre counts the logical files and sizes the sections;
 * LeeFicheroLogico then opens one, hands a CursorRegistros to LeeRegistros, and stores the errors
 * and body left in modelo_ and cuerpo_. LeeTodos does this for the whole file, while
 * LeeTodosEnFlujo tries it in one pass, writing as it goes. The checking helpers add a line to
 * modelo_.errores and mark the cell at fault, and EscribeInforme joins the stored sections.
 */
#include "formats/lectores/Lector.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/lectores/Interno.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

namespace qz::lectores {

using qz::texto::FormatoC;

// The clamp keeps longitud_ between 1 and kLongitudMaximaRegistro, whatever length is asked for.
// progreso is kept as a pointer, so the function must outlive the cursor.
CursorRegistros::CursorRegistros(CTareasFicherosSEPA& tareas, int longitud, const std::function<void(long)>* progreso)
    : tareas_(tareas), longitud_(std::clamp(longitud, 1, kLongitudMaximaRegistro)), progreso_(progreso) {
  registro_[0] = '\0';
}

bool CursorRegistros::Avanza() {
  off_t inicio = -1;
  hay_ = tareas_.LeeRegistro(registro_, &inicio);
  // registro_ may still hold old text here; hay_ makes Texto return nothing from it.
  if (!hay_) {
    posicion_ = -1;
    return false;
  }
  posicion_ = inicio;
  detalle::NormalizaRegistro(registro_, static_cast<std::size_t>(longitud_));
  if (progreso_ != nullptr && *progreso_) (*progreso_)(++leidos_);
  return true;
}

// A view into registro_, good until the next Avanza writes over it. A field that runs past the
// record is cut: with longitud_ 120, Texto(110, 20) gives 10 characters, and one starting at 120
// gives none.
std::string_view CursorRegistros::Texto(int posicion, int ancho) const {
  if (!hay_ || posicion < 0 || ancho <= 0 || posicion >= longitud_) return {};
  return std::string_view(registro_ + posicion, static_cast<std::size_t>(std::min(ancho, longitud_ - posicion)));
}

bool CursorRegistros::Es(int posicion, std::string_view clave) const {
  return hay_ && Texto(posicion, static_cast<int>(clave.size())) == clave;
}

std::int64_t CursorRegistros::Centimos(int posicion, int ancho) const {
  const std::string_view t = Texto(posicion, ancho);
  return CTareasFicherosSEPA::ConvierteImporteCentimos(t.data(), static_cast<int>(t.size()));
}

long CursorRegistros::Entero(int posicion, int ancho) const {
  // The view has no terminator of its own, so without the copy AtolC could read on into the next
  // field's digits.
  return qz::texto::AtolC(std::string(Texto(posicion, ancho)).c_str());
}

// ---------------------------------------------------------------------------

void InformeTexto::Linea(std::string_view texto) {
  // The line break goes before the text, so the text starts with one and its last line is left
  // open.
  texto_ += '\n';
  texto_ += texto;
}

void InformeTexto::Cabecera(std::string_view titulo, int guiones) {
  std::string linea(titulo);
  linea.append(static_cast<std::size_t>(std::max(guiones, 0)), '-');
  Linea(linea);
}

void InformeTexto::CabeceraHasta(std::string_view titulo, int ancho) {
  // A leading line break takes no width. For "\nTOTAL" and 20 the size is 6, visibles is 5 and 15
  // dashes follow; a title wider than ancho gets none.
  const int visibles = static_cast<int>(titulo.size()) - (!titulo.empty() && titulo.front() == '\n' ? 1 : 0);
  Cabecera(titulo, ancho - visibles);
}

void InformeTexto::CabeceraApartado(int apartado, std::string_view titulo, int ancho) {
  if (apartado == apartado_) return;
  apartado_ = apartado;
  CabeceraHasta(titulo, ancho);
}

std::string Estandarte(int numero) {
  return std::string(60, ' ') + FormatoC("************ Fichero %d ************", numero) + std::string(50, ' ') + "\n";
}

// ---------------------------------------------------------------------------

CLectorRegistros::CLectorRegistros(std::string normaVisor, int longitudRegistro)
    : normaVisor_(std::move(normaVisor)), longitud_(std::clamp(longitudRegistro, 1, kLongitudMaximaRegistro)) {
  // Ready to position and read even before Abre, as the norm's reader.
  norma = normaVisor_;
  tamanoBuffer = longitud_ + 1;
}

CLectorRegistros::~CLectorRegistros() {
  // Closed here because the stream may be using bufferLectura_, which has to outlive it.
  if (fichero != nullptr) std::fclose(fichero);
  fichero = nullptr;
}

int CLectorRegistros::Abre(const std::string& ruta, bool interactivoAbrir) {
  // A file that AbreFichero refuses gives -1, but a failed count throws FinProceso, so callers
  // have two kinds of failure to handle.
  if (!AbreFichero(normaVisor_, ruta.c_str(), interactivoAbrir ? 1 : 0, longitud_)) return -1;
  const int n = CuentaFicherosLogicos(ruta.c_str());
  // Outside a viewer the count has already reported its structural error.
  if (n < 0) throw FinProceso(UltimoCodigoFin() != 0 ? UltimoCodigoFin() : -1);
  ficherosLogicos_ = n;
  secciones_.assign(static_cast<std::size_t>(n), {});
  return n;
}

bool CLectorRegistros::LeeFicheroLogico(const std::string& ruta, int i) {
  modelo_.Vacia();
  modelo_.indice = i;
  modelo_.ficherosLogicos = ficherosLogicos_;
  modelo_.errores.clear();
  cuerpo_.Vacia();

  std::shared_ptr<FuenteRegistros> fuente = AbreFicheroLogico(ruta, i);
  modelo_.PonFuente(fuente);
  CursorRegistros cursor = Cursor();
  LeeRegistros(cursor);
  // Lists and pages the reader added while reading read the same file.
  modelo_.PonFuente(fuente);

  // A reader may raise the notice itself, for a wrong value in a list it
  // fills later (on a selection).
  modelo_.aviso = modelo_.aviso || (avisoSoloListas_ ? std::any_of(modelo_.listas.begin(), modelo_.listas.end(),
                                                                    [](const Lista& l) { return !l.Marcas().empty(); })
                                                     : modelo_.HayMarcas());
  // Closing the stream ends its fingerprints. The lists can still go back to the file, since
  // fuente has its own duplicate of the descriptor.
  CierraFicheroLogico();
  MuestraMensaje(modelo_.errores.c_str(), 3);
  // A negative index fills the model and stores no report section. Otherwise secciones_ grows if
  // needed: index 4 with two sections makes it 5 long.
  if (i >= 0) {
    const auto k = static_cast<std::size_t>(i);
    if (secciones_.size() <= k) secciones_.resize(k + 1);
    SeccionLeida& s = secciones_[k];
    s.leida = true;
    s.cabecera = Estandarte(i + 1);
    if (!modelo_.errores.empty()) s.cabecera += "¡El fichero tiene errores!\n" + modelo_.errores;
    s.cuerpo = cuerpo_.Toma();
  }
  return true;
}

bool CLectorRegistros::LeeTodos(const std::string& ruta) {
  const int n = Abre(ruta, false);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) LeeFicheroLogico(ruta, i);
  return true;
}

// True means the whole report went to escribe. False can come after part of it was written, so
// that output is not to be used.
bool CLectorRegistros::LeeTodosEnFlujo(const std::string& ruta, const EscritorInforme& escribe) {
  if (!LeeEnUnaPasada()) return false;
  // Whatever happens, nothing is said: the usual reading says it.
  struct Restaura {
    // Runs on each way out, exceptions included: flujo_ points at the caller's escribe and would
    // dangle, and messages have to be turned on again.
    CLectorRegistros& lector;
    ~Restaura() {
      lector.flujo_ = nullptr;
      lector.CallaMensajes(false);
      lector.CierraFicheroLogico();
    }
  } restaura{*this};
  CallaMensajes(true);
  try {
    if (!AbreFichero(normaVisor_, ruta.c_str(), 0, longitud_)) return false;
    CierraFicheroLogico();
    this->ruta = ruta;
    FILE* f = AbreFlujo(ruta.c_str());
    if (f == nullptr) return false;
    fichero = f;
    rutaFichero_ = ruta;
    nombreFichero_ = DameNombreFichero(ruta.c_str());
    numeroRegistro = 0;
    secciones_.clear();
    ficherosLogicos_ = 0;
    CursorRegistros c = Cursor();
    if (!c.Avanza()) return false;
    flujo_ = &escribe;
    for (int i = 0;; ++i) {
      // A logical file begins on its first record and ends on its last, as
      // the count bounds it; what follows is another or the end of the file.
      if (!EsLimiteFicheroLogico(norma, std::string(c.Registro()).c_str(), PRIMER_REGISTRO)) return false;
      // The first record was read just to check it. Going back to its start and setting the count
      // to 0 lets LeeRegistros meet it as it would with the fresh cursor of LeeFicheroLogico.
      fseeko(fichero, c.Posicion(), SEEK_SET);
      numeroRegistro = 0;
      ficherosLogicos_ = i + 1;
      modelo_.Vacia();
      modelo_.indice = i;
      modelo_.ficherosLogicos = ficherosLogicos_;
      modelo_.errores.clear();
      cuerpo_.Vacia();
      // Its report is written as it is read: nothing is read back, so
      // nothing is fingerprinted.
      fuente_ = std::make_shared<FuenteRegistros>(::dup(fileno(fichero)), tamanoBuffer, esAscii != 0);
      auto fuente = fuente_;
      modelo_.PonFuente(fuente);
      escribe(Estandarte(i + 1));
      LeeRegistros(c);
      modelo_.PonFuente(fuente);
      // LeeRegistros has to stop with the cursor on the logical file's last record; running to the
      // end of the file, or stopping on another kind of record, gives up the pass.
      if (!modelo_.errores.empty() || !c.Hay() ||
          !EsLimiteFicheroLogico(norma, std::string(c.Registro()).c_str(), ULTIMO_REGISTRO))
        return false;
      cuerpo_.Vuelca(escribe);
      if (!c.Avanza()) break;
    }
    return true;
  } catch (const FinProceso&) {
    return false;
  }
}

std::string CLectorRegistros::Informe(int hasta) const {
  std::string r;
  EscribeInforme([&r](std::string_view t) { r += t; }, hasta);
  return r;
}

void CLectorRegistros::EscribeInforme(const EscritorInforme& escribe, int hasta) const {
  const std::size_t fin = hasta < 0 ? secciones_.size() : std::min(secciones_.size(), static_cast<std::size_t>(hasta));
  for (std::size_t k = 0; k < fin; ++k) {
    if (!secciones_[k].leida) continue;
    escribe(secciones_[k].cabecera);
    // With two sections the order is heading 1, body 1, heading 2, body 2; cuerposAlFinal_ turns
    // it into heading 1, heading 2, body 1, body 2.
    if (!cuerposAlFinal_) EscribeCuerpo(static_cast<int>(k), secciones_[k].cuerpo, escribe);
  }
  if (cuerposAlFinal_)
    for (std::size_t k = 0; k < fin; ++k)
      if (secciones_[k].leida) EscribeCuerpo(static_cast<int>(k), secciones_[k].cuerpo, escribe);
}

std::string CLectorRegistros::Seccion(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= secciones_.size()) return {};
  const SeccionLeida& s = secciones_[static_cast<std::size_t>(i)];
  std::string r = s.cabecera;
  if (s.leida) EscribeCuerpo(i, s.cuerpo, [&r](std::string_view t) { r += t; });
  return r;
}

Lista& CLectorRegistros::DeclaraLista(int id, std::span<const Columna> columnas, int registrosPorFila) {
  return modelo_.listas.emplace_back(id, columnas, registrosPorFila);
}

Pagina& CLectorRegistros::DeclaraPagina(std::string titulo) {
  return modelo_.paginas.emplace_back(Pagina{std::move(titulo), {}});
}

Lista& CLectorRegistros::DeclaraLista(Pagina& pagina, int id, std::span<const Columna> columnas, int registrosPorFila) {
  // Goes into the page, not modelo_.listas, so with avisoSoloListas_ a mark in it does not by
  // itself raise modelo_.aviso.
  return pagina.listas.emplace_back(id, columnas, registrosPorFila);
}

void CLectorRegistros::AnadeError(std::string linea, Celda celda) {
  // Appended as it is, so the line must bring its own line end. A Celda without a list records an
  // error that belongs to no cell.
  modelo_.errores += linea;
  if (celda.lista != nullptr) celda.lista->Marca(celda.fila, celda.columna);
}

bool CLectorRegistros::CompruebaCampos(std::span<const Comprobacion* const> comprobaciones, const CursorRegistros& c,
                                       Lista* lista, int fila) {
  bool bien = true;
  for (const Comprobacion* k : comprobaciones) {
    // The loop does not stop at the first failure, so one record can give several errors. A check
    // with a null error text still fails the record and marks its columns.
    if (!k->Falla(c.Registro())) continue;
    bien = false;
    if (k->error != nullptr) modelo_.errores += FormatoC(k->error, Registro(-1), std::string(c.Texto(k->campo)).c_str());
    if (lista != nullptr) lista->MarcaColumnas(fila, *k);
  }
  return bien;
}

bool CLectorRegistros::CompruebaFila(const CursorRegistros& c, Lista& lista, int fila, int ranura) {
  return CompruebaCampos(lista.Comprobaciones(ranura), c, &lista, fila);
}

bool CLectorRegistros::TomaRegistro(RegistrosFila& fila, int ranura, const CursorRegistros& c) {
  // Stored before it is checked, so a record that fails keeps its place in the row.
  fila.Pon(ranura, c);
  return CompruebaFila(c, fila.lista, fila.fila, ranura);
}

RegistrosFila::RegistrosFila(Lista& lista, int fila) : lista(lista), fila(fila) {}

void RegistrosFila::Pon(int ranura, const CursorRegistros& c) {
  if (ranura < 0 || ranura >= kMaxRegistrosFila) return;
  lista.PonRegistro(fila, ranura, c.Posicion());
  // The view points at this copy, not at the cursor's buffer, which the next Avanza overwrites.
  copias_[static_cast<std::size_t>(ranura)] = c.Registro();
  vistas_[static_cast<std::size_t>(ranura)] = copias_[static_cast<std::size_t>(ranura)];
  n_ = std::max(n_, ranura + 1);
}

void RegistrosFila::Nueva(int fila) {
  this->fila = fila;
  // A slot not filled for the new row then reads as empty instead of showing the last row's
  // record. n_ is the highest slot used plus 1, so the slots beyond it hold nothing to clear.
  for (int k = 0; k < n_; ++k) vistas_[static_cast<std::size_t>(k)] = {};
}

namespace {

// A sum's message format made to give its amounts whole: each "%.2lf" takes
// the amount as a text to the cent (a double holds every cent only up to
// 2^53 of them, and the widest totals go past that), and a "%s" keeps its
// width but loses its precision (a declared amount grouped is longer than
// its digits). Flags and widths stay; "%%" and "%d" are left as they are.
std::string ImportesEnteros(std::string_view formato) {
  // "%12.2lf" becomes "%12s", "%-20.15s" becomes "%-20s", and "%5d" is copied unchanged.
  std::string r;
  r.reserve(formato.size());
  for (std::size_t i = 0; i < formato.size(); ++i) {
    r += formato[i];
    if (formato[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < formato.size() && formato[j] != '\0' && std::strchr("-+ #0", formato[j]) != nullptr) ++j;
    while (j < formato.size() && formato[j] >= '0' && formato[j] <= '9') ++j;
    const std::size_t finAncho = j;
    if (j < formato.size() && formato[j] == '.') {
      ++j;
      while (j < formato.size() && formato[j] >= '0' && formato[j] <= '9') ++j;
    }
    while (j < formato.size() && (formato[j] == 'l' || formato[j] == 'h' || formato[j] == 'L')) ++j;
    const char conversion = j < formato.size() ? formato[j] : '\0';
    if (conversion == 'f' || conversion == 's') {
      r.append(formato.substr(i + 1, finAncho - i - 1)).push_back('s');
    } else if (j < formato.size()) {
      // Copies through the conversion character, so the second sign of "%%" is consumed here and
      // not taken as a new specification. A format that ends before its conversion character keeps
      // just the '%'.
      r.append(formato.substr(i + 1, j - i));
    }
    i = j;
  }
  return r;
}

}  // namespace

bool CLectorRegistros::CompruebaImporte(TextoImportes texto, std::int64_t real, std::int64_t declarado, Celda celda,
                                        int registro) {
  // Exact cents: two sums agree when they are the same amount.
  if (real == declarado) return true;
  AnadeError(FormatoC(ImportesEnteros(texto.formato).c_str(), Registro(registro),
                      CTareasFicherosSEPA::TextoCentimos(real).c_str(),
                      CTareasFicherosSEPA::TextoCentimos(declarado).c_str()),
             celda);
  return false;
}

bool CLectorRegistros::CompruebaImporte(TextoImporteDeclarado texto, std::int64_t real, std::int64_t declarado,
                                        std::string_view textoDeclarado, std::string_view textoDeclarado2, Celda celda,
                                        int registro) {
  if (real == declarado) return true;
  // The declared amount comes as text, so the message can show it as the caller has it; a format
  // that uses one text ignores the other, as printf does with spare arguments.
  AnadeError(FormatoC(ImportesEnteros(texto.formato).c_str(), Registro(registro),
                      CTareasFicherosSEPA::TextoCentimos(real).c_str(), std::string(textoDeclarado).c_str(),
                      std::string(textoDeclarado2).c_str()),
             celda);
  return false;
}

bool CLectorRegistros::CompruebaCuenta(TextoCuentas texto, long real, long declarado, Celda celda, int registro) {
  if (real == declarado) return true;
  AnadeError(FormatoC(texto.formato, Registro(registro), real, declarado), celda);
  return false;
}

void CLectorRegistros::ErrorCampo(TextoCampo texto, std::string_view campo, Celda celda, int registro) {
  AnadeError(FormatoC(texto.formato, Registro(registro), std::string(campo).c_str()), celda);
}

bool CLectorRegistros::CompruebaIgual(TextoCampos texto, std::string_view campo, std::string_view referencia,
                                      Celda celda, int registro) {
  if (campo == referencia) return true;
  AnadeError(FormatoC(texto.formato, Registro(registro), std::string(campo).c_str(), std::string(referencia).c_str()),
             celda);
  return false;
}

std::shared_ptr<FuenteRegistros> CLectorRegistros::AbreFicheroLogico(const std::string& ruta, int i) {
  // The old stream goes first, as the new one reuses bufferLectura_.
  if (fichero != nullptr) std::fclose(fichero);
  fichero = nullptr;
  // Messages name the file being read.
  this->ruta = ruta;
  FILE* f = AbreFlujo(ruta.c_str());
  if (f == nullptr) FalloApertura(ruta, errno);
  rutaFichero_ = ruta;
  nombreFichero_ = DameNombreFichero(ruta.c_str());
  PosicionaFicheroLogico(f, i);
  // From the logical file's first record on, the reading goes through a
  // stream that fingerprints every byte it reads.
  auto huellas = std::make_shared<HuellasRegistros>(ruta);
  fuente_ = std::make_shared<FuenteRegistros>(::dup(fileno(f)), tamanoBuffer, esAscii != 0, huellas);
  constexpr std::size_t kBufferLectura = 256 * 1024;
  if (!bufferLectura_) bufferLectura_ = std::make_unique<char[]>(kBufferLectura);
  // PosicionaFicheroLogico has placed f; its offset becomes the start of the fingerprinted stream,
  // which gets its own duplicate descriptor so that closing f does not end it.
  const off_t inicio = ftello(f);
  FILE* g = inicio < 0 ? nullptr
                       : HuellasRegistros::AbreLectura(huellas, ::dup(fileno(f)), inicio, bufferLectura_.get(),
                                                       kBufferLectura);
  // fclose may change errno, so the cause is saved first.
  const int error = errno;
  std::fclose(f);
  fichero = g;
  if (g == nullptr) FalloApertura(ruta, error);
  return fuente_;
}

void CLectorRegistros::CierraFicheroLogico() {
  if (fichero != nullptr) std::fclose(fichero);
  fichero = nullptr;
}

void CLectorRegistros::FalloApertura(const std::string& ruta, int error) {
  const std::string texto = qz::texto::TextoErrno(error) + ": \n\n\"" + ruta + "\"";
  // A box when someone is there to read it; an unattended run must not
  // wait on one, so there the text goes to the ".error" file.
  if (interactivo == 1) qz::CuadroMensaje(texto, qz::TipoMensaje::Sencillo);
  else MuestraMensaje(texto.c_str(), 3);
  // AbreFicheroLogico goes on to use the stream without another check, so this call must not
  // return.
  TerminaProceso(-1);
}

}  // namespace qz::lectores
