// The workflow test fixture: a temporary installation with its profile
// store, signing applications whose directories lie inside it, and helpers
// for the files the workflow reads (signed texts, secure-log records).
//
// Library qzflujoprueba (tests/core/workflow/CMakeLists.txt); every test of
// the workflow and of the programs built on it can link it.
//
//   qz::prueba::InstalacionFlujo f;                 // one per test
//   t_Aplicacion a = f.Aplicacion("NOMINAS");       // emission, PKCS#7 detached
//   f.Usuario(Usuario("ANA", 0, dn));               // record builders of
//   f.Relacion(Relacion("ANA", "", "NOMINAS"));     //   perfiles_prueba.h
//   f.Escribe(f.Datos("NOMINAS"), "f1.txt", "...");
//   CFicherosAplicacionQZ flujo;                    // reads this installation
//
// While it lives:
// - QUILLEXQZ_REGISTRY names its registry INI (InstallPath = Instalacion()),
//   the installation's "path" names Perfiles(), the current directory is
//   Trabajo() (InstalacionTemporal);
// - QUILLEXQZ_CERTSTORE is the shared test PKI (read-only: copy it before
//   changing a store);
// - the busy-file test takes no pause (a test that needs a file to change
//   during the pause installs its own with qz::flujo::InstalaPausaOcupado).
// Everything is put back and removed when it ends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {

// How a test application is made. Its directories are
// Raiz()/aplicaciones/<name>/{datos,firmas,envio}, all created; the data
// path is the data directory followed by "/" + mascara (nothing when the
// mask is empty), the sending directory is set only when modoEnvio is not 0.
struct OpcionesAplicacion {
  int sentido = qz::flujo::kSentidoEmision;
  std::string modo = "PKCS#7_DETACHED";
  int attached = qz::flujo::kDetached;
  std::string visor = "VisorEmbargos.exe";
  std::string mascara = "*.*";
  int modoEnvio = 0;
};

class InstalacionFlujo {
 public:
  InstalacionFlujo();
  ~InstalacionFlujo();
  InstalacionFlujo(const InstalacionFlujo&) = delete;
  InstalacionFlujo& operator=(const InstalacionFlujo&) = delete;

  const InstalacionTemporal& Instalacion() const { return instalacion_; }
  const std::string& Raiz() const { return instalacion_.Raiz(); }
  // See InstalacionTemporal::RegistroAparte.
  void RegistroAparte() { instalacion_.RegistroAparte(); }

  // Creates the application's directories and stores its record (replacing
  // one of the same name); returns the record as stored.
  t_Aplicacion Aplicacion(const std::string& nombre, const OpcionesAplicacion& opciones = {});
  // Stores a changed record of an application made by Aplicacion().
  void Guarda(const t_Aplicacion& aplicacion);
  void Usuario(const t_Usuario& usuario);
  void Relacion(const t_RelUsuarioGrupoAplicacion& relacion);
  void Grupo(const t_RelGrupoAplicacion& grupo);
  void Condicion(const t_Condicion& condicion);

  // The directories Aplicacion() made for an application.
  std::string Datos(const std::string& aplicacion) const;
  std::string Firmas(const std::string& aplicacion) const;
  std::string Envio(const std::string& aplicacion) const;

  // Writes a file (its directory created); returns its path.
  std::string Escribe(const std::string& directorio, const std::string& nombre, const std::string& contenido) const;
  std::string Lee(const std::string& ruta) const;
  // The names of the files of a directory, hidden ones and directories
  // left out.
  static std::set<std::string> Nombres(const std::string& directorio);
  // The same, with the names that hold a control character too (which the
  // listing leaves out of every list a user acts on).
  static std::set<std::string> NombresConControl(const std::string& directorio);

  // Signs `contenido` as an attached PKCS#7 message with binary content
  // (the form of the enabling, answer and comment files) with a user of the
  // test PKI ("ana", "luis", "marta", ...), written to `ruta` in DER. Needs
  // no installation: tests of other fixtures may call it.
  static void FirmaAdjunto(const std::string& contenido, const std::string& ruta, const std::string& usuario = "ana");
  // An enabling file of the application in its signature directory, signed
  // by `usuario`: the four header lines (application, time stamp, not
  // encrypted, not compressed), then `entradas` ("F;", "D;", "P;", "C;"
  // lines, each ended by CR LF), then the text's terminating zero byte.
  void FirmaHabilitacion(const std::string& aplicacion, const std::string& entradas,
                         const std::string& usuario = "ana") const;
  // That text itself, with its zero byte: line 2 is 20240131_174502, line 3
  // `cifrado` ("---- CIFRADA ----:" and a certificate text, or the default),
  // line 4 "---- COMPRIMIDA ----" when `comprimida`.
  static std::string TextoHabilitacion(const std::string& aplicacion, const std::string& entradas,
                                       const std::string& cifrado = "---- NO CIFRADA ----", bool comprimida = false);
  // The lines, each ended by CR LF.
  static std::string Lineas(const std::vector<std::string>& lineas);
  // The second line of a text (its time stamp, in an enabling or answer
  // text).
  static std::string SegundaLinea(const std::string& texto);
  // A direct-debit file (AEB 68, the norm of the viewer kVisorRemesas) of
  // one logical file whose total is `centimos`, in the application's data
  // directory: the totals library reads that amount from it. Its path.
  std::string Remesa(const std::string& aplicacion, const std::string& nombre, std::int64_t centimos) const;
  static constexpr const char* kVisorRemesas = "VisorPagosDomiciliados.exe";
  // The hash list APP.hash of a hash-list application, in its data
  // directory: the SHA-256 of each named file of that directory as it is.
  void ListaHuellas(const std::string& aplicacion, const std::vector<std::string>& nombres) const;
  // Puts the compressor CompactaFichero of the build where the workflow
  // finds it (the installation directory).
  void ConCompresor() const;
  // A reception as a partner sends it compressed and encrypted for ANA's
  // certificate: each named data file of the application's data directory
  // is signed (detached) by the remote user `alias` with the certificate of
  // `usuario` (test PKI name), then gives way to its form X.cmp.cif; the
  // partner's enabling file lists them and announces the forms
  // ("---- CIFRADA ----", "---- COMPRIMIDA ----").
  void RecibeCifradaComprimida(const std::string& aplicacion, const std::vector<std::string>& ficheros,
                               const std::string& alias, const std::string& usuario) const;
  // Signs the file `datos` into `firma` (DER, binary content) with the
  // openssl command, every user of `usuarios` (test PKI names) signing in
  // parallel: attached (the content inside) or detached.
  static void FirmaOpenssl(const std::string& datos, const std::string& firma,
                           const std::vector<std::string>& usuarios, bool adjunta);
  // What `openssl cms -verify -binary` gives of a signature file (DER)
  // against the test PKI: the signed content, or with `datos` (a detached
  // signature) that file's content; empty, after a test failure, when it
  // does not verify.
  static std::string VerificaOpenssl(const std::string& firma, const std::string& datos = {});
  // The users the signer listing (DameFirmantesFichero) names for a data file.
  static std::vector<std::string> UsuariosFirmantes(const std::string& aplicacion, const std::string& fichero);
  // The subject DN of a test PKI user as the profiles hold it.
  static std::string DN(const std::string& usuario);
  // The certificate file of a test PKI user (MY/<usuario>.pem).
  static std::string Certificado(const std::string& usuario);
  // Its serial number as the profiles hold it.
  static std::string Serie(const std::string& usuario);

  // Installs a stand-in for ConsolaFirmas (the test program
  // ConsolaFirmasFalsa, tests/core/workflow/consola_firmas_falsa.cpp) where
  // the workflow finds ConsolaFirmas, and scripts its next runs: it ends
  // with `codigo`; when `control` is given it writes it as the control file
  // its -F (and -M) arguments name in `dirControl`; with `temporal` it also
  // leaves the temporary file of a -M request there.
  void ConsolaFirmasFalsa(int codigo, const std::string& dirControl, const std::optional<std::string>& control,
                          bool temporal = false) const;
  // The arguments of each run of the stand-in so far, one text per run
  // (arguments separated by '\n').
  std::vector<std::string> LlamadasConsola() const;

  // The texts of the secure-log records written under a name, in order.
  std::vector<std::string> Log(const std::string& nombre) const;
  // True when one of those records is `texto`.
  bool Registrado(const std::string& nombre, const std::string& texto) const;

 private:
  std::string GuionConsola() const;

  InstalacionTemporal instalacion_;
  qz::flujo::FuncionPausaOcupado pausaAnterior_;
};

// Runs `paso` on its own thread and gives what it returns. A step blocked
// in the open of the FIFO `fifo` (what the workflow must never do) is let
// go after a limit far beyond any machine's need (a writer opens and
// closes the FIFO), and the test fails.
template <typename F>
auto SinBloquearseEn(const std::string& fifo, F paso) {
  auto hecho = std::async(std::launch::async, paso);
  if (hecho.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on " << fifo;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return hecho.get();
}

// The certificate identity of a test PKI user (its key beside it), released
// when it ends.
struct IdentidadUsuario {
  explicit IdentidadUsuario(const std::string& usuario);
  ~IdentidadUsuario();
  IdentidadUsuario(const IdentidadUsuario&) = delete;
  IdentidadUsuario& operator=(const IdentidadUsuario&) = delete;
  KR_CERT_ID id{};
};

}  // namespace qz::prueba
