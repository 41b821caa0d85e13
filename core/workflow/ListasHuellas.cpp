// The check of a hash-list application: the files its users reviewed and
// signed through their list of hashes must still be the files of its data
// directory, byte for byte.
#include <algorithm>

#include "core/profiles/MuestraMensaje.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicheroHuellas.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;

constexpr const char* kNoComparados =
    "No se han podido comparar los hash de los ficheros del directorio con los obtenidos cuando se firmó.";

// The data files the search path of the application's data finds: a
// directory's every entry, or the entries its mask selects.
std::vector<qz::ficheros::EntradaDirectorio> FicherosDeDatos(const std::string& busqueda) {
  if (qz::ficheros::EsDirectorio(busqueda)) return qz::ficheros::BuscaFicheros(busqueda, "*.*");
  return qz::ficheros::BuscaRuta(busqueda);
}

}  // namespace

bool CFicherosAplicacionQZ::EsFicheroDeListaHuellas(std::string_view nombre, std::string_view aplicacion) {
  const std::string app(aplicacion);
  if (nombre == app + std::string(qz::flujo::kSufijoHuellas)) return false;
  if (nombre == app + std::string(qz::flujo::kSufijoDescifrado)) return false;
  const std::string_view extension = ExtensionFichero(nombre);
  if (extension.starts_with(qz::flujo::kExtensionPkcs7) || extension.starts_with(qz::flujo::kExtensionXades))
    return false;
  if (EsFichAuxiliar(nombre, aplicacion)) return false;
  return !nombre.ends_with(qz::flujo::kSufijoComprimido) && !nombre.ends_with(qz::flujo::kSufijoCifrado);
}

std::string CFicherosAplicacionQZ::DameNombreFicheroVisorHuellas(std::string_view ruta) {
  return std::string(NombreFichero(DirectorioPath(ruta))) + std::string(qz::flujo::kSufijoHuellas);
}

bool CFicherosAplicacionQZ::CompruebaHashTodosLosFicheros(std::string& mensaje, int& cuenta,
                                                          const t_Aplicacion& aplicacion,
                                                          std::vector<std::string>& listados,
                                                          std::vector<std::string>& cambiados,
                                                          const std::string& solo) {
  const std::string app(Texto(aplicacion.szNombre));
  const std::string busqueda = DameDirectorioDatos(aplicacion);
  const std::string dir = DirectorioPath(busqueda);
  const std::string nombreLista = app + std::string(qz::flujo::kSufijoHuellas);
  const std::string ruta = qz::ficheros::UneRuta(dir, nombreLista);
  cuenta = 0;
  bool resultado = true;

  qz::flujo::ListaHuellas lista;
  switch (qz::flujo::LeeFicheroHuellas(ruta, lista)) {
    case qz::flujo::LecturaHuellas::NoAbre:
      m_SecureLog.slEscribeLog(qz::texto::FormatoC("No se ha encontrado el fichero de ficheros %s. %s",
                                                   nombreLista.c_str(), kNoComparados)
                                   .c_str(),
                               app.c_str());
      resultado = false;
      break;
    case qz::flujo::LecturaHuellas::SinCabecera:
      mensaje = qz::texto::FormatoC("El fichero de ficheros %s no tiene el formato correcto.\n\n%s", ruta.c_str(),
                                    kNoComparados);
      return false;
    case qz::flujo::LecturaHuellas::Leida:
      // A header that names no algorithm or no encoding could match no hash.
      if (lista.algoritmo == 0 || lista.formato.empty()) {
        mensaje = qz::texto::FormatoC("El fichero de ficheros %s no tiene el formato correcto.\n\n%s", ruta.c_str(),
                                      kNoComparados);
        return false;
      }
      break;
  }

  if (resultado) {
    std::string nombresCambiados;
    for (const qz::flujo::EntradaHuellas& e : lista.entradas) {
      // The list is written by a program outside the workflow: a name that
      // would reach outside the data directory is refused, never followed.
      if (!qz::flujo::detalle::NombreSimple(e.nombre)) {
        mensaje += qz::texto::FormatoC("El nombre \"%s\" de %s no es un nombre de fichero válido.", e.nombre.c_str(),
                                       nombreLista.c_str());
        resultado = false;
        continue;
      }
      listados.push_back(e.nombre);
      if (!solo.empty() && solo != e.nombre) continue;
      std::string huella, error;
      const unsigned long r = CalculaHashFichero(qz::ficheros::UneRuta(dir, e.nombre), lista.algoritmo,
                                                 lista.formato, huella, error);
      mensaje += error;
      if (r != 0) {
        resultado = false;
      } else {
        ++cuenta;
        if (huella != e.huella) {
          cambiados.push_back(e.nombre);
          nombresCambiados += "\"" + e.nombre + "\", ";
          resultado = false;
        }
      }
      if (!solo.empty()) break;
    }
    if (!listados.empty() && !cambiados.empty()) {
      nombresCambiados.resize(nombresCambiados.size() - 2);
      mensaje += qz::texto::FormatoC(
          cambiados.size() == 1 ? "El hash actual del fichero %s no coincide con el obtenido cuando se firmó."
                                : "El hash actual de los ficheros %s no coinciden con los obtenidos cuando se firmaron.",
          nombresCambiados.c_str());
    }
    // A data file the users never reviewed makes the list incomplete: it
    // fails the check rather than pass as signed.
    if (solo.empty()) {
      for (const auto& f : FicherosDeDatos(busqueda)) {
        if (f.oculto || f.esDirectorio || !EsFicheroDeListaHuellas(f.nombre, app)) continue;
        if (std::find(listados.begin(), listados.end(), f.nombre) != listados.end()) continue;
        if (!mensaje.empty()) mensaje += "\n";
        mensaje += qz::texto::FormatoC("El fichero %s no está incluido en %s.", f.nombre.c_str(), nombreLista.c_str());
        resultado = false;
      }
    }
  }

  if (!mensaje.empty()) MuestraMensaje(mensaje, app, 'A');
  return resultado;
}
