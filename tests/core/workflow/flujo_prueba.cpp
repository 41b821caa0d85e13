/*
 * Builds the installation that the signing workflow tests run on, and reads back what the workflow
 * did there. Records go through CPerfilesQZ into the profile files, and each application gets its
 * own data, signature and sending directories under the temporary root. Signatures are made and
 * verified with the openssl program and a shared test PKI, independently of the code under test.
 * The certificate store variable and the pause hook belong to the process: the constructor sets
 * them and the destructor undoes it, so the object must outlive the calls it serves. A scripted
 * ConsolaFirmas is steered through files in one directory.
 */
#include "tests/core/workflow/flujo_prueba.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/FicheroHuellas.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/normas_prueba.h"
#include "tests/support/pki.h"

namespace qz::prueba {

namespace {

// Takes the place of the workflow's pause while something is busy, so that waiting costs the tests
// no time.
void SinPausa() {}

// The one place that fixes the layout: with root /r and application X the base is
// /r/aplicaciones/X, and Datos, Firmas and Envio add their own subdirectory.
std::string DirAplicacion(const InstalacionTemporal& i, const std::string& nombre) {
  return i.Raiz() + "/aplicaciones/" + nombre;
}

}  // namespace

// Installing the hook returns the one in force before, which is kept for the destructor to put
// back.
InstalacionFlujo::InstalacionFlujo() : pausaAnterior_(qz::flujo::InstalaPausaOcupado(&SinPausa)) {
  ::setenv("QUILLEXQZ_CERTSTORE", PkiCompartida().c_str(), 1);
}

// Anything left behind here would reach the next tests of the same process. QZ_CONSOLA_FALSA may
// not have been set at all, and unsetenv accepts that.
InstalacionFlujo::~InstalacionFlujo() {
  qz::flujo::InstalaPausaOcupado(pausaAnterior_);
  ::unsetenv("QUILLEXQZ_CERTSTORE");
  ::unsetenv("QZ_CONSOLA_FALSA");
}

std::string InstalacionFlujo::Datos(const std::string& a) const { return DirAplicacion(instalacion_, a) + "/datos"; }
std::string InstalacionFlujo::Firmas(const std::string& a) const { return DirAplicacion(instalacion_, a) + "/firmas"; }
std::string InstalacionFlujo::Envio(const std::string& a) const { return DirAplicacion(instalacion_, a) + "/envio"; }

t_Aplicacion InstalacionFlujo::Aplicacion(const std::string& nombre, const OpcionesAplicacion& op) {
  // All three directories are made whatever the options say, so a test can look into envio even
  // when the application does not send.
  for (const std::string& d : {Datos(nombre), Firmas(nombre), Envio(nombre)}) qz::ficheros::CreaDirectorios(d);
  t_Aplicacion a = qz::prueba::Aplicacion(nombre, op.sentido, op.modo, op.visor);
  a.iAttached = op.attached;
  PonTexto(a.szDirDatos, op.mascara.empty() ? Datos(nombre) : Datos(nombre) + "/" + op.mascara);
  PonTexto(a.szDirFirmas, Firmas(nombre));
  PonTexto(a.szDirEnvio, op.modoEnvio != 0 ? Envio(nombre) : "");
  a.iModoEnvio = op.modoEnvio;
  Guarda(a);
  return a;
}

// Inserts the record, or replaces the one with the same name, so a test can store an application
// again after changing it. The modification takes the record as it was read along with the new
// one, and works on a copy because the argument is const.
void InstalacionFlujo::Guarda(const t_Aplicacion& a) {
  CPerfilesQZ p;
  t_Aplicacion previa{};
  if (p.LeerAplicacion(a.szNombre, &previa) == 1) {
    t_Aplicacion nueva = a;
    p.ModificarAplicacion(&previa, &nueva);
  } else {
    // A failed ASSERT leaves this function but not its caller: the failure is recorded and the
    // test goes on. The same holds for the other void helpers here.
    ASSERT_EQ(p.InsertarAplicacion(&a, true), 1) << a.szNombre;
  }
}

// Like the three functions below, uses a fresh CPerfilesQZ, so nothing kept by an earlier object
// affects the insertion, and names the record if it fails.
void InstalacionFlujo::Usuario(const t_Usuario& u) {
  CPerfilesQZ p;
  ASSERT_EQ(p.InsertarUsuario(&u, true), 1) << u.szAlias;
}

void InstalacionFlujo::Relacion(const t_RelUsuarioGrupoAplicacion& r) {
  CPerfilesQZ p;
  ASSERT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1) << r.szUsuario;
}

void InstalacionFlujo::Grupo(const t_RelGrupoAplicacion& g) {
  CPerfilesQZ p;
  ASSERT_EQ(p.InsertarRelGrupoAplicacion(&g, true), 1) << g.szGrupo;
}

void InstalacionFlujo::Condicion(const t_Condicion& c) {
  CPerfilesQZ p;
  ASSERT_EQ(p.InsertarCondicion(&c), 1) << c.szUsuarios;
}

// Returns the full path so that a test can hand it straight to the call it checks.
std::string InstalacionFlujo::Escribe(const std::string& directorio, const std::string& nombre,
                                      const std::string& contenido) const {
  const std::string ruta = qz::ficheros::UneRuta(directorio, nombre);
  instalacion_.Escribe(ruta, contenido);
  return ruta;
}

std::string InstalacionFlujo::Lee(const std::string& ruta) const { return instalacion_.Lee(ruta); }

// A set makes comparisons independent of the order in which the directory is listed. Hidden files
// and subdirectories are left out.
std::set<std::string> InstalacionFlujo::Nombres(const std::string& directorio) {
  std::set<std::string> r;
  for (const auto& e : qz::ficheros::BuscaFicheros(directorio, "*.*"))
    if (!e.oculto && !e.esDirectorio) r.insert(e.nombre);
  return r;
}

std::set<std::string> InstalacionFlujo::NombresConControl(const std::string& directorio) {
  std::set<std::string> r;
  for (const auto& e : qz::ficheros::BuscaFicherosConControl(directorio, "*.*"))
    if (!e.oculto && !e.esDirectorio) r.insert(e.nombre);
  return r;
}

// openssl signs a file, so the content goes for a moment into a file beside the signature. The
// directory has to exist before that. If signing fails, the helper's ASSERT returns just from the
// helper, and the temporary file is still removed.
void InstalacionFlujo::FirmaAdjunto(const std::string& contenido, const std::string& ruta,
                                    const std::string& usuario) {
  const std::string entrada = ruta + ".contenido";
  qz::ficheros::CreaDirectorios(qz::ficheros::DirectorioDeRuta(ruta));
  ASSERT_TRUE(qz::ficheros::EscribeAtomico(entrada, contenido)) << entrada;
  FirmaOpenssl(entrada, ruta, {usuario}, true);
  std::remove(entrada.c_str());
}

void InstalacionFlujo::FirmaOpenssl(const std::string& datos, const std::string& firma,
                                    const std::vector<std::string>& usuarios, bool adjunta) {
  // -binary keeps openssl from converting line ends, so the signature covers the exact bytes of
  // the file. Without -nodetach the content stays outside the signature.
  std::vector<std::string> argv = {"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", datos, "-out", firma};
  if (adjunta) argv.push_back("-nodetach");
  // openssl matches each -inkey with the -signer before it, so the pairs must stay together. Two
  // users give one signature file with two signers.
  for (const std::string& u : usuarios) {
    const std::string my = PkiCompartida() + "/MY/" + u;
    argv.insert(argv.end(), {"-signer", my + ".pem", "-inkey", my + ".key"});
  }
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  ASSERT_TRUE(r.iniciado && r.codigo == 0) << r.textoError << r.salida;
}

// Returns the signed content. An empty string can mean empty content or a failed verification; the
// EXPECT below tells them apart. It is not an ASSERT because those cannot be used in a function
// that returns a value.
std::string InstalacionFlujo::VerificaOpenssl(const std::string& firma, const std::string& datos) {
  const std::string salida = firma + ".contenido";
  // The root is the trust anchor and the intermediate is supplied to complete the chain. -purpose
  // any lifts the check that the certificates are meant for S/MIME.
  std::vector<std::string> argv = {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", firma,
                                   "-CAfile", PkiCompartida() + "/ROOT/raiz.pem", "-certfile",
                                   PkiCompartida() + "/CA/intermedia.pem", "-purpose", "any", "-out", salida};
  // A detached signature needs its data named here; an empty datos means that the signature
  // carries the content.
  if (!datos.empty()) argv.insert(argv.end(), {"-content", datos});
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  std::string contenido;
  if (r.iniciado && r.codigo == 0) qz::ficheros::LeeFichero(salida, contenido);
  std::remove(salida.c_str());
  EXPECT_TRUE(r.iniciado && r.codigo == 0) << firma << ": " << r.textoError << r.salida;
  return contenido;
}

std::vector<std::string> InstalacionFlujo::UsuariosFirmantes(const std::string& aplicacion,
                                                            const std::string& fichero) {
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> usuarios, sujetos;
  std::string importe;
  // The file goes before the application here, the reverse of this function's own parameters. The
  // subjects and the amount are required by the call and dropped.
  flujo.DameFirmantesFichero(fichero, aplicacion, usuarios, sujetos, importe);
  return usuarios;
}

std::string InstalacionFlujo::TextoHabilitacion(const std::string& aplicacion, const std::string& entradas,
                                                const std::string& cifrado, bool comprimida) {
  // The timestamp is fixed, so equal arguments give equal text. The closing NUL is added as a
  // string of length one, because appending the literal "\0" would add nothing.
  return aplicacion + "\r\n20240131_174502\r\n" + cifrado + "\r\n" +
         (comprimida ? "---- COMPRIMIDA ----" : "---- NO COMPRIMIDA ----") + "\r\n" + entradas + std::string(1, '\0');
}

// Each line gets its CR LF, the last one too: a and b give "a\r\nb\r\n", and an empty list gives
// an empty string.
std::string InstalacionFlujo::Lineas(const std::vector<std::string>& lineas) {
  std::string r;
  for (const auto& l : lineas) r += l + "\r\n";
  return r;
}

std::string InstalacionFlujo::SegundaLinea(const std::string& texto) {
  const std::size_t a = texto.find("\r\n");
  if (a == std::string::npos) return {};
  // For a text beginning "APP\r\n20240131_174502\r\n", a is 3, the line starts at 5 and ends at
  // 20, so 15 characters are taken. Without a second line end the length becomes huge and substr
  // stops at the end of the text.
  return texto.substr(a + 2, texto.find("\r\n", a + 2) - (a + 2));
}

std::string InstalacionFlujo::GuionConsola() const { return Raiz() + "/consola-falsa"; }

void InstalacionFlujo::ConsolaFirmasFalsa(int codigo, const std::string& dirControl,
                                          const std::optional<std::string>& control, bool temporal) const {
  const std::string guion = GuionConsola();
  const std::string programa = Instalacion().Instalacion() + "/ConsolaFirmas";
  // The first call installs the link and the variable; later ones in the same test just rewrite
  // the script. "llamadas" is left alone, so the recorded calls add up across scripts.
  if (!qz::ficheros::Existe(programa)) {
    qz::ficheros::CreaDirectorios(guion);
    ASSERT_EQ(::symlink((qz::proceso::DirectorioPrograma() + "/ConsolaFirmasFalsa").c_str(), programa.c_str()), 0);
    ::setenv("QZ_CONSOLA_FALSA", guion.c_str(), 1);
  }
  ASSERT_TRUE(qz::ficheros::EscribeAtomico(guion + "/codigo", std::to_string(codigo)));
  ASSERT_TRUE(qz::ficheros::EscribeAtomico(guion + "/directorio", dirControl));
  // For these two files presence alone carries meaning, even when they are empty, so those of an
  // earlier script must go first.
  std::remove((guion + "/control").c_str());
  std::remove((guion + "/temporal").c_str());
  if (control) {
    ASSERT_TRUE(qz::ficheros::EscribeAtomico(guion + "/control", *control));
  }
  if (temporal) {
    ASSERT_TRUE(qz::ficheros::EscribeAtomico(guion + "/temporal", ""));
  }
}

std::vector<std::string> InstalacionFlujo::LlamadasConsola() const {
  std::string texto;
  qz::ficheros::LeeFichero(GuionConsola() + "/llamadas", texto);
  std::vector<std::string> llamadas;
  // Undoes the record format: "-FX\n-MY\n--\n" becomes one entry, "-FX\n-MY". A run without
  // arguments leaves just the separator and gives an empty entry, hence the check before pop_back.
  // With no runs the result is empty.
  for (std::size_t i = 0, fin; (fin = texto.find("--\n", i)) != std::string::npos; i = fin + 3) {
    std::string una = texto.substr(i, fin - i);
    if (!una.empty()) una.pop_back();  // the last argument's line end
    llamadas.push_back(una);
  }
  return llamadas;
}

// The signature carries its text and takes the application's name, the same place that
// RecibeCifradaComprimida uses.
void InstalacionFlujo::FirmaHabilitacion(const std::string& aplicacion, const std::string& entradas,
                                         const std::string& usuario) const {
  FirmaAdjunto(TextoHabilitacion(aplicacion, entradas), Firmas(aplicacion) + "/" + aplicacion + ".p7b", usuario);
}

std::string InstalacionFlujo::Remesa(const std::string& aplicacion, const std::string& nombre,
                                     std::int64_t centimos) const {
  const NormaPrueba& norma = NormaPruebaLlamada("VisorPagosDomiciliados");
  return Escribe(Datos(aplicacion), nombre,
                 Fichero(norma.logico(FechaEnFormato(norma.tipoFecha, "20240315"), centimos), Forma::TextoCrLf));
}

// The files must already be in the data directory, because they are hashed as they are now.
// Changing one afterwards makes it differ from its entry. Unlike most calls here,
// CalculaHashFichero signals success with 0.
void InstalacionFlujo::ListaHuellas(const std::string& aplicacion, const std::vector<std::string>& nombres) const {
  qz::flujo::ListaHuellas lista{qz::flujo::kCalgSha256, std::string(qz::flujo::kFormatoHexadecimal), {}};
  for (const std::string& n : nombres) {
    std::string huella, error;
    ASSERT_EQ(CFicherosAplicacionQZ::CalculaHashFichero(Datos(aplicacion) + "/" + n, lista.algoritmo, lista.formato,
                                                        huella, error),
              0u)
        << error;
    lista.entradas.push_back({n, huella});
  }
  Escribe(Datos(aplicacion), aplicacion + std::string(qz::flujo::kSufijoHuellas), qz::flujo::TextoHuellas(lista, {}));
}

void InstalacionFlujo::ConCompresor() const {
  const std::string enlace = instalacion_.Instalacion() + "/CompactaFichero";
  // Makes repeated calls harmless: symlink would fail on a name that already exists.
  if (qz::ficheros::Existe(enlace)) return;
  ASSERT_EQ(::symlink((DirectorioProgramas() + "/CompactaFichero").c_str(), enlace.c_str()), 0) << enlace;
}

// Leaves the application as a receiver finds it: encrypted files in the data directory, detached
// signatures and a signed enabling text in the other, and no clear files. For each file the order
// is fixed: sign, compress, encrypt, delete.
void InstalacionFlujo::RecibeCifradaComprimida(const std::string& aplicacion, const std::vector<std::string>& ficheros,
                                               const std::string& alias, const std::string& usuario) const {
  ConCompresor();
  std::string entradas;
  for (const std::string& x : ficheros) {
    const std::string claro = Datos(aplicacion) + "/" + x;
    const std::string firma = x + "." + alias + ".p7b";
    // The signature covers the clear file, so it must be made before that file is removed below.
    FirmaOpenssl(claro, Firmas(aplicacion) + "/" + firma, {usuario}, false);
    // Three lines describe each file. For a.txt and the alias u they are F; with a.txt, D; with
    // the signer's subject, and P; with a.txt.u.p7b.
    entradas += "F;" + x + "\r\nD;" + DN(usuario) + "\r\nP;" + firma + "\r\n";
    const std::string comprimido = Raiz() + "/" + x + ".cmp";
    unsigned long tamano = 5000;
    std::string resumen, error;
    ASSERT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(1, claro, comprimido, &tamano, resumen), 1) << resumen;
    // The size goes in as 5000 and must come back as 0 besides the result of 1.
    ASSERT_EQ(tamano, 0u) << resumen;
    ASSERT_EQ(CFicherosAplicacionQZ::CifraFichero(comprimido, claro + ".cmp.cif", Certificado("ana"), error), 1)
        << error;
    ASSERT_EQ(std::remove(comprimido.c_str()), 0);
    ASSERT_EQ(std::remove(claro.c_str()), 0);
  }
  // The cipher line names the holder of the certificate used for encrypting above; the two must
  // change together. The signer is usuario, who may be someone else.
  FirmaAdjunto(TextoHabilitacion(aplicacion, entradas, "---- CIFRADA ----:" + DN("ana"), true),
               Firmas(aplicacion) + "/" + aplicacion + ".p7b", usuario);
}

std::string InstalacionFlujo::Certificado(const std::string& usuario) {
  return PkiCompartida() + "/MY/" + usuario + ".pem";
}

IdentidadUsuario::IdentidadUsuario(const std::string& usuario) {
  // From the MY store, where its key lies beside it.
  EXPECT_EQ(ObtenerCertID(("MY:" + InstalacionFlujo::DN(usuario)).c_str(), &id, 1), 1) << ObtenerTextoError();
}

// Releases what the constructor obtained, so id must not be used after the object is gone.
IdentidadUsuario::~IdentidadUsuario() { LiberarIdentificador(&id); }

namespace {

// A data row ("Subject", "SerialNumber", ...) of a test PKI user's certificate.
std::string FilaCertificado(const std::string& usuario, std::string_view fila) {
  // Looks the certificate up by file, so no key is involved. Failures are recorded with
  // ADD_FAILURE, since a value has to be returned, and give an empty string.
  KR_CERT_ID id{};
  const std::string busqueda = "FILE:" + InstalacionFlujo::Certificado(usuario);
  if (ObtenerCertID(busqueda.c_str(), &id, 1) != 1) {
    ADD_FAILURE() << busqueda << ": " << ObtenerTextoError();
    return {};
  }
  t_PropiedadCertificado* filas = nullptr;
  std::string valor;
  // The call returns the number of rows and hands over a table to be freed with LiberarPROP. The
  // value is copied into a string before that, and stays empty if no row has the wanted name.
  const int n = ObtenerDatosCertID(&id, &filas);
  for (int i = 0; i < n; ++i)
    if (fila == filas[i].nombre) valor = filas[i].valor;
  LiberarPROP(filas);
  LiberarIdentificador(&id);
  return valor;
}

}  // namespace

std::string InstalacionFlujo::DN(const std::string& usuario) { return FilaCertificado(usuario, "Subject"); }

std::string InstalacionFlujo::Serie(const std::string& usuario) { return FilaCertificado(usuario, "SerialNumber"); }

std::vector<std::string> InstalacionFlujo::Log(const std::string& nombre) const {
  CSecureLogQZ log;
  CSecureLog::Cabecera cabecera{};
  std::vector<CSecureLog::Log*> registros;
  log.slRetornaLog(nombre.c_str(), nullptr, &cabecera, &registros);
  std::vector<std::string> textos;
  // The texts are copied out while the records still exist; the next call frees them all.
  for (const CSecureLog::Log* r : registros) textos.push_back(CSecureLogQZ::slTexto(*r));
  CSecureLog::slLiberaRegistros(registros);
  return textos;
}

// Compares whole texts as slTexto renders them, so a fragment of an entry does not count as found.
bool InstalacionFlujo::Registrado(const std::string& nombre, const std::string& texto) const {
  const std::vector<std::string> textos = Log(nombre);
  return std::find(textos.begin(), textos.end(), texto) != textos.end();
}

}  // namespace qz::prueba
