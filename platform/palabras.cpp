#include "palabras.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <unordered_set>

#include "texto.h"

namespace qz::palabras {

std::string_view RutaDeUrl(std::string_view n) {
  if (n.size() < 6 || !texto::EmpiezaSinMayusculas(n, "file:")) return {};
  std::string_view r = n.substr(5);
  if (r.starts_with("//")) {
    const std::size_t barra = r.find('/', 2);
    if (barra == std::string_view::npos) return {};
    r.remove_prefix(barra);
  }
  if (!r.starts_with('/')) return {};
  return r.substr(0, r.find_first_of("?#"));
}

bool NombresDePalabra(std::string_view palabra, std::vector<NombreDePalabra>& nombres) {
  using Forma = NombreDePalabra::Forma;
  const bool contada = palabra.size() > kLargoComandoPerfil;
  std::size_t hechos = 0;
  const auto cuenta = [&] { return !contada || ++hechos <= kMaxNombresPalabra; };
  std::unordered_set<std::string_view> vistos[3];  // by Forma
  // Keeps a name the first time its text is met: false when it was met
  // before (a part too long to keep is never told apart).
  const auto anota = [&](Forma forma, std::string_view escrito, std::string_view ruta = {}) {
    // Percent-encoding makes a path up to three times as long as its name.
    const std::string_view clave = forma == Forma::Url ? ruta : escrito;
    const std::size_t largo = forma == Forma::Url ? 3 * PATH_MAX : PATH_MAX;
    if (clave.empty() || clave.size() >= largo) return true;
    if (!vistos[static_cast<int>(forma)].insert(clave).second) return false;
    nombres.push_back({forma, escrito, ruta});
    return true;
  };
  // `tramo` and every name it gives, in the order they are met. A name met
  // before is followed again only when `repite` (so that a longer word's
  // first round counts all it gives).
  std::vector<std::string_view> pendientes;
  const auto desde = [&](std::string_view tramo, bool repite) {
    if (!cuenta()) return false;
    pendientes.assign(1, tramo);
    while (!pendientes.empty()) {
      const std::string_view n = pendientes.back();
      pendientes.pop_back();
      if (!anota(Forma::Tal, n) && !repite) continue;
      if (n.empty()) continue;
      const auto espera = [&](std::string_view otro) {
        if (!cuenta()) return false;
        pendientes.push_back(otro);
        return true;
      };
      const std::size_t antes = pendientes.size();
      if (n.front() == '~') {
        if (!cuenta()) return false;
        anota(Forma::Tilde, n);
      }
      if (const std::string_view ruta = RutaDeUrl(n); !ruta.empty()) {
        const std::size_t ini = static_cast<std::size_t>(ruta.data() - n.data());
        if (!cuenta()) return false;
        anota(Forma::Url, n.substr(0, ini + ruta.size()), ruta);
        for (std::size_t s = ruta.find_first_of(kSeparadores); s != std::string_view::npos;
             s = ruta.find_first_of(kSeparadores, s + 1)) {
          if (!cuenta()) return false;
          anota(Forma::Url, n.substr(0, ini + s), ruta.substr(0, s));
        }
      }
      if (n.front() == '@' && !espera(n.substr(1))) return false;
      // "-xvfF": whichever letter takes a value, the value is the rest.
      if (n.size() > 2 && n[0] == '-' && n[1] != '-')
        for (std::size_t k = 2; k < n.size() && std::isalnum(static_cast<unsigned char>(n[k - 1])) != 0; ++k)
          if (!espera(n.substr(k))) return false;
      std::reverse(pendientes.begin() + static_cast<std::ptrdiff_t>(antes), pendientes.end());
    }
    return true;
  };

  // The first round.
  if (!desde(palabra, contada)) return false;
  std::vector<std::size_t> separadores;
  for (std::size_t ini = 0, s = palabra.find_first_of(kSeparadores); s != std::string_view::npos;
       ini = s + 1, s = palabra.find_first_of(kSeparadores, ini)) {
    if (!desde(palabra.substr(ini, s - ini), contada) || !desde(palabra.substr(s + 1), contada)) return false;
    separadores.push_back(s);
  }

  // The second: from each start (the word's, and just after each
  // separator), up to each separator past the one that ends its piece.
  if (separadores.size() < 2) return true;
  std::vector<std::size_t> inicios = {0};
  for (const std::size_t s : separadores) inicios.push_back(s + 1);
  // What follows a start, as far as starts are compared (three times a
  // path's length, as a percent-encoded one may be): a longer span is made
  // from every start that has it.
  const auto resto = [&](std::size_t inicio) { return palabra.substr(inicio, 3 * PATH_MAX + 1); };
  std::sort(inicios.begin(), inicios.end(), [&](std::size_t a, std::size_t b) { return resto(a) < resto(b); });
  std::string_view anterior;
  for (const std::size_t inicio : inicios) {
    // The spans of this start whose text and separator after it are the
    // start of the previous one's were made from it (or from the one before
    // it, which shares as much) already.
    const std::string_view este = resto(inicio);
    const std::size_t comun = static_cast<std::size_t>(
        std::mismatch(este.begin(), este.end(), anterior.begin(), anterior.end()).first - este.begin());
    anterior = este;
    const auto pieza = std::lower_bound(separadores.begin(), separadores.end(), inicio);
    if (pieza == separadores.end()) continue;
    for (auto fin = std::max(pieza + 1, std::lower_bound(separadores.begin(), separadores.end(), inicio + comun));
         fin != separadores.end(); ++fin)
      if (!desde(palabra.substr(inicio, *fin - inicio), false)) return false;
  }
  return true;
}

std::optional<std::string> DecodificaRuta(std::string_view ruta) {
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string r;
  for (std::size_t i = 0; i < ruta.size() && r.size() < PATH_MAX; ++i) {
    char c = ruta[i];
    if (c == '%' && i + 2 < ruta.size() && hex(ruta[i + 1]) >= 0 && hex(ruta[i + 2]) >= 0) {
      c = static_cast<char>(hex(ruta[i + 1]) * 16 + hex(ruta[i + 2]));
      i += 2;
      if (c == '\0') break;
    }
    r += c;
  }
  if (r.size() >= PATH_MAX) return std::nullopt;
  return r;
}

std::optional<std::string> Hogares::Expande(std::string_view escrito) {
  const std::size_t barra = escrito.find('/');
  const std::string_view usuario = escrito.substr(1, barra == std::string_view::npos ? barra : barra - 1);
  std::optional<std::string> casa;
  if (usuario.empty()) {
    if (!hogar_) hogar_ = propio_();
    casa = *hogar_;
  } else if (usuario.size() <= LOGIN_NAME_MAX) {
    if (usuario.find_first_of(kSeparadores) != std::string_view::npos) {
      if (!conSeparadorListadas_) conSeparadorListadas_ = conSeparador_();
      if (!conSeparadorListadas_->contains(std::string(usuario))) return std::nullopt;
    }
    const auto [sitio, nueva] = casas_.try_emplace(std::string(usuario));
    if (nueva) sitio->second = deCuenta_(sitio->first);
    casa = sitio->second;
  }
  if (!casa) return std::nullopt;
  std::string ruta = barra == std::string_view::npos ? *casa : *casa + std::string(escrito.substr(barra));
  if (ruta.size() >= PATH_MAX) return std::nullopt;
  return ruta;
}

}  // namespace qz::palabras
