// The workflow rules ConsolaFirmas needs, until it runs on the workflow
// object itself: configured directories resolved as the workflow resolves
// them, signature and data file names, and the files of a reception
// application.
#include <string_view>

#include "core/profiles/Ayudas.h"
#include "core/workflow/EstadosFlujo.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tools/ConsolaFirmas/FlujoConsola.h"

namespace qz::consolafirmas {

namespace {

using qz::perfiles::Texto;

constexpr int kEstadoNoComprobado = qz::flujo::kEstadoXadesSinComprobar;

// A configured directory as a directory: itself when it is one; the
// directory of a file or of a mask; a directory still to be created keeps
// its full name.
std::string DirectorioDefinitivo(std::string p) {
  if (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  if (p.empty()) return p;
  if (qz::ficheros::EsDirectorio(p)) return p;
  const std::string padre = qz::ficheros::DirectorioDeRuta(p);
  if (qz::ficheros::Existe(p)) return padre;
  if (padre.empty() || !qz::ficheros::Existe(padre)) return p;
  return qz::ficheros::EsDirectorio(padre) ? padre : std::string();
}

// The extension: what follows the last '.', the whole name without one.
std::string_view Extension(std::string_view nombre) {
  const std::size_t punto = nombre.rfind('.');
  return punto == std::string_view::npos ? nombre : nombre.substr(punto + 1);
}

class FlujoProvisional : public FlujoConsola {
 public:
  void DirectoriosAplicacion(const t_Aplicacion& a, std::string& datos, std::string& firmas) override {
    datos = DirectorioDefinitivo(std::string(Texto(a.szDirDatos)));
    firmas = DirectorioDefinitivo(std::string(Texto(a.szDirFirmas)));
  }

  bool EsFichFirma(const std::string& nombre, const t_Aplicacion& a) override {
    // The enabling file, and every leading part of its name.
    const std::string habilitacion = std::string(Texto(a.szNombre)) + ".p7b";
    if (habilitacion.compare(0, nombre.size(), nombre) == 0 && nombre.size() <= habilitacion.size()) return true;
    const std::string modo(Texto(a.szModoFirma));
    const std::string_view ext = Extension(nombre);
    if (EsModoFirmaXades(modo.c_str())) return ext.substr(0, 4) == "xsig";
    if (EsModoFirmaPkcs7(modo.c_str())) return ext.substr(0, 3) == "p7b";
    return true;
  }

  std::string FicheroDatosCorrespondienteAFirma(const t_Aplicacion& a, const std::string& firma) override {
    if (!EsFichFirma(firma, a)) return firma;
    const std::string modo(Texto(a.szModoFirma));
    if (EsModoFirmaXades(modo.c_str())) return firma.size() >= 5 ? firma.substr(0, firma.size() - 5) : std::string();
    std::string r = firma.size() >= 4 ? firma.substr(0, firma.size() - 4) : std::string();
    if (modo.rfind("PKCS#7_DETACHED", 0) == 0) r = r.substr(0, r.rfind('.') == std::string::npos ? r.size() : r.rfind('.'));
    return r;
  }

  int DameFicherosAplicacionQZ(const t_Aplicacion& a, std::vector<std::string>& nombres) override {
    std::string datos, firmas;
    DirectoriosAplicacion(a, datos, firmas);
    const std::string modo(Texto(a.szModoFirma));
    int error = 0;
    const auto entradas =
        qz::ficheros::BuscaFicheros(firmas, EsModoFirmaXades(modo.c_str()) ? "*.xsig" : "*.p7*", &error);
    if (error != 0) return 0;
    for (const auto& e : entradas)
      if (!e.esDirectorio && !e.oculto) nombres.push_back(e.nombre);
    return static_cast<int>(nombres.size());
  }

  int DameFirmantesFichero(const std::string&, const t_Aplicacion&, std::vector<std::string>&,
                           std::string&) override {
    return 0;
  }

  int DameEstadoFicheroUsuario(double, const t_Aplicacion&, const t_RelUsuarioGrupoAplicacion&,
                               const std::vector<std::string>&) override {
    return kEstadoNoComprobado;
  }

  std::string TextoEstadoFichero(int estado) override {
    return estado >= 0 && estado < qz::flujo::kNumEstadosFichero ? TextosEstadosFichero[estado] : "";
  }
};

}  // namespace

std::unique_ptr<FlujoConsola> CreaFlujoConsola() { return std::make_unique<FlujoProvisional>(); }

}  // namespace qz::consolafirmas
