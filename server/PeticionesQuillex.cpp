// Functions 250 to 253: the file-transfer product's questions around a
// sending. Failures of 251 to 253 are also notices (secure log and mail).
#include <cstdlib>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "core/workflow/CorreoAvisos.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/RegistrosFlujo.h"
#include "crypto/QuillexKR.h"
#include "platform/texto.h"
#include "server/LogServidor.h"
#include "server/PeticionServidor.h"

namespace {

using qz::texto::FormatoC;

constexpr const char* kAsunto = "Error envío Quillex y QuillexQZ";
constexpr int kSentidoFirma = 9;  // the filter's selector for signing applications

bool SinDirectorioEnvio(const t_Aplicacion& a) { return a.szDirEnvio[0] == '\0' && a.iModoEnvio == 0; }

void Aviso(const t_Aplicacion* a, const std::string& nombre, const std::string& texto) {
  Informa(nombre.c_str(), a != nullptr ? a->szEmailNotificaciones : "", kAsunto, texto.c_str());
}

}  // namespace

void QZ_ConsultaAplicaciones(PeticionServidor& p) {
  CPerfilesQZ perfiles;
  t_Aplicacion filtro{};
  filtro.iSentido = kSentidoFirma;
  t_Aplicacion* lista = nullptr;
  const int total = perfiles.LeerAplicaciones(&filtro, &lista);
  std::vector<std::string> nombres;
  for (int i = 0; i < total; ++i) {
    if (lista[i].iModoEnvio != 0) nombres.emplace_back(qz::perfiles::Texto(lista[i].szNombre));
  }
  std::free(lista);
  const int n = static_cast<int>(nombres.size());
  EscribeLog(FormatoC("QZ_ConsultaAplicaciones. Hay %d aplicaciones para firmar configuradas para envio por Quillex", n));
  p.RespondeSinTexto(n);
  for (int i = 0; i < n; ++i) {
    EscribeLog(nombres[static_cast<std::size_t>(i)]);
    p.Responde(i + 1, nombres[static_cast<std::size_t>(i)]);
  }
  p.Fin();
}

void QZ_FicherosPendientes(PeticionServidor& p) {
  std::string app;
  if (!p.Campo(app)) {
    EscribeLog("QZ_FicherosPendientes. Error en los parametros de entrada (Aplicacion).");
    p.Responde(-2, "Datos de entrada erroneos (Aplicacion).");
    return;
  }
  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(app.c_str(), &a) != 1) {
    const std::string t = FormatoC("QZ_FicherosPendientes [%s]. La aplicacion para firmar no existe.", app.c_str());
    EscribeLog(t);
    p.Responde(-3, t);
    Aviso(nullptr, app, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: la "
                                 "aplicación no existe.",
                                 app.c_str()));
    return;
  }
  if (SinDirectorioEnvio(a)) {
    const std::string t = FormatoC("QZ_FicherosPendientes [%s]. La aplicacion no tiene directorio de envio.", app.c_str());
    EscribeLog(t);
    p.Responde(-4, t);
    Aviso(&a, app, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: la "
                            "aplicación no tiene directorio de envío.",
                            app.c_str()));
    return;
  }
  const bool hay = CFicherosAplicacionQZ::CompruebaDirTieneFichs(CFicherosAplicacionQZ::DirectorioPathDefinitivo(a.szDirEnvio));
  p.RespondeSinTexto(hay ? 1 : 0);
  EscribeLog(FormatoC(hay ? "QZ_FicherosPendientes [%s]. La aplicacion tiene ficheros para enviar."
                          : "QZ_FicherosPendientes [%s]. La aplicacion no tiene ficheros para enviar.",
                      app.c_str()));
}

void QZ_ConsultaFicheros(PeticionServidor& p) {
  std::string app;
  // Every answer of this function ends with the end message.
  const auto termina = [&](int r, const std::string& t) {
    if (t.empty()) {
      p.RespondeSinTexto(r);
    } else {
      p.Responde(r, t);
    }
    p.Fin();
  };
  if (!p.Campo(app)) {
    EscribeLog("QZ_ConsultaFicheros. Error en los parametros de entrada (Aplicacion).");
    return termina(-2, "Datos de entrada erroneos (Aplicacion).");
  }
  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(app.c_str(), &a) != 1) {
    const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. La aplicacion para firmar no existe.", app.c_str());
    EscribeLog(t);
    termina(-3, t);
    return Aviso(nullptr, app, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: "
                                        "la aplicación no existe.",
                                        app.c_str()));
  }
  std::string datos, busqueda, firmas;
  const char estado = CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  if (SinDirectorioEnvio(a)) {
    const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. La aplicacion no tiene directorio de envio.", app.c_str());
    EscribeLog(t);
    termina(-4, t);
    return Aviso(&a, app, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: la "
                                   "aplicación no tiene directorio de envío.",
                                   app.c_str()));
  }
  if (estado != 'E') {
    const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. La aplicacion no esta preparada para el envio.", app.c_str());
    EscribeLog(t);
    return termina(0, t);
  }
  std::vector<std::string> lista;
  if (a.iAttached == 2) {
    flujo.FicherosAEnviarNoHabilitacion(a, lista);
  } else {
    for (const char* sufijo : {".ValEmiRec.p7b", ".Rec.Acept.p7b", ".Rec.Recha.p7b"}) {
      if (CFicherosAplicacionQZ::ExisteFichero(firmas + "/" + app + sufijo)) return termina(0, "");
    }
    const std::string habilitacion = firmas + "/" + app + ".p7b";
    if (!CFicherosAplicacionQZ::ExisteFichero(habilitacion)) {
      if (CFicherosAplicacionQZ::CompruebaDirTieneFichs(firmas)) {
        const std::string t =
            FormatoC("QZ_ConsultaFicheros  [%s]. No se ha encontrado el fichero de habilitacion.", app.c_str());
        EscribeLog(t);
        termina(-5, t);
        return Aviso(&a, app, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: "
                                       "no se ha encontrado el fichero de habilitación en el directorio de envío.",
                                       app.c_str()));
      }
    } else {
      t_FicheroHabilitacion registro{};
      const int estadoHab = CFicherosAplicacionQZ::AplicacionCifradaComprimida(habilitacion) ? 10 : 4;
      if (flujo.DameInformacionCompletaFichHabilitacion(app.c_str(), &registro, nullptr, estadoHab) == 0) {
        const std::string t = FormatoC(
            "QZ_ConsultaFicheros [%s]. El fichero de habilitacion de la aplicacion no tiene un formato valido.",
            app.c_str());
        EscribeLog(t);
        termina(-6, t);
        return Aviso(&a, app, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: "
                                       "el fichero de habilitación tiene un formato inválido.",
                                       app.c_str()));
      }
      if (CFicherosAplicacionQZ::CompruebaValidezCertificadoFichero(a, habilitacion) < 0) {
        const std::string error = ObtenerTextoError();
        const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. El certificado con el que se ha habilitado la "
                                       "aplicación no es válido. Causa: %s",
                                       app.c_str(), error.c_str());
        EscribeLog(t);
        termina(-7, t);
        return Aviso(&a, app, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: "
                                       "el certificado con el que se ha habilitado la aplicación no es válido (%s)",
                                       app.c_str(), error.c_str()));
      }
      flujo.FicherosAEnviarHabilitacion(a, &registro, lista);
    }
  }
  const int n = static_cast<int>(lista.size());
  EscribeLog(FormatoC("QZ_ConsultaFicheros [%s]. La aplicacion tiene %d ficheros para enviar.", app.c_str(), n));
  p.RespondeSinTexto(n);
  for (int i = 0; i < n; ++i) {
    EscribeLog(lista[static_cast<std::size_t>(i)]);
    p.Responde(i + 1, lista[static_cast<std::size_t>(i)]);
  }
  p.Fin();
}

void QZ_PostEnvio(PeticionServidor& p) {
  std::string app;
  if (!p.Campo(app)) {
    EscribeLog("QZ_PostEnvio. Error en los parametros de entrada (Aplicacion).");
    p.Responde(-2, "Datos de entrada erroneos (Aplicacion).");
    return;
  }
  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(app.c_str(), &a) != 1) {
    const std::string t = FormatoC("QZ_PostEnvio [%s]. La aplicacion para firmar no existe.", app.c_str());
    EscribeLog(t);
    p.Responde(-3, t);
    return Aviso(nullptr, app, "Error realizando las tareas posteriores al envío por Quillex de la aplicación. Causa: la "
                               "aplicación no existe.");
  }
  std::string datos, busqueda, firmas;
  const char estado = CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  if (SinDirectorioEnvio(a)) {
    const std::string t = FormatoC("QZ_PostEnvio [%s]. La aplicacion no tiene directorio de envio.", app.c_str());
    EscribeLog(t);
    p.Responde(-4, t);
    return Aviso(&a, app, "Error realizando las tareas posteriores al envio por Quillex de la aplicacion. Causa: la "
                          "aplicación no tiene directorio de envío.");
  }
  if (estado != 'E') {
    const std::string t =
        FormatoC("QZ_PostEnvio [%s]. La aplicacion no tiene ficheros en el directorio de envio.", app.c_str());
    EscribeLog(t);
    p.Responde(-8, t);
    return Aviso(&a, app, "Error realizando las tareas posteriores al envío por Quillex de la aplicacion. Causa: los "
                          "ficheros no están en el directorio de envío.");
  }
  if (!CFicherosAplicacionQZ::ExisteFichero(datos + "/" + app + ".quillex")) {
    const std::string t = FormatoC("QZ_PostEnvio [%s]. Error realizando las tareas posteriores al envio por Quillex de "
                                   "la aplicacion. Causa: no se ha encontrado el informe %s.quillex.",
                                   app.c_str(), app.c_str());
    EscribeLog(t);
    p.Responde(-9, t);
    return Aviso(&a, app, t);
  }
  std::string historico;
  flujo.PostEnvio(a, historico);
  if (!historico.empty()) {
    p.Responde(1, historico);
    EscribeLog(FormatoC("QZ_PostEnvio [%s]. Se han movido los ficheros de la aplicacion al directorio \"%s\".",
                        app.c_str(), historico.c_str()));
    // Only the moved files' answer is a list: the client of a failure reads
    // one reply.
    p.Fin();
  } else {
    p.Responde(-10, FormatoC("QZ_PostEnvio [%s]. Ha ocurrido un error moviendo los ficheros de la aplicación al "
                             "directorio de historico.",
                             app.c_str()));
    EscribeLog(FormatoC("QZ_PostEnvio. Ha ocurrido un error moviendo los ficheros de %s al directorio de historico. "
                        "Para mas informacion, consulte el log de QuillexQZ.",
                        app.c_str()));
  }
}
