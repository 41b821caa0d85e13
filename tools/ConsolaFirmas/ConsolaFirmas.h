// ConsolaFirmas: signs one file of an application through the XML-signature
// service, or validates the signatures of one signature file or of every
// file of a reception application, checks the signers against the
// application's groups or joint-signature rules, and ends with an exit code
// its callers interpret (0 done; 1 arguments; 2 profiles or form refused;
// 4 no answer from the service, or a control file that could not be
// written; 5 the service reported an error; 6 rules or file state; 7
// cancelled; 8 the file's total cannot be obtained).
//
// Its lines go to the error and output streams and, where they say so, to
// the secure log; message boxes go through the message seam (the console
// sink prints them and never waits).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ConsolaFirmas/FlujoConsola.h"

namespace qz::consolafirmas {

// The arguments that follow the program name as the run takes them: texts
// (application, user, DNs, marker) typed in UTF-8 become cp1252 like those
// the workflow passes; file names (-F, -C) keep the file system's bytes.
std::vector<std::string> ArgumentosConsola(int argc, char** argv);

// One run with the arguments that follow the program name.
int EjecutaConsolaFirmas(const std::vector<std::string>& argumentos, FlujoConsola& flujo, std::FILE* salida,
                         std::FILE* error);

}  // namespace qz::consolafirmas
