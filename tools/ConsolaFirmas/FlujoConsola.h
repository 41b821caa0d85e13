// What ConsolaFirmas asks of the signed-file workflow: the directories of an
// application, the names of its signature and data files, its file list,
// the signers of a file and a user's file state. The program talks to the
// workflow only through this interface, one object for the whole run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/profiles/RegistrosPerfiles.h"
#include "core/workflow/EstadosFlujo.h"

namespace qz::consolafirmas {

// One entry of an application's file list: the data file and the
// signature file that goes with it (the same name twice when the list is
// made of signature files).
struct EntradaLista {
  std::string datos;
  std::string firma;
};

class FlujoConsola {
 public:
  virtual ~FlujoConsola() = default;

  // The application's data directory and signature directory as the
  // workflow resolves them.
  virtual void DirectoriosAplicacion(const t_Aplicacion& aplicacion, std::string& datos, std::string& firmas) = 0;
  // The name is a signature (or enabling) file of the application.
  virtual bool EsFichFirma(const std::string& nombre, const t_Aplicacion& aplicacion) = 0;
  // The data file a signature file belongs to.
  virtual std::string FicheroDatosCorrespondienteAFirma(const t_Aplicacion& aplicacion, const std::string& firma) = 0;
  // The files of the application for no particular user; the count, 0
  // when none, negative on an error.
  virtual int DameFicherosAplicacionQZ(const t_Aplicacion& aplicacion, std::vector<EntradaLista>& entradas) = 0;
  // The valid signers of a data or signature file: their user names; the
  // count (at least 1), 0 when the file has no signature, negative when its
  // signatures are invalid. importe receives the amount the verification
  // found, when it gives one.
  virtual int DameFirmantesFichero(const std::string& fichero, const t_Aplicacion& aplicacion,
                                   std::vector<std::string>& firmantes, std::string& importe) = 0;
  // The user's file state (qz::flujo::EstadoFichero: an index into the
  // file-state texts) for a file of that amount signed by those users.
  virtual int DameEstadoFicheroUsuario(double importe, const t_Aplicacion& aplicacion,
                                       const t_RelUsuarioGrupoAplicacion& relacion,
                                       const std::vector<std::string>& firmantes) = 0;
  // The text of a file state.
  virtual std::string TextoEstadoFichero(int estado) = 0;
};

// The program's workflow: the workflow object of the core library (its
// directory resolution and names, its file lists with the busy-file test
// and the enabling file of a received application, its signer listing and
// file states).
std::unique_ptr<FlujoConsola> CreaFlujoConsola();

}  // namespace qz::consolafirmas
