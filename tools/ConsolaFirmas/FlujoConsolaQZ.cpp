// The workflow ConsolaFirmas runs on: the workflow object of the core
// library, one for the whole run.
#include <cstdlib>

#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "tools/ConsolaFirmas/FlujoConsola.h"

namespace qz::consolafirmas {

namespace {

using qz::perfiles::Texto;

std::string Nombre(const t_Aplicacion& a) { return std::string(Texto(a.szNombre)); }

// Forwards each question to one CFicherosAplicacionQZ held for the object's whole life, turning
// the fixed text fields of t_Aplicacion into strings on the way and dropping results the interface
// has no place for.
class FlujoConsolaQZ : public FlujoConsola {
 public:
  void DirectoriosAplicacion(const t_Aplicacion& a, std::string& datos, std::string& firmas) override {
    std::string busqueda;
    // The call also yields a search text between the two directories; it is dropped because the
    // interface has no parameter for it.
    CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  }

  bool EsFichFirma(const std::string& nombre, const t_Aplicacion& a) override {
    return CFicherosAplicacionQZ::EsFichFirma(nombre, Texto(a.szNombre), Texto(a.szModoFirma));
  }

  std::string FicheroDatosCorrespondienteAFirma(const t_Aplicacion& a, const std::string& firma) override {
    // A name that is not a signature file of the application comes back unchanged, so callers may
    // pass data file names too.
    if (!EsFichFirma(firma, a)) return firma;
    std::string datos;
    flujo_.FicheroDatosCorrespondienteAFirma(Nombre(a), firma, datos);
    return datos;
  }

  int DameFicherosAplicacionQZ(const t_Aplicacion& a, std::vector<EntradaLista>& entradas) override {
    // Starts as null so that the free below stays valid if the call sets no list.
    t_FicheroAplicacion* lista = nullptr;
    const int n = flujo_.DameFicherosAplicacionQZ(Nombre(a).c_str(), &lista);
    // A zero or negative count skips the loop and is returned as it came. The names are copied
    // into strings here, before the list they are read from is released.
    for (int i = 0; i < n; ++i)
      entradas.push_back({std::string(Texto(lista[i].szDatos)), std::string(Texto(lista[i].szFirma))});
    std::free(lista);
    return n;
  }

  int DameFirmantesFichero(const std::string& fichero, const t_Aplicacion& a, std::vector<std::string>& firmantes,
                           std::string& importe) override {
    std::vector<std::string> sujetos;
    return flujo_.DameFirmantesFichero(fichero, Nombre(a), firmantes, sujetos, importe);
  }

  int DameEstadoFicheroUsuario(double importe, const t_Aplicacion& a, const t_RelUsuarioGrupoAplicacion& relacion,
                               const std::vector<std::string>& firmantes) override {
    return flujo_.DameEstadoFicheroUsuario(importe, a, relacion, firmantes);
  }

  std::string TextoEstadoFichero(int estado) override {
    // The state indexes the table directly, so anything outside 0 to kNumEstadosFichero - 1 gives
    // an empty text instead of a read past its ends.
    return estado >= 0 && estado < qz::flujo::kNumEstadosFichero ? TextosEstadosFichero[estado] : "";
  }

 private:
  CFicherosAplicacionQZ flujo_;
};

}  // namespace

std::unique_ptr<FlujoConsola> CreaFlujoConsola() { return std::make_unique<FlujoConsolaQZ>(); }

}  // namespace qz::consolafirmas
