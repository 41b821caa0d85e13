// Handing an application's files to the file-transfer product: moving them
// into its sending directory, after enabling (what the enabling file
// lists) or, for an application sent without enabling file, once signed.
//
// Every move replaces a file of the same name, copies across file systems
// and is synced, so a program stopped at any point leaves each file at its
// source or at its destination; the enabling file goes last. The first
// error ends the run with one secure-log record; what was moved stays.
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::flujo::detalle::CampoLeido;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

constexpr const char* kSinDirectorioEnvio = "Error en perfiles: no se ha configurado el directorio de envío.\n";

bool MueveDatos(char llamante) { return llamante == 'A' || llamante == 'D' || llamante == 'F'; }
bool MueveFirmas(char llamante) { return llamante == 'A' || llamante == 'F'; }

std::string Con(std::string_view a, std::string_view b) {
  std::string r(a);
  r += b;
  return r;
}

// Into the sending directory under the same name: 0 or an errno value.
int AlEnvio(const std::string& origen, const std::string& envio) {
  return qz::ficheros::MueveFichero(origen, qz::ficheros::UneRuta(envio, qz::ficheros::NombreDeRuta(origen)), true,
                                    true);
}

std::string Causa(int error) { return qz::proceso::TextoSistemaDesdeErrno(error); }

// What lies at a path of the application's directories: a file of the
// application, nothing, or something a member put there that is not one (a
// link, a FIFO, a device), which is never moved and stops nothing else.
enum class Hallado { Fichero, Falta, Ajeno };

Hallado Busca(const std::string& ruta) {
  if (qz::flujo::detalle::EsFicheroAplicacion(ruta)) return Hallado::Fichero;
  return errno == ENOENT || errno == ENOTDIR ? Hallado::Falta : Hallado::Ajeno;
}

std::string NoSeMueve(const std::string& nombre) {
  return FormatoC("El fichero %s no es un fichero de la aplicación (enlace, FIFO o dispositivo): no se mueve al "
                  "directorio de envío.\n",
                  nombre.c_str());
}

// What both moves do first: a sending directory must be configured (-1,
// logged for the callers that move files), sending mode 0 moves nothing
// (0), and the directory is created when missing (-1 when it cannot be).
// Nothing when the move goes on.
std::optional<int> ComienzoMovimiento(CSecureLogQZ& log, const t_Aplicacion& a, char llamante) {
  const std::string app(Texto(a.szNombre));
  const std::string envio(Texto(a.szDirEnvio));
  if (envio.empty()) {
    if (MueveDatos(llamante)) log.slEscribeLog(kSinDirectorioEnvio, app.c_str());
    return -1;
  }
  if (a.iModoEnvio == 0) return 0;
  if (!qz::perfiles::CreaDirectoriosCompartidos(envio)) {
    log.slEscribeLog(FormatoC("Error: no se ha podido crear el directorio de envío %s.\n", envio.c_str()).c_str(),
                     app.c_str());
    return -1;
  }
  return std::nullopt;
}

}  // namespace

int CFicherosAplicacionQZ::MovFichsHabilitados(t_Aplicacion* aplicacion, char llamante) {
  if (aplicacion == nullptr) return -1;
  const t_Aplicacion& a = *aplicacion;
  if (const auto r = ComienzoMovimiento(m_SecureLog, a, llamante)) return *r;
  const std::string app(Texto(a.szNombre));
  const auto anota = [&](const std::string& texto) { m_SecureLog.slEscribeLog(texto.c_str(), app.c_str()); };
  const std::string envio(Texto(a.szDirEnvio));
  const std::string datos = DirectorioPathDefinitivo(Texto(a.szDirDatos));
  const std::string firmas = DirectorioPathDefinitivo(Texto(a.szDirFirmas));
  const std::string habilitacion = qz::ficheros::UneRuta(firmas, Con(app, qz::flujo::kSufijoPkcs7));

  CFicherosAplicacionQZ local;
  t_FicheroHabilitacion h{};
  if (local.DameInformacionCompletaFichHabilitacion(app.c_str(), &h, habilitacion.c_str(), -1) != 1) {
    anota("Error: no se ha podido obtener información del fichero de habilitación.\n");
    return -1;
  }

  // The list of moves, in the order they are made.
  std::vector<std::string> lista;
  // A hash-list application's list lies among its data files.
  std::vector<std::string> deLaListaDeHuellas;
  if (qz::flujo::EsAplicacionHuellas(a)) deLaListaDeHuellas = qz::flujo::detalle::NombresListaHuellas(datos, app);
  const std::string_view forma = qz::flujo::SufijoEnvio(a);
  const bool formaDatos = !forma.empty() && ModoEnvioMueveDatos(a.iModoEnvio);
  const bool formaFirmas = !forma.empty() && ModoEnvioMueveFirmas(a.iModoEnvio);
  for (std::int32_t i = 0; i < h.iNumFicheros; ++i) {
    const t_FicheroDatosHabilitacion& e = h.pFicheros[i];
    for (const std::string& n : deLaListaDeHuellas) lista.push_back(qz::ficheros::UneRuta(datos, n));
    const std::string x(CampoLeido(e.szDatos));
    // The plain data and signature files travel in every sending mode; the
    // compressed or encrypted forms as the mode says.
    lista.push_back(qz::ficheros::UneRuta(datos, x));
    if (formaDatos) lista.push_back(qz::ficheros::UneRuta(firmas, Con(x, forma)));
    const std::int32_t firmantes = h.cAttached ? (e.pFirmantes != nullptr ? 1 : 0) : e.iNumFirmantes;
    for (std::int32_t j = 0; j < firmantes && e.pFirmantes != nullptr; ++j) {
      const std::string_view g = CampoLeido(e.pFirmantes[j].szFirma);
      if (g.empty()) continue;
      lista.push_back(qz::ficheros::UneRuta(firmas, g));
      if (formaFirmas) lista.push_back(qz::ficheros::UneRuta(firmas, Con(g, forma)));
    }
  }
  lista.push_back(habilitacion);
  qz::flujo::LiberaHabilitacion(h);

  int movidos = 0;
  for (const std::string& origen : lista) {
    const std::string nombre = qz::ficheros::NombreDeRuta(origen);
    switch (Busca(origen)) {
      case Hallado::Fichero: break;
      case Hallado::Falta: anota(FormatoC("Error: no se ha encontrado el fichero %s\n", nombre.c_str())); return -1;
      case Hallado::Ajeno: anota(NoSeMueve(nombre)); continue;
    }
    if (const int e = AlEnvio(origen, envio); e != 0) {
      anota(FormatoC("Error: no se ha podido mover el fichero %s al directorio de envío. Causa: %s.", nombre.c_str(),
                     Causa(e).c_str()));
      return -1;
    }
    ++movidos;
  }
  anota(FormatoC("Se han movido %d ficheros al directorio de envío.", movidos));
  return movidos;
}

int CFicherosAplicacionQZ::MovFichsFirmados(t_Aplicacion* aplicacion, char llamante) {
  if (aplicacion == nullptr) return -1;
  const t_Aplicacion& a = *aplicacion;
  if (const auto r = ComienzoMovimiento(m_SecureLog, a, llamante)) return *r;
  const std::string app(Texto(a.szNombre));
  const auto anota = [&](const std::string& texto) { m_SecureLog.slEscribeLog(texto.c_str(), app.c_str()); };
  const std::string datos = DirectorioPathDefinitivo(Texto(a.szDirDatos));
  const std::string firmas = DirectorioPathDefinitivo(Texto(a.szDirFirmas));
  const std::string envio = DirectorioPathDefinitivo(Texto(a.szDirEnvio));
  if (envio.empty()) {
    if (MueveDatos(llamante)) anota(kSinDirectorioEnvio);
    return -1;
  }

  t_FicheroAplicacion* lista = nullptr;
  const int n = DameFicherosAplicacionQZ(app.c_str(), &lista);
  if (n == 0) {
    anota(FormatoC("Error: la aplicación %s no tiene ficheros.\n", app.c_str()));
    return -1;
  }
  std::vector<std::string> nombres;
  for (int i = 0; i < n; ++i) nombres.emplace_back(Texto(lista[i].szDatos));
  std::free(lista);

  std::vector<std::string> deLaListaDeHuellas;
  if (n > 0 && qz::flujo::EsAplicacionHuellas(a)) deLaListaDeHuellas = qz::flujo::detalle::NombresListaHuellas(datos, app);
  const std::string_view modo = Texto(a.szModoFirma);
  const bool pkcs7 = EsModoFirmaPkcs7(std::string(modo).c_str());

  // Moves a data file; false after its record.
  int movidos = 0;
  const auto mueveDatos = [&](const std::string& nombre, bool conPunto) {
    const std::string origen = qz::ficheros::UneRuta(datos, nombre);
    switch (Busca(origen)) {
      case Hallado::Fichero: break;
      case Hallado::Falta:
        anota(FormatoC("Error: no se ha encontrado el fichero de datos %s\n", nombre.c_str()));
        return false;
      case Hallado::Ajeno: anota(NoSeMueve(nombre)); return true;
    }
    if (const int e = AlEnvio(origen, envio); e != 0) {
      anota(FormatoC(conPunto ? "Error: no se ha podido mover el fichero %s al directorio de envío. Causa: %s."
                              : "Error: no se ha podido mover el fichero %s al directorio de envío. Causa: %s",
                     nombre.c_str(), Causa(e).c_str()));
      return false;
    }
    ++movidos;
    return true;
  };

  for (const std::string& x : nombres) {
    for (const std::string& h : deLaListaDeHuellas) {
      if (!mueveDatos(h, true)) return -1;
    }
    if (MueveDatos(llamante) && !mueveDatos(x, false)) return -1;
    if (!MueveFirmas(llamante)) continue;
    if (pkcs7 && a.iAttached == qz::flujo::kDetached) {
      // One file per signer: X.<ALIAS>.p7b for each user of the application.
      const std::vector<std::string> encontradas = FirmasPorFirmante(app, firmas, x);
      if (encontradas.empty()) {
        anota(FormatoC("Error: no se ha encontrado el fichero de firma %s\n",
                       qz::ficheros::UneRuta(firmas, Con(x, ".*" + std::string(qz::flujo::kSufijoPkcs7))).c_str()));
        return -1;
      }
      for (const std::string& g : encontradas) {
        if (const int e = AlEnvio(qz::ficheros::UneRuta(firmas, g), envio); e != 0) {
          anota(FormatoC("Error: no se ha podido mover el fichero %s al directorio de envío. Causa: %s", g.c_str(),
                         Causa(e).c_str()));
          return -1;
        }
        ++movidos;
      }
      continue;
    }
    const std::string g = Con(x, pkcs7 ? qz::flujo::kSufijoPkcs7 : qz::flujo::kSufijoXades);
    const std::string origen = qz::ficheros::UneRuta(firmas, g);
    switch (Busca(origen)) {
      case Hallado::Fichero: break;
      case Hallado::Falta:
        anota(FormatoC("Error: no se ha encontrado el fichero de firma %s\n", origen.c_str()));
        return -1;
      case Hallado::Ajeno: anota(NoSeMueve(g)); continue;
    }
    if (const int e = AlEnvio(origen, envio); e != 0) {
      anota(FormatoC("Error: no se ha podido mover el fichero de firma %s al directorio de envío. Causa %s.", g.c_str(),
                     Causa(e).c_str()));
      return -1;
    }
    ++movidos;
  }
  if (MueveFirmas(llamante)) anota(FormatoC("Se han movido %d ficheros al directorio de envío.", movidos));
  return movidos;
}
