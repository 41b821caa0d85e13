// Field validators: digits, dates, IBAN and Spanish tax identifiers. They
// never show anything: on failure they hand back a ready error line that
// names the record being read.
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/common/Interno.h"
#include "platform/texto.h"

using qz::texto::FormatoC;

namespace {

using qz::formatos::detalle::EsBlanco;
using qz::formatos::detalle::EsDigito;


// A malloc'ed copy of `texto` for the caller, who frees it.
void DevuelveLinea(char** error, const std::string& texto) {
  if (error == nullptr) return;
  char* bloque = static_cast<char*>(std::malloc(texto.size() + 1));
  if (bloque != nullptr) std::memcpy(bloque, texto.c_str(), texto.size() + 1);
  *error = bloque;
}

int Valor2(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

bool Bisiesto(int anio) { return (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0; }

}  // namespace

bool CTareasFicherosSEPA::ValidaNumerico(const char* campo, int ancho, char** error) {
  if (campo == nullptr) return false;
  for (int i = 0; i < ancho; ++i) {
    if (EsDigito(campo[i])) continue;
    // A field that ends early has no character to show; a blank stands for it.
    const char malo = campo[i] != '\0' ? campo[i] : ' ';
    const std::string causa =
        FormatoC("Valor \"%*.*s\" incorrecto, contiene el caracter '%c' que no es numerico.", ancho, ancho, campo, malo);
    DevuelveLinea(error, FormatoC("Error en en registro %d: %s\n", numeroRegistro, causa.c_str()));
    return false;
  }
  return true;
}

bool CTareasFicherosSEPA::ValidaFecha(const char* campo, int tipoFecha, char** error) {
  if (!ValidaNumerico(campo, 8, error)) return false;
  if (std::strncmp(campo, "00000000", 8) == 0) return true;

  const char* anio = tipoFecha == 4 ? campo + 4 : campo;
  const char* mes = tipoFecha == 4 ? campo + 2 : campo + 4;
  const char* dia = tipoFecha == 4 ? campo : campo + 6;
  const int d = Valor2(dia);
  const int m = Valor2(mes);
  const int a = std::atoi(std::string(anio, 4).c_str());

  std::string causa;
  if (d < 1 || d > 31) {
    causa = FormatoC("'%2.2s' no se corresponden con un dia real.", dia);
  } else if (m < 1 || m > 12) {
    causa = FormatoC("'%2.2s' no se corresponde con un mes real.", mes);
  } else if ((m == 4 || m == 6 || m == 9 || m == 11) && d == 31) {
    causa = FormatoC("fecha incorrecta, el mes '%2.2s' no tiene dia 31.", mes);
  } else if (m == 2 && d > 29) {
    // February never has a 30th or 31st.
    causa = FormatoC("fecha incorrecta, el mes '%2.2s' no tiene dia %2.2s.", mes, dia);
  } else if (m == 2 && d == 29 && !Bisiesto(a)) {
    causa = FormatoC("fecha incorrecta, el año '%2.2s' no es bisiesto.", anio);
  }
  if (causa.empty()) return true;
  DevuelveLinea(error, FormatoC("Error en en registro %d: %s\n", numeroRegistro, causa.c_str()));
  return false;
}

bool CTareasFicherosSEPA::ValidaIBAN(std::string_view iban) {
  if (iban.empty() || iban[0] == ' ') return false;
  std::string_view s = iban.substr(0, 34);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.size() < 5) return false;
  const std::string reordenado = std::string(s.substr(4)) + std::string(s.substr(0, 4));
  // The remainder modulo 97 of the digit string, letters written as 10 to 35.
  int resto = 0;
  for (char c : reordenado) {
    if (EsDigito(c)) {
      resto = (resto * 10 + (c - '0')) % 97;
    } else if (c >= 'A' && c <= 'Z') {
      const int v = c - 'A' + 10;
      resto = (resto * 100 + v) % 97;
    } else {
      return false;  // nothing else belongs in an IBAN
    }
  }
  return resto == 1;
}

char* QuitaBlancosIzquierda(char* texto) {
  if (texto == nullptr) return nullptr;
  while (EsBlanco(*texto)) ++texto;
  return texto;
}

char* QuitaBlancosDerecha(char* texto) {
  if (texto == nullptr) return nullptr;
  std::size_t n = std::strlen(texto);
  while (n > 0 && EsBlanco(texto[n - 1])) --n;
  texto[n] = '\0';
  return texto;
}

bool ValidaLetraNIF(char* identificador) {
  if (identificador == nullptr) return false;
  QuitaBlancosDerecha(identificador);
  const std::size_t n = std::strlen(identificador);
  // Digits up to the letter, however few (leading zeros may be missing):
  // anything else between them is no identifier at all.
  if (n < 2) return false;
  int resto = 0;  // the number modulo 23, taken digit by digit
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (!EsDigito(identificador[i])) return false;
    resto = (resto * 10 + (identificador[i] - '0')) % 23;
  }
  static constexpr char kLetras[] = "TRWAGMYFPDXBNJZSQVHLCKE";
  return kLetras[resto] == identificador[n - 1];
}

bool ValidaDigitoCIF(char* identificador) {
  if (identificador == nullptr) return false;
  char* cif = QuitaBlancosDerecha(QuitaBlancosIzquierda(identificador));
  // The letter, seven digits and a control character of its own: with
  // fewer, the last digit would be read as its own control.
  const std::size_t n = std::strlen(cif);
  if (n < 9) return false;
  for (int i = 1; i <= 7; ++i)
    if (!EsDigito(cif[i])) return false;
  int a = 0;
  for (int i = 2; i <= 6; i += 2) a += cif[i] - '0';
  int b = 0;
  for (int i = 1; i <= 7; i += 2) {
    const int doble = 2 * (cif[i] - '0');
    b += doble / 10 + doble % 10;
  }
  const int u = (a + b) % 10;
  const int control = u == 0 ? 0 : 10 - u;
  const char ultimo = cif[n - 1];
  // A digit control must be that digit: a letter is never read as 0.
  if (EsDigito(ultimo)) return ultimo - '0' == control;
  // A letter control: A for 1 to I for 9, and J for 0.
  return control == 0 ? ultimo == 'J' : ultimo == 'A' + control - 1;
}

bool CTareasFicherosSEPA::ValidaIdentificadorFiscal(const char* campo, char** error) {
  if (campo == nullptr) return false;
  char copia[10] = {};
  std::strncpy(copia, campo, 9);
  char examinado[10];
  const char* tipo;
  bool valido;
  if (EsDigito(copia[0])) {
    tipo = "NIF";
    std::memcpy(examinado, copia, sizeof copia);
    valido = ValidaLetraNIF(copia);
  } else if (copia[0] == 'X' || copia[0] == 'Y' || copia[0] == 'Z') {
    tipo = "NIE";
    copia[0] = static_cast<char>('0' + (copia[0] - 'X'));
    std::memcpy(examinado, copia, sizeof copia);
    valido = ValidaLetraNIF(copia);
  } else {
    tipo = "CIF";
    std::memcpy(examinado, copia, sizeof copia);
    valido = ValidaDigitoCIF(copia);
  }
  if (valido) return true;
  DevuelveLinea(error, FormatoC("Error en en registro %d: el %s [%s] no es válido.\n", numeroRegistro, tipo, examinado));
  return false;
}
