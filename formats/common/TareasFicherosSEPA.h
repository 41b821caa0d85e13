// The file tasks shared by every viewer, the dispatchers, the record readers
// and the totals library: open a bank data file as a named norm (plain text
// or EBCDIC), read its fixed-length records, recognise its logical files,
// total them, validate fields, report messages, export reports to PDF and
// write the mobility information files.
//
// The class is free of any GUI: message boxes go through the message seam
// (platform/mensajes.h), file dialogs through the file-selection seam
// (SelectorFicheros.h), and programs are started through platform/proceso.
//
// Fatal errors: a structural or read error throws FinProceso (-1) after its
// message. In a viewer program (EstableceModoVisor(true)) it leaves the
// class's entry points, and the program's main ends the process with its
// code, as the viewers' callers expect from their exit codes. Anywhere else
// (the totals library, a test) the entry points catch it and return their
// error value (-1, false, a null array), so a bad data file never ends a
// program that only asked for its totals. The library never ends the
// process itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Kinds of the logical-file boundary test.
inline constexpr int PRIMER_REGISTRO = 1;
inline constexpr int ULTIMO_REGISTRO = 2;

// The element after the last total of a totals array (TotalesFicherosLogicos).
inline constexpr double CENTINELA_TOTALES = 813183536.0;
inline constexpr std::int64_t CENTINELA_TOTALES_ENTERO = 813183536;

// Record buffer: a record of at most 650 characters and its terminator.
inline constexpr int kLongitudMaximaRegistro = 650;
inline constexpr int kTamanoRegistroLeido = kLongitudMaximaRegistro + 1;
struct RegistroLeido {
  char texto[kTamanoRegistroLeido];
};

// Where a viewer would end the process: its exit code and the text reported.
class FinProceso : public std::exception {
 public:
  explicit FinProceso(int codigo) : codigo_(codigo) {}
  int Codigo() const { return codigo_; }
  const char* what() const noexcept override { return "fin de proceso"; }

 private:
  int codigo_;
};

class CTareasFicherosSEPA {
 public:
  CTareasFicherosSEPA();
  virtual ~CTareasFicherosSEPA();
  CTareasFicherosSEPA(const CTareasFicherosSEPA&) = delete;
  CTareasFicherosSEPA& operator=(const CTareasFicherosSEPA&) = delete;

  // --- Process-wide modes, set once by the program at start-up ------------

  // A viewer program: fatal errors leave the entry points for main. Off by
  // default.
  static void EstableceModoVisor(bool visor);
  static bool ModoVisor();
  // The SEPA viewers and the SEPA 19 dispatcher: batch messages are not
  // echoed on standard output and PDF start failures name the converter.
  // Off by default (the AEB and confirming viewers and the totals library).
  static void EstableceFamiliaSepa(bool sepa);
  static bool FamiliaSepa();
  // The ".error" files hold the messages of one run: the first message of a
  // run to a file empties it (in place, so it keeps its rights) and the
  // others of that run follow it. A viewer's process is one run; a program
  // that serves several requests in one process (the totals library) starts
  // a run for each.
  static void EmpiezaEjecucion();

  // --- Opening and reading -------------------------------------------------

  // Whether the file's first record is the first record of a logical file of
  // `norma`, read as it is or converted from EBCDIC. `longitudRegistro` 0
  // means 600; it is at most 650.
  bool AbreFichero(const std::string& norma, const char* ruta, char interactivo, int longitudRegistro);
  // The value for esAscii; sets ruta and esValido.
  char CompruebaTipoFichero(const char* ruta);
  // Reads the next record of `fichero` into the caller's 651-byte buffer,
  // skipping the line ends left over and empty lines, converting it from
  // EBCDIC when the file is not plain text. At the end of the file the buffer
  // keeps what it held and feof(fichero) is set. A read error is fatal.
  char* LeeRegistro(char* registro);
  RegistroLeido LeeRegistro();
  // The same reading, for a reader that keeps where each record lies: false
  // (and the buffer left as it was) when no record was left, *inicio the
  // offset at which the record's line begins. The record counter grows by
  // one either way, as with LeeRegistro.
  bool LeeRegistro(char* registro, off_t* inicio);
  // Opens a data file for reading with the class's large stream buffer
  // (one per object); null with errno set when it cannot be opened.
  FILE* AbreFlujo(const char* ruta);
  static std::string ConvierteEbcdic(std::string_view texto);
  // Blanks `ancho` bytes of `destino` and copies `origen` (one trailing LF,
  // then one trailing CR removed in place) into it; writes no terminator.
  static void CopiaCampo(char* destino, char* origen, int ancho);
  // The part of a path after its last '/'.
  static const char* DameNombreFichero(const char* ruta);
  // 1 when the path is an existing file that is neither a directory nor hidden.
  static int ExisteFichero(const char* ruta);
  // "<current directory>/TMP.MV", created when missing. When it cannot be
  // created the reason goes to "PeticionesMovilidad.log" and the process
  // ends with -1 (FinProceso outside a viewer).
  std::string DameDirectorioMovilidad();
  // Reports a text at level 1 information, 2 question, 3 stop, 4 warning: a
  // message box when interactive, else appended to TMP.MV/<file>.error.
  void MuestraMensaje(const char* texto, int nivel);
  // While on, messages are dropped: a reading that will be made again
  // from the start, by the usual way, whenever it would have said anything.
  void CallaMensajes(bool callar) { callado_ = callar; }
  // Reports a fatal record error and ends the process with -1.
  [[noreturn]] void ErrorRegistro(const char* texto, int ficheroLogico);
  // Closes the data file and ends the process with `codigo`.
  [[noreturn]] void TerminaProceso(int codigo);
  // The code of the last FinProceso an entry point caught (0: none).
  int UltimoCodigoFin() const { return ultimoCodigoFin_; }

  // --- Logical files and totals ---------------------------------------------

  // Whether `registro` is the first (tipo 1) or last (tipo 2) record of a
  // logical file of `norma`; may refine the member `norma` to the exact
  // sub-norm ("SEPA 19-14 PRES", "Confirming Importacion BBVA" ...).
  bool EsLimiteFicheroLogico(std::string_view norma, const char* registro, int tipo);
  // The number of logical files, or -1 after a structural or read error
  // (reported; a viewer ends with -1 instead). Keeps the offsets of every
  // logical file for the positioning and totals that follow.
  int CuentaFicherosLogicos(const char* ruta);
  // Leaves `f` (which becomes `fichero`) on the first record of logical file
  // `indice` (0-based) and restarts the record counter; at the end of the
  // file when there is no such logical file.
  void PosicionaFicheroLogico(FILE* f, int indice);
  // Totals arrays: calloc'ed, one element per logical file, then the
  // sentinel; the caller frees them with free. Null after a fatal error.
  double* DameImportesFicherosLogicos(const char* ruta);
  double* LeeImportesFicherosLogicos(const char* ruta, int columna, int ancho);
  // The same totals in exact cents, one per logical file: a double holds
  // every cent only up to 2^53 of them, fewer than the widest total fields
  // hold. Nothing after a fatal error.
  std::optional<std::vector<std::int64_t>> DameCentimosFicherosLogicos(const char* ruta);
  std::optional<std::vector<std::int64_t>> LeeCentimosFicherosLogicos(const char* ruta, int columna, int ancho);
  // Whole units (cents cut off), 64-bit, ended by CENTINELA_TOTALES_ENTERO.
  std::int64_t* DameImportesEnterosFicherosLogicos(const char* ruta);
  std::int64_t* LeeImportesEnterosFicherosLogicos(const char* ruta, int columna, int ancho);
  // One ISO 8601 date text per logical file in which the norm's date record
  // was found, in file order.
  void DameFechasCreacion(const char* ruta, std::vector<std::string>* fechas);
  // Layouts: 1 YYMMDD, 2 DDMMYY, 3 YYYYMMDD, 4 DDMMYYYY; "" for any other.
  static std::string FechaIso(std::string_view fecha, int tipoFecha);

  // --- Amounts --------------------------------------------------------------

  // A field of digits with two implied decimals: 00000000012345 is 123.45.
  static double ConvierteImporte(const char* texto, int ancho);
  // The same field in exact cents.
  static std::int64_t ConvierteImporteCentimos(const char* texto, int ancho);
  static double SumaImporte(const char* texto, int ancho, double acumulado);
  static double AcumulaImporte(const char* texto, int ancho, double acumulado);
  static double RestaImporteTexto(const char* texto, int ancho, double valor);
  static double RestaImportes(double a, double b);
  // An amount in cents as "%.2lf" writes it ("-1234.50"), exact however
  // large: a double holds every cent only up to 2^53 of them.
  static std::string TextoCentimos(std::int64_t centimos);
  // "000000123456" with decimals is "1.234,56".
  static std::string FormateaImporte(std::string importe, char conDecimales);
  // 1234567 is "1.234.567"; values up to 999, negatives included, as they are.
  static std::string FormateaNumeroMiles(std::int64_t valor);
  // Position of the last occurrence of `buscado`, or -1.
  static int BuscaUltimaAparicion(std::string_view texto, const char* buscado);

  // --- Field validators: on false *error receives a malloc'ed line that
  // names numeroRegistro; the caller frees it. On true it is untouched. ----

  bool ValidaNumerico(const char* campo, int ancho, char** error);
  // tipoFecha 3 YYYYMMDD or 4 DDMMYYYY; "00000000" means no date.
  bool ValidaFecha(const char* campo, int tipoFecha, char** error);
  static bool ValidaIBAN(std::string_view iban);
  // Spanish NIF, NIE or CIF in the first 9 characters.
  bool ValidaIdentificadorFiscal(const char* campo, char** error);
  bool ValidaIdentificadorFiscal(const char* campo, const char* /*sinUso*/, char** error) {
    return ValidaIdentificadorFiscal(campo, error);
  }
  // Check hook for free-text fields: accepts every text.
  static void CompruebaTexto(const char* /*texto*/, int /*ancho*/) {}

  // --- Reports, PDF export and mobility files ---------------------------------

  // Writes TMP.MV/<file>.movinfo with the creation date and total of every
  // logical file, or, given an error text, appends it to TMP.MV/<file>.error.
  void GeneraDatosMovilidad(const char* ruta, const char* error);
  // The form the AEB and confirming viewers call: the norm first.
  void GeneraDatosMovilidad(const std::string& norma, const char* ruta, const char* error);
  // The command that starts Java, from the viewer list in `directorio` (the
  // current directory when empty) or "LocalizaJava.txt".
  void LocalizaJava(const std::string& directorio, std::string* java);
  // Interactive export: asks where to save, converts, reports in boxes.
  void GeneraPDF(const char* nombre, std::string* texto, char horizontal);
  // Unattended export into TMP.MV; problems go to VuelcaInforme.log.
  void GeneraPDFDesatendido(std::string* ruta, std::string* texto, char horizontal, const char* error);
  // The same export with the data file read while the converter runs:
  // `lee` reads it and hands the report to the function it is given as it
  // is made (written to the intermediate text and, as it comes, to the
  // converter, which lays it out meanwhile); it returns true when that
  // report is the one to convert. False, leaving no text, no PDF and no
  // message behind, when the export must be made the usual way instead:
  // `lee` gave up, or the converter could not be started.
  bool GeneraPDFDesatendidoEnFlujo(std::string* ruta,
                                   const std::function<bool(const std::function<void(std::string_view)>&)>& lee,
                                   char horizontal);
  // The same for a report written in chunks (never held whole):
  // `informe` hands each chunk to the function it is given.
  void GeneraPDFDesatendido(std::string* ruta,
                            const std::function<void(const std::function<void(std::string_view)>&)>& informe,
                            char horizontal, const char* error);
  // Runs the viewer `programa` with each of its options on `ruta`.
  void EjecutaPruebas(const char* programa, const char* ruta);

  // --- Fields ---------------------------------------------------------------

  std::string normaReconocida;  // norm found by the last AbreFichero
  char esAscii = 1;             // 0: records are EBCDIC, converted on reading
  char esValido = 0;            // 1 once the type check found a first record
  char interactivo = 0;         // 1: message boxes; else the ".error" file
  std::string norma;            // norm in use (refined by the boundary test)
  std::string ruta;             // data file last checked
  FILE* fichero = nullptr;      // data file being read
  int tamanoBuffer = 601;       // record length + 1
  int numeroRegistro = 0;       // last record read (from the logical file after positioning)

 private:
  struct Mapa;

  // Reads one line into `registro` with the skipping rules; its start offset
  // goes to *inicio when given. False when nothing new was read (end of file:
  // the buffer is unchanged). A read error is fatal.
  bool LeeLinea(char* registro, off_t* inicio);
  void ConvierteRegistro(char* registro) const;
  // Runs `accion`, turning a FinProceso into `valorError`.
  template <typename F, typename T>
  T Protege(F&& accion, T valorError);
  [[noreturn]] void ErrorEstructural();
  FILE* AbreLectura(const char* ruta);
  void CierraFichero();
  bool UsaMapa(FILE* f) const;
  std::vector<std::int64_t> CentimosFicherosLogicos(const char* ruta, int columna, int ancho);
  std::vector<std::int64_t> CentimosPorNorma(const char* ruta);
  // The date of each logical file, empty where its date record is missing.
  std::vector<std::string> FechasPorFicheroLogico(const char* ruta, bool* normaConFechas);
  void EscribeError(const std::string& nombre, const std::string& texto);
  struct Conversion;
  Conversion PreparaConversion(const std::string& nombre, const std::string& directorio,
                               const std::string& rutaFichero, char horizontal);
  // The log line of a conversion that did not start or failed.
  void RegistraFalloConversion(const std::string& comando, bool iniciado, int codigo, const std::string& sistema);

  std::unique_ptr<Mapa> mapa_;
  RegistroLeido registroPropio_{};  // buffer of the by-value LeeRegistro
  int ultimoCodigoFin_ = 0;
  bool callado_ = false;
};

// Free forms of the helpers the readers also call without an object.
const char* DameNombreFichero(const char* ruta);
bool ValidaLetraNIF(char* identificador);
bool ValidaDigitoCIF(char* identificador);
char* QuitaBlancosIzquierda(char* texto);
char* QuitaBlancosDerecha(char* texto);
