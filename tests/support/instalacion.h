// A temporary installation for tests: registry INI, installation directory
// with its "path" file and viewer list, profiles directory and a working
// directory that becomes the current one. Everything is removed, and the
// environment and current directory restored, when the object ends.
#pragma once

#include <optional>
#include <string>

namespace qz::prueba {

// The viewer list of a demo installation, one line per norm.
extern const char* const kVisualizadoresPrueba;

class InstalacionTemporal {
 public:
  struct Opciones {
    bool registro = true;         // write the INI with the installation key
    bool valorInstallPath = true; // with its InstallPath value
    bool ficheroPath = true;      // write "path" in the installation
    std::optional<std::string> visualizadores = std::string(kVisualizadoresPrueba);
  };

  InstalacionTemporal();
  explicit InstalacionTemporal(const Opciones& opciones);
  ~InstalacionTemporal();
  InstalacionTemporal(const InstalacionTemporal&) = delete;
  InstalacionTemporal& operator=(const InstalacionTemporal&) = delete;

  const std::string& Raiz() const { return raiz_; }
  const std::string& Instalacion() const { return instalacion_; }
  const std::string& Perfiles() const { return perfiles_; }
  const std::string& Trabajo() const { return trabajo_; }
  const std::string& Registro() const { return registro_; }

  // Moves the registry file into a directory of its own, the caller's
  // alone, for a test that gives Raiz() to someone else (the services'
  // account, a group): the registry decides what root's programs trust,
  // and is not believed where another may write. Registro() then names it.
  void RegistroAparte();

  // Writes a file (directories created); a relative path is taken from Raiz().
  void Escribe(const std::string& ruta, const std::string& contenido) const;
  std::string Lee(const std::string& ruta) const;
  std::string Ruta(const std::string& relativa) const;

 private:
  std::string raiz_, instalacion_, perfiles_, trabajo_, registro_;
  std::string aparte_;  // RegistroAparte's directory
  std::string cwdAnterior_;
  std::optional<std::string> registroAnterior_;
};

// Creates a temporary directory (removed by BorraArbol).
std::string CreaDirectorioTemporal(const std::string& prefijo = "qzprueba");
void BorraArbol(const std::string& ruta);

// The source tree and the built programs.
std::string DirectorioFuentes();
std::string DirectorioProgramas();

}  // namespace qz::prueba
