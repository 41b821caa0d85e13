// The request dispatcher: functions 31 to 36. Workflow objects are made per
// request; replies and texts are bounded so that none outgrows a message.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/profiles/Ayudas.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/programas.h"
#include "platform/texto.h"
#include "server/FunDistrSrv.h"
#include "server/ActuacionesPeriodicas.h"
#include "server/LogServidor.h"
#include "server/PeticionServidor.h"
#include "server/Servidor.h"

namespace {

using qz::texto::FormatoC;


// The name part of a path, as the file system holds it: names are
// case-sensitive here, so the caller is told the very name it must open.
std::string Nombre(const std::string& ruta) {
  // Without a slash the whole string comes back; "/a/b.txt" gives "b.txt", and a path ending in a
  // slash gives an empty name.
  const auto barra = ruta.find_last_of('/');
  return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

// The first application, in file order, whose presentation name is `nombre`.
bool AplicacionDePresentacion(const std::string& nombre, std::string& aplicacion) {
  // A read that fails or finds nothing (n of 0 or less) skips the loop and gives false with
  // `aplicacion` untouched.
  CPerfilesQZ perfiles;
  t_Aplicacion filtro{};
  filtro.iSentido = 11;
  t_Aplicacion* lista = nullptr;
  const int n = perfiles.LeerAplicaciones(&filtro, &lista);
  bool encontrada = false;
  for (int i = 0; i < n && !encontrada; ++i) {
    if (qz::perfiles::Texto(lista[i].szCodigoTransferencia) == nombre) {
      // The name is copied out here because the list that holds it is freed before the function
      // returns.
      aplicacion = std::string(qz::perfiles::Texto(lista[i].szNombre));
      encontrada = true;
    }
  }
  std::free(lista);
  return encontrada;
}

// The state number itself travels as the result code and the text only spells it out: state 4 is
// sent as result 4 with "EstadoID: 4. " and its description. A number with no text of its own is
// sent as the bare number.
void EstadoAplicacion(PeticionServidor& p) {
  std::string app;
  if (!p.Nombre(app)) {
    EscribeLog("Error al obtener el nombre de la aplicacion.");
    p.Responde(-2, "Datos de entrada erroneos.");
    return;
  }
  EscribeLog(FormatoC("EstadoAplicacion (%s)\n", Registrable(app).c_str()));
  CFicherosAplicacionQZ flujo;
  const int estado = flujo.DameEstadoAplicacion(app);
  std::string texto;
  if (estado == -100) {
    texto = FormatoC("EstadoID: %d. Aplicacion no existente.", estado);
  } else if (estado == -101) {
    texto = FormatoC("EstadoID: %d. Desconocido. No se ha podido abrir el fichero \"%s\"", estado,
                     Registrable(flujo.m_szPath).c_str());
  } else if (estado >= 0 && estado <= qz::flujo::kNumEstadosAplicacion) {
    texto = FormatoC("EstadoID: %d. %s", estado, TextosEstadosAplicacionSinAcentos[estado]);
  } else {
    texto = FormatoC("EstadoID: %d.", estado);
  }
  if (texto.size() > PeticionServidor::kMaxTexto) texto.resize(PeticionServidor::kMaxTexto);
  EscribeLog(texto);
  p.Responde(estado, texto);
}

// Answers with a series of replies, one per file: result 0 names the enabling file, 1 a data file
// and 2 a signature file, and Fin closes the series. A name field that cannot be read gets a
// single -2 reply and no Fin.
void NombreFicheros(PeticionServidor& p) {
  std::string app;
  if (!p.Nombre(app)) {
    EscribeLog("Error al obtener el nombre de la aplicacion.\n");
    p.Responde(-2, "Datos de entrada erroneos.");
    return;
  }
  EscribeLog(FormatoC("NombreFicheros(%s)\n", Registrable(app).c_str()));
  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(app.c_str(), &a) != 1) {
    EscribeLog("Aplicacion no existente!");
    p.Fin();
    return;
  }
  const int estado = flujo.DameEstadoAplicacion(app);
  // This reply leaves before the users are counted, so an application in one of these states that
  // has no users still gets its enabling file named, followed by Fin.
  if (estado == 4 || estado == 23 || estado == 10) {
    p.Responde(0, Nombre(CFicherosAplicacionQZ::DameFicheroHabilitacion(a.szDirDatos, app)));
  }
  // Only the number of relations matters here, so the list is freed as soon as it has been
  // counted.
  t_RelUsuarioGrupoAplicacion filtro{};
  qz::perfiles::PonTexto(filtro.szAplicacion, app);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  const int n = flujo.LeerRelUsuarioGrupoAplicacion(&filtro, &relaciones);
  std::free(relaciones);
  if (n < 1) {
    EscribeLog("No tiene usuarios!\n");
    p.Fin();
    return;
  }
  std::vector<std::string> datos, firmas;
  std::string habilitacion;
  flujo.DameTodosLosFicherosAplicacionQZ(app, datos, firmas, habilitacion);
  for (const auto& d : datos) p.Responde(1, Nombre(d));
  for (const auto& f : firmas) {
    // A signature is named only when its file exists, while the data files above are named without
    // that check.
    if (CFicherosAplicacionQZ::ExisteFichero(f) != 0) p.Responde(2, Nombre(f));
  }
  p.Fin();
}

// Gives one reply, result 1 with the application's name, or just Fin when no application has that
// presentation name; a field that cannot be read gets -2.
void AplicacionAsociada(PeticionServidor& p) {
  std::string presentacion;
  if (!p.Nombre(presentacion)) {
    EscribeLog("Error al obtener el nombre de la Presentacion.\n");
    p.Responde(-2, "Datos de entrada erroneos.");
    return;
  }
  EscribeLog(FormatoC("AplicacionAsociada(%s)\n", Registrable(presentacion).c_str()));
  std::string app;
  if (AplicacionDePresentacion(presentacion, app)) {
    p.Responde(1, app);
  } else {
    EscribeLog("No hay relacion!\n");
    p.Fin();
  }
}

// Functions 34 and 35: the fields, their error codes, then the signing.
void Firma(PeticionServidor& p, bool porPresentacion) {
  // The fields are read in the order they were sent: name, user, enabling flag. Changing that
  // order would hand one field's text to another.
  const char* funcion = porPresentacion ? "FirmaFicherosPres" : "FirmaFicherosAplicacion";
  std::string app, usuario, habilitar;
  if (!p.Nombre(app)) {
    EscribeLog(FormatoC("%s. Error en los parametros de entrada:%s.\n", funcion,
                        porPresentacion ? "Sesion" : "Aplicacion"));
    p.Responde(-2, "Datos de entrada erroneos (Aplicacion).");
    return;
  }
  if (porPresentacion) {
    std::string encontrada;
    if (!AplicacionDePresentacion(app, encontrada)) {
      p.Responde(-3, "La PresentacionG no tiene asociada ninguna AplicacionQZ.");
      return;
    }
    // From here on both functions work on an application name, so the rest of the code is shared.
    app = encontrada;
  }
  // Function 35 has one more failure, the -3 of an unmatched presentation, so its later codes move
  // down by one: a bad user is -3 for function 34 and -4 for 35, a bad enabling flag -4 and -5.
  const int base = porPresentacion ? -4 : -3;
  if (!p.Nombre(usuario)) {
    EscribeLog(FormatoC("%s. Error en los parametros de entrada:Usuario.\n", funcion));
    p.Responde(base, "Datos de entrada erroneos (Usuario).");
    return;
  }
  if (!p.Campo(habilitar)) {
    EscribeLog(FormatoC("%s. Error en los parametros de entrada:Habilitar.\n", funcion));
    p.Responde(base - 1, "Datos de entrada erroneos (Habilitar).");
    return;
  }
  // Only the first character counts. An empty string reads as NUL here and so means no enabling;
  // the byte of value 1 is accepted as yes by function 35 alone.
  const bool habilita = habilitar[0] == 'S' || (porPresentacion && habilitar[0] == '\1');
  CFicherosAplicacionQZ flujo;
  std::string informe;
  const int r = flujo.FirmaFicherosAplicacion(app, usuario, habilita ? 1 : 0, &informe);
  // A positive result of function 35 goes out as a bare number without the report. Zero, negative
  // results and everything from function 34 carry the report, under the larger limit kMaxInforme.
  if (porPresentacion && r > 0) {
    p.RespondeCorto(r);
  } else {
    p.Responde(r, informe, PeticionServidor::kMaxInforme);
  }
}

// Sends no reply to the requester: every outcome, good or bad, ends up in the logs only. Each step
// that fails ends the run before any notice is sent.
void InformaFicherosDisponibles() {
  for (const char* f : {"smtpQuillex.out", "smtpAvisos.out", "smtpErrores.out"}) qz::programas::BorraFicheroSiExiste(f);
  const auto errorConexion = [] {
    EscribeLog("El error en la conexion a servidores impide que el servicio pueda realizar primera firma automatica y "
               "enviar emails informativos de nuevos ficheros disponibles!");
    CSecureLogQZ log;
    log.slEscribeLog("ServicioQZ: un error en la conexion a servidores impide que se pueda realizar primera firma "
                     "automatica y enviar emails informativos de nuevos ficheros disponibles! Consulte servicio.out.",
                     "");
  };
  if (!ConectaServidores()) return errorConexion();
  CParametrosConfiguracion c;
  const int leido = c.LeeConfiguracionQZ(false);
  // A result of 0 with a message is a failed read, and without one means nothing is configured. A
  // nonzero result that still brings a message also stops the run, further down.
  if (!leido) {
    if (!c.m_sMensaje.empty()) {
      EscribeLog(Registrable(c.m_sMensaje));
      EscribeLog("El servicio no podra realizar primera firma automatica ni enviar emails informativos de nuevos "
                 "ficheros disponibles.");
    } else {
      EscribeLog("No se han configurado los parametros para las actuaciones automaticas en AdminQZ.exe.");
    }
    return;
  }
  if (!c.m_sMensaje.empty()) return EscribeLog(Registrable(c.m_sMensaje));
  if (!c.m_iNotificarFicherosDisponibles) {
    EscribeLog("Desactivado el envio de emails informativos de ficheros disponibles.");
  } else {
    EscribeLog("Activado el envio de emails informativos de ficheros disponibles.");
    qz::programas::BorraFicheroSiExiste("smtp.out");
  }
  // The list also holds users of type 3. They count when looking for an XAdES application, but the
  // loop at the end sends notices to type 0 only.
  const std::vector<t_Usuario> usuarios = UsuariosLocales();
  if (usuarios.empty()) return;
  const bool xades = HayAplicacionXades(usuarios);
  // The servers are connected again just before the notices, and a failure at this point means
  // that no user gets one.
  if (!ConectaServidores()) return errorConexion();
  // 'T' stays only when some user has an XAdES application and the signature services answer the
  // check; otherwise the mode is 'P'. Without such an application the services are not even asked.
  char modo = 'T';
  if (!xades) {
    modo = 'P';
  } else if (CompruebaServiciosFirma(2) == 0) {
    EscribeLog("Quillex Signature Services no esta arrancado!");
    modo = 'P';
  }
  for (const t_Usuario& u : usuarios) {
    if (u.iTipo == 0 && u.szEmail[0] != '\0' && c.m_iNotificarFicherosDisponibles) EnviaAvisoFicherosDisponibles(u, modo);
  }
}

}  // namespace

// Returns 1 for each function number it knows, even when the request was refused or failed, and 0
// for an unknown one, which gets no reply here. The result therefore tells whether the number was
// recognised, not whether the work succeeded.
int AtiendePeticion(int tipo, const char* cuerpo, int longitud, const DireccionCola& remitente) {
  PeticionServidor p(tipo, cuerpo, longitud, remitente);
  // The requests that sign, enable, move or mail act on the profiles: they
  // are refused, with the reason, while others than root, the account and
  // the administrators could have written them.
  if ((tipo >= 34 && tipo <= 36) || tipo == 253) {
    if (std::string motivo; !PerfilesFiablesServidor(&motivo)) {
      // Function 36 has no reply in any case, so its refusal is left to the logs. The check stands
      // before the switch so that no handler of these functions starts first.
      if (tipo != 36) p.Responde(-1, motivo);
      return 1;
    }
  }
  switch (tipo) {
    case 31: EstadoAplicacion(p); return 1;
    case 32: NombreFicheros(p); return 1;
    case 33: AplicacionAsociada(p); return 1;
    case 34: Firma(p, false); return 1;
    case 35: Firma(p, true); return 1;
    case 36: InformaFicherosDisponibles(); return 1;
    case 250: QZ_ConsultaAplicaciones(p); return 1;
    case 251: QZ_FicherosPendientes(p); return 1;
    case 252: QZ_ConsultaFicheros(p); return 1;
    case 253: QZ_PostEnvio(p); return 1;
    default: return 0;
  }
}
