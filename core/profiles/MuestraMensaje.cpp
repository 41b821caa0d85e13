#include "core/profiles/MuestraMensaje.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/profiles/EscritorLogSeguro.h"
#include "platform/texto.h"

namespace {

std::atomic<FuncionEscribeLogSeguro> g_escritor{nullptr};

// Writing a log record may itself need a message (the log's directory
// lookup reports an unreadable "path" file through here): such a nested
// message goes to the console only, so the two never call each other forever.
thread_local bool t_escribiendoLog = false;

void EscribeLog(const char* texto, const char* nombre) {
  FuncionEscribeLogSeguro f = g_escritor.load();
  if (f == nullptr || t_escribiendoLog) return;
  t_escribiendoLog = true;
  f(texto, nombre ? nombre : "");
  t_escribiendoLog = false;
}

}  // namespace

FuncionEscribeLogSeguro InstalaEscritorLogSeguro(FuncionEscribeLogSeguro f) { return g_escritor.exchange(f); }

void QuitaAcentos(char* texto) {
  if (texto == nullptr) return;
  for (char* p = texto; *p; ++p) {
    switch (static_cast<unsigned char>(*p)) {
      case 0xE1: *p = 'a'; break;  // á
      case 0xC1: *p = 'A'; break;  // Á
      case 0xE9: *p = 'e'; break;  // é
      case 0xC9: *p = 'E'; break;  // É
      case 0xED: *p = 'i'; break;  // í
      case 0xCD: *p = 'I'; break;  // Í
      case 0xF3: *p = 'o'; break;  // ó
      case 0xD3: *p = 'O'; break;  // Ó
      case 0xFA: *p = 'u'; break;  // ú
      case 0xDA: *p = 'U'; break;  // Ú
      case 0xF1: *p = 'n'; break;  // ñ
      case 0xD1: *p = 'N'; break;  // Ñ
      default: break;
    }
  }
}

void MuestraMensaje(char* texto, const char* nombre, char modo) {
  if (texto == nullptr) return;
  if (modo == 'L' || modo == 'A') EscribeLog(texto, nombre);
  if (modo == 'S' || modo == 'A') {
    QuitaAcentos(texto);
    std::string linea = nombre ? nombre : "";
    linea += " - ";
    linea += texto;
    linea += '\n';
    qz::texto::EscribeConsola(stdout, linea);
  }
}

void MuestraMensaje(const std::string& texto, const std::string& nombre, char modo) {
  std::vector<char> copia(texto.begin(), texto.end());
  copia.push_back('\0');
  MuestraMensaje(copia.data(), nombre.c_str(), modo);
}
