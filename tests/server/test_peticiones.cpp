// The file-transfer product's requests (250 to 253) and the request thread
// under load: servidorqz as a real process on a workflow installation, real
// queues, ClienteQZ processes, an SMTP sink for the notices.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/colas.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/intrusion_prueba.h"
#include "tests/server/respuestas_cola.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/programas.h"
#include "tests/support/sumidero_smtp.h"

namespace qz::prueba {
namespace {

using Lista = std::vector<std::string>;

constexpr const char* kAsunto = "Error envío Quillex y QuillexQZ";

// The names of the subdirectories of a directory.
Lista Subdirectorios(const std::string& dir) {
  Lista r;
  for (const auto& e : qz::ficheros::BuscaFicheros(dir, "*.*")) {
    if (e.esDirectorio && e.nombre != "." && e.nombre != "..") r.push_back(e.nombre);
  }
  return r;
}

// The lines of one section of a send report ("--- Enviados ---" up to the
// next section line).
Lista SeccionInforme(const std::string& informe, const std::string& seccion) {
  Lista r;
  bool dentro = false;
  for (const std::string& l : Lineas(informe)) {
    if (l.rfind("--- ", 0) == 0) {
      dentro = l == seccion;
      continue;
    }
    if (dentro) r.push_back(l);
  }
  return r;
}

class Peticiones : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smtp_.Listo()) << smtp_.Error();
    clave_ = ClavePrueba();
    restos_ = std::make_unique<RestosServidor>(clave_);
    Configura(false);
    ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CicloServidor", "200"));
    // The signer of the requests: the test PKI's "ana" as the automatic signer.
    f_.Usuario(Usuario("ROBOT", 3, InstalacionFlujo::DN("ana"), InstalacionFlujo::Serie("ana")));
  }
  void TearDown() override { restos_.reset(); }

  // config.cfg: the server's port and the SMTP sink; the worker's automatic
  // signing and notices only with `trabajador`.
  void Configura(bool trabajador) {
    CParametrosConfiguracion c;
    c.m_iPrimeraFirmaAutomatica = trabajador ? 1 : 0;
    c.m_sPuertoServQZ = std::to_string(clave_ + 8000);
    c.m_iNotificarFicherosDisponibles = trabajador ? 1 : 0;
    // The posts' SMTP account is the one the notices go out through.
    c.m_iPuestosFirmantesCorreo = 1;
    c.m_iCorreoSmtp = 1;
    c.m_sServidorSMTP = smtp_.Direccion();
    c.m_sEmailFrom = "quillexqz@empresa.test";
    testing::internal::CaptureStdout();  // the store's notice about a missing applications file
    ASSERT_EQ(c.GrabaConfiguracionQZ(), 1) << c.m_sMensaje;
    ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1) << c.m_sMensaje;
    testing::internal::GetCapturedStdout();
  }

  std::unique_ptr<ProcesoFondo> Arranca() {
    auto p = std::make_unique<ProcesoFondo>(std::vector<std::string>{DirectorioProgramas() + "/servidorqz"},
                                            f_.Instalacion().Trabajo());
    EXPECT_TRUE(p->EsperaSalida("Servicio arrancado")) << p->Salida();
    EXPECT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); })) << p->Salida();
    return p;
  }
  std::string Puerto() const { return "-p" + std::to_string(clave_ + 8000); }
  // ClienteQZ started beside the test.
  std::unique_ptr<ProcesoFondo> Cliente(const Lista& argumentos) {
    Lista argv{DirectorioProgramas() + "/ClienteQZ", Puerto()};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    return std::make_unique<ProcesoFondo>(argv, f_.Instalacion().Trabajo());
  }

  // A signing application that sends through its sending directory
  // (mode 5: data, signatures and the enabling file), signed by ROBOT, with
  // a notice address.
  t_Aplicacion Emisora(const std::string& nombre, int modoEnvio = 5) {
    t_Aplicacion a = f_.Aplicacion(nombre, {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                                            .visor = InstalacionFlujo::kVisorRemesas, .modoEnvio = modoEnvio});
    PonTexto(a.szEmailNotificaciones, Correo(nombre));
    a.iHabilitacionAutomatica = 1;
    f_.Guarda(a);
    f_.Relacion(Relacion("ROBOT", "", nombre));
    return a;
  }
  static std::string Correo(std::string app) {
    for (char& ch : app) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return app + "@empresa.test";
  }

  SumideroSmtp smtp_;
  InstalacionFlujo f_;
  int clave_ = 0;
  std::unique_ptr<RestosServidor> restos_;
};

// Every result code of 250 to 253 once: the replies byte for byte, the
// server's log line, the notice in the secure log and its mail to the
// application's address (none when the application does not exist), and
// nothing for input errors and the not-ready answer of 252.
TEST_F(Peticiones, EachResultOfTheFileTransferRequests) {
  // No sending directory.
  Emisora("SINENVIO", 0);
  // Sending, nothing in its sending directory.
  Emisora("VACIA");
  // An empty sending directory but sending mode 1 passes the sending test.
  t_Aplicacion modo1 = Emisora("MODO1", 1);
  PonTexto(modo1.szDirEnvio, "");
  f_.Guarda(modo1);
  // An application whose sending directory holds these files (name,
  // content, ...).
  const auto conFicheros = [&](const std::string& app, const Lista& ficheros) {
    Emisora(app);
    for (std::size_t i = 0; i + 1 < ficheros.size(); i += 2) f_.Escribe(f_.Envio(app), ficheros[i], ficheros[i + 1]);
  };
  // No enabling file.
  conFicheros("SINHAB", {"D1.TXT", "datos", "D1.TXT.p7b", "firma"});
  // An enabling file that is not one.
  conFicheros("MALHAB", {"D1.TXT", "datos", "MALHAB.p7b", "no es una firma"});
  // Enabled with an expired certificate.
  Emisora("CADUCADA");
  f_.Escribe(f_.Envio("CADUCADA"), "D1.TXT", "datos");
  InstalacionFlujo::FirmaAdjunto(InstalacionFlujo::TextoHabilitacion("CADUCADA", "F;D1.TXT\r\n"),
                                 f_.Envio("CADUCADA") + "/CADUCADA.p7b", "caducado");
  // An accepted reception beside the files.
  conFicheros("ACEPTADA", {"D1.TXT", "datos", "ACEPTADA.Rec.Acept.p7b", "aceptada"});
  // A send report that does not check.
  conFicheros("MALINFORME", {"D1.TXT", "datos", "D1.TXT.p7b", "firma", "MALINFORME.quillex",
                             "cabecera\n--- Enviados ---\nD1.TXT\n--- Fin ---\n0000"});
  // A reception application that sends is never listed by 250.
  f_.Aplicacion("RECIBE", {.sentido = qz::flujo::kSentidoRecepcion, .modoEnvio = 5});

  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  const std::string erroneos = Respuesta(-2, "Datos de entrada erroneos (Aplicacion).");
  const auto noExiste = [](const char* f, const char* a) {
    return std::string(f) + " [" + a + "]. La aplicacion para firmar no existe.";
  };
  const auto sinDirectorio = [](const char* f, const char* a) {
    return std::string(f) + " [" + a + "]. La aplicacion no tiene directorio de envio.";
  };
  const std::string noEnvia = "Quillex no ha podido enviar los ficheros de la aplicación de firma ";
  const std::string postEnvio = "Error realizando las tareas posteriores al envío por Quillex de la aplicación. ";

  struct Caso {
    const char* nombre;
    int tipo;
    std::string aplicacion;  // empty: a body without fields
    Lista respuestas;        // "" is the end message
    std::string lineaLog;    // a line of the server's output
    std::string aviso;       // the notice's text; empty: none
    bool causa = false;      // the first reply, the log line and the notice go on with the crypto library's error
  };
  const std::vector<Caso> casos = {
      {"250", 250, "", {RespuestaSinTexto(7), Respuesta(1, "VACIA"), Respuesta(2, "MODO1"), Respuesta(3, "SINHAB"),
                         Respuesta(4, "MALHAB"), Respuesta(5, "CADUCADA"), Respuesta(6, "ACEPTADA"),
                         Respuesta(7, "MALINFORME"), ""},
       "QZ_ConsultaAplicaciones. Hay 7 aplicaciones para firmar configuradas para envio por Quillex", ""},
      {"251 -2", 251, "", {erroneos}, "QZ_FicherosPendientes. Error en los parametros de entrada (Aplicacion).", ""},
      {"251 -3", 251, "NOAPP", {Respuesta(-3, noExiste("QZ_FicherosPendientes", "NOAPP"))},
       noExiste("QZ_FicherosPendientes", "NOAPP"), noEnvia + "NOAPP. Causa: la aplicación no existe."},
      {"251 -4", 251, "SINENVIO", {Respuesta(-4, sinDirectorio("QZ_FicherosPendientes", "SINENVIO"))},
       sinDirectorio("QZ_FicherosPendientes", "SINENVIO"),
       noEnvia + "SINENVIO. Causa: la aplicación no tiene directorio de envío."},
      {"251 0", 251, "VACIA", {RespuestaSinTexto(0)},
       "QZ_FicherosPendientes [VACIA]. La aplicacion no tiene ficheros para enviar.", ""},
      {"251 0, sending mode without directory", 251, "MODO1", {RespuestaSinTexto(0)},
       "QZ_FicherosPendientes [MODO1]. La aplicacion no tiene ficheros para enviar.", ""},
      {"251 1", 251, "SINHAB", {RespuestaSinTexto(1)},
       "QZ_FicherosPendientes [SINHAB]. La aplicacion tiene ficheros para enviar.", ""},
      {"252 -2", 252, "", {erroneos, ""}, "QZ_ConsultaFicheros. Error en los parametros de entrada (Aplicacion).", ""},
      {"252 -3", 252, "NOAPP", {Respuesta(-3, noExiste("QZ_ConsultaFicheros", "NOAPP")), ""},
       noExiste("QZ_ConsultaFicheros", "NOAPP"), noEnvia + "NOAPP. Causa: la aplicación no existe."},
      {"252 -4", 252, "SINENVIO", {Respuesta(-4, sinDirectorio("QZ_ConsultaFicheros", "SINENVIO")), ""},
       sinDirectorio("QZ_ConsultaFicheros", "SINENVIO"),
       noEnvia + "SINENVIO. Causa: la aplicación no tiene directorio de envío."},
      {"252 -5", 252, "SINHAB",
       {Respuesta(-5, "QZ_ConsultaFicheros  [SINHAB]. No se ha encontrado el fichero de habilitacion."), ""},
       "QZ_ConsultaFicheros  [SINHAB]. No se ha encontrado el fichero de habilitacion.",
       noEnvia + "SINHAB. Causa: no se ha encontrado el fichero de habilitación en el directorio de envío."},
      {"252 -6", 252, "MALHAB",
       {Respuesta(-6, "QZ_ConsultaFicheros [MALHAB]. El fichero de habilitacion de la aplicacion no tiene un formato "
                      "valido."),
        ""},
       "QZ_ConsultaFicheros [MALHAB]. El fichero de habilitacion de la aplicacion no tiene un formato valido.",
       noEnvia + "MALHAB. Causa: el fichero de habilitación tiene un formato inválido."},
      {"252 -7", 252, "CADUCADA",
       {Respuesta(-7, "QZ_ConsultaFicheros [CADUCADA]. El certificado con el que se ha habilitado la aplicación no es "
                      "válido. Causa: "),
        ""},
       "QZ_ConsultaFicheros [CADUCADA]. El certificado con el que se ha habilitado la aplicación no es válido. Causa: ",
       noEnvia + "CADUCADA. Causa: el certificado con el que se ha habilitado la aplicación no es válido (",
       true},
      {"252 0, not ready", 252, "VACIA",
       {Respuesta(0, "QZ_ConsultaFicheros [VACIA]. La aplicacion no esta preparada para el envio."), ""},
       "QZ_ConsultaFicheros [VACIA]. La aplicacion no esta preparada para el envio.", ""},
      {"252 0, accepted reception", 252, "ACEPTADA", {RespuestaSinTexto(0), ""}, "", ""},
      {"253 -2", 253, "", {erroneos}, "QZ_PostEnvio. Error en los parametros de entrada (Aplicacion).", ""},
      {"253 -3", 253, "NOAPP", {Respuesta(-3, noExiste("QZ_PostEnvio", "NOAPP"))}, noExiste("QZ_PostEnvio", "NOAPP"),
       postEnvio + "Causa: la aplicación no existe."},
      {"253 -4", 253, "SINENVIO", {Respuesta(-4, sinDirectorio("QZ_PostEnvio", "SINENVIO"))},
       sinDirectorio("QZ_PostEnvio", "SINENVIO"),
       "Error realizando las tareas posteriores al envio por Quillex de la aplicacion. Causa: la aplicación no tiene "
       "directorio de envío."},
      {"253 -8", 253, "VACIA",
       {Respuesta(-8, "QZ_PostEnvio [VACIA]. La aplicacion no tiene ficheros en el directorio de envio.")},
       "QZ_PostEnvio [VACIA]. La aplicacion no tiene ficheros en el directorio de envio.",
       "Error realizando las tareas posteriores al envío por Quillex de la aplicacion. Causa: los ficheros no están "
       "en el directorio de envío."},
      {"253 -9", 253, "SINHAB",
       {Respuesta(-9, "QZ_PostEnvio [SINHAB]. Error realizando las tareas posteriores al envio por Quillex de la "
                      "aplicacion. Causa: no se ha encontrado el informe SINHAB.quillex.")},
       "QZ_PostEnvio [SINHAB]. Error realizando las tareas posteriores al envio por Quillex de la aplicacion. Causa: "
       "no se ha encontrado el informe SINHAB.quillex.",
       "QZ_PostEnvio [SINHAB]. Error realizando las tareas posteriores al envio por Quillex de la aplicacion. Causa: "
       "no se ha encontrado el informe SINHAB.quillex."},
      {"253 -10", 253, "MALINFORME",
       {Respuesta(-10, "QZ_PostEnvio [MALINFORME]. Ha ocurrido un error moviendo los ficheros de la aplicación al "
                       "directorio de historico.")},
       "QZ_PostEnvio. Ha ocurrido un error moviendo los ficheros de MALINFORME al directorio de historico. Para mas "
       "informacion, consulte el log de QuillexQZ.",
       // The workflow's own notice: the server adds none.
       "No se ha podido comprobar el hash del informe MALINFORME.quillex. Causa: el informe ha sido manipulado."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // An input error names no application: any application's log must stay
    // as it was.
    const std::string nombreLog = c.aplicacion.empty() ? std::string("SINENVIO") : c.aplicacion;
    const std::size_t avisosAntes = f_.Log(nombreLog).size();
    const std::size_t correosAntes = smtp_.Recibidos().size();
    const std::size_t salidaAntes = servidor->Salida().size();
    const bool conFin = c.tipo == 250 || c.tipo == 252;
    Lista r = Respuestas(clave_, c.tipo, c.aplicacion.empty() ? "" : Campo(c.aplicacion), conFin ? 20 : 1);
    // The crypto library's error text that follows a "Causa: ".
    std::string causa;
    if (c.causa && !r.empty() && r[0].size() > c.respuestas[0].size()) {
      const std::string texto = r[0].substr(8, r[0].size() - 9);
      const std::string esperado = c.respuestas[0].substr(8, c.respuestas[0].size() - 9);
      ASSERT_EQ(texto.substr(0, esperado.size()), esperado);
      causa = texto.substr(esperado.size());
      EXPECT_NE(causa, "");
      EXPECT_EQ(r[0], Respuesta(-7, esperado + causa));
      r[0] = c.respuestas[0];
    }
    EXPECT_EQ(r, c.respuestas);
    if (!c.lineaLog.empty()) {
      // The console gets UTF-8.
      const std::string linea = qz::texto::Cp1252AUtf8(c.lineaLog + causa) + "\n";
      EXPECT_TRUE(EsperaHasta([&] { return servidor->Salida().find(linea, salidaAntes) != std::string::npos; }))
          << servidor->Salida().substr(salidaAntes);
    }
    // Requests are answered one at a time: once the next one is answered,
    // this one's notice (given after its replies) is written.
    EXPECT_EQ(Respuestas(clave_, 31, Campo("NOAPP")).size(), 1u);
    const Lista avisos = f_.Log(nombreLog);
    if (c.aviso.empty()) {
      EXPECT_EQ(avisos.size(), avisosAntes) << (avisos.empty() ? "" : avisos.back());
      EXPECT_EQ(smtp_.Recibidos().size(), correosAntes);
      continue;
    }
    ASSERT_EQ(avisos.size(), avisosAntes + 1);
    EXPECT_EQ(avisos.back(), c.causa ? c.aviso + causa + ")" : c.aviso);
    if (c.aplicacion == "NOAPP") {
      EXPECT_EQ(smtp_.Recibidos().size(), correosAntes);
      continue;
    }
    ASSERT_TRUE(EsperaHasta([&] { return smtp_.Recibidos().size() == correosAntes + 1; }));
    const auto correo = smtp_.Recibidos().back();
    EXPECT_EQ(correo.destinatarios, Lista{Correo(c.aplicacion)});
    EXPECT_EQ(correo.asunto, std::string(kAsunto) + " (" + c.aplicacion + ")");
    EXPECT_NE(correo.cuerpo.find(avisos.back()), std::string::npos) << correo.cuerpo;
  }
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}


// The application's sending directory, which a member made by the first
// move, no longer readable by the server's account (the member took its
// rights away; root stands for the member here): 251 and 252 through
// ClienteQZ answer that failure, naming the directory and why, with the
// log line and the notice of every failure, never "no files" or "not
// ready". The server runs as the installation's account, as root starts it.
TEST_F(Peticiones, ASendingDirectoryTheAccountCannotReadIsAFailureThatNamesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the server runs as a temporary account";
  Emisora("OCULTA");
  const std::string envio = f_.Envio("OCULTA");
  f_.Escribe(envio, "D1.TXT", "datos");
  CuentaTemporal cuenta("qzenvio");
  ASSERT_TRUE(cuenta.Creada()) << "useradd";
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, qz::cuentaservicio::kValorCuenta,
                                          cuenta.Nombre()));
  f_.RegistroAparte();  // the registry stays root's
  const auto chown = qz::proceso::EjecutaArgv({"chown", "-R", cuenta.Nombre() + ":" + cuenta.Nombre(), f_.Raiz()});
  ASSERT_EQ(chown.codigo, 0);
  ASSERT_EQ(::chown(envio.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(envio.c_str(), 0700), 0);

  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  const auto cliente = [&](const std::string& funcion) {
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    return qz::proceso::EjecutaArgv(
        ComoCuenta(cuenta.Nombre(), {DirectorioProgramas() + "/ClienteQZ", Puerto(), "OCULTA", funcion}), op);
  };
  const std::string causa = "No se puede leer el directorio de envio " + envio + ": Permiso denegado.";
  const std::string aviso = "Quillex no ha podido enviar los ficheros de la aplicación de firma OCULTA. Causa: no se "
                            "puede leer el directorio de envío " + envio + ": Permiso denegado.";
  const struct {
    const char* funcion;
    std::string salida;
    std::string lineaLog;
  } casos[] = {
      {"251", "QZ_FicherosPendientes\n-11 QZ_FicherosPendientes [OCULTA]. " + causa,
       "QZ_FicherosPendientes [OCULTA]. " + causa},
      {"252", "Ficheros a enviar por Quillex\n-11 QZ_ConsultaFicheros [OCULTA]. " + causa + "\nFin de los datos enviados.",
       "QZ_ConsultaFicheros [OCULTA]. " + causa},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.funcion);
    const std::size_t avisos = f_.Log("OCULTA").size();
    const std::size_t correos = smtp_.Recibidos().size();
    const auto r = cliente(c.funcion);
    EXPECT_EQ(r.codigo, -11) << r.salida;
    EXPECT_EQ(r.salida.substr(0, c.salida.size()), c.salida);
    EXPECT_TRUE(EsperaHasta([&] { return servidor->Salida().find(c.lineaLog + "\n") != std::string::npos; }))
        << servidor->Salida();
    // The notice follows the replies: once the next request is answered it is written.
    EXPECT_EQ(cliente("31").codigo, qz::flujo::kSinFicherosDatos);
    const Lista registro = f_.Log("OCULTA");
    ASSERT_EQ(registro.size(), avisos + 1);
    EXPECT_EQ(registro.back(), aviso);
    ASSERT_TRUE(EsperaHasta([&] { return smtp_.Recibidos().size() == correos + 1; }));
    EXPECT_EQ(smtp_.Recibidos().back().destinatarios, Lista{Correo("OCULTA")});
  }
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// A whole sending: 34 signs and enables (the files go to the sending
// directory), 251 sees them, 252 lists what the preparation sends (the names
// of its report), 253 answers the history directory and moves them there.
TEST_F(Peticiones, ASendingFromSigningToTheHistory) {
  Emisora("ENVIA");
  f_.Remesa("ENVIA", "R1.TXT", 10000);
  f_.Remesa("ENVIA", "R2.TXT", 25050);
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  const auto firma = EjecutaConstruido("ClienteQZ", {Puerto(), "ENVIA", "34", "ROBOT", "S"});
  EXPECT_EQ(firma.codigo, 3) << firma.texto;  // two files signed, one more for the enabling
  const std::string envio = f_.Envio("ENVIA");
  EXPECT_EQ(InstalacionFlujo::Nombres(envio), (std::set<std::string>{"ENVIA.p7b", "R1.TXT", "R1.TXT.p7b", "R2.TXT",
                                                                      "R2.TXT.p7b"}));
  EXPECT_EQ(Respuestas(clave_, 251, Campo("ENVIA"), 20), Lista{RespuestaSinTexto(1)});

  const Lista lista = Respuestas(clave_, 252, Campo("ENVIA"), 20);
  const std::string informe = f_.Lee(envio + "/ENVIA.quillex");
  const Lista enviados = SeccionInforme(informe, "--- Enviados ---");
  ASSERT_FALSE(enviados.empty()) << informe;
  Lista esperada{RespuestaSinTexto(static_cast<int>(enviados.size()))};
  for (std::size_t i = 0; i < enviados.size(); ++i) esperada.push_back(Respuesta(static_cast<int>(i) + 1, enviados[i]));
  esperada.push_back("");
  EXPECT_EQ(lista, esperada);
  EXPECT_NE(servidor->Salida().find("QZ_ConsultaFicheros [ENVIA]. La aplicacion tiene " +
                                    std::to_string(enviados.size()) + " ficheros para enviar.\n"),
            std::string::npos);

  const Lista post = Respuestas(clave_, 253, Campo("ENVIA"), 20);
  const std::string enviadosDir = envio + "/EnviadosQuillex";
  const Lista sellos = Subdirectorios(enviadosDir);
  ASSERT_EQ(sellos.size(), 1u);
  const std::string historico = enviadosDir + "/" + sellos[0];
  EXPECT_EQ(post, (Lista{Respuesta(1, historico), ""}));
  std::set<std::string> movidos(enviados.begin(), enviados.end());
  for (const std::string& n : SeccionInforme(informe, "--- Asociados no enviados ---")) movidos.insert(n);
  movidos.insert("ENVIA.quillex");
  EXPECT_EQ(InstalacionFlujo::Nombres(historico), movidos);
  EXPECT_EQ(InstalacionFlujo::Nombres(envio), std::set<std::string>{});
  EXPECT_TRUE(servidor->EsperaSalida("QZ_PostEnvio [ENVIA]. Se han movido los ficheros de la aplicacion al directorio \"" +
                                     historico + "\".\n"));
  // Nothing went wrong: no error mail (the enabling's own notice is the one
  // mail).
  for (const auto& c : smtp_.Recibidos()) EXPECT_EQ(c.asunto.find(kAsunto), std::string::npos) << c.asunto;
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}


// The same member's links and FIFO for the signing by application (34) of an
// application that compresses on enabling and sends through its sending
// directory: the ordinary file is signed, enabled, moved and listed (252);
// the links are never signed, compressed, moved or listed, the FIFO holds
// nobody up, and nothing the server writes carries the targets' bytes.
TEST_F(Peticiones, WhatAMemberPutsBesideTheFilesIsNeverSignedCompressedOrSent) {
  t_Aplicacion a = Emisora("HOSTIL");
  a.iComprimir = 1;
  f_.Guarda(a);
  f_.ConCompresor();
  f_.Remesa("HOSTIL", "NORMAL.TXT", 10000);
  const Intrusion intrusion(f_, "HOSTIL");
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  const auto firma = EjecutaConstruido("ClienteQZ", {Puerto(), "HOSTIL", "34", "ROBOT", "S"});
  EXPECT_EQ(firma.codigo, 2) << firma.texto;  // one file signed, one more for the enabling
  const std::string envio = f_.Envio("HOSTIL");
  EXPECT_TRUE(InstalacionFlujo::Nombres(envio).count("NORMAL.TXT.cmp")) << firma.texto;
  const Lista lista = Respuestas(clave_, 252, Campo("HOSTIL"), 20);
  ASSERT_GE(lista.size(), 3u);
  EXPECT_NE(std::find(lista.begin(), lista.end(), Respuesta(1, "NORMAL.TXT.cmp")), lista.end());
  for (const std::string& r : lista) {
    for (const char* n : Intrusion::kNombres) EXPECT_EQ(r.find(n), std::string::npos) << r;
  }
  // The post-send's own marker, in a directory the group writes too: a
  // FIFO in its place is no marker, and holds the post-send up no more.
  const std::string enviados = envio + "/EnviadosQuillex";
  ASSERT_EQ(::mkdir(enviados.c_str(), 02770), 0);
  ASSERT_EQ(::chmod(enviados.c_str(), 02770), 0);
  ASSERT_EQ(::mkfifo((enviados + "/.HOSTIL.postenvio").c_str(), 0660), 0);
  const Lista post = Respuestas(clave_, 253, Campo("HOSTIL"), 20);
  const Lista sellos = Subdirectorios(enviados);
  ASSERT_EQ(sellos.size(), 1u);
  EXPECT_EQ(post, (Lista{Respuesta(1, enviados + "/" + sellos[0]), ""}));
  EXPECT_TRUE(InstalacionFlujo::Nombres(enviados + "/" + sellos[0]).count("NORMAL.TXT.cmp"));
  EXPECT_EQ(intrusion.Rastros(), Lista{});
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// The names in the time-stamped subdirectories of a directory.
std::set<std::string> NombresEnSellos(const std::string& dir) {
  std::set<std::string> r;
  for (const std::string& s : Subdirectorios(dir))
    for (const std::string& n : InstalacionFlujo::NombresConControl(dir + "/" + s)) r.insert(n);
  return r;
}

// Beside what the enabling moved into the sending directory, a member puts
// a file of another name and one named with a line break, which no list
// shows and no enabling text names. The preparation (252) withdraws both,
// the second named escaped in the secure log, so that the transfer carries
// neither; the post-send (253) withdraws such a file too; and a sending
// directory holding nothing else still has a file pending (251).
TEST_F(Peticiones, AFileNamedWithAControlCharacterNeverStaysInTheSendingDirectory) {
  Emisora("CONTROL");
  f_.Remesa("CONTROL", "R1.TXT", 10000);
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  const auto firma = EjecutaConstruido("ClienteQZ", {Puerto(), "CONTROL", "34", "ROBOT", "S"});
  EXPECT_EQ(firma.codigo, 2) << firma.texto;
  const std::string envio = f_.Envio("CONTROL"), retirados = envio + "/RetiradosQuillex";
  const std::string extra = "EXTRA.TXT\r\n", tarde = "TARDE\x1b.TXT", solo = "SOLO.TXT\x07";
  f_.Escribe(envio, "OTRO.TXT", "otro");
  f_.Escribe(envio, extra, "extra");

  const Lista lista = Respuestas(clave_, 252, Campo("CONTROL"), 20);
  ASSERT_GE(lista.size(), 3u);
  for (const std::string& r : lista) {
    EXPECT_EQ(r.find("EXTRA"), std::string::npos) << r;
    EXPECT_EQ(r.find("OTRO"), std::string::npos) << r;
  }
  EXPECT_EQ(NombresEnSellos(retirados), (std::set<std::string>{"OTRO.TXT", extra}));
  EXPECT_EQ(InstalacionFlujo::NombresConControl(envio).count(extra), 0u);
  const auto dicho = [&](const std::string& texto) {
    for (const std::string& t : f_.Log("CONTROL"))
      if (t.find(texto) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(dicho("Retirados del directorio de envío, con caracteres de control en el nombre: EXTRA.TXT\\x0d\\x0a."));

  f_.Escribe(envio, tarde, "tarde");
  const Lista post = Respuestas(clave_, 253, Campo("CONTROL"), 20);
  ASSERT_EQ(post.size(), 2u);
  EXPECT_NE(post[0].find(envio + "/EnviadosQuillex/"), std::string::npos) << post[0];
  EXPECT_EQ(NombresEnSellos(retirados), (std::set<std::string>{"OTRO.TXT", extra, tarde}));
  EXPECT_EQ(InstalacionFlujo::NombresConControl(envio), std::set<std::string>{});
  EXPECT_TRUE(dicho("Retirados del directorio de envío, con caracteres de control en el nombre: TARDE\\x1b.TXT."));

  EXPECT_EQ(Respuestas(clave_, 251, Campo("CONTROL"), 20, 1), Lista{RespuestaSinTexto(0)});
  f_.Escribe(envio, solo, "solo");
  EXPECT_EQ(Respuestas(clave_, 251, Campo("CONTROL"), 20, 1), Lista{RespuestaSinTexto(1)});
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// Profiles laid out as an earlier version did, the profiles directory
// writable by every member: a member has made an application whose data
// directory is a key store only root reads, signed by the automatic signer,
// with a post-enabling command of its own. 34 signs nothing there, runs
// nothing and says why, in its answer and in the server's log.
TEST_F(Peticiones, ProfilesAMemberCouldWriteAreRefused) {
  const std::string almacen = f_.Raiz() + "/almacen-MY";
  ASSERT_EQ(::mkdir(almacen.c_str(), 0700), 0);
  f_.Escribe(almacen, "robot.key", "CLAVE PRIVADA DE ROBOT");
  t_Aplicacion a = Emisora("CLAVES", 0);
  const std::string marca = f_.Raiz() + "/posterior.marca";
  PonTexto(a.szDirDatos, almacen + "/*.*");
  PonTexto(a.szProcesoPosterior, "/bin/sh -c \"id -u > " + marca + "\"");
  f_.Guarda(a);
  const std::string perfiles = f_.Instalacion().Perfiles();
  struct stat antes {};
  ASSERT_EQ(::stat(perfiles.c_str(), &antes), 0);
  ASSERT_EQ(::chmod(perfiles.c_str(), 02770), 0);
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  const auto firma = EjecutaConstruido("ClienteQZ", {Puerto(), "CLAVES", "34", "ROBOT", "S"});
  EXPECT_EQ(firma.codigo, -1) << firma.texto;
  EXPECT_NE(firma.texto.find("Los perfiles de \"" + perfiles + "\" no son de confianza: los miembros del grupo "),
            std::string::npos)
      << firma.texto;
  EXPECT_EQ(InstalacionFlujo::Nombres(almacen), std::set<std::string>{"robot.key"});
  EXPECT_TRUE(InstalacionFlujo::Nombres(f_.Firmas("CLAVES")).empty());
  EXPECT_FALSE(qz::ficheros::Existe(marca));
  EXPECT_NE(servidor->Salida().find("ServicioQZ: Los perfiles de \"" + perfiles + "\" no son de confianza"),
            std::string::npos)
      << servidor->Salida();
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
  ::chmod(perfiles.c_str(), antes.st_mode & 07777);
}

// A member swaps a file already in the sending directory for a link to a
// copy only root reads (the same bytes, so that every check of its
// signature would pass through the link): Quillex is never told to send it
// (252).
TEST_F(Peticiones, AFileSwappedForALinkInTheSendingDirectoryIsNeverListed) {
  Emisora("CAMBIA");
  f_.Remesa("CAMBIA", "NORMAL.TXT", 10000);
  const Intrusion intrusion(f_, "CAMBIA");
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  const auto firma = EjecutaConstruido("ClienteQZ", {Puerto(), "CAMBIA", "34", "ROBOT", "S"});
  EXPECT_EQ(firma.codigo, 2) << firma.texto;
  const std::string envio = f_.Envio("CAMBIA");
  ASSERT_TRUE(InstalacionFlujo::Nombres(envio).count("NORMAL.TXT")) << firma.texto;
  const std::string copia = f_.Escribe(f_.Raiz(), "copia-de-root", f_.Lee(envio + "/NORMAL.TXT"));
  ASSERT_EQ(::chmod(copia.c_str(), 0600), 0);
  ASSERT_EQ(::unlink((envio + "/NORMAL.TXT").c_str()), 0);
  ASSERT_EQ(::symlink(copia.c_str(), (envio + "/NORMAL.TXT").c_str()), 0);
  const SalidaPrograma lista = EjecutaConstruido("ClienteQZ", {Puerto(), "CAMBIA", "252"});
  EXPECT_EQ(lista.texto.find(". NORMAL.TXT\n"), std::string::npos) << lista.texto;
  EXPECT_EQ(intrusion.Rastros(), Lista{});
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// What ClienteQZ prints for the 32 of an application whose data files are
// `ficheros` (not signed, not enabled).
std::string ListaDatos(const Lista& ficheros) {
  std::string r = "NombreFicheros\n";
  for (const std::string& f : ficheros) r += "Tipo 1. " + f + "\n";
  return r + "Fin de los datos enviados.\n";
}

// 32 names each file as it is on disk, the case of its name kept: a
// signed and enabled application whose data files have lower-case names.
// Every name ClienteQZ prints opens in the application's directories.
TEST_F(Peticiones, FileNamesComeAsOnDiskAndEachOpens) {
  Emisora("MINUSCULAS", 0);
  f_.Remesa("MINUSCULAS", "remesa.txt", 1000);
  f_.Remesa("MINUSCULAS", "Cobros.Txt", 2000);
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  const auto firma = EjecutaConstruido("ClienteQZ", {Puerto(), "MINUSCULAS", "34", "ROBOT", "S"});
  ASSERT_NE(firma.texto.find("La aplicacion se ha habilitado para el envio"), std::string::npos) << firma.texto;
  const auto lista = EjecutaConstruido("ClienteQZ", {Puerto(), "MINUSCULAS", "32"});
  EXPECT_EQ(lista.codigo, 2);  // the last entry's type
  EXPECT_EQ(lista.texto,
            "NombreFicheros\nTipo 0. MINUSCULAS.p7b\nTipo 1. Cobros.Txt\nTipo 1. remesa.txt\n"
            "Tipo 2. Cobros.Txt.p7b\nTipo 2. remesa.txt.p7b\nFin de los datos enviados.\n");
  // Data files lie in the data directory, signatures and the enabling
  // file in the signatures directory.
  const std::map<char, std::string> directorio = {
      {'0', f_.Firmas("MINUSCULAS")}, {'1', f_.Datos("MINUSCULAS")}, {'2', f_.Firmas("MINUSCULAS")}};
  int nombres = 0;
  for (const std::string& l : Lineas(lista.texto)) {
    if (!l.starts_with("Tipo ")) continue;
    ++nombres;
    const std::string ruta = directorio.at(l[5]) + "/" + l.substr(8);
    const int fd = ::open(ruta.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << ruta;
    if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(nombres, 5);
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

TEST_F(Peticiones, EightClientsAtOnceEachGetTheirOwnAnswers) {
  std::map<std::string, Lista> ficheros;
  for (int i = 1; i <= 8; ++i) {
    const std::string app = "C" + std::to_string(i);
    Emisora(app);
    for (int k = 1; k <= i; ++k) {
      const std::string n = app + "_F" + std::to_string(k) + ".TXT";
      f_.Escribe(f_.Datos(app), n, "datos de " + n);
      ficheros[app].push_back(n);
    }
  }
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  for (const char* funcion : {"32", "31", "32"}) {
    std::map<std::string, std::unique_ptr<ProcesoFondo>> clientes;
    for (const auto& [app, lista] : ficheros) clientes[app] = Cliente({app, funcion});
    for (auto& [app, cliente] : clientes) {
      SCOPED_TRACE(app + " " + funcion);
      const auto codigo = cliente->Espera(std::chrono::seconds(120));
      if (std::string(funcion) == "32") {
        EXPECT_EQ(codigo, 1);  // the last entry's type
        EXPECT_EQ(cliente->Salida(), ListaDatos(ficheros[app]));
      } else {
        EXPECT_EQ(codigo, 0);
        EXPECT_EQ(cliente->Salida(), "EstadoAplicacion\nEstadoID: 0. Faltan todas las firmas");
      }
    }
  }
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// Requests are answered one at a time, in the order they came: a 34 that
// signs 100 files keeps a 250 and a 251 sent during it waiting until it
// ends, then answers them in their order.
TEST_F(Peticiones, ALongSigningKeepsLaterRequestsWaitingInOrder) {
  Emisora("GRANDE");
  for (int i = 0; i < 100; ++i) f_.Remesa("GRANDE", "R" + std::to_string(1000 + i) + ".TXT", 1000 + i);
  const std::string firmas = f_.Firmas("GRANDE");
  const auto firmados = [&] { return InstalacionFlujo::Nombres(firmas).size(); };
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  auto firma = Cliente({"GRANDE", "34", "ROBOT", "N"});
  ASSERT_TRUE(EsperaHasta([&] { return firmados() > 0; }, std::chrono::seconds(60))) << servidor->Salida();
  auto aplicaciones = Cliente({"250"});
  // Its request is on the queue before the next client starts.
  ASSERT_TRUE(EsperaHasta([&] { return UltimoEmisorCola(COLAS_CLAVE_SERVIDOR + clave_) == aplicaciones->Pid(); }));
  auto pendientes = Cliente({"GRANDE", "251"});
  ASSERT_LT(firmados(), 100u) << "the signing ended before the other requests came";

  EXPECT_EQ(aplicaciones->Espera(std::chrono::seconds(300)), 1);  // the last entry's number
  // Answered only once every file was signed.
  EXPECT_EQ(firmados(), 100u);
  EXPECT_EQ(aplicaciones->Salida(),
            "Aplicaciones para firmar configuaradas para envio con Quillex\nHay 1 aplicaciones\n1. GRANDE\n"
            "Fin de los datos enviados.");
  EXPECT_EQ(pendientes->Espera(std::chrono::seconds(60)), 0);
  EXPECT_EQ(pendientes->Salida(), "QZ_FicherosPendientes\nNo hay ficheros para enviar.");
  EXPECT_EQ(firma->Espera(std::chrono::seconds(60)), 100);
  const std::string salida = servidor->Salida();
  const auto p250 = salida.find("QZ_ConsultaAplicaciones.");
  const auto p251 = salida.find("QZ_FicherosPendientes [GRANDE]");
  ASSERT_NE(p250, std::string::npos) << salida;
  ASSERT_NE(p251, std::string::npos) << salida;
  EXPECT_LT(p250, p251);
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// A client that ends, or stops reading, in the middle of a long list: the
// rest of its answer is dropped at once and the next request is served.
TEST_F(Peticiones, AClientGoneInTheMiddleOfAListDoesNotHoldUpTheNext) {
  Emisora("LARGA");
  // More replies than the client's queue holds.
  Lista nombres;
  for (int i = 0; i < 300; ++i) {
    nombres.push_back("FICHERO_DE_DATOS_CON_UN_NOMBRE_BASTANTE_LARGO_PARA_LLENAR_LA_COLA_" + std::to_string(1000 + i) +
                      ".TXT");
    f_.Remesa("LARGA", nombres.back(), 100 + i);
  }
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  // A whole list first: every name arrives.
  auto entera = Cliente({"LARGA", "32"});
  EXPECT_EQ(entera->Espera(std::chrono::seconds(60)), 1);
  EXPECT_EQ(entera->Salida(), ListaDatos(nombres));

  struct Caso {
    const char* nombre;
    int senal;
  };
  for (const Caso& c : {Caso{"stopped", SIGSTOP}, Caso{"killed", SIGKILL}}) {
    SCOPED_TRACE(c.nombre);
    const std::size_t antes = servidor->Salida().size();
    auto cliente = Cliente({"LARGA", "32"});
    // Stopped or killed while the server takes its look at the files (a
    // pause of a second), before the first reply: a stopped client's queue
    // fills up, a killed one's is gone.
    ASSERT_TRUE(EsperaHasta([&] { return servidor->Salida().find("NombreFicheros(LARGA)", antes) != std::string::npos; }));
    cliente->Senal(c.senal);
    if (c.senal == SIGKILL) {
      EXPECT_EQ(cliente->Espera(), -1);  // reaped: gone for the server too
    }
    const auto estado = EjecutaConstruido("ClienteQZ", {Puerto(), "NOAPP", "31"});
    EXPECT_EQ(estado.texto, "EstadoAplicacion\nEstadoID: -100. Aplicacion no existente.");
    // One line for the first reply that could not be delivered, nothing for
    // the rest of the list.
    const std::string despues = servidor->Salida().substr(antes);
    std::size_t descartadas = 0;
    for (const std::string& l : Lineas(despues)) descartadas += l.find("respuesta descartada") != std::string::npos;
    EXPECT_EQ(descartadas, 1u) << despues;
    if (c.senal == SIGSTOP) cliente->Senal(SIGKILL);
  }
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}


// Requests while the worker signs, enables and mails in its cycles: every
// request gets a whole answer of its own, the worker does its job, and the
// server (built with the sanitizers) ends cleanly.
TEST_F(Peticiones, RequestsDuringTheWorkersCycles) {
  Configura(true);
  Emisora("AUTO");
  for (int i = 0; i < 10; ++i) f_.Remesa("AUTO", "A" + std::to_string(i) + ".TXT", 5000 + i);
  // A local signer of another application gets the available-files notice.
  f_.Usuario(Usuario("LUIS", 0, InstalacionFlujo::DN("luis"), InstalacionFlujo::Serie("luis")));
  f_.Aplicacion("MANUAL", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                           .visor = InstalacionFlujo::kVisorRemesas});
  f_.Relacion(Relacion("LUIS", "", "MANUAL"));
  f_.Remesa("MANUAL", "M1.TXT", 10000);
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());

  struct Llamada {
    Lista argumentos;
    std::regex salida;
  };
  const std::vector<Llamada> llamadas = {
      {{"AUTO", "31"}, std::regex("EstadoAplicacion\nEstadoID: [0-9]+\\. [^\n]+")},
      {{"AUTO", "32"}, std::regex("NombreFicheros\n(Tipo [0-2]\\. [A-Za-z0-9.]+\n)*Fin de los datos enviados\\.\n")},
      {{"250"}, std::regex("Aplicaciones para firmar configuaradas para envio con Quillex\nHay 1 aplicaciones\n1\\. "
                           "AUTO\nFin de los datos enviados\\.")},
      {{"AUTO", "251"}, std::regex("QZ_FicherosPendientes\n(No hay|Hay) ficheros para enviar\\.")},
  };
  for (int ronda = 0; ronda < 5; ++ronda) {
    std::vector<std::unique_ptr<ProcesoFondo>> clientes;
    for (const Llamada& l : llamadas) clientes.push_back(Cliente(l.argumentos));
    for (std::size_t i = 0; i < clientes.size(); ++i) {
      SCOPED_TRACE(llamadas[i].argumentos.back() + " round " + std::to_string(ronda));
      EXPECT_TRUE(clientes[i]->Espera(std::chrono::seconds(120)).has_value());
      EXPECT_TRUE(std::regex_match(clientes[i]->Salida(), llamadas[i].salida)) << clientes[i]->Salida();
    }
  }
  ASSERT_TRUE(servidor->EsperaSalida("- Se ha habilitado para el envio.", std::chrono::seconds(120)))
      << servidor->Salida();
  ASSERT_TRUE(EsperaHasta([&] { return smtp_.Recibidos().size() >= 2; }, std::chrono::seconds(60)));
  const auto estado = EjecutaConstruido("ClienteQZ", {Puerto(), "AUTO", "251"});
  EXPECT_EQ(estado.texto, "QZ_FicherosPendientes\nHay ficheros para enviar.");
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
  for (const char* fallo : {"AddressSanitizer", "runtime error", "LeakSanitizer"}) {
    EXPECT_EQ(servidor->Salida().find(fallo), std::string::npos) << servidor->Salida();
  }
}


// Every file of `nombres` is in exactly one of `directorios`.
void UnaVezCadaUno(const std::set<std::string>& nombres, const Lista& directorios) {
  std::map<std::string, int> veces;
  for (const std::string& d : directorios) {
    for (const std::string& n : InstalacionFlujo::Nombres(d)) ++veces[n];
  }
  for (const std::string& n : nombres) EXPECT_EQ(veces[n], 1) << n;
  for (const auto& [n, v] : veces) EXPECT_TRUE(nombres.count(n) == 1) << "unexpected " << n;
}

// The server killed (SIGKILL) while a 34 signs many files, again and again:
// no data file lost or moved, every signature whole, and the next start
// answers and signs the rest, each file once.
TEST_F(Peticiones, KilledWhileSigningLosesNothing) {
  Emisora("MUCHOS");
  std::set<std::string> datos;
  for (int i = 0; i < 30; ++i) {
    const std::string n = "M" + std::to_string(100 + i) + ".TXT";
    f_.Remesa("MUCHOS", n, 2000 + i);
    datos.insert(n);
  }
  const std::string firmas = f_.Firmas("MUCHOS");
  const auto firmados = [&] { return InstalacionFlujo::Nombres(firmas).size(); };
  for (int ronda = 0; ronda < 3; ++ronda) {
    SCOPED_TRACE("round " + std::to_string(ronda));
    auto servidor = Arranca();
    ASSERT_FALSE(HasFailure());
    // Killed with a few more files signed each round.
    const std::size_t antes = firmados();
    auto cliente = Cliente({"MUCHOS", "34", "ROBOT", "N"});
    ASSERT_TRUE(EsperaHasta([&] { return firmados() >= antes + 2; }, std::chrono::seconds(60)));
    servidor->Senal(SIGKILL);
    EXPECT_EQ(servidor->Espera(), -1);
    cliente->Senal(SIGKILL);
    EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("MUCHOS")), datos);
    EXPECT_EQ(InstalacionFlujo::Nombres(f_.Envio("MUCHOS")), std::set<std::string>{});
    EXPECT_LT(firmados(), datos.size());
  }
  // The next start answers, and its 34 signs what is left.
  auto servidor = Arranca();
  const auto estado = EjecutaConstruido("ClienteQZ", {Puerto(), "MUCHOS", "31"});
  EXPECT_EQ(estado.texto.rfind("EstadoAplicacion\nEstadoID: ", 0), 0u) << estado.texto;
  const auto firma = EjecutaConstruido("ClienteQZ", {Puerto(), "MUCHOS", "34", "ROBOT", "N"});
  EXPECT_GE(firma.codigo, 0) << firma.texto;
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
  EXPECT_EQ(firmados(), datos.size());
  for (const std::string& n : datos) {
    EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("MUCHOS", n), Lista{"ROBOT"}) << n;
    EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(firmas + "/" + n + ".p7b"), f_.Lee(f_.Datos("MUCHOS") + "/" + n)) << n;
  }
}

// The server killed while a 253 moves many files into the history, at
// several points: each file is in the sending directory or in the history,
// never in both and never lost, and the next start answers.
TEST_F(Peticiones, KilledWhileMovingToTheHistoryLosesNothing) {
  const Lista apps = {"HIST1", "HIST2", "HIST3"};
  for (const std::string& app : apps) {
    Emisora(app);
    for (int i = 0; i < 25; ++i) f_.Remesa(app, "H" + std::to_string(100 + i) + ".TXT", 3000 + i);
  }
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  std::map<std::string, std::set<std::string>> enEnvio;
  for (const std::string& app : apps) {
    const auto firma = EjecutaConstruido("ClienteQZ", {Puerto(), app, "34", "ROBOT", "S"});
    ASSERT_EQ(firma.codigo, 26) << firma.texto;
    const auto lista = EjecutaConstruido("ClienteQZ", {Puerto(), app, "252"});
    ASSERT_NE(lista.texto.find("Hay "), std::string::npos) << lista.texto;
    enEnvio[app] = InstalacionFlujo::Nombres(f_.Envio(app));
    ASSERT_EQ(enEnvio[app].count(app + ".quillex"), 1u);
  }
  int aMitad = 0;
  for (std::size_t k = 0; k < apps.size(); ++k) {
    const std::string& app = apps[k];
    SCOPED_TRACE(app);
    const std::string enviados = f_.Envio(app) + "/EnviadosQuillex";
    const auto movidos = [&] {
      std::size_t n = 0;
      for (const std::string& d : Subdirectorios(enviados)) n += InstalacionFlujo::Nombres(enviados + "/" + d).size();
      return n;
    };
    auto cliente = Cliente({app, "253"});
    // Killed once the first file (HIST1), a few files (HIST2) or most of
    // them (HIST3) are in the history.
    const std::size_t umbral = k == 0 ? 1 : k == 1 ? 5 : 40;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (movidos() < umbral && std::chrono::steady_clock::now() < fin) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    servidor->Senal(SIGKILL);
    EXPECT_EQ(servidor->Espera(), -1);
    cliente->Senal(SIGKILL);
    const std::size_t hechos = movidos();
    if (hechos > 0 && hechos < enEnvio[app].size()) ++aMitad;
    Lista directorios{f_.Envio(app)};
    for (const std::string& d : Subdirectorios(enviados)) directorios.push_back(enviados + "/" + d);
    UnaVezCadaUno(enEnvio[app], directorios);
    // The next start answers.
    servidor = Arranca();
    const auto estado = EjecutaConstruido("ClienteQZ", {Puerto(), app, "31"});
    EXPECT_EQ(estado.texto.rfind("EstadoAplicacion\nEstadoID: ", 0), 0u) << estado.texto;
  }
  // The moves are quick: at least one kill should land in the middle.
  EXPECT_GT(aMitad, 0);
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// A 253 killed (SIGKILL) at each step of its moves: before the first file
// (its history directory just made), between files, after the report and
// while it withdraws what is left. One retry finishes it into the same
// history directory: every file there once, nothing left behind, no empty
// history directory, the withdrawn file withdrawn.
TEST_F(Peticiones, AKilledPostSendIsFinishedByOneRetryIntoTheSameHistory) {
  // 2 data files, their signatures, the enabling file, the report, one
  // file to withdraw: 7 moves.
  constexpr int kPasos = 7;
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  std::map<int, std::set<std::string>> enviados;
  for (int k = 1; k <= kPasos; ++k) {
    const std::string app = "POST" + std::to_string(k);
    Emisora(app);
    f_.Remesa(app, "A.TXT", 1000 + k);
    f_.Remesa(app, "B.TXT", 2000 + k);
    ASSERT_EQ(EjecutaConstruido("ClienteQZ", {Puerto(), app, "34", "ROBOT", "S"}).codigo, 3);
    ASSERT_NE(EjecutaConstruido("ClienteQZ", {Puerto(), app, "252"}).texto.find("Hay "), std::string::npos);
    enviados[k] = InstalacionFlujo::Nombres(f_.Envio(app));
    ASSERT_EQ(enviados[k].size(), 6u) << app;
    f_.Escribe(f_.Envio(app), "SOBRA.TXT", "no listado");
  }
  servidor->Senal(SIGTERM);
  ASSERT_EQ(servidor->Espera(), 0);

  for (int k = 1; k <= kPasos; ++k) {
    const std::string app = "POST" + std::to_string(k);
    SCOPED_TRACE(app);
    ProcesoFondo interrumpido({ProgramaPrueba("servidor_interrumpido"), std::to_string(k)}, f_.Instalacion().Trabajo());
    ASSERT_TRUE(interrumpido.EsperaSalida("Servicio arrancado")) << interrumpido.Salida();
    ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
    auto cliente = Cliente({app, "253"});
    EXPECT_EQ(interrumpido.Espera(std::chrono::seconds(60)), -1) << interrumpido.Salida();
    cliente->Senal(SIGKILL);
    cliente->Espera();
  }

  servidor = Arranca();
  for (int k = 1; k <= kPasos; ++k) {
    const std::string app = "POST" + std::to_string(k);
    SCOPED_TRACE(app);
    const std::string envio = f_.Envio(app);
    const std::string dirEnviados = envio + "/EnviadosQuillex";
    const Lista post = Respuestas(clave_, 253, Campo(app), 20);
    const Lista sellos = Subdirectorios(dirEnviados);
    ASSERT_EQ(sellos.size(), 1u) << "one history directory, none empty";
    const std::string historico = dirEnviados + "/" + sellos[0];
    EXPECT_EQ(post, (Lista{Respuesta(1, historico), ""}));
    std::set<std::string> esperados = enviados[k];
    EXPECT_EQ(InstalacionFlujo::Nombres(historico), esperados);
    EXPECT_EQ(InstalacionFlujo::Nombres(envio), std::set<std::string>{});
    const Lista retirados = Subdirectorios(envio + "/RetiradosQuillex");
    ASSERT_EQ(retirados.size(), 1u);
    EXPECT_EQ(InstalacionFlujo::Nombres(envio + "/RetiradosQuillex/" + retirados[0]),
              std::set<std::string>{"SOBRA.TXT"});
    EXPECT_FALSE(qz::ficheros::Existe(dirEnviados + "/." + app + ".postenvio"));
    // A second retry finds nothing more to do.
    EXPECT_EQ(Respuestas(clave_, 253, Campo(app), 2).size(), 1u);
  }
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// Functions 31 to 35 against the real server, one case each: 33 finds the
// application of a presentation; 35 signs by presentation and answers its
// success with the 4-byte short reply; the enabling flag is "S" (and, for
// 35 only, the byte 1), never "s"; 35's input errors are -4 (user) and -5
// (flag); an enabled application's 32 begins with its enabling file.
TEST_F(Peticiones, SigningByApplicationAndByPresentationWithEachFlag) {
  struct Caso {
    const char* nombre;
    int tipo;
    std::string cola;  // the fields after the application or presentation
    std::function<bool(const Lista&)> respuesta;
    int estado;  // the application's state afterwards
  };
  const auto corta = [](std::int32_t r) {
    return [r](const Lista& l) { return l == Lista{std::string(reinterpret_cast<const char*>(&r), 4)}; };
  };
  const auto resultado = [](std::int32_t r) {
    return [r](const Lista& l) {
      if (l.size() != 1 || l[0].size() < 8) return false;
      const auto* b = reinterpret_cast<const unsigned char*>(l[0].data());
      return static_cast<std::int32_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]) == r;
    };
  };
  const auto exacta = [](const std::string& r) { return [r](const Lista& l) { return l == Lista{r}; }; };
  const Caso casos[] = {
      {"35 N: signed, short reply", 35, Campo("ROBOT") + Campo("N"), corta(1), 3},
      {"35 s: not enabled", 35, Campo("ROBOT") + Campo("s"), corta(1), 3},
      {"35 S: enabled", 35, Campo("ROBOT") + Campo("S"), corta(2), 4},
      {"35 byte 1: enabled", 35, Campo("ROBOT") + Campo(std::string(1, '\1')), corta(2), 4},
      {"34 s: not enabled", 34, Campo("ROBOT") + Campo("s"), resultado(1), 3},
      {"34 byte 1: not enabled", 34, Campo("ROBOT") + Campo(std::string(1, '\1')), resultado(1), 3},
      {"34 S: enabled", 34, Campo("ROBOT") + Campo("S"), resultado(2), 4},
      {"35 without user: -4", 35, "", exacta(Respuesta(-4, "Datos de entrada erroneos (Usuario).")), 0},
      {"35 without flag: -5", 35, Campo("ROBOT"), exacta(Respuesta(-5, "Datos de entrada erroneos (Habilitar).")), 0},
  };
  for (std::size_t n = 1; n <= std::size(casos); ++n) {
    t_Aplicacion a = Emisora("FLAG" + std::to_string(n));
    PonTexto(a.szCodigoTransferencia, "PRES" + std::to_string(n));
    f_.Guarda(a);
    f_.Remesa("FLAG" + std::to_string(n), "F.TXT", 1000 + n);
  }
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string app = "FLAG" + std::to_string(++n);
    const std::string pres = "PRES" + std::to_string(n);
    CFicherosAplicacionQZ flujo;
    const int antes = flujo.DameEstadoAplicacion(app);
    // 33 names the application of the presentation.
    EXPECT_EQ(Respuestas(clave_, 33, Campo(pres), 20, 1), Lista{Respuesta(1, app)});
    const Lista r = Respuestas(clave_, c.tipo, Campo(c.tipo == 35 ? pres : app) + c.cola, 60, 1);
    EXPECT_TRUE(c.respuesta(r)) << (r.empty() ? std::string("(nothing)") : r[0].substr(8));
    EXPECT_EQ(flujo.DameEstadoAplicacion(app), c.estado == 0 ? antes : c.estado);
    if (c.estado == 4) {
      // 32 of an enabled application: the enabling file first (type 0).
      const Lista lista = Respuestas(clave_, 32, Campo(app), 20);
      ASSERT_GE(lista.size(), 2u);
      EXPECT_EQ(lista.front(), Respuesta(0, app + ".p7b"));
      EXPECT_EQ(lista.back(), "");
    }
  }
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

// 36 answers nothing and does its work: the available-files notice to a
// local signer with files waiting; with the file servers unreachable, the
// connection error in the log and the secure log, and no notice.
TEST_F(Peticiones, AvailableFilesNoticesOnRequest) {
  Configura(true);
  // The worker's own cycles are far apart: only cycle 0 runs while the test
  // does, before anything waits.
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CicloServidor", "100000000"));
  f_.Usuario(Usuario("LUIS", 0, InstalacionFlujo::DN("luis"), InstalacionFlujo::Serie("luis")));
  f_.Aplicacion("AVISADA", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                            .visor = InstalacionFlujo::kVisorRemesas});
  f_.Relacion(Relacion("LUIS", "", "AVISADA"));
  auto servidor = Arranca();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(servidor->EsperaSalida("Activada la realizacion de primera firma automatica.")) << servidor->Salida();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // cycle 0 is over
  ASSERT_TRUE(smtp_.Recibidos().empty());
  f_.Remesa("AVISADA", "A1.TXT", 1000);
  EXPECT_EQ(Respuestas(clave_, 36, "", 1), Lista{});
  ASSERT_TRUE(EsperaHasta([&] { return smtp_.Recibidos().size() == 1; })) << servidor->Salida();
  const auto correo = smtp_.Recibidos()[0];
  EXPECT_EQ(correo.destinatarios, Lista{"LUIS@empresa.test"});
  EXPECT_NE(correo.cuerpo.find("LUIS, tiene nuevos ficheros pendientes de firma."), std::string::npos);
  // The marker is written once the mail has gone.
  EXPECT_TRUE(EsperaHasta([&] { return qz::ficheros::Existe(f_.Instalacion().Perfiles() + "/LUIS.aviso"); }));

  // A file server that is not mounted.
  CParametrosConfiguracion cnx;
  cnx.m_sIpServidorPerfiles = "192.0.2.7";
  cnx.m_sRecursoServidorPerfiles = "perfiles";
  ASSERT_EQ(cnx.GrabaConfiguracionConexQZ(), 1) << cnx.m_sMensaje;
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  f_.Remesa("AVISADA", "A2.TXT", 2000);
  EXPECT_EQ(Respuestas(clave_, 36, "", 1), Lista{});
  EXPECT_TRUE(servidor->EsperaSalida("El error en la conexion a servidores impide que el servicio pueda realizar "
                                     "primera firma automatica y enviar emails informativos de nuevos ficheros "
                                     "disponibles!"))
      << servidor->Salida();
  EXPECT_TRUE(EsperaHasta([&] {
    return f_.Registrado("", "ServicioQZ: un error en la conexion a servidores impide que se pueda realizar primera "
                             "firma automatica y enviar emails informativos de nuevos ficheros disponibles! Consulte "
                             "servicio.out.");
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(smtp_.Recibidos().size(), 1u);
  // The server goes on answering.
  EXPECT_EQ(Respuestas(clave_, 31, Campo("AVISADA")).size(), 1u);
  servidor->Senal(SIGTERM);
  EXPECT_EQ(servidor->Espera(), 0);
}

}  // namespace
}  // namespace qz::prueba
