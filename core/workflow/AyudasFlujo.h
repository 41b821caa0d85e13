// Small helpers shared by the workflow's sources (not part of the class):
// separators, names from outside files, visible-file searches, verified
// signed texts and their lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::flujo::detalle {

inline bool EsSeparador(char c) { return c == '/' || c == '\\'; }

// The path without one trailing '/' or '\' (a lone "/" stays).
std::string_view SinSeparadorFinal(std::string_view ruta);

// A name read from a file that others write (an enabling file, a hash list)
// must name a file of the directory it is joined to: not empty, no
// separator, not "." or "..", shorter than a name field.
bool NombreSimple(std::string_view nombre);

// True when the search (a directory, '/', a mask) finds an entry that is
// neither hidden nor a directory.
bool HayFicheroVisible(const std::string& patron);

// Reads a signed file (attached PKCS#7) and verifies it: true with its
// content (the bytes as signed) and the signer's DN; false when the file is
// missing or does not verify.
bool LeeTextoFirmado(const std::string& ruta, std::string& contenido, std::string& firmante);

// The lines of a text that end in CR LF, from the start; the text after the
// last CR LF (a line without its end) is left out. The text ends at its
// first NUL.
std::vector<std::string_view> LineasCompletas(std::string_view texto);

// The hash of an open file (read from its current position), as
// CalculaHashFichero computes it: 0 or an errno value.
int HuellaDescriptor(int fd, unsigned algoritmo, std::string_view formato, std::string& huella);

}  // namespace qz::flujo::detalle
