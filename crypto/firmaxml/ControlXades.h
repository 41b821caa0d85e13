// What the service call and the rule checks share: the control file's name
// and writing, and the caller's result text, which is never written past its
// kTamMensajeXades bytes.
#pragma once

#include <string>
#include <string_view>

namespace qz::firmaxml {

// dir + "/" + nombre + ".ctrl", or dir + "/" + nombre + "." + marca + ".ctrl"
// when marca is not empty.
std::string RutaControl(std::string_view dir, std::string_view nombre, std::string_view marca);
// The first line's status field ("%02d ").
std::string EstadoControl(int estado);
// Writes the whole file at once (readers never see half of it).
bool EscribeControl(const std::string& ruta, const std::string& contenido);

// Replaces / appends to the caller's result text.
void PonMensaje(char* mensaje, std::string_view texto);
void AnadeMensaje(char* mensaje, std::string_view texto);

}  // namespace qz::firmaxml
