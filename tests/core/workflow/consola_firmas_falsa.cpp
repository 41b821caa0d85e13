// ConsolaFirmasFalsa: a stand-in for ConsolaFirmas in the workflow tests
// (installed as ConsolaFirmas by InstalacionFlujo::ConsolaFirmasFalsa).
//
// Its script is the directory named by QZ_CONSOLA_FALSA:
//   codigo      its exit code
//   directorio  the control directory (DATA/TMP.XD) it writes into (created)
//   control     when present: the control file's content, written as
//               <directorio>/<-F value>[.<-M value>].ctrl
//   temporal    when present: it also leaves the temporary file
//               <directorio>/<-F value without ".xsig">.<-M value>
// Each run appends its arguments, one per line, and a line "--" to
// "llamadas" in the same directory.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string Lee(const std::string& ruta, bool* existe = nullptr) {
  std::ifstream f(ruta, std::ios::binary);
  if (existe != nullptr) *existe = static_cast<bool>(f);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Escribe(const std::string& ruta, const std::string& texto, bool anade = false) {
  std::ofstream f(ruta, anade ? std::ios::binary | std::ios::app : std::ios::binary | std::ios::trunc);
  f << texto;
}

}  // namespace

int main(int argc, char** argv) {
  const char* guion = std::getenv("QZ_CONSOLA_FALSA");
  if (guion == nullptr) return 99;
  const std::string dir = guion;
  std::string fichero, marca, llamada;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    llamada += a + "\n";
    if (a.rfind("-F", 0) == 0) fichero = a.substr(2);
    if (a.rfind("-M", 0) == 0) marca = a.substr(2);
  }
  Escribe(dir + "/llamadas", llamada + "--\n", true);

  std::string control = Lee(dir + "/directorio");
  while (!control.empty() && (control.back() == '\n' || control.back() == '\r')) control.pop_back();
  std::error_code e;
  std::filesystem::create_directories(control, e);  // as the real one does
  bool hayControl = false;
  const std::string contenido = Lee(dir + "/control", &hayControl);
  if (hayControl) Escribe(control + "/" + fichero + (marca.empty() ? "" : "." + marca) + ".ctrl", contenido);
  bool hayTemporal = false;
  Lee(dir + "/temporal", &hayTemporal);
  if (hayTemporal && fichero.size() > 5)
    Escribe(control + "/" + fichero.substr(0, fichero.size() - 5) + "." + marca, "contenido firmado");
  return std::atoi(Lee(dir + "/codigo").c_str());
}
