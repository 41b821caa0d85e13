// What VisorHuellas shows and writes, without any window: the files of an
// application's data directory with their hashes, compared with the
// application's hash list when there is one.
//
// A user reviews the files before signing. When the directory has no list
// yet, accepting writes it (APP.hash, SHA-256 in hexadecimal): that list is
// what the users then sign. When the list exists it is never rewritten (a
// user may have signed it already): the files are compared with it, and
// they can be accepted only when they are exactly the files of the list,
// unchanged. A stale list has to be removed by whoever put new files there.
#pragma once

#include <string>
#include <vector>

namespace qz::huellas {

// The command line: -n<list name> [-v-1] [-b] <directory>. -v-1 shows only
// (nothing is accepted or written); -b runs without a window (the files
// are printed and, unless -v-1, accepted when they can be). A directory
// with blanks may come unquoted: the words left are joined again.
struct Argumentos {
  std::string lista;
  std::string directorio;
  bool soloVer = false;
  bool lote = false;
};
bool LeeArgumentos(const std::vector<std::string>& argumentos, Argumentos& a, std::string& error);

enum class Estado {
  Nuevo,       // no list yet: will go into it
  Coincide,    // as in the list
  Cambiado,    // its hash differs from the list's
  NoIncluido,  // in the directory, not in the list
  Falta,       // in the list, not in the directory
  Error,       // cannot be read
};

struct Fila {
  std::string nombre;
  std::string huella;  // empty when it could not be computed (Falta, Error)
  Estado estado = Estado::Nuevo;
  std::string detalle;  // the error text of an unreadable file
};

// "Nuevo", "Coincide", ... as the window and the console show it.
const char* TextoEstado(Estado e);

class ModeloHuellas {
 public:
  ModeloHuellas(std::string directorio, std::string nombreLista);

  // Lists the directory, hashes its files and reads the list when there is
  // one. False with a reason when the directory cannot be read or the list
  // cannot be understood.
  bool Carga(std::string& error);

  const std::vector<Fila>& Filas() const { return filas_; }
  bool HayLista() const { return hayLista_; }
  // There are files, and none differs from an existing list.
  bool Aceptable() const;
  // What the user is told under the list.
  std::string Resumen() const;
  // Accepts the files: writes the list when there is none. False with a
  // reason when they cannot be accepted or the list cannot be written.
  bool Acepta(std::string& error);

  const std::string& Directorio() const { return directorio_; }
  const std::string& NombreLista() const { return nombreLista_; }
  std::string RutaLista() const;

 private:
  std::string directorio_, nombreLista_;
  std::vector<Fila> filas_;
  bool hayLista_ = false;
};

}  // namespace qz::huellas
