// The paging of a viewer's main dialog, with no window: which logical file
// is on display, what the dialog's buttons read, what each press does and
// the result the dialog ends with. The dialog renders it and turns clicks
// into calls.
//
//   button 1   "Firmar", or "Siguiente" while logical files remain to be
//              seen; "Firmar" ends with IDOK (the file is accepted)
//   button 2   "Cancelar" ends; when the file is only shown (button 1
//              hidden), "Siguiente" while logical files remain, then
//              "Aceptar", which ends
//
// Every end but "Firmar" is IDCANCEL. A press that pages names the logical
// file to read; the dialog reads it and then calls Leido.
#pragma once

#include <map>
#include <string>

namespace qz::visores {

inline constexpr char kTextoSiguiente[] = "Siguiente";
inline constexpr char kTextoFirmar[] = "Firmar";
inline constexpr char kTextoCancelar[] = "Cancelar";
inline constexpr char kTextoAceptar[] = "Aceptar";

class SesionVisor {
 public:
  // What a press asks of the dialog.
  enum class Paso {
    Nada,        // nothing happens (a read runs, or nothing is left to do)
    Pagina,      // read logical file FicheroAPaginar(), then call Leido
    Visto,       // button 1 turned into "Firmar": the file is seen to its end
    Acepta,      // the dialog ends with IDOK
    Rechaza,     // the dialog ends with IDCANCEL
  };

  // The file has `ficheros` logical files (> 0), logical file 0 shown.
  void Empieza(int ficheros, bool soloVisualizar);

  // Presses; `leyendo` while a read runs.
  Paso Boton1(bool leyendo);
  Paso Boton2(bool leyendo);
  // The close box: ends, unless the viewer has it press button 2.
  Paso Cierre(bool leyendo, bool comoBoton2);

  // The read of the logical file a press asked for is on display; with
  // button 1 it may turn into "Firmar" (then true: the file is seen).
  bool Leido(int i, bool boton1);

  int Siguiente() const { return siguiente_; }  // next to read; 0 before the first is shown
  int Ficheros() const { return ficheros_; }
  int FicheroAPaginar() const { return siguiente_; }
  bool HayFichero() const { return siguiente_ > 0; }
  // Every logical file read.
  bool TodosLeidos() const { return siguiente_ >= ficheros_; }
  // Read to the end and acceptable or accepted as seen ("Firmar" on
  // button 1 or, shown only, "Aceptar" on button 2).
  bool VistoEntero() const;

  const std::string& TextoBoton1() const { return boton1_; }
  const std::string& TextoBoton2() const { return boton2_; }
  bool Boton1Visible() const { return !soloVisualizar_; }
  bool Boton1Activo(bool leyendo) const { return !leyendo; }
  // Paging waits for the read; ending the dialog does not.
  bool Boton2Activo(bool leyendo) const { return !leyendo || boton2_ != kTextoSiguiente; }
  // The buttons that want a logical file on screen ("Generar PDF", "Ver
  // detalle").
  bool ConFicheroActivo(bool leyendo) const { return !leyendo && HayFichero(); }

  // The dialog's result for the shell: IDOK for "Firmar", else IDCANCEL.
  static int Resultado(Paso fin);

 private:
  int siguiente_ = 0;
  int ficheros_ = 0;
  bool soloVisualizar_ = false;
  std::string boton1_ = kTextoFirmar;
  std::string boton2_ = kTextoCancelar;
};

// The logical-file frame of the viewers that name the one on display, and
// the heading of its section of the report: " Fichero lógico 2 de 3 ".
std::string TituloFicheroLogico(int i, int ficheros);
std::string EncabezadoFicheroLogico(int i, int ficheros);

// The report of the logical files seen (0 .. vistos - 1): each section
// after its heading, where it has one.
template <class Seccion>
std::string InformeConEncabezados(const std::map<int, std::string>& encabezados, int vistos, Seccion seccion) {
  std::string texto;
  for (int i = 0; i < vistos; ++i) {
    auto e = encabezados.find(i);
    if (e != encabezados.end()) texto += e->second;
    texto += seccion(i);
  }
  return texto;
}

}  // namespace qz::visores
