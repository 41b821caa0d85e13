// The names a word of someone else's command line gives, against the
// plainest way of making them: every span between any two separators or
// the word's ends, each taken on its own with what follows from it. The
// word rule makes them faster (a span whose text another start made is not
// made again); any slip there leaves a name unseen, and a file a program
// opens unchecked.
#include "platform/palabras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/cuentaservicio.h"

using qz::palabras::NombreDePalabra;

namespace {

using Forma = NombreDePalabra::Forma;
// A name as it is known: its form, and its text (the path, for a file:
// URL). Every name is a part of the word.
using Nombre = std::pair<Forma, std::string_view>;

bool EsSeparador(char c) { return c == '=' || c == ':' || c == ',' || c == ';'; }

// The path of a "file:" URL the name starts with, up to a '?' or '#' (with
// any host, or none); empty when it is none.
std::string_view RutaDeUrl(std::string_view n) {
  if (n.size() < 6) return {};
  for (std::size_t i = 0; i < 5; ++i)
    if (std::tolower(static_cast<unsigned char>(n[i])) != "file:"[i]) return {};
  std::string_view r = n.substr(5);
  if (r.starts_with("//")) {
    const std::size_t barra = r.find('/', 2);
    if (barra == std::string_view::npos) return {};
    r.remove_prefix(barra);
  }
  if (!r.starts_with('/')) return {};
  return r.substr(0, r.find_first_of("?#"));
}

// Every span of the word from its start or just after a separator up to a
// separator or its end, and from each, over and over: the name after a
// leading '@', the rest after each letter of a cluster of short options,
// the path of a file: URL and of each element of a list in it, and the name
// itself as "~" or "~user". Names as long as a path are left out, as no
// program opens them.
std::set<Nombre> Referencia(std::string_view w) {
  std::vector<std::size_t> inicios = {0}, fines;
  for (std::size_t i = 0; i < w.size(); ++i)
    if (EsSeparador(w[i])) {
      fines.push_back(i);
      inicios.push_back(i + 1);
    }
  fines.push_back(w.size());
  std::vector<std::string_view> pendientes;
  for (const std::size_t i : inicios)
    for (const std::size_t f : fines)
      if (f >= i) pendientes.push_back(w.substr(i, f - i));
  std::set<Nombre> r;
  std::unordered_set<std::string_view> seguidos;
  const auto anota = [&](Forma forma, std::string_view texto) {
    if (!texto.empty() && texto.size() < (forma == Forma::Url ? 3 * PATH_MAX : PATH_MAX)) r.insert({forma, texto});
  };
  while (!pendientes.empty()) {
    const std::string_view n = pendientes.back();
    pendientes.pop_back();
    if (n.empty() || !seguidos.insert(n).second) continue;
    anota(Forma::Tal, n);
    if (n.front() == '~') anota(Forma::Tilde, n);
    if (const std::string_view ruta = RutaDeUrl(n); !ruta.empty()) {
      anota(Forma::Url, ruta);
      for (std::size_t s = 0; s < ruta.size(); ++s)
        if (EsSeparador(ruta[s])) anota(Forma::Url, ruta.substr(0, s));
    }
    if (n.front() == '@') pendientes.push_back(n.substr(1));
    if (n.size() > 2 && n[0] == '-' && n[1] != '-')
      for (std::size_t k = 2; k < n.size() && std::isalnum(static_cast<unsigned char>(n[k - 1])); ++k)
        pendientes.push_back(n.substr(k));
  }
  return r;
}

// A word of `largo` characters made of the bits of text of `trozos`, heavy
// on separators and on text that comes again, so that many of its starts
// share what follows them: half of them a motif repeated, now and then
// with one bit changed or added.
std::string PalabraAlAzar(std::minstd_rand& g, std::size_t largo, const std::vector<std::string>& trozos) {
  const auto trozo = [&]() -> const std::string& { return trozos[g() % trozos.size()]; };
  std::string w;
  if (g() % 2 == 0) {
    while (w.size() < largo) w += trozo();
  } else {
    std::vector<std::string> motivo(2 + g() % 7);
    for (std::string& t : motivo) t = trozo();
    while (w.size() < largo) {
      std::vector<std::string> copia = motivo;
      if (g() % 3 == 0) copia[g() % copia.size()] = trozo();
      if (g() % 4 == 0) copia.insert(copia.begin() + static_cast<std::ptrdiff_t>(g() % copia.size()), trozo());
      for (const std::string& t : copia) w += t;
    }
  }
  w.resize(largo);
  return w;
}

// What the word rule makes of `w`, as names are known; every name kept
// once, and a part of the word (a URL's path at the end of what it is
// written as).
std::set<Nombre> Hechos(std::string_view w) {
  std::vector<NombreDePalabra> nombres;
  EXPECT_TRUE(qz::palabras::NombresDePalabra(w, nombres));
  std::set<Nombre> r;
  for (const NombreDePalabra& n : nombres) {
    EXPECT_TRUE(n.escrito.data() >= w.data() && n.escrito.data() + n.escrito.size() <= w.data() + w.size())
        << n.escrito;
    if (n.forma == Forma::Url) {
      EXPECT_TRUE(n.escrito.ends_with(n.ruta)) << n.escrito << " " << n.ruta;
    }
    r.insert({n.forma, n.forma == Forma::Url ? n.ruta : n.escrito});
  }
  EXPECT_EQ(r.size(), nombres.size()) << "a name kept twice";
  return r;
}

// How many names of one set the other lacks, and the first few of them.
std::string Faltan(const std::set<Nombre>& de, const std::set<Nombre>& en) {
  std::string r;
  int cuantos = 0;
  for (const Nombre& n : de)
    if (!en.contains(n) && cuantos++ < 5)
      r += " [" + std::to_string(static_cast<int>(n.first)) + "]" + std::string(n.second);
  return cuantos == 0 ? "" : std::to_string(cuantos) + ":" + r;
}

TEST(ProcesoPalabras, AWordGivesEveryNameItsSpansGiveEachOnce) {
  // Words written out: a name that holds a separator of its own, once
  // behind the start of another that shares its text, in lists of each
  // kind, and in the forms that follow from a name.
  std::vector<std::string> palabras = {
      "LD_PRELOAD=D/e=1.so0,D/e=1.so:/x",
      "D/e=1.so0,D/e=1.so:/x",
      "LD_PRELOAD=/d/e=1.so:/x",
      "/d/c,d:/x",
      "-Wl,-T,/d/x:y,--z",
      "a=b;a=b,a=b:a=b=",
      "--list=/d/k;v:/x;/d/k;v",
      "-javaagent:/d/j.jar=x,-javaagent:/d/j.jar=y",
      "@/d/a=1,@/d/a=1;-xvf/d/a=1:~u/d=1,~u/d",
      "file://h/d/%61=1,file:///d/%61=1?q=1:FILE:/d/%61=1#f",
      "=:,;=:,;",
      "",
  };
  // Generated ones: as long as a profile's command may be (judged whole),
  // and longer ones (counted as they are made) with few enough separators
  // to be judged.
  std::minstd_rand g(20240521);
  const std::vector<std::string> trozos = {"=", ":", ",", ";", "=", ":", "a", "b", "/", "e=1.so", "D/e", "~",
                                           "~x", "@", "-f", "file:/", "file://h/", "%3D", "?"};
  for (int i = 0; i < 300; ++i)
    palabras.push_back(PalabraAlAzar(g, 1 + g() % qz::palabras::kLargoComandoPerfil, trozos));
  const std::vector<std::string> largos = {"=", ":", "/dir", "/e=1.so", "abcdef", "~x/", "@a", "file:/d", ",b"};
  for (int i = 0; i < 20;) {
    const std::string w = PalabraAlAzar(g, qz::palabras::kLargoComandoPerfil + 1 + g() % 300, largos);
    if (std::count_if(w.begin(), w.end(), EsSeparador) > 40) continue;
    palabras.push_back(w);
    ++i;
  }
  for (const std::string& w : palabras) {
    SCOPED_TRACE(w);
    const std::set<Nombre> hechos = Hechos(w), esperados = Referencia(w);
    EXPECT_EQ(Faltan(esperados, hechos), "") << "names not made";
    EXPECT_EQ(Faltan(hechos, esperados), "") << "names made that the word does not give";
    if (HasFailure()) break;
  }
}

// "~" and "~user" as a program expands them, each account looked up once
// for all the names of a command: words of thousands of names that begin
// with '~' (as many different accounts to look up) would otherwise look
// each one up again and again. An account's name that holds a separator
// is looked up only when the machine lists such an account: the accounts
// are listed once, when the first such name needs it.
TEST(ProcesoPalabras, EachAccountIsLookedUpOnceForAllTheNamesOfACommand) {
  int propias = 0, listas = 0;
  std::map<std::string, int> buscadas;
  const std::map<std::string, std::string> cuentas = {{"u", "/home/u"}, {"x=~", "/home/x"}, {"sin", ""}};
  const auto nueva = [&] {
    return qz::palabras::Hogares(
        [&]() -> std::optional<std::string> {
          ++propias;
          return "/casa";
        },
        [&](const std::string& cuenta) -> std::optional<std::string> {
          ++buscadas[cuenta];
          const auto c = cuentas.find(cuenta);
          if (c == cuentas.end() || c->second.empty()) return std::nullopt;
          return c->second;
        },
        [&] {
          ++listas;
          return std::unordered_set<std::string>{"x=~"};
        });
  };
  // What one name stands for.
  const std::string largo(LOGIN_NAME_MAX + 1, 'l'), hondo(PATH_MAX, 'h');
  struct Caso {
    std::string nombre;
    std::optional<std::string> ruta;
  };
  const Caso casos[] = {
      {"~", "/casa"},
      {"~/a=b", "/casa/a=b"},
      {"~u", "/home/u"},
      {"~u/", "/home/u/"},
      {"~u/d/e=1.so", "/home/u/d/e=1.so"},
      {"~x=~/f", "/home/x/f"},  // an account's name as the text up to the '/', listed
      {"~u=/f", std::nullopt},   // no account listed holds a separator but x=~: never looked up
      {"~sin/f", std::nullopt},  // an account without a home
      {"~nadie/f", std::nullopt},
      {"~" + largo + "/f", std::nullopt},  // no account's name is that long: never looked up
      {"~u/" + hondo, std::nullopt},  // longer than a path may be
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre.substr(0, 20));
    propias = 0;
    buscadas.clear();
    EXPECT_EQ(nueva().Expande(c.nombre), c.ruta);
  }
  EXPECT_EQ(buscadas.count(largo), 0u);
  EXPECT_EQ(buscadas.count("u="), 0u);

  // A command of several words, a word again among them, each of thousands
  // of names that begin with '~': one look-up for each account any of its
  // names holds, and one for the run's own.
  std::minstd_rand g(7);
  std::vector<std::string> palabras;
  for (const std::vector<std::string>& trozos : std::vector<std::vector<std::string>>{
           {"~=", "~x="}, {"~u=", "~:", "~x=~/", "~u,"}, {"~=", "~x="}}) {
    std::string w;
    while (w.size() < qz::palabras::kLargoComandoPerfil) w += trozos[g() % trozos.size()];
    w.resize(qz::palabras::kLargoComandoPerfil);
    palabras.push_back(w);
  }
  palabras.push_back(palabras[0]);
  propias = 0;
  listas = 0;
  buscadas.clear();
  qz::palabras::Hogares hogares = nueva();
  std::set<std::string> nombradas, buscables;
  std::size_t tildes = 0;
  for (const std::string& w : palabras) {
    std::vector<NombreDePalabra> nombres;
    ASSERT_TRUE(qz::palabras::NombresDePalabra(w, nombres));
    for (const NombreDePalabra& n : nombres) {
      if (n.forma != Forma::Tilde) continue;
      ++tildes;
      hogares.Expande(n.escrito);
      const std::string_view cuenta = n.escrito.substr(1, n.escrito.find('/') - 1);
      if (cuenta.empty() || cuenta.size() > LOGIN_NAME_MAX) continue;
      nombradas.insert(std::string(cuenta));
      if (cuenta.find_first_of(qz::palabras::kSeparadores) == std::string_view::npos || cuenta == "x=~")
        buscables.insert(std::string(cuenta));
    }
  }
  ASSERT_GT(nombradas.size(), 1000u) << "words of thousands of accounts";
  EXPECT_GT(tildes, nombradas.size());
  EXPECT_EQ(propias, 1);
  EXPECT_EQ(listas, 1);
  // Every account a name holds is looked up, once, but those no listed
  // account could be.
  EXPECT_EQ(buscadas.size(), buscables.size());
  for (const auto& [cuenta, veces] : buscadas) {
    EXPECT_EQ(veces, 1) << cuenta;
    EXPECT_TRUE(buscables.count(cuenta)) << cuenta;
  }
  // The machine's own listing, which the commands use: the accounts whose
  // names hold any of the characters asked for, and only those.
  const std::vector<std::string> conT = qz::cuentaservicio::CuentasConCaracteres("t");
  EXPECT_NE(std::find(conT.begin(), conT.end(), "root"), conT.end());
  for (const std::string& c : conT) EXPECT_NE(c.find('t'), std::string::npos) << c;
}

}  // namespace
