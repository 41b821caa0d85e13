// The signed-file workflow: the profile store extended with everything that
// works on the data and signature files of a signing application (states,
// signing, enabling, answers, moves, lists, hashes, mail).
//
// Nothing here keeps state between calls: every program recomputes states
// and lists from the profile files and the files present in the shared
// application directories, so several programs on several machines can work
// on the same applications. An object is used on one thread at a time; its
// two message members carry the reason of the last refusal back to the
// caller, and its secure-log member receives one record per state change.
//
// Paths are built with '/'. Configured paths may still hold '\' (profiles
// written elsewhere): the resolvers treat both alike.
//
// The members are grouped below by subject, one section each; the sources
// follow the same grouping (one or a few .cpp files per section). Shared
// record types and fixed names live in RegistrosFlujo.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/RegistrosFlujo.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"

class CFicherosAplicacionQZ : public CPerfilesQZ {
 public:
  // ===== The object (FicherosAplicacionQZ.cpp) ===========================

  // Reads the verification-cache switch (registry value "UsaCache" under the
  // product key + ".600"): on when the value is a non-zero number that fits
  // in 32 bits; off when the key, the value or a readable number is missing.
  CFicherosAplicacionQZ();
  ~CFicherosAplicacionQZ() override;
  CFicherosAplicacionQZ(const CFicherosAplicacionQZ&) = delete;
  CFicherosAplicacionQZ& operator=(const CFicherosAplicacionQZ&) = delete;

  // The user one of whose certificates has this DN (exactly or by its
  // values): 1 with the alias in `usuario`, or 0 with `usuario` untouched.
  int DameUsuarioDN(const std::string& dn, std::string& usuario);
  // Appends to `usuarios`, in profile order, the aliases of the users of any
  // type holding a certificate with this DN (and this serial number when one
  // is given); with an application, only users that have exactly one
  // relation with it. Each text may be null. Returns how many were appended.
  int DameUsuariosDN(const char* dn, const char* numeroSerie, std::vector<std::string>& usuarios,
                     const char* aplicacion);

  // ===== Application directories and file naming =========================
  // (DirectoriosAplicacion.cpp, NombresFicheros.cpp)
  //
  // Resolvers never fail loudly: a path they cannot resolve comes back as it
  // was given (or empty, where said).

  // The part of a path behind its last '/' (else its last '\'); the whole
  // path when it has neither.
  static std::string_view NombreFichero(std::string_view ruta);
  // The part of a name behind its last '.'; the whole name when it has none.
  static std::string_view ExtensionFichero(std::string_view nombre);
  // 1 with the path up to and including its last '\' (else its last '/') in
  // `directorio`; 0 with `directorio` untouched when it has neither.
  static int DirectorioDatos(std::string_view ruta, std::string& directorio);
  // 1 when a file or directory of the application is at the path (reached
  // as AbreSinEnlaces allows: a link that a member may have put there, a
  // FIFO or a device is not one), else 0.
  static int ExisteFichero(std::string_view ruta);
  // True when the path exists and is not a directory.
  static bool DirectorioTieneFicheros(std::string_view ruta);

  // A configured path (a directory, a file, or a directory ending in a file
  // mask) to its directory: an existing directory as it is (one trailing
  // separator removed), an existing file's directory, or for a path with
  // '*' that names nothing the nearest existing directory above the mask
  // ("/datos/*.txt" gives "/datos", "/*.txt" gives "/"). Anything else comes
  // back unchanged.
  static std::string DirectorioPath(std::string_view ruta);
  // The same into `directorio`; its length, 0 for a null path.
  static int DirectorioPathNue(const char* ruta, std::string& directorio);
  // The resolver of the application directories: one trailing separator
  // removed; a directory as it is; a file's directory; a missing path's
  // directory part when that is an existing directory (a mask or a file
  // still to come), the path itself when that part does not exist either
  // (a directory still to be created); empty when something that is not a
  // directory is in the way.
  static std::string DirectorioPathDefinitivo(std::string_view ruta);

  // True when the application's data and signature files already lie in its
  // sending directory (an emission application with a sending directory and
  // a sending mode whose data mask and signature files are found there).
  static bool AplicacionEnDirEnvio(const t_Aplicacion& aplicacion);
  // The application's data directory, data search path (the data path with
  // its mask) and signature directory: 'O' for the configured directories,
  // 'E' when all three are the sending directory.
  static char DirectoriosAplicacion(const t_Aplicacion& aplicacion, std::string& datos, std::string& busqueda,
                                    std::string& firmas);
  // The single-directory queries of the older interface: the data path (or
  // "SEND/*.*" once the files lie in the sending directory) and the
  // signature directory (or the sending directory).
  static std::string DameDirectorioDatos(const t_Aplicacion& aplicacion);
  static std::string DameDirectorioFirmas(const t_Aplicacion& aplicacion);
  // 2 when the application's files lie in the sending directory, else 0
  // (DameDirectorioFirmaas: else 1).
  static int DameDirectorioDatoos(const t_Aplicacion& aplicacion);
  static int DameDirectorioFirmaas(const t_Aplicacion& aplicacion);

  // The signature file of a data file: SIG/X.p7b (PKCS#7 attached, or no
  // user given), SIG/X.U.p7b (PKCS#7 detached, one per signer), SIG/X.xsig
  // (XAdES), empty for any other mode; SIG/X for a reception application,
  // where X already names the received signature. Empty when the
  // application is unknown.
  void FicheroFirma(const std::string& aplicacion, const std::string& usuario, const std::string& fichero,
                    std::string& salida);
  // DATA/X; `salida` untouched when the application is unknown.
  void FicheroDatos(const std::string& aplicacion, const std::string& fichero, std::string& salida);
  // The data file a signature file belongs to (F.dat.ANA.p7b, F.dat.p7b and
  // F.dat.xsig give F.dat); `salida` untouched when the name is a data file,
  // already is `salida`, or the application is unknown.
  void FicheroDatosCorrespondienteAFirma(const std::string& aplicacion, const std::string& firma,
                                         std::string& salida);
  // Looks the data file up in the enabling file of a received application
  // (verified, its content kept as APP.txt beside it): 1 with its data path
  // and the path of its first signature file, else 0. Names in the enabling
  // file that are not plain file names are refused.
  int FicheroDatosFirmaRecepcion(const std::string& aplicacion, const std::string& nombre, std::string& datos,
                                 std::string& firma);

  // True when the name is no data file of an emission application: a leading
  // part of APP.p7b (the enabling file), or a signature file by its
  // extension for the mode ("xsig" for XAdES, "p7b" for PKCS#7), or any name
  // for a mode of neither kind.
  static bool EsFichFirma(std::string_view nombre, std::string_view aplicacion, std::string_view modo);
  // True when the name is a leading part of one of the application's own
  // files: APP.p7b, APP.quillex, APP.txt, APP.Rec.Acept.p7b,
  // APP.Rec.Recha.p7b, APP.ValEmiRec.p7b.
  static bool EsFichAuxiliar(std::string_view nombre, std::string_view aplicacion);
  // "verde", "ambar" or "rojo" for a state text (any letter case).
  static std::string ColorEstado(std::string_view estado);

  // ===== Application file lists (ListasFicheros.cpp) =====================

  // True when the file DIR/FILE is held by another program (a lock on it) or
  // changes during a one-second pause: another file in its place, another
  // size, modification or change time, or (for a file changed within two
  // seconds of the first look, or dated later) another content; each such
  // file is logged under the application's name.
  bool FicheroOcupado(const std::string& fichero, const std::string& directorio, const std::string& aplicacion);
  // The same test for many files of one directory with a single pause:
  // every file is looked at (and the recent ones hashed), the pause is
  // taken once, every file is looked at again. One flag per name, in order.
  std::vector<bool> FicherosOcupados(const std::vector<std::string>& ficheros, const std::string& directorio,
                                     const std::string& aplicacion);
  // The data files of an application with the name of the signature file
  // that goes with each, leaving out directories, hidden files, signature,
  // auxiliary and busy files; a hash-list application lists APP.hash alone;
  // a received application lists what its enabling file names. Entries in
  // directory order (or enabling-file order) in *salida (free() it). The
  // count; 0 for none or an error (logged); -1 when the enabling file
  // cannot be read. The user is not looked at.
  int DameFicherosAplicacionQZ(const char* aplicacion, t_FicheroAplicacion** salida,
                               const t_Usuario* usuario = nullptr);
  // Full paths of every data file of the application and of the signature
  // files of it that exist, for the server's listing: data count +
  // signature count + 1, or -1 (after a message) when the application is
  // unknown or has no users. `habilitacion` receives the enabling file of an
  // enabled application.
  int DameTodosLosFicherosAplicacionQZ(const std::string& aplicacion, std::vector<std::string>& datos,
                                       std::vector<std::string>& firmas, std::string& habilitacion);

  // ===== File hashes and hash lists (HuellaFichero.cpp, ListasHuellas.cpp)

  // The hash of a file with one of the kCalg* algorithms (another number
  // gives an empty text) as kFormatoHexadecimal (lowercase byte pairs
  // separated by blanks) or kFormatoBase64 text (another format gives an
  // empty text). 0, or the platform error number with "<path> <system
  // text> No se ha podido calcular el hash." in `error`.
  static unsigned long CalculaHashFichero(const std::string& ruta, unsigned algoritmo, std::string_view formato,
                                          std::string& huella, std::string& error);
  // The same for C callers: the text is allocated with malloc into *huella
  // (freed by the caller), the error text goes into a buffer of at least
  // 256 bytes.
  static unsigned long CalculaHashFichero(const char* ruta, unsigned algoritmo, const char* formato, char** huella,
                                          char* error);

  // Compares the files named in the application's hash list APP.hash (in its
  // data directory) with their hashes now. Appends the names of the list to
  // `listados` and those whose hash differs to `cambiados`; `cuenta` is the
  // number of files hashed. With `solo`, only that entry is checked.
  // Without it, a data file of the directory that the list does not name
  // also fails the check. Failures are explained in `mensaje`, which is
  // written to the secure log and the console. True when every checked file
  // hashed and matched.
  bool CompruebaHashTodosLosFicheros(std::string& mensaje, int& cuenta, const t_Aplicacion& aplicacion,
                                     std::vector<std::string>& listados, std::vector<std::string>& cambiados,
                                     const std::string& solo = {});
  // The last component of the directory a path resolves to, + ".hash".
  static std::string DameNombreFicheroVisorHuellas(std::string_view ruta);
  // True for a directory entry that belongs in the hash list of the
  // application APP: not the list itself, no signature file (by either
  // extension), none of the application's own files (EsFichAuxiliar, the
  // ".DES" marker) and no compressed or encrypted copy (".cmp", ".cif").
  // Hidden entries and directories are the caller's to leave out.
  static bool EsFicheroDeListaHuellas(std::string_view nombre, std::string_view aplicacion);

  // ===== File states and joint-signature rules ===========================
  // (state tables, a user's file state, joint-signature rules, completeness
  // of a data file)
  // (EstadosFlujo.h, EstadoFicheroUsuario.cpp, ReglasMancomunadas.cpp,
  // EstadoFichero.cpp)
  //
  // Amounts are a data file's total as the totals library gives it for the
  // application's viewer (dameTotales): euros, -1 when the file could not be
  // read as that norm, -100 when the viewer gives no total (no amount rule
  // can then be applied, and none stops the file). They are compared in
  // whole cents. An amount of -1 never meets an amount limit or a condition
  // with a maximum amount. `firmantes` are the users whose valid signatures
  // the file carries, as DameFirmantesFichero names them. The reasons of a
  // refusal go to the secure log under the application's name.

  // What the user of `relacion` may do with a data file of the application
  // (a file state, an index of TextosEstadosFichero): signed (1) or signed
  // against the rules (2: before the automatic signer, against the joint
  // conditions, the signing order, or a hash list that no longer matches);
  // or else enabled (7), automatic signer (5), waiting for the automatic
  // signer (3), the joint conditions (10, 8, 9, 7, 5), the amount limits
  // (10 the file is not of the norm, 12 over the limit), the signing order
  // by level (3), the group already signed (9), enabled (7) or may sign (5).
  int DameEstadoFicheroUsuario(double importe, const t_Aplicacion& aplicacion,
                               const t_RelUsuarioGrupoAplicacion& relacion, const std::vector<std::string>& firmantes);
  // How many members of the group of the application are among `firmantes`.
  // `minimoAlcanzado`: the group asks no minimum, or the count reaches it;
  // `comparacionMaximo`: -1 when the group has no maximum, else 0, 1 or 2
  // for a count below, at or above it. An empty group name, or a group that
  // is not in the profiles, gives 0 and leaves both untouched.
  int NumeroFirmasGrupo(const std::string& aplicacion, const std::string& grupo,
                        const std::vector<std::string>& firmantes, bool& minimoAlcanzado, int& comparacionMaximo);

  // --- Joint-signature rules (ReglasMancomunadas.cpp) ---
  //
  // A condition names users, how many of them must sign and the largest
  // amount (whole euros, 0: any) it applies to; an application's conditions
  // are tried in the profile file's order.

  // The joint conditions of a signing application for a data file and one
  // user (or none): -1 the signers could not be read, or `importe` < 0; 0
  // the user has signed (*usuarioFirmado = 1), or takes part in an applying
  // condition that is not met; 1 a condition is met; 2 the user takes part
  // in no applying condition (or there is none); 10 a condition with a
  // maximum meets a file that could not be totalled; 11 the file's XAdES
  // signatures could not be checked. `importe` stands until
  // the first condition with a maximum, which takes the file's own total.
  // `ignorado` is not read.
  int VerificaCondicionesMancomunadoEmision(const char* usuario, const std::string& aplicacion,
                                            const std::string& fichero, double importe, int* usuarioFirmado,
                                            const char* ignorado = nullptr);
  // The same with the file's own total.
  int VerificaCondicionesMancomunadoEmision(const char* usuario, const std::string& aplicacion,
                                            const std::string& fichero, int* usuarioFirmado, const char* ignorado);
  // An older form of the check, from the candidates' own signature files
  // and the caller's amount: 0 the user has signed (*usuarioFirmado = 1,
  // his signer's DN in `sujeto`) or nobody of an applying condition has;
  // 1 a condition is met; 2 a condition did not apply to the amount and no
  // later one was without signers; -1 a candidate's signature is not
  // valid.
  int VerificaCondicionesMancomunadoEmisionBis(const char* usuario, const std::string& aplicacion,
                                               const std::string& fichero, double importe, int* usuarioFirmado,
                                               std::string* sujeto);
  // Which of `candidatos` have validly signed the data file (their own
  // signature, certificate checks included): appended to `firmados` (which
  // is emptied first) with their signer's DN appended to `sujetos`; a
  // candidate whose signature file is there but not validly his is
  // appended with an empty DN. The number of valid ones; -1 when a
  // candidate's signature was not valid.
  int DameFirmantesMancomunadoEmision(const std::string& aplicacion, const std::string& fichero,
                                      const std::vector<std::string>& candidatos, std::vector<std::string>& firmados,
                                      std::vector<std::string>& sujetos);
  // 1 when the condition applies to the data file's total and enough of its
  // users are among `firmantes`, else 0.
  int VerificaCondicionMancomunado(const t_Aplicacion& aplicacion, const std::string& fichero,
                                   const t_Condicion& condicion, const std::vector<std::string>& firmantes);
  // The same for a received data file, its signers read from the received
  // signature files `firmas` (names in the signature directory) and taken
  // as the remote users holding their certificates (certificate checks of
  // the application included): 1 met, 0 not, -1 a signature could not be
  // checked.
  int VerificaCondicionMancomunadaRecepcion(const t_Aplicacion& aplicacion, const std::string& fichero,
                                            const std::vector<std::string>& firmas, const t_Condicion& condicion);

  // --- Completeness of a data file and the state by names (EstadoFichero.cpp)

  // Whether a data file carries every signature its application asks for,
  // validly: 0 signatures missing (also with no signer at all), 1 complete,
  // 2 against the rules (signed before the automatic signer, a hash list
  // that no longer matches, a signer over his amount limit, the signing
  // order broken, a group over its maximum). The users counted are the
  // local ones of a signing application and the remote ones of a receiving
  // one. A file that could not be totalled (-1) is not complete while a
  // signer's limit depends on its amount; nor is any file while the
  // relations cannot be read.
  int DameEstadoFichero(double importe, const t_Aplicacion& aplicacion, const std::vector<std::string>& firmantes);
  // The file state (an index of TextosEstadosFichero) of the data file
  // `fichero` for the user, given the names alone: the user's own signature
  // is checked here, the amount is the file's total, groups are judged by
  // their group state. `sujeto` receives the DN of the user's signer;
  // without it the verification cache may answer. 0 for an application
  // that is not in the profiles.
  int DameEstadoFicheroAplicacionUsuarioQZ(const std::string& aplicacion, const std::string& usuario,
                                           const std::string& fichero, std::string* sujeto = nullptr);

  // ===== Signer listing and signature verification =======================
  // (signers of a data file, the verification cache, XAdES verification
  // through the console program)
  // (FirmantesFichero.cpp, CacheFirmas.cpp, VerificacionXades.cpp)
  //
  // A missing signature or data file is no error: the file is not signed.

  // The signers of a data file (or of the data file a signature file
  // belongs to): PKCS#7 attached (X.p7b, all its signers), detached (every
  // X.*.p7b, one signer each) or XAdES (X.xsig, through ConsolaFirmas).
  // Each signer is appended to `usuarios` as the application's user holding
  // its certificate (DN and serial number; "¿?" when none does, or when the
  // holder has two relations with the application) and to `sujetos` as its
  // subject DN; `importe` receives the amount line of a XAdES check. The
  // arrays are appended to, not cleared. An attached signature whose data
  // file is missing recreates it from the signed content. The number of
  // signers; 0 for none (or a name that is not a plain file name); a
  // negative code of the check when a signature does not verify (the reason
  // is logged): -11 to -15 as the crypto library gives them, -1 otherwise;
  // qz::flujo::kFirmasSinComprobar when XAdES signatures could not be
  // checked at all (the reason is logged and in m_sUltimoMensajeFirma).
  int DameFirmantesFichero(const std::string& fichero, const std::string& aplicacion,
                           std::vector<std::string>& usuarios, std::vector<std::string>& sujetos, std::string& importe);
  // The amount the signing rules judge a data file by: the amount line a
  // XAdES check gave (`importe` of DameFirmantesFichero) when there is one,
  // else the total the application's viewer reads from the data file
  // `rutaDatos`; -1 when it cannot be read.
  static double ImporteFichero(const t_Aplicacion& aplicacion, const std::string& importe,
                               const std::string& rutaDatos);
  // Whether the user's own signature on a data file of a signing application
  // is valid, certificate checks of the application included: 1 or 0. With
  // `invalida`, a signature that does not verify or whose certificate fails
  // the checks gives 0 with *invalida = 1 (callers read it first). `sujeto`
  // receives the matching signer's DN. `xadesSinComprobar` is set (and 0
  // returned, nothing invalid) when the console program could not check
  // the signatures (it could not start, or the XML-signature service could
  // not be asked or could not check them). `noVerifica` tells the two kinds
  // of invalid apart: 1 when the signature file itself does not verify, 0
  // when it verifies (a rejected certificate leaves it 0). With the cache on
  // (m_iUsaCache) and no `sujeto`, an earlier answer for the same
  // application, user and file is reused while both files keep their size
  // and modification time.
  int VerificaFirmaEmision(const std::string& aplicacion, const std::string& usuario, const std::string& fichero,
                           int modoAttached, int* invalida = nullptr, std::string* sujeto = nullptr,
                           int* xadesSinComprobar = nullptr, int* noVerifica = nullptr);
  // The file state of a received PKCS#7 file for one user: 1 signed by him,
  // 2 a signature that does not verify or a certificate that fails the
  // application's checks, 6 the files came encrypted or compressed and are
  // not decrypted yet (detached), 0 not signed by him. `sujeto` receives
  // his signer's DN.
  int DameEstadoFicheroAplicacionRecepcion(const t_Usuario& usuario, const std::string& aplicacion,
                                           const std::string& fichero, const std::string& nombreFirma,
                                           std::string* sujeto = nullptr);
  // Empties the process-wide verification cache.
  static void QZ_AUF_EliminaCache();

  // Runs "ConsolaFirmas -QZ<app> -V -F<firma> -M<sello>" (a 17-digit UTC
  // time stamp) and reads its control file DIR/TMP.XD/<firma>.<sello>.ctrl:
  // the result code (the first two characters), each "S "/"N " line's DN
  // into `firmantes` and the "I " line's amount into `importe`; the control
  // file and the console's temporary file are deleted. The number of
  // signers (0 when the control file cannot be read); -1 when the console
  // reported a failure (its text in the log and in m_sUltimoMensajeFirma);
  // 11 when the check could not be made: the console could not be started,
  // or it could not ask the service or the service could not check (it
  // ended with 4; the record says so and why, taken from its output, never
  // that a signature is incorrect). *cuenta gets the number of signers, -1
  // on any failure: it alone tells 11 signers from a check not made.
  // `rutaDatos` is not used.
  int VerificarFirmasFicheroXADES(const std::string& nombreFirma, const std::string& rutaDatos,
                                  std::vector<std::string>& firmantes, int* cuenta, const std::string& aplicacion,
                                  const std::string& directorio, std::string& codigoResultado, std::string& importe);
  // The file state of a received XAdES file for one user, from
  // "ConsolaFirmas -QZ<app> -V -F<fichero>" and its control file
  // DIR/TMP.XD/<fichero>.ctrl (left in place): 1 signed by him, 2 a signer
  // the profiles do not know (before his own line) or a failed check, 10
  // not of the application's norm, 11 the check could not be made (no
  // XML-signature service, or it could not check), 0 not
  // signed (also when the console cannot be started or leaves no control
  // file), -1 the control file could not be read to its end. A user with no
  // certificate asks for the known signers' DNs, appended to `firmantes`.
  int DameEstadoFicheroAplicacionRecepcionXADES(const t_Usuario& usuario, const std::string& aplicacion,
                                                const std::string& directorio, const std::string& fichero,
                                                std::string& codigoResultado, std::vector<std::string>* firmantes);

  // ===== Application and group states, checking an enabled application ===
  // (EstadoAplicacion.cpp, CompruebaHabilitado.cpp, EstadoGrupos.cpp)
  //
  // Nothing is stored: every call works from the profiles and the files on
  // disk at that moment (states are the numbers of EstadosFlujo.h).

  // The state of an application (an index of TextosEstadosAplicacion), from
  // its answer files (emission-reception validation, acceptance,
  // rejection, each with its signer's certificate checked), its enabling
  // file (re-checked against the directories), and otherwise the
  // signatures of its data files: every file complete 3 (13 in attached
  // mode 2), one invalid 2, some signed 1, none 0; no data file 11; a
  // reception application with nothing received 7. -100 when the
  // application is not in the profiles, -101 when the applications profile
  // file cannot be opened. An enabled application whose files cannot be
  // searched is reported as missing data files (14), never as enabled.
  int DameEstadoAplicacion(const std::string& aplicacion);
  // Why the last DameEstadoAplicacion could not tell the state: XAdES
  // signatures it depends on could not be checked (the XML-signature
  // service did not answer or refused the check), one record a signature
  // file, as the secure log has it; empty when the state it returned holds.
  // That state then counts those signatures as missing (1, or 23 for an
  // enabled application): a program shows kTextoEstadoAplicacionSinComprobar
  // instead of its text (TextoEstadoAplicacion).
  const std::vector<std::string>& FirmasSinComprobar() const { return m_vFirmasSinComprobar; }
  // The text to show for `estado`, the last DameEstadoAplicacion's result:
  // kTextoEstadoAplicacionSinComprobar when it could not tell the state,
  // else its entry of TextosEstadosAplicacion (TextosEstadosAplicacionSinAcentos
  // when `sinAcentos`); empty for a number outside the table. Compiled into
  // the program that shows it, as the tables are.
  std::string TextoEstadoAplicacion(int estado, bool sinAcentos = false) const {
    if (!m_vFirmasSinComprobar.empty()) return kTextoEstadoAplicacionSinComprobar;
    if (estado < 0 || estado >= qz::flujo::kNumEstadosAplicacion) return {};
    return sinAcentos ? TextosEstadosAplicacionSinAcentos[estado] : TextosEstadosAplicacion[estado];
  }
  // Why the applications profile file cannot be opened for reading (an
  // errno value), or 0 when it opens; its path in `ruta`.
  int ErrorPerfilAplicaciones(std::string& ruta);
  // The state of a signer group of the application for one data file (or
  // all of them, `fichero` null): 0 the application is not in the profiles;
  // 1 signatures of the group missing; 2 complete (also a group without
  // its record, and a signing application without data files); 3 waiting
  // for a signer of a higher level outside the group (in signing order);
  // 4 received files still encrypted or compressed; 5 a member's signature
  // is invalid. Groups that wait on each other are each looked at once
  // per call.
  int DameEstadoGrupoAplicacion(const std::string& aplicacion, const std::string& grupo, const char* fichero);
  // One row per group of the application and per signer without a group,
  // in the order of the relations, appended to the three lists: "GRUPO"
  // with the group state (11 when there is no data file), or "USUARIO"
  // with the user's file state (emission: local and automatic signers;
  // reception: remote users; 11 when there is no data file). Users that
  // are not in the profiles give no row. The size of `tipos` afterwards.
  int DameEstadoGruposUsuarios(const std::string& aplicacion, std::vector<std::string>& tipos,
                               std::vector<std::string>& nombres, std::vector<unsigned char>& estados);
  // Compares the directories of an enabled application with its enabling
  // file (read with *estado handed to the reader as the state): 1 they
  // match (*estado 4, or 9 when an entry was enabled without all its
  // signatures); 0 a difference, *estado 14 a data file missing, 15 the
  // enabling file unreadable or a signer changed, 22 a signature wrong, 23
  // a signature missing, 24 a file or signature added; -1 a directory
  // could not be searched (*estado untouched). Each difference is written
  // to the secure log and the console.
  int CompruebaBienHabilitado(const t_Aplicacion& aplicacion, int* estado);
  // The older checks, with the same results and states: the directories
  // of DameDirectorioDatos and DameDirectorioFirmas, and each recorded
  // signature file verified itself (PKCS#7 by the certificate library,
  // XAdES through ConsolaFirmas) instead of the signers compared with the
  // record: *estado 14 a data file missing (nothing written), 23 a
  // signature file missing or (XAdES) not all the signatures needed, 22 a
  // signature that does not verify or could not be checked. What the
  // directories hold besides is checked as CompruebaBienHabilitado does.
  int CompruebaBienHabilitadoo(const t_Aplicacion& aplicacion, int* estado);
  // Whether the certificate of the (first) signer of a signed file holds
  // by the application's checks: -10 no such file, -20 not a valid
  // attached signature, else ValidaCertificadoAplicacion's answer.
  static int CompruebaValidezCertificadoFichero(const t_Aplicacion& aplicacion, const std::string& ruta);

  // ===== Signing and signed comments =====================================

  // --- Signing a data file (FirmaFicheros.cpp) ---
  //
  // Whether the user may sign at all (file state, level, joint rules,
  // amount) is the caller's decision. Every signature and every failure is
  // written to the secure log under the application's name. A signature
  // file that holds several signers (attached modes) is updated under a
  // lock held across reading and replacing it, so two users signing the
  // same file at once both end up in it.

  // Signs the data file `fichero` (a name as the file list gives it) of an
  // emission application for `usuario` with `id`: attached modes write or
  // co-sign X.p7b (PKCS#7) or X.xsig (XAdES, through ConsolaFirmas);
  // detached PKCS#7 writes X.<usuario>.p7b. >= 1 signed; -1 failure (the
  // signature directory cannot be created, a mode that cannot sign, a
  // failed XAdES request); -200 a second signature in a single-signature
  // XAdES mode; another negative code of the crypto library. On every
  // failure its reason is in m_sUltimoMensajeFirma (empty only when the
  // user cancelled at the service).
  int FirmaFicheroQZ(KR_CERT_ID* id, const std::string& aplicacion, const std::string& usuario,
                     const std::string& fichero);
  // Has ConsolaFirmas sign `fichero` (a data file, or its X.xsig to add a
  // signature) through the XML-signature service, as the holder of `id`:
  // ConsolaFirmas -QZ<app> -F"<fichero>" -A"<usuario>" -DN"<dn>". 1 signed;
  // -1 not, with the reason in m_sUltimoMensajeFirma ("Operación cancelada"
  // when the user cancelled at the service), or shown when the program
  // cannot start. `rutaDatos` is the application's configured data path,
  // whose directory holds TMP.XD with the request's control file (read for
  // the reason and removed). `otro` is not read.
  int FirmarFicheroXAdES(KR_CERT_ID* id, const std::string& aplicacion, const std::string& usuario,
                         const std::string& fichero, const std::string& rutaDatos, KR_CERT_ID* otro = nullptr);
  // The automatic signer's run (FirmaAutomatica.cpp): signs, as `usuario`
  // with his first certificate found in the stores, every file of the
  // application that his file state lets him sign (5 may sign, 2 invalid
  // signature), then, with `habilitar` and when his first relation allows
  // it and the application enables automatically, enables the application,
  // moves its files to the sending directory, runs its post-enabling
  // command and mails its notice address. `informe` (may be null) gets the
  // report: an error of the first steps replaces its content, the summary
  // lines are appended. The number of files signed (plus 1 when enabled);
  // 0 nothing to sign; -1 a file's present signatures are invalid; -100 not
  // a signing application, or a hash-list one; -101 unknown user, or not
  // local; -103 no certificate of the user found; another negative code of
  // signing or enabling.
  int FirmaFicherosAplicacion(const std::string& aplicacion, const std::string& usuario, int habilitar,
                              std::string* informe);
  // The identity of the user's signature on a data file (the caller
  // releases it): attached, the first signer holding one of the user's
  // certificates (its index); detached, the user's own signature file
  // (>= 0). -1 unknown application or not among the signers; -2 unknown
  // user; another negative code of the crypto library.
  int DameCertificadoFirma(const std::string& aplicacion, const std::string& usuario, const std::string& fichero,
                           KR_CERT_ID* id);
  // Verifies the signature file `firma` of the data file `datos`: the
  // number of signers (attached) or 1 (detached) when it verifies, `dn`
  // (may be null) is one of its signers and every signer's certificate
  // passes the application's checks; 0 `dn` is not a signer; -1 it does not
  // verify; -2 a certificate outside its dates, -3 revoked, -4 chain not
  // trusted. The signer subjects go to `sujetos` when given.
  static int VerificarFirma(const t_Aplicacion& aplicacion, const std::string& datos, const std::string& firma,
                            const char* dn, std::vector<std::string>* sujetos);

  // --- Deleting or moving signature and companion files (FirmaFicheros.cpp)

  // Deletes a file (no destination) or moves it into `destino` under its
  // own name, replacing a file there, durably. True when done, else false
  // with the reason in errno.
  static bool BorraMueveFichero(const std::string& ruta, const char* destino);
  // The same for the signature file of a data file (FicheroFirma).
  bool EliminaMueveFirmaFicheroQZ(const std::string& aplicacion, const std::string& usuario,
                                  const std::string& fichero, const char* destino);
  // The same, errors ignored, for every compressed and encrypted form
  // (.cmp, .cif, .cmp.cif) of a data file and of its signature file of the
  // user (empty for an attached application) in the configured signature
  // directory; for a received application, of the data file in the
  // signature and the data directory.
  void EliminaMueveFicheroCmpCif(const std::string& aplicacion, const std::string& usuario,
                                 const std::string& fichero, const char* destino);

  // --- Signed comments (ComentariosFirmados.cpp) ---

  // Stores the comment of the user holding the certificate `dn` on a data
  // file of the application, signed (attached PKCS#7 of the three-line
  // text: user, time stamp, comment or "- SIN OBSERVACIONES -", with its
  // zero byte) in <log directory>/log/Comentarios/<fichero>.<user>.<stamp>.com.p7b.
  // 1 stored; 0 the certificate is not valid or the user declined to sign
  // with an expired or not yet valid one; -20 the file could not be
  // written; -100 no user has that DN; -101 not a local user; another
  // negative code of signing; the crypto library's error number when the
  // certificate is not found. Failures are shown in a message box.
  // `ruta`, when given, receives the comment file's path. `alias`, when
  // given, is the logged user the comment is stored and signed under (two
  // profiles may hold the same certificate); that user's profile must hold
  // the certificate `dn`. Without it the user is the first one with `dn`.
  int ComentarFicheroQZ(const std::string& dn, const std::string& fichero, const std::string& aplicacion,
                        const std::string& comentario, std::string* ruta = nullptr, const std::string& alias = {});

  // The certificate checks an application asks for (ValidaCertificado.cpp):
  // 1 valid; -1 outside its validity dates (always checked); -2 revoked or
  // revocation not checkable (with revocation checks); -3 chain not trusted
  // (with chain checks).
  static int ValidaCertificadoAplicacion(const t_Aplicacion& aplicacion, KR_CERT_ID* id);

  // ===== Enabling, enabling-file readers and reception answers ===========

  // --- Enabling-file readers (LectoresHabilitacion.cpp) ---
  //
  // Enabling, acceptance, rejection and validation files are attached
  // PKCS#7 signatures over a CR LF text and its terminating zero byte. The
  // readers verify them in memory: no content file is written beside a
  // file that other programs share.

  // The signed content of such a file: its length, with the bytes as signed
  // (the zero byte included) in `contenido` and the signer's DN in
  // `firmante`; -1 when the file does not exist; the certificate library's
  // negative code when it does not verify. Nothing is cut.
  static int DameInformacionHabilitacionFichero(const std::string& ruta, std::string& firmante,
                                                std::string& contenido);
  // The same for the file an application's state calls for: in state 5
  // (reception accepted) its acceptance file, in state 6 (reception
  // rejected) its rejection file, in any other its enabling file, in its
  // signature directory (the sending directory once its files lie there).
  // `ruta`, when given, receives the path read. An application that is not
  // in the profiles reads as a missing file (-1).
  // Estado -1 asks for the application's state to be computed first.
  int DameInformacionHabilitacion(const std::string& aplicacion, std::string& firmante, std::string& contenido,
                                  std::string* ruta, int estado);
  // 1 when the application's enabling file verifies, with the signer's
  // certificate identity in `id` (the caller releases it with
  // LiberarIdentificador); 0 otherwise (a file that cannot be opened is
  // also reported in a message box).
  int DameCertHabilitacion(const std::string& aplicacion, KR_CERT_ID* id);
  // Reads an enabling text of the current layout into `registro`: the file
  // `ruta`, or with no path the application's own file chosen by `estado`
  // as above. 1 read (the caller frees the entries with
  // qz::flujo::LiberaHabilitacion); -100 the application is not in the
  // profiles; 0 the file is missing, does not verify, has no signer DN or
  // is not a well-formed text of this layout: fewer than four header
  // lines, a date line shorter than 15 characters, a field too long for its
  // place in the record, or a file name that is not a plain name of its
  // directory.
  // `registro` is only written when the result is 1.
  int DameInformacionCompletaFichHabilitacion(const char* aplicacion, t_FicheroHabilitacion* registro,
                                              const char* ruta, int estado);
  // The same for the older layout (signer, data file and signature file
  // lines without prefixes), not checked against the current one: 1 read,
  // 0 missing, not verified, no signer DN, not well formed as above or
  // listing more than kMaxFicherosHabilitacionAntigua files. The
  // application's record is not read.
  int DameInformacionCompletaFichHabilitacionAntiguo(const char* aplicacion, t_FicheroHabilitacionAntiguo* registro,
                                                     const char* ruta, int estado);
  // 1 when an enabling text is in the current layout: behind its four
  // header lines comes a file line ("F;") or nothing; else 0.
  static int EsTextoHabilitacionNuevo(std::string_view texto);

  // --- Enabling texts and the enabling file (TextosHabilitacion.cpp) ---
  //
  // Texts are CR LF lines; what is signed is the text and its terminating
  // zero byte. `sello` receives the local time the text carries
  // (kFormatoSello).

  // The enabling file APP.p7b in a directory (one trailing separator of it
  // ignored).
  static std::string DameFicheroHabilitacion(std::string_view directorio, std::string_view aplicacion);
  // The enabling text of an application's current files: name, time stamp,
  // the encryption line ("---- CIFRADA ----:" + `certificado`, or "---- NO
  // CIFRADA ----"), the compression line, then for each data file its "F;"
  // line, its signers ("D;") and signature files ("P;"), and "C;---- FALTAN
  // FIRMAS ----" when it still lacks signatures. 1 built; 0 the application
  // has no data files (`texto` then holds the four header lines); -1 a
  // file's signatures cannot be read or are invalid;
  // qz::flujo::kFirmasSinComprobar a file's XAdES signatures could not be
  // checked. The text has no
  // length limit: its readers take whatever it holds.
  int GeneraTextoHabilitacion(const std::string& aplicacion, std::string& texto, std::string& sello,
                              const char* certificado);
  // The three-line text of an acceptance, a rejection or a signed comment:
  // `nombre` (an application or a user), the time stamp, the observations
  // or "- SIN OBSERVACIONES -" when there are none. 1, or 0 (and no text)
  // when the observations would not fit in the field a reader returns them
  // in (kMaxObservaciones). `ignorado` is not read.
  static int GeneraTextoValidacion(const std::string& nombre, std::string& texto, std::string& sello,
                                   const char* observaciones, const char* ignorado = nullptr);

  // --- Enabling, accepting, disabling, rejecting (Habilitacion.cpp) ---
  //
  // Answer files and enabling files are written whole, and only once their
  // signature was made. The plain texts and copies of the signed files are
  // kept under the secure log's directory: log/HabSELLO.txt and
  // log/APP.SELLO.p7b for an enabling; log-rec/AceptSELLO.txt,
  // log-rec/APP.SELLO.Rec.Acept.p7b (RechaSELLO.txt, .Rec.Recha.p7b for a
  // rejection) and the received enabling file as log-rec/APP.SELLO.Hab.p7b
  // for an answer. Refusals leave their reason in
  // m_sUltimoMensajeHabilitacion.

  // Enables an emission application (compressing and encrypting its files
  // for `cifrado` first when it asks for it) or accepts a reception
  // (direction 4 or 6) with `observaciones`, signing with `firma`. `estado`
  // 0 asks for the application's state to be computed. Unless `forzado`,
  // an emission enables only in states 3, 4, 6 and 10 and a reception
  // accepts only in 4, 5, 6 and 13; a reception in state 10 (not yet
  // decrypted or expanded) is refused always. 1 done; 0 refused or the
  // text could not be built; -100 unknown application; -25 the plain copy
  // could not be written; -20 the signed file could not be written; the
  // signing call's result when it is 0 or negative.
  int HabilitaAplicacionQZ(KR_CERT_ID* firma, const char* aplicacion, int forzado, KR_CERT_ID* cifrado,
                           const char* observaciones, int estado);
  // Rejects a reception (a signed rejection file with `observaciones`,
  // removing the acceptance) or disables an emission: the answer files that
  // came back and the enabling file are deleted, and the application's own
  // data and signature files found in its sending directory go back to its
  // data and signature directories (the enabling file there is deleted;
  // the sending history, withdrawn files, the send report, compressed or
  // encrypted copies and anything else stay). The user must have an
  // enabling right in his first relation with the application. A file that
  // cannot go back (a file of its name is there) stays in the sending
  // directory, with a note in the secure log. 1 done; -100 unknown
  // application; -110 no right; -101 a reception without `firma`; -20 the
  // rejection file could not be written; the signing call's result when it
  // is below 1.
  int DeshabilitaAplicacionQZ(const char* usuario, const char* aplicacion, KR_CERT_ID* firma,
                              const char* observaciones);

  // --- Emission-reception validation and answer files (ValidacionRecepcion.cpp)

  // Closes the exchange of an emission application whose reception was
  // accepted (state 5): its enabling text, built anew from its current
  // files, signed with `firma` into APP.ValEmiRec.p7b; plain and signed
  // copies go to log/ValEmiRecSELLO.txt and log/SELLO.ValEmiRec.p7b of the
  // current directory. 1 done, or nothing to do (not an emission
  // application, or already validated: state 8); 0 refused (not forced and
  // the state is not 5); -1 a file's signatures are invalid (nothing is
  // signed: a message box says why); -2 the text would be too long; -20 the
  // file could not be written (logged); the signing call's result when it
  // is 0 or negative.
  int ValidaEmisionRecepcion(KR_CERT_ID* firma, const char* aplicacion, int forzado);
  // Reads an answer file (or a signed comment): `ruta`, whose enabling file
  // is taken to be the same path with its last 13 characters replaced by
  // "Hab.p7b" (the log copies are named so), or with no path the
  // application's own file for its state (acceptance in state 5, rejection
  // in 6, else the enabling file) and its enabling file. 1 read into
  // `registro`; 0 when the file is missing, does not verify, has fewer
  // than two lines, a time stamp shorter than 15 characters or a field too
  // long for the record (`registro` untouched then).
  int DameInformacionCompletaFichValRech(const char* aplicacion, t_FicheroValRech* registro, const char* ruta);

  // ===== Compression and encryption, moves and initialising ==============
  // (the hash of one file is in the hash-list section above)

  // --- Compression and encryption (CompresionCifrado.cpp) ---
  //
  // An emission application that compresses and/or encrypts sends X.cmp,
  // X.cif or X.cmp.cif beside each file X it sends (data files in its
  // signature directory, signature files beside themselves). A received
  // application is decrypted and expanded in its data directory, which then
  // holds the marker APP.DES.

  // Markers of a signed enabling file: bit 1 encrypted (line 3 begins with
  // "---- CIFRADA ----"), bit 2 compressed (line 4 is "---- COMPRIMIDA
  // ----"); 0 when neither, when the file is missing or does not verify.
  static int AplicacionCifradaComprimida(const std::string& habilitacion);
  // Decrypts and expands the files a received application's enabling file
  // lists (current layout), then writes the marker APP.DES and one
  // secure-log record. `descifrada` / `descomprimida` are set to 1 when the
  // files were to be decrypted / expanded. 1 done; 0 failed, with a message
  // box saying why (none when the enabling file cannot be read). Files
  // produced before a failure stay; the marker is only written when every
  // file was handled.
  int DescifraDescomprimeAplicacionRec(const std::string& aplicacion, int* descifrada, int* descomprimida);
  // The same for an enabling file of the older layout.
  int DescifraDescomprimeAplicacionRecAnt(const std::string& aplicacion, int* descifrada, int* descomprimida);
  // Runs the compressor CompactaFichero (compress 1, expand 0) from `origen`
  // into `destino`, its output captured in "logcmp.txt" of the current
  // directory. `resumen` receives a header naming the source and that
  // output, at most *tamano - 1 bytes; *tamano then receives the
  // compressor's exit code (0: done; any other: it failed and left no
  // destination). 1 when the compressor ran to its end, whatever its code;
  // 0 when "logcmp.txt" cannot be created (`resumen` untouched) or the
  // program cannot be started (the system's text in `resumen`).
  static int ComprimeDescomprimeFichero(int comprimir, const std::string& origen, const std::string& destino,
                                        unsigned long* tamano, std::string& resumen);
  // Encrypts a file for the certificate in the file `certificado` into
  // `salida` (empty: the file's path + ".cif"). 1, or 0 with the reason in
  // `error`.
  static int CifraFichero(const std::string& fichero, const std::string& salida, const std::string& certificado,
                          std::string& error);
  // Compresses every file the application's sending mode sends: each data
  // file X into X.cmp in the configured signature directory, and each
  // signature file G of it (every per-signer file of a detached PKCS#7
  // application) into G.cmp. Each result, and the cause of a failure, is
  // written to the secure log. False at the first file the compressor did
  // not compress.
  bool ComprimirFicherosAplicacion(t_Aplicacion aplicacion);
  // Encrypts for `id` what the sending mode sends: X.cmp (or X) into
  // X.cmp.cif (or X.cif), G.cmp (or G) into G.cmp.cif (or G.cif), removing
  // each .cmp once it is encrypted. False, after a secure-log record, at the
  // first file that could not be encrypted, and when no identity is given
  // (nothing is encrypted or removed then). In the modes that send signature
  // files the identity is released on success (the caller's is empty then).
  bool CifrarFicherosAplicacion(t_Aplicacion aplicacion, KR_CERT_ID* id);

  // --- Moves into the sending directory (MovimientosEnvio.cpp) ---
  //
  // Each move replaces a file of the same name, copies across file systems
  // and is made durable; a move cut short leaves the file at its source or
  // at its destination, never lost. Outcomes go to the secure log under
  // the application's name. `llamante` is the caller's tag: 'A' or 'F' move
  // data and signature files, 'D' data files only; with any other no data
  // or signature file is moved and a missing sending directory is not
  // logged.

  // Moves what the enabling file (current layout) lists: the files of a
  // hash-list application's list, each data file (and its .cmp/.cif form
  // when the sending mode sends data), each signature file (and its form
  // when the mode sends signatures), then the enabling file. The number of
  // files moved; 0 in sending mode 0; -1 at the first error.
  int MovFichsHabilitados(t_Aplicacion* aplicacion, char llamante);
  // Moves the data files and their signature files of an application that
  // is sent without enabling file. The number moved; 0 in sending mode 0
  // or when the file list cannot be read; -1 at the first error.
  int MovFichsFirmados(t_Aplicacion* aplicacion, char llamante);

  // --- Initialising (InicializaAplicacion.cpp) ---

  // Brings an application back to its starting point: data files return to
  // its configured data directory; its signature, .cmp/.cif, answer,
  // validation, enabling and working files are deleted, or moved into
  // `destino` when one is given (received data files go too). One "- name"
  // line per file on standard output. An application that is not in the
  // profiles is left alone; a file that cannot be removed or moved is
  // skipped and said with its reason, and the first such errno is left in
  // m_iErrorInicializacion (0 when every file went).
  void InicializaAplicacion(const char* aplicacion, const char* destino);

  // ===== Mail and available files ========================================
  // (CorreoAvisos.cpp; the senders themselves are the free functions of
  // CorreoAvisos.h)

  // The data files the user may sign now (file state "Puede firmar"), for
  // the server's available-files notice: over the user's relations in
  // profile order, the emission applications (with `modo` 'P' not those in
  // an XAdES mode; any other mode, 'T' as the server passes it, takes every
  // one) whose files are not in the sending directory yet and that have no
  // enabling, acceptance, rejection or validation file; their data files in
  // list order (busy files left out). Appends each file's name to `ficheros`
  // and its application's name to `aplicaciones` (both emptied first); a
  // user related to an application through two groups gets its files
  // twice. A file whose signatures cannot be read is logged under its
  // application and skipped; the listing itself never fails. The count.
  int FicherosDisponibles(const std::string& usuario, std::vector<std::string>& ficheros,
                          std::vector<std::string>& aplicaciones, char modo);
  // An older variant that lists nothing: both lists emptied, 0.
  int DameFicherosDisponibles(const std::string& usuario, std::vector<std::string>& ficheros,
                              std::vector<std::string>& aplicaciones);

  // ===== Send report, sending preparation, certificate exchange ==========
  // (the certificate exchange is the class CCertCifDes, CertCifDes.h)
  //
  // Every failure here is a notice (Informa): a secure-log record under the
  // application's name, mailed to the application's notice address with
  // the subject "Error envío Quillex y QuillexQZ".

  // --- Send report (InformeEnvio.cpp) ---
  //
  // APP.quillex in the sending directory: a header line, the names sent
  // ("--- Enviados ---"), the application's names that stay ("--- Asociados
  // no enviados ---"), "--- Fin ---", each ended by LF, then the hash line
  // without one: SHA-256 in the hexadecimal text form over those lines, the
  // application's name and the report key (the registry setting
  // "ClaveInformeEnvio" of the installation key, a built-in text without
  // it; never logged or shown).

  // The hash of a text (up to a NUL) with one of the kCalg* algorithms as
  // kFormatoHexadecimal or kFormatoBase64 text in `salida` (another
  // algorithm or format gives an empty text and 0). 0, or the system error
  // code after a notice (`salida` untouched then).
  static unsigned long HashTexto(std::string_view texto, unsigned algoritmo, std::string_view formato,
                                 const t_Aplicacion& aplicacion, std::string& salida);
  // Writes the report of what is sent into `directorio`: the data names
  // (sending modes that send data), then, for a hash-list application,
  // APP.hash and the names of its list, then the signature names (modes
  // that send signatures; the enabling file APP.p7b only in sending modes
  // 4 and 5, or as any signature of an attached-mode-2 application), each
  // when its ending is the sent form of the application (".cmp", ".cif"),
  // into `enviados` as well; every other name under the associated ones.
  // A name is listed once. With nothing sent no report is written (true).
  // False when the report cannot be written; `enviados` then stays as it
  // was (the server hands every name it gets to the transfer).
  bool FinalizaPreparacionEnvio(const t_Aplicacion& aplicacion, const std::string& directorio,
                                const std::string& cabecera, const std::vector<std::string>& datos,
                                const std::vector<std::string>& firmas, const std::vector<std::string>& huellas,
                                std::vector<std::string>& enviados);
  // True when the report's hash line matches its lines. A report that ends
  // before "--- Fin ---" is refused without a notice.
  bool CompruebaInforme(const std::string& ruta, const t_Aplicacion& aplicacion);
  // Appends the names the report lists, sent and associated, in its order.
  // False (and `nombres` untouched) when the report does not check, lacks
  // a section line or names anything but a plain file name.
  bool ObtenFicherosDeInforme(const std::string& ruta, const t_Aplicacion& aplicacion,
                              std::vector<std::string>& nombres);

  // --- Sending preparation and post-send (PreparacionEnvio.cpp) ---
  //
  // What the server asks around a transfer of the sending directory DIR.
  // Files that must not leave are withdrawn to DIR/RetiradosQuillex/<time
  // stamp>; after the transfer the reported files and the report go to
  // DIR/EnviadosQuillex/<time stamp>. Files are moved, never deleted; what
  // was moved before a failure stays moved. The signature checks come
  // through qz::flujo::ComprobacionFirmasEnvio (FirmasEnvio.h).

  // For an application whose files lie in its sending directory and that
  // was enabled: checks that every file and signer of the enabling record
  // (and the sent forms the sending mode asks for) are there, withdraws
  // ('S') what the record does not name, writes the report and fills
  // `enviados`. The number of names sent; 0 on any failure (notice given,
  // `enviados` untouched). The record's entries are freed in every case.
  int FicherosAEnviarHabilitacion(const t_Aplicacion& aplicacion, t_FicheroHabilitacion* habilitacion,
                                  std::vector<std::string>& enviados);
  // The same for an application sent without enabling file: a data file
  // goes with its signature files when it is signed as the application
  // requires (its amount from the XAdES check, else from the totals of its
  // viewer); any other is withdrawn ('N'), with its signature files when
  // it has signatures. Until the completeness rules exist, a signed file
  // makes it refuse (notice, nothing moved).
  int FicherosAEnviarNoHabilitacion(const t_Aplicacion& aplicacion, std::vector<std::string>& enviados);
  // After the transfer: checks the report, moves what it lists and the
  // report into the history directory and withdraws what is left. `salida`
  // receives the history directory when every step succeeded and is left
  // untouched otherwise.
  void PostEnvio(const t_Aplicacion& aplicacion, std::string& salida);
  // Moves a file into `destino` (created when missing) under its own name,
  // replacing a file there, durably. False after a notice.
  bool MueveFichero(const t_Aplicacion& aplicacion, const std::string& ruta, const std::string& destino);
  // Moves the files into `directorio`/RetiradosQuillex/<time stamp>, then a
  // warning naming how many and why ('S' not in the enabling file, 'N' not
  // signed as required). True when there was nothing to move or all moved.
  bool MueveARetirados(const t_Aplicacion& aplicacion, const std::string& directorio, char motivo,
                       const std::vector<std::string>& rutas);
  // Appends to `resto` the path of every visible file of `directorio`
  // named in none of the three lists (once). False when the directory
  // cannot be listed.
  bool CompruebaRestoFicherosDirectorio(const t_Aplicacion& aplicacion, const std::string& directorio,
                                        const std::vector<std::string>& l1, const std::vector<std::string>& l2,
                                        const std::vector<std::string>& l3, std::vector<std::string>& resto);
  // True when the directory holds a file that is neither hidden nor a
  // directory (false for an empty name or one that cannot be listed).
  static bool CompruebaDirTieneFichs(const std::string& directorio);
  // For a hash-list application, checks every file against APP.hash and
  // appends the names of the list to `nombres`: false after a notice when
  // a file does not match. True for any other application.
  bool SiVisualizadorMutiplesFicherosHash(const t_Aplicacion& aplicacion, std::vector<std::string>& nombres);
  // Appends the signature files of a data file that exist, in the
  // application's signature directory: X.p7b or X.xsig of an attached
  // application, X.<user>.p7b for each user of a detached one.
  void FirmasAsociadasAFichero(const t_Aplicacion& aplicacion, const std::string& fichero,
                               const std::vector<std::string>& usuarios, std::vector<std::string>& rutas);

  // A search (a directory, '/', a mask) of an application's directory:
  // what BuscaFicheros lists, links, FIFOs and devices left out. The names
  // it left out are written to the secure log (under the application's
  // name) the first time this process meets them.
  std::vector<qz::ficheros::EntradaDirectorio> BuscaFicherosAplicacion(const std::string& patron,
                                                                       const std::string& aplicacion,
                                                                       int* error = nullptr);
  // The per-signer signature files of the data file `fichero` in
  // `directorio`, in search order: the names X.<ALIAS>.p7b whose ALIAS is a
  // user of the application (related to it, or a user of the profiles
  // whose relation may have gone since he signed). The signatures of
  // another data file whose name begins with X and a dot (X.2.ANA.p7b,
  // whose "2.ANA" is nobody) are never among them.
  std::vector<std::string> FirmasPorFirmante(const std::string& aplicacion, const std::string& directorio,
                                             const std::string& fichero);

  // ===== Members =========================================================

  std::string m_sUltimoMensajeFirma;          // last failure of signing or XAdES verification
  std::string m_sUltimoMensajeHabilitacion;   // last refusal or failure of enabling
  std::vector<std::string> m_vFirmasSinComprobar;  // see FirmasSinComprobar
  int m_iUsaCache = 0;                        // 1: verification results may be cached
  int m_iErrorInicializacion = 0;             // see InicializaAplicacion
  CSecureLogQZ m_SecureLog;                   // this object's handle on the secure log
};

namespace qz::flujo {

// The pause of the busy-file test between its two hash passes: one second
// in every program. Tests and benchmarks install their own (a function that
// changes a file, or nothing) and put the previous one back; nullptr
// restores the one-second pause. Returns the previous one.
using FuncionPausaOcupado = void (*)();
FuncionPausaOcupado InstalaPausaOcupado(FuncionPausaOcupado pausa);

// How many signature files the workflow of this process has checked (with
// the crypto library or the console program) since it started: what the
// verification cache saves shows as checks not done.
std::uint64_t VerificacionesDeFirma();

// A round of listings on the calling thread (one cycle of the server's
// worker): while one is open, a file the busy test found steady earlier in
// the round, and that a fresh look finds exactly as it was then (the same
// file, size and times, and the same content where it was hashed), counts
// as steady again without another pause; the write lock is tested every
// time. So many users listing one application pay its pause once. An
// inner round joins the outer one; what a round learnt ends with it.
class RondaOcupados {
 public:
  RondaOcupados();
  ~RondaOcupados();
  RondaOcupados(const RondaOcupados&) = delete;
  RondaOcupados& operator=(const RondaOcupados&) = delete;

 private:
  bool propia_ = false;
};

}  // namespace qz::flujo
