/*
 * Decides what each press means from the logical-file position and the button texts, which serve
 * as state as well as labels. Empieza resets that state; Boton1, Boton2 and Cierre then return a
 * Paso, and a Pagina must be answered with Leido, which alone advances the position. Resultado
 * turns the final Paso into the dialog result.
 */
#include "apps/viewers/shell/SesionVisor.h"

#include "platform/mensajes.h"
#include "platform/texto.h"

namespace qz::visores {

void SesionVisor::Empieza(int ficheros, bool soloVisualizar) {
  ficheros_ = ficheros;
  soloVisualizar_ = soloVisualizar;
  siguiente_ = 1;
  boton1_ = ficheros > 1 ? kTextoSiguiente : kTextoFirmar;
  boton2_ = soloVisualizar ? (ficheros < 2 ? kTextoAceptar : kTextoSiguiente) : kTextoCancelar;
}

SesionVisor::Paso SesionVisor::Boton1(bool leyendo) {
  if (leyendo) return Paso::Nada;
  if (siguiente_ > 0 && siguiente_ < ficheros_) return Paso::Pagina;
  // Reached when the last read was reported for button 2: this press only relabels the button, so
  // accepting takes another.
  if (siguiente_ == ficheros_ && boton1_ == kTextoSiguiente) {
    boton1_ = kTextoFirmar;
    return Paso::Visto;
  }
  return boton1_ == kTextoFirmar && siguiente_ > 0 ? Paso::Acepta : Paso::Nada;
}

SesionVisor::Paso SesionVisor::Boton2(bool leyendo) {
  if (boton2_ == kTextoAceptar || boton2_ == kTextoCancelar) return Paso::Rechaza;
  // "Siguiente": the file is only shown, and pages on this button.
  if (leyendo) return Paso::Nada;
  if (siguiente_ > 0 && siguiente_ < ficheros_) return Paso::Pagina;
  if (siguiente_ == ficheros_) boton2_ = kTextoAceptar;
  return Paso::Nada;
}

SesionVisor::Paso SesionVisor::Cierre(bool leyendo, bool comoBoton2) {
  // Otherwise the close box ends the dialog whatever button 2 reads.
  return comoBoton2 ? Boton2(leyendo) : Paso::Rechaza;
}

// With three files to sign, Leido(1, true) moves the position to 2 and returns false; Leido(2,
// true) reaches 3, sets "Firmar" and returns true.
bool SesionVisor::Leido(int i, bool boton1) {
  siguiente_ = i + 1;
  if (siguiente_ != ficheros_) return false;
  if (!boton1) {
    boton2_ = kTextoAceptar;
    return false;
  }
  if (boton1_ != kTextoSiguiente) return false;
  boton1_ = kTextoFirmar;
  return true;
}

bool SesionVisor::VistoEntero() const {
  return siguiente_ == ficheros_ && (boton1_ == kTextoFirmar || boton2_ == kTextoAceptar);
}

int SesionVisor::Resultado(Paso fin) { return fin == Paso::Acepta ? qz::IDOK : qz::IDCANCEL; }

// Index i counts from 0 but is shown from 1.
std::string TituloFicheroLogico(int i, int ficheros) {
  return qz::texto::FormatoC(" Fichero lógico %d de %d ", i + 1, ficheros);
}

std::string EncabezadoFicheroLogico(int i, int ficheros) {
  // The first section opens the report; the others follow a blank line.
  return qz::texto::FormatoC(i == 0 ? "********** FICHERO LÓGICO %d de %d **********\n"
                                    : "\n\n********** FICHERO LÓGICO %d de %d **********\n",
                             i + 1, ficheros);
}

}  // namespace qz::visores
