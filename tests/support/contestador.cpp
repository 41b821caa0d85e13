// qzprueba_contestador: a queue server that answers from a script, for the
// tests of the queues and of ClienteQZ.
//
//   qzprueba_contestador CLAVE GUION REGISTRO
//
// Creates the server queue at CLAVE and answers each request with the next
// block of GUION (blocks separated by a line "--"; when the blocks run out
// the last one is used again). Lines of a block:
//   R <result> <text>   full reply: the text and its NUL
//   V <result>          full reply without text (L = 0)
//   C <result>          short reply: 4 bytes, little-endian
//   E <result>          full reply whose text is the request's first field
//   F                   end message
//   P <ms>              pause
// REGISTRO gets "listo" once the queue exists, then one line per request,
// "peticion <type> <body in hex>", and "tipo 0" for a dropped type 0. The
// library's own lines (dropped messages) go to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/colas.h"
#include "server/FunDistrSrv.h"

namespace {

std::string g_registro;

void Anota(const std::string& linea) {
  const int fd = ::open(g_registro.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return;
  const std::string l = linea + "\n";
  if (::write(fd, l.data(), l.size()) < 0) std::perror("registro");
  ::close(fd);
}

std::string Hex(const char* b, int n) {
  std::string s;
  char h[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(b[i]));
    s += h;
  }
  return s;
}

void Envia(int tipo, const std::vector<char>& cuerpo, const DireccionCola& d) {
  SendMsgQueue(tipo, cuerpo.empty() ? nullptr : cuerpo.data(), static_cast<int>(cuerpo.size()), d.clase, d.instancia);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  g_registro = argv[3];
  std::vector<std::vector<std::string>> bloques(1);
  std::ifstream guion(argv[2]);
  for (std::string linea; std::getline(guion, linea);) {
    if (linea == "--") bloques.emplace_back();
    else if (!linea.empty()) bloques.back().push_back(linea);
  }
  const int clave = std::atoi(argv[1]);
  const int r = CreateMsgQueue(clave, 0);
  if (r < 0) {
    Anota("CreateMsgQueue " + std::to_string(r));
    return 3;
  }
  Anota("listo");
  std::vector<char> buffer(COLAS_MAX_CUERPO);
  for (std::size_t n = 0;; ++n) {
    int tipo = 0;
    DireccionCola d{COLAS_CLASE_SERVIDOR, 0};
    const int bytes = ReceiveMsgQueue(&tipo, buffer.data(), COLAS_MAX_CUERPO, &d, 0);
    if (bytes < 0) return 4;
    if (tipo == 0) {
      Anota("tipo 0");
      --n;
      continue;
    }
    Anota("peticion " + std::to_string(tipo) + " " + Hex(buffer.data(), bytes));
    const auto& bloque = bloques[std::min(n, bloques.size() - 1)];
    for (const auto& linea : bloque) {
      const char accion = linea[0];
      const std::string resto = linea.size() > 2 ? linea.substr(2) : "";
      const int valor = std::atoi(resto.c_str());
      const auto blanco = resto.find(' ');
      const std::string texto = blanco == std::string::npos ? "" : resto.substr(blanco + 1);
      switch (accion) {
        case 'R': Envia(tipo, GeneraRespuesta(valor, texto.c_str(), static_cast<int>(texto.size()) + 1), d); break;
        case 'V': Envia(tipo, GeneraRespuesta(valor, nullptr, 0), d); break;
        case 'C': {
          const std::int32_t v = valor;
          std::vector<char> corto(4);
          std::memcpy(corto.data(), &v, 4);
          Envia(tipo, corto, d);
          break;
        }
        case 'E': {
          const char* p = buffer.data();
          std::string campo;
          LeeCampoPeticion(p, buffer.data() + bytes, campo);
          Envia(tipo, GeneraRespuesta(valor, campo.c_str(), static_cast<int>(campo.size()) + 1), d);
          break;
        }
        case 'F': Envia(tipo, {}, d); break;
        case 'P': std::this_thread::sleep_for(std::chrono::milliseconds(valor)); break;
        default: break;
      }
    }
  }
}
