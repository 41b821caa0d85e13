// Running a program of the build as its callers do, through the process
// layer, with its standard output and error collected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {

struct SalidaPrograma {
  int codigo;         // its signed exit code
  std::string texto;  // what it wrote on stdout and stderr, back in cp1252
};

// Runs `argv` in `directorio` (empty: the current directory) and collects
// what it wrote; `nombre` names it if it cannot be started.
inline SalidaPrograma EjecutaCapturando(const std::vector<std::string>& argv, const std::string& directorio,
                                        const std::string& nombre) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  op.directorio = directorio;
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  EXPECT_TRUE(r.iniciado) << nombre << ": " << r.textoError;
  return {r.codigo, qz::texto::Utf8ACp1252(r.salida)};
}

// The command line of build/bin/<programa> with `argumentos`, each one
// argument whatever it holds.
inline std::vector<std::string> ArgvConstruido(const std::string& programa, const std::vector<std::string>& argumentos) {
  std::vector<std::string> argv{DirectorioProgramas() + "/" + programa};
  argv.insert(argv.end(), argumentos.begin(), argumentos.end());
  return argv;
}

// Runs build/bin/<programa> with `argumentos` in `directorio` (empty: the
// current directory).
inline SalidaPrograma EjecutaConstruido(const std::string& programa, const std::vector<std::string>& argumentos,
                                        const std::string& directorio = {}) {
  return EjecutaCapturando(ArgvConstruido(programa, argumentos), directorio, programa);
}

}  // namespace qz::prueba
