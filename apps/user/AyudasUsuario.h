// Small helpers of the user program's classes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RegistrosPerfiles.h"
#include "core/workflow/RegistrosFlujo.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::usuario {

// A name read from disk (a data file's, a signature file's) as a message,
// a label or a list shows it; its bytes stay as they are everywhere else.
using qz::texto::NombreMostrable;

// A fixed-width profile field as a text of its own.
template <std::size_t N>
std::string Texto(const char (&campo)[N]) {
  return std::string(qz::perfiles::Texto(campo));
}

// Every relation of a user with an application, in profile order.
inline std::vector<t_RelUsuarioGrupoAplicacion> Relaciones(CPerfilesQZ& perfiles, const std::string& usuario,
                                                           const std::string& aplicacion) {
  t_RelUsuarioGrupoAplicacion f{};
  qz::perfiles::PonTexto(f.szUsuario, usuario);
  qz::perfiles::PonTexto(f.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion* r = nullptr;
  const int n = perfiles.LeerRelUsuarioGrupoAplicacion(&f, &r);
  std::vector<t_RelUsuarioGrupoAplicacion> relaciones(r, r + std::max(n, 0));
  std::free(r);
  return relaciones;
}

// The comments directory where the commands that delete comments look:
// <profiles>/log/Comentarios, or ./log/Comentarios while the profiles
// directory is unknown.
inline std::string DirectorioComentariosPerfiles(CPerfilesQZ& perfiles) {
  std::string raiz = ".";
  if (perfiles.LeePath() == 1) raiz = Texto(perfiles.m_szDirPerfiles);
  return qz::ficheros::UneRuta(qz::ficheros::UneRuta(raiz, qz::flujo::kDirLog), qz::flujo::kDirComentarios);
}

}  // namespace qz::usuario
