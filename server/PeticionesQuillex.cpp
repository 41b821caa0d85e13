// Functions 250 to 253: the file-transfer product's questions around a
// sending. Failures of 251 to 253 are also notices (secure log and mail).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/workflow/CorreoAvisos.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/RegistrosFlujo.h"
#include "core/workflow/AyudasFlujo.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "server/LogServidor.h"
#include "server/PeticionServidor.h"

namespace {

using qz::texto::FormatoC;

constexpr const char* kAsunto = "Error envío Quillex y QuillexQZ";
constexpr int kSentidoFirma = 9;  // the filter's selector for signing applications

bool SinDirectorioEnvio(const t_Aplicacion& a) { return a.szDirEnvio[0] == '\0' && a.iModoEnvio == 0; }

// The answer of 251 and 252 when the sending directory cannot be read by
// the server's account: whether it holds files, and which, is not known,
// so neither "no files" nor "not ready" is said.
constexpr int kDirectorioEnvioIlegible = -11;

// Why the resolved sending directory cannot be read (an errno value), with
// the directory in `directorio`; 0 when it can, or when it is not there yet
// (nothing has been moved into it).
int ErrorDirectorioEnvio(const t_Aplicacion& a, std::string& directorio) {
  directorio = CFicherosAplicacionQZ::DirectorioPathDefinitivo(a.szDirEnvio);
  if (directorio.empty()) return 0;
  int error = 0;
  qz::ficheros::BuscaFicheros(directorio, "*.*", &error);
  return error == ENOENT ? 0 : error;
}

void Aviso(const t_Aplicacion* a, const std::string& nombre, const std::string& texto) {
  Informa(nombre.c_str(), a != nullptr ? a->szEmailNotificaciones : "", kAsunto, texto.c_str());
}

// A post-send that a crash (or a failed move) left half done is finished
// by the next 253 into the history directory it had begun, so that one
// retry completes it. While a post-send runs, a marker of the application
// in EnviadosQuillex holds the time stamp of its start: the history
// directory it makes is named at that stamp or later.
class MarcaPostEnvio {
 public:
  MarcaPostEnvio(const std::string& envio, const std::string& app)
      : envio_(envio), enviados_(qz::ficheros::UneRuta(envio, qz::flujo::kDirEnviados)),
        nombre_("." + app + ".postenvio") {}

  // The stamp of an interrupted post-send; empty when there is none. The
  // marker lies in a directory the group writes: it is reached relative to
  // EnviadosQuillex, itself opened with no link on the way, so a link, a
  // FIFO or a device put at the marker's name, or a link put in place of
  // the directory, is no marker (nothing read through it, nothing written
  // through it, no wait on it).
  std::string Interrumpida() const {
    const int fd = Enviados(false).Abre(nombre_, O_RDONLY);
    if (fd < 0) return {};
    std::string sello(64, '\0');
    std::size_t leidos = 0;
    const bool leido = qz::ficheros::LeeEnPosicion(fd, 0, sello.data(), sello.size(), &leidos);
    ::close(fd);
    if (!leido) return {};
    sello.resize(leidos);
    while (!sello.empty() && (sello.back() == '\n' || sello.back() == '\r')) sello.pop_back();
    return sello;
  }
  bool Pon() const {
    // The history directory is the group's, whoever runs the server.
    const qz::ficheros::Directorio enviados = Enviados(true);
    if (!enviados.Abierto()) return false;
    const std::string sello = qz::flujo::detalle::SelloAhora() + "\n";
    const int fd = enviados.AbreEscritura(nombre_, O_WRONLY | O_TRUNC, 0640);
    if (fd < 0) return false;
    const bool ok = ::write(fd, sello.data(), sello.size()) == static_cast<ssize_t>(sello.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }
  void Quita() const { Enviados(false).Borra(nombre_); }

  // The time-stamped directories under `directorio` made since `sello`,
  // oldest first; empty ones (made before their first move) are removed.
  // Listed and removed relative to the directory, opened once: a name
  // swapped for a link since the listing is no history directory.
  static std::vector<std::string> Sellados(const std::string& directorio, const std::string& sello) {
    std::vector<std::string> r;
    const qz::ficheros::Directorio dir = qz::ficheros::Directorio::Abre(directorio);
    if (!dir.Abierto()) return r;
    for (const auto& e : dir.Lista("*.*")) {
      if (!e.esDirectorio || e.nombre == "." || e.nombre == ".." || e.nombre < sello) continue;
      const int error = dir.BorraDirectorio(e.nombre);
      if (error != 0 && error != ENOTDIR) r.push_back(dir.RutaDe(e.nombre));
    }
    std::sort(r.begin(), r.end());
    return r;
  }
  std::vector<std::string> Historicos(const std::string& sello) const { return Sellados(enviados_, sello); }

 private:
  // EnviadosQuillex, made (with the group's rights) when `crea` says so.
  qz::ficheros::Directorio Enviados(bool crea) const {
    if (!crea) return qz::ficheros::Directorio::Abre(enviados_);
    int error = 0;
    qz::ficheros::Directorio envio = qz::ficheros::Directorio::Abre(envio_, &error);
    if (!envio.Abierto() && error == ENOENT && qz::perfiles::CreaDirectoriosCompartidos(envio_))
      envio = qz::ficheros::Directorio::Abre(envio_);
    return envio.Abierto() ? envio.CreaSubdirectorio(std::string(qz::flujo::kDirEnviados)) : qz::ficheros::Directorio();
  }

  std::string envio_;
  std::string enviados_;
  std::string nombre_;
};

// The answer of a post-send: the history directory, or -10.
void RespondePostEnvio(PeticionServidor& p, const std::string& visible, const std::string& historico) {
  if (!historico.empty()) {
    p.Responde(1, historico);
    EscribeLog(FormatoC("QZ_PostEnvio [%s]. Se han movido los ficheros de la aplicacion al directorio \"%s\".",
                        visible.c_str(), Registrable(historico).c_str()));
    // Only the moved files' answer is a list: the client of a failure reads
    // one reply.
    p.Fin();
  } else {
    p.Responde(-10, FormatoC("QZ_PostEnvio [%s]. Ha ocurrido un error moviendo los ficheros de la aplicación al "
                             "directorio de historico.",
                             visible.c_str()));
    EscribeLog(FormatoC("QZ_PostEnvio. Ha ocurrido un error moviendo los ficheros de %s al directorio de historico. "
                        "Para mas informacion, consulte el log de QuillexQZ.",
                        visible.c_str()));
  }
}

// Finishes an interrupted post-send: the files of the report still in the
// sending directory, then the report, go into the history directory it
// began; what is left is withdrawn. The history directory, or empty when
// there is nothing to finish (or finishing failed, with its notice).
std::string TerminaPostEnvio(CFicherosAplicacionQZ& flujo, const t_Aplicacion& a, const std::string& app,
                             const MarcaPostEnvio& marca, bool& fallo) {
  fallo = false;
  const std::string sello = marca.Interrumpida();
  if (sello.empty()) return {};
  const std::vector<std::string> historicos = marca.Historicos(sello);
  if (historicos.empty()) {
    marca.Quita();  // nothing was moved: a post-send from the start
    return {};
  }
  const std::string historico = historicos.back();
  const std::string envio = CFicherosAplicacionQZ::DirectorioPathDefinitivo(a.szDirEnvio);
  const std::string informe = app + std::string(qz::flujo::kSufijoInformeEnvio);
  const std::string enEnvio = qz::ficheros::UneRuta(envio, informe);
  const std::string enHistorico = qz::ficheros::UneRuta(historico, informe);
  const bool informePendiente = CFicherosAplicacionQZ::ExisteFichero(enEnvio);
  if (!informePendiente && !CFicherosAplicacionQZ::ExisteFichero(enHistorico)) {
    marca.Quita();
    return {};
  }
  std::vector<std::string> nombres;
  fallo = true;
  if (!flujo.ObtenFicherosDeInforme(informePendiente ? enEnvio : enHistorico, a, nombres)) return {};
  if (informePendiente) {
    std::vector<std::string> movidos = nombres;
    movidos.push_back(informe);
    for (const std::string& n : movidos) {
      const std::string ruta = qz::ficheros::UneRuta(envio, n);
      if (!CFicherosAplicacionQZ::ExisteFichero(ruta)) continue;  // moved before the interruption
      if (!flujo.MueveFichero(a, ruta, historico)) return {};
    }
  }
  // A withdrawal cut short before its first move left an empty directory.
  MarcaPostEnvio::Sellados(qz::ficheros::UneRuta(envio, qz::flujo::kDirRetirados), sello);
  std::vector<std::string> resto;
  if (!flujo.CompruebaRestoFicherosDirectorio(a, envio, nombres, {}, {}, resto)) return {};
  if (!flujo.MueveARetirados(a, envio, a.iAttached == qz::flujo::kAttachedSinHabilitacion ? 'N' : 'S', resto)) {
    return {};
  }
  fallo = false;
  marca.Quita();
  Informa(app.c_str(), nullptr, nullptr,
          "La emisión por Quillex ha finalizado. Se han movido los ficheros al directorio de histórico.");
  return historico;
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
    EscribeLog(Registrable(nombres[static_cast<std::size_t>(i)]));
    p.Responde(i + 1, nombres[static_cast<std::size_t>(i)]);
  }
  p.Fin();
}

void QZ_FicherosPendientes(PeticionServidor& p) {
  std::string app;
  if (!p.Nombre(app)) {
    EscribeLog("QZ_FicherosPendientes. Error en los parametros de entrada (Aplicacion).");
    p.Responde(-2, "Datos de entrada erroneos (Aplicacion).");
    return;
  }
  const std::string visible = Registrable(app);
  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(app.c_str(), &a) != 1) {
    const std::string t = FormatoC("QZ_FicherosPendientes [%s]. La aplicacion para firmar no existe.", visible.c_str());
    EscribeLog(t);
    p.Responde(-3, t);
    Aviso(nullptr, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: la "
                                 "aplicación no existe.",
                                 visible.c_str()));
    return;
  }
  if (SinDirectorioEnvio(a)) {
    const std::string t = FormatoC("QZ_FicherosPendientes [%s]. La aplicacion no tiene directorio de envio.", visible.c_str());
    EscribeLog(t);
    p.Responde(-4, t);
    Aviso(&a, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: la "
                            "aplicación no tiene directorio de envío.",
                            visible.c_str()));
    return;
  }
  std::string envio;
  if (const int error = ErrorDirectorioEnvio(a, envio); error != 0) {
    const std::string causa = qz::texto::TextoErrno(error);
    const std::string t = FormatoC("QZ_FicherosPendientes [%s]. No se puede leer el directorio de envio %s: %s.",
                                   visible.c_str(), Registrable(envio).c_str(), causa.c_str());
    EscribeLog(t);
    p.Responde(kDirectorioEnvioIlegible, t);
    Aviso(&a, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: no se "
                                "puede leer el directorio de envío %s: %s.",
                                visible.c_str(), Registrable(envio).c_str(), causa.c_str()));
    return;
  }
  const bool hay = CFicherosAplicacionQZ::CompruebaDirTieneFichs(envio);
  p.RespondeSinTexto(hay ? 1 : 0);
  EscribeLog(FormatoC(hay ? "QZ_FicherosPendientes [%s]. La aplicacion tiene ficheros para enviar."
                          : "QZ_FicherosPendientes [%s]. La aplicacion no tiene ficheros para enviar.",
                      visible.c_str()));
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
  if (!p.Nombre(app)) {
    EscribeLog("QZ_ConsultaFicheros. Error en los parametros de entrada (Aplicacion).");
    return termina(-2, "Datos de entrada erroneos (Aplicacion).");
  }
  const std::string visible = Registrable(app);
  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(app.c_str(), &a) != 1) {
    const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. La aplicacion para firmar no existe.", visible.c_str());
    EscribeLog(t);
    termina(-3, t);
    return Aviso(nullptr, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: "
                                        "la aplicación no existe.",
                                        visible.c_str()));
  }
  std::string datos, busqueda, firmas;
  const char estado = CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  if (SinDirectorioEnvio(a)) {
    const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. La aplicacion no tiene directorio de envio.", visible.c_str());
    EscribeLog(t);
    termina(-4, t);
    return Aviso(&a, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: la "
                                   "aplicación no tiene directorio de envío.",
                                   visible.c_str()));
  }
  if (estado != 'E') {
    // Files that cannot be seen are not files that are not there.
    std::string envio;
    if (const int error = ErrorDirectorioEnvio(a, envio); error != 0) {
      const std::string causa = qz::texto::TextoErrno(error);
      const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. No se puede leer el directorio de envio %s: %s.",
                                     visible.c_str(), Registrable(envio).c_str(), causa.c_str());
      EscribeLog(t);
      termina(kDirectorioEnvioIlegible, t);
      return Aviso(&a, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. "
                                         "Causa: no se puede leer el directorio de envío %s: %s.",
                                         visible.c_str(), Registrable(envio).c_str(), causa.c_str()));
    }
    const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. La aplicacion no esta preparada para el envio.", visible.c_str());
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
            FormatoC("QZ_ConsultaFicheros  [%s]. No se ha encontrado el fichero de habilitacion.", visible.c_str());
        EscribeLog(t);
        termina(-5, t);
        return Aviso(&a, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: "
                                       "no se ha encontrado el fichero de habilitación en el directorio de envío.",
                                       visible.c_str()));
      }
    } else {
      t_FicheroHabilitacion registro{};
      const int estadoHab = CFicherosAplicacionQZ::AplicacionCifradaComprimida(habilitacion) ? 10 : 4;
      if (flujo.DameInformacionCompletaFichHabilitacion(app.c_str(), &registro, nullptr, estadoHab) == 0) {
        const std::string t = FormatoC(
            "QZ_ConsultaFicheros [%s]. El fichero de habilitacion de la aplicacion no tiene un formato valido.",
            visible.c_str());
        EscribeLog(t);
        termina(-6, t);
        return Aviso(&a, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: "
                                       "el fichero de habilitación tiene un formato inválido.",
                                       visible.c_str()));
      }
      if (CFicherosAplicacionQZ::CompruebaValidezCertificadoFichero(a, habilitacion) < 0) {
        const std::string error = Registrable(ObtenerTextoError());
        const std::string t = FormatoC("QZ_ConsultaFicheros [%s]. El certificado con el que se ha habilitado la "
                                       "aplicación no es válido. Causa: %s",
                                       visible.c_str(), error.c_str());
        EscribeLog(t);
        termina(-7, t);
        return Aviso(&a, visible, FormatoC("Quillex no ha podido enviar los ficheros de la aplicación de firma %s. Causa: "
                                       "el certificado con el que se ha habilitado la aplicación no es válido (%s)",
                                       visible.c_str(), error.c_str()));
      }
      flujo.FicherosAEnviarHabilitacion(a, &registro, lista);
    }
  }
  const int n = static_cast<int>(lista.size());
  EscribeLog(FormatoC("QZ_ConsultaFicheros [%s]. La aplicacion tiene %d ficheros para enviar.", visible.c_str(), n));
  p.RespondeSinTexto(n);
  for (int i = 0; i < n; ++i) {
    EscribeLog(Registrable(lista[static_cast<std::size_t>(i)]));
    p.Responde(i + 1, lista[static_cast<std::size_t>(i)]);
  }
  p.Fin();
}

void QZ_PostEnvio(PeticionServidor& p) {
  std::string app;
  if (!p.Nombre(app)) {
    EscribeLog("QZ_PostEnvio. Error en los parametros de entrada (Aplicacion).");
    p.Responde(-2, "Datos de entrada erroneos (Aplicacion).");
    return;
  }
  const std::string visible = Registrable(app);
  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(app.c_str(), &a) != 1) {
    const std::string t = FormatoC("QZ_PostEnvio [%s]. La aplicacion para firmar no existe.", visible.c_str());
    EscribeLog(t);
    p.Responde(-3, t);
    return Aviso(nullptr, visible, "Error realizando las tareas posteriores al envío por Quillex de la aplicación. Causa: la "
                               "aplicación no existe.");
  }
  std::string datos, busqueda, firmas;
  const char estado = CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  if (SinDirectorioEnvio(a)) {
    const std::string t = FormatoC("QZ_PostEnvio [%s]. La aplicacion no tiene directorio de envio.", visible.c_str());
    EscribeLog(t);
    p.Responde(-4, t);
    return Aviso(&a, visible, "Error realizando las tareas posteriores al envio por Quillex de la aplicacion. Causa: la "
                          "aplicación no tiene directorio de envío.");
  }
  const MarcaPostEnvio marca(CFicherosAplicacionQZ::DirectorioPathDefinitivo(a.szDirEnvio), app);
  bool fallo = false;
  if (const std::string terminado = TerminaPostEnvio(flujo, a, app, marca, fallo); !terminado.empty() || fallo) {
    return RespondePostEnvio(p, visible, terminado);
  }
  if (estado != 'E') {
    const std::string t =
        FormatoC("QZ_PostEnvio [%s]. La aplicacion no tiene ficheros en el directorio de envio.", visible.c_str());
    EscribeLog(t);
    p.Responde(-8, t);
    return Aviso(&a, visible, "Error realizando las tareas posteriores al envío por Quillex de la aplicacion. Causa: los "
                          "ficheros no están en el directorio de envío.");
  }
  if (!CFicherosAplicacionQZ::ExisteFichero(datos + "/" + app + ".quillex")) {
    const std::string t = FormatoC("QZ_PostEnvio [%s]. Error realizando las tareas posteriores al envio por Quillex de "
                                   "la aplicacion. Causa: no se ha encontrado el informe %s.quillex.",
                                   visible.c_str(), visible.c_str());
    EscribeLog(t);
    p.Responde(-9, t);
    return Aviso(&a, visible, t);
  }
  std::string historico;
  if (!marca.Pon()) {
    EscribeLog(FormatoC("QZ_PostEnvio [%s]. No se ha podido anotar el comienzo de las tareas posteriores al envio.",
                        visible.c_str()));
  }
  flujo.PostEnvio(a, historico);
  // A failure keeps the marker: the next 253 finishes into the same place.
  if (!historico.empty()) marca.Quita();
  RespondePostEnvio(p, visible, historico);
}
