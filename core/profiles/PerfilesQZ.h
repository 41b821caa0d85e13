// The profile store. This header holds the installation and profiles-path
// lookups and the viewer list; the record readers and writers are added by
// the profile-store sources.
#pragma once

#include <string>
#include <vector>

class CPerfilesQZ {
 public:
  CPerfilesQZ();
  virtual ~CPerfilesQZ();

  // --- Installation paths and viewer list ---------------------------------

  // 1 with *ruta set to the registry's InstallPath (empty when the key exists
  // without the value; the text belongs to this object), 0 when the key is
  // missing.
  int BuscaInstallPath(char** ruta);
  // 1 when the profiles directory is known (read once per object from the
  // "path" file, "./" when there is none), -1 when "path" exists but cannot
  // be read.
  int LeePath();
  // Profiles directory + "/" + nombre into m_szPath; 1, or 0 (m_szPath empty).
  int ConstruyePath(const char* nombre);
  // Rewrites "path" with a new profiles directory and creates that
  // directory: 1, 0 (no "path" file known), -3 (cannot open), -2 (cannot write).
  int ModificaPath(const char* dir);
  // Appends the display names of "visualizadores.txt" to lista: the count,
  // 0 (no list, or a non-empty filter), -1 (read error), -2 (empty file).
  int LeerVisualizadores(const std::string& filtro, std::vector<std::string>* lista);
  int LeerVisualizadores(const std::string& filtro, std::vector<std::string>& lista);
  // A display name to its command (programas becomes that one command), or
  // with an empty name, programas[0]'s display name into nombre: 1 found,
  // 0 not found or no list, -1 read error.
  int BuscaVisualizador(std::string& nombre, std::vector<std::string>* programas);

  // True the first time a process reports a profile or viewer-list file it
  // could not open; later failures stay silent.
  static bool PrimerFalloApertura();

  // --- State kept by the object -------------------------------------------
  char m_szPath[260];         // the result of the latest ConstruyePath
  char m_szDirPerfiles[260];  // empty until LeePath succeeds; then cached
  char m_szInstallPath[260];  // the registry value, or "./"
  char m_szFicheroPath[260];  // the "path" file that was read, or "path"
  std::vector<std::string> m_aLista;  // kept for derived classes

 private:
  std::string m_installRegistro;  // the text BuscaInstallPath hands out
  // Opens visualizadores.txt into its lines; 1, 0 (cannot open), -1, -2.
  int LeeLineasVisualizadores(std::vector<std::string>& lineas, bool avisaVacio);
};
