// The process-wide verification cache of the workflow (not part of the
// class): every workflow object of the process shares it, whatever thread
// it runs on, so every access holds one lock.
//
// It answers two questions without reading the files again while neither
// the data file nor the signature file has changed, that is while both keep
// the size and the modification time they had when the answer was stored
// (a time alone would let a replaced file of the same time answer for the
// old one):
// - whether one user's signature on one data file is valid (the signature
//   check of a signing application's user);
// - which signers a signature file holds, checked against one data file
//   (the signer listing).
// One answer is kept per question: a fresh one replaces the one it makes
// stale, so the cache grows with the files asked about, not with changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::flujo::detalle {

// A file as the cache compares it.
struct MarcaFichero {
  bool existe = false;
  std::uint64_t fecha = 0;  // last write, in 100-ns units since 1601 (0: missing)
  std::int64_t tamano = 0;
};
MarcaFichero MarcaDe(const std::string& ruta);

#pragma pack(push, 1)
// One stored answer on a user's signature: the names as the caller gave
// them, the two files' last-write times and the result, followed by the
// two files' sizes.
struct t_EntradaCacheFirma {
  char szAplicacion[25];
  char szUsuario[25];
  char szFichero[260];
  std::uint64_t ftDatos;
  std::uint64_t ftFirma;
  std::int32_t iResultado;  // 1 valid, 0 not valid
  std::int64_t iTamanoDatos;
  std::int64_t iTamanoFirma;
};
#pragma pack(pop)

// True, with the stored result, when an answer for these names exists and
// both files still exist as they were when it was stored.
bool BuscaFirmaEnCache(const std::string& aplicacion, const std::string& usuario, const std::string& fichero,
                       const MarcaFichero& datos, const MarcaFichero& firma, int& resultado);
// Stores an answer taken with the files as `datos` and `firma` describe them
// (read before the check, so a file changed during the check never pairs
// with the old answer). Names longer than their fields are not stored.
void GuardaFirmaEnCache(const std::string& aplicacion, const std::string& usuario, const std::string& fichero,
                        const MarcaFichero& datos, const MarcaFichero& firma, int resultado);

// One signer of a checked signature file.
struct FirmanteVerificado {
  std::string sujeto;  // subject DN as the crypto library gives it
  std::string serie;   // serial number as the certificate's data rows give it
};
// The signers of a signature file checked against a data file (full paths).
bool BuscaVerificacion(const std::string& firma, const std::string& datos, const MarcaFichero& marcaFirma,
                       const MarcaFichero& marcaDatos, std::vector<FirmanteVerificado>& firmantes);
void GuardaVerificacion(const std::string& firma, const std::string& datos, const MarcaFichero& marcaFirma,
                        const MarcaFichero& marcaDatos, const std::vector<FirmanteVerificado>& firmantes);

// The same for a XAdES signature file the console program checked: the
// signers' DNs (appended) and the amount line it gave.
bool BuscaListadoXades(const std::string& firma, const std::string& datos, const MarcaFichero& marcaFirma,
                       const MarcaFichero& marcaDatos, std::vector<std::string>& sujetos, std::string& importe);
void GuardaListadoXades(const std::string& firma, const std::string& datos, const MarcaFichero& marcaFirma,
                        const MarcaFichero& marcaDatos, const std::vector<std::string>& sujetos,
                        const std::string& importe);

// Forgets every answer.
void VaciaCacheFirmas();
// Counts one signature file checked (VerificacionesDeFirma).
void CuentaVerificacion();

}  // namespace qz::flujo::detalle
