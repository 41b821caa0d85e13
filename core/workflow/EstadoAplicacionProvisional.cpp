// The application state, until the workflow computes it in full: the
// answer files and the enabling file that are present (a file that does
// not verify gives its "invalid" state; no check that the enabled files are
// still those of the enabling file), and otherwise the completeness of the
// data files. Enough for the gates of enabling, answering and validating.
#include "core/workflow/EstadoAplicacionProvisional.h"

#include <cstdlib>

#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "formats/common/TotalesQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::flujo::detalle {

namespace {

using qz::perfiles::Texto;

// Present and verified, present and not verified, or missing.
enum class Respuesta { Valida, Invalida, Falta };

Respuesta Comprueba(const std::string& ruta) {
  if (!qz::ficheros::EsFichero(ruta)) return Respuesta::Falta;
  std::string contenido, firmante;
  return LeeTextoFirmado(ruta, contenido, firmante) ? Respuesta::Valida : Respuesta::Invalida;
}

}  // namespace

int EstadoAplicacion(CFicherosAplicacionQZ& flujo, const std::string& aplicacion) {
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(aplicacion.c_str(), &a) != 1) return -100;
  const std::string app(Texto(a.szNombre));
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  const auto en = [&](std::string_view sufijo) { return qz::ficheros::UneRuta(firmas, app + std::string(sufijo)); };

  const struct {
    std::string_view sufijo;
    int valida, invalida;
  } respuestas[] = {{kSufijoValidacion, 8, 16}, {kSufijoAceptacion, 5, 17}, {kSufijoRechazo, 6, 18}};
  for (const auto& r : respuestas) {
    switch (Comprueba(en(r.sufijo))) {
      case Respuesta::Valida: return r.valida;
      case Respuesta::Invalida: return r.invalida;
      case Respuesta::Falta: break;
    }
  }
  const std::string habilitacion = CFicherosAplicacionQZ::DameFicheroHabilitacion(firmas, app);
  if (a.iAttached != kAttachedSinHabilitacion && qz::ficheros::EsFichero(habilitacion)) {
    if (Comprueba(habilitacion) == Respuesta::Invalida) return 15;
    if (CFicherosAplicacionQZ::AplicacionCifradaComprimida(habilitacion) == 0) return 4;
    // A received application is enabled as sent once it was decrypted and
    // expanded.
    const std::string marca = qz::ficheros::UneRuta(datos, app + std::string(kSufijoDescifrado));
    return a.iSentido == kSentidoRecepcion && qz::ficheros::Existe(marca) ? 4 : 10;
  }
  if (a.iSentido == kSentidoRecepcion) return 7;

  t_FicheroAplicacion* lista = nullptr;
  const int n = flujo.DameFicherosAplicacionQZ(app.c_str(), &lista);
  const std::vector<t_FicheroAplicacion> ficheros = qz::perfiles::ComoVector(lista, n);
  if (ficheros.empty()) return 11;
  int completos = 0, invalidos = 0;
  bool algunoFirmado = false;
  for (const t_FicheroAplicacion& f : ficheros) {
    const std::string nombre(Texto(f.szDatos));
    std::vector<std::string> usuarios, sujetos;
    std::string textoImporte;
    const int s = flujo.DameFirmantesFichero(std::string(Texto(f.szFirma)), app, usuarios, sujetos, textoImporte);
    if (s == -1) return 2;
    if (s > 0) algunoFirmado = true;
    std::string ruta;
    flujo.FicheroDatos(app, nombre, ruta);
    const double importe = textoImporte.empty()
                               ? dameTotales(std::string(Texto(a.szVisualizador)).c_str(), ruta.c_str(), nullptr)
                               : qz::texto::AtofC(textoImporte.c_str());
    if (importe == -1) continue;
    const int e = flujo.DameEstadoFichero(importe, a, usuarios);
    if (e == kFirmasCompletas) ++completos;
    else if (e == kFirmasInvalidas) ++invalidos;
  }
  if (completos == static_cast<int>(ficheros.size())) return a.iAttached == kAttachedSinHabilitacion ? 13 : 3;
  if (invalidos > 0) return 2;
  return algunoFirmado ? 1 : 0;
}

}  // namespace qz::flujo::detalle
