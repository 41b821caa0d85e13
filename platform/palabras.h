// The names a program could take as files from one word of a command line
// someone else wrote, whatever the program (see proceso.h for the rule
// they are held to): made here, looked at by the process layer.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qz::palabras {

// A name a program could take as a file from a word, kept as a part of the
// word until it is looked at: `escrito` as the word writes it; the name
// itself, "~" or "~user" at its start expanded, or the path of the file:
// URL it is (`ruta`, still percent-encoded).
struct NombreDePalabra {
  enum class Forma { Tal, Tilde, Url };
  Forma forma = Forma::Tal;
  std::string_view escrito;
  std::string_view ruta;  // Url
};

// The longest command a profile holds (its field is 260 bytes, the last
// one the terminating NUL): a word of one is judged whole, however many
// names it gives.
constexpr std::size_t kLargoComandoPerfil = 259;
// A longer word is counted as its names are made, and refused the moment
// it would give more than this.
constexpr std::size_t kMaxNombresPalabra = 4096;
// What cuts a word into names: an option's value ("--file=F"), a list
// ("LD_PRELOAD=A:F", "-Wl,-T,F", "a;b"), a name with options after it
// ("-javaagent:F=x"). Each of them may be a part of a name too ("e=1.so").
constexpr std::string_view kSeparadores = "=:,;";

// "file:" URL at the start of `n` (the scheme in any case): the path it
// names, with any host ("file://HOST/path", "file:///path", "file:/path"),
// up to a query or a fragment; empty when it is none.
std::string_view RutaDeUrl(std::string_view n);

// Every name a program could take as a file from one word of a command
// line, whatever the program: every span of the word between two of its
// separators or its ends, so a list inside a value or a glued value inside
// a list is seen too, and a name that holds a separator of its own
// ("LD_PRELOAD=/d/e=1.so:/x", "-cp /d/c,d:/x", "-Wl,-T,/d/x:y,--z"); and,
// from any of these, the name after a leading '@' (a response file: "@F",
// "-d@F", "-Wl,@F"), a value glued to a short option or a cluster of them
// ("-fF", "-xvfF"), the path of a "file:" URL (and of each element of a
// list that follows it), and "~" or "~user" expanded as programs expand
// them.
//
// The names are parts of the word, never copied, each kept once; they come
// in two rounds. First the word, each piece between neighbouring
// separators and all that follows each separator ("--file=F", "X=Y=F",
// "LD_PRELOAD=A:F", "-javaagent:F=x"); then every other span, one that
// holds a separator and ends at another. What follows from a name depends
// on its text alone, so a name met again gives nothing new: a span whose
// text, and the separator after it, were met from another start is not
// made at all (starts are taken in the order of what follows them, so each
// one needs comparing only with the one before), and a name met again by
// another way is not followed twice. A profile's word so gives every name
// it holds however it is made, never more than a name for each pair of its
// places.
//
// A longer word is someone else's text of any length, counted as its names
// are made: every name of the first round as often as it is met, then
// those of the second. False (with `nombres` incomplete) the moment it
// would give more than kMaxNombresPalabra; a part too long for any program
// to open as a name is counted but not kept.
bool NombresDePalabra(std::string_view palabra, std::vector<NombreDePalabra>& nombres);

// The path a "file:" URL writes, percent-decoded as a program decodes it,
// up to an encoded NUL (where the name a program hands the system ends);
// nothing when it is too long for any program to open.
std::optional<std::string> DecodificaRuta(std::string_view ruta);

// What "~" and "~user" at the start of the names of one command stand for,
// as programs expand them: the name up to its first '/' names the account
// ("~" alone, the run's own), whose home directory takes its place. Each
// account is looked up once for all the names of the command, however many
// of them name it: a word may give thousands of names that begin with '~',
// and each different text up to a '/' is another account to look up. Most
// of those texts hold a separator ("~x=~=~x" names the account "x=~=~x"),
// which almost no account's name does: the accounts whose names hold one
// are listed once, when a name first needs it, and only a text among them
// is looked up. (A source of accounts that lists none, as a directory
// service may be set, is then not asked for such a name.)
class Hogares {
 public:
  // The home of the run's own account ("~"), and of the account of a name;
  // nothing when there is no such account, or it has no home. And the
  // names of the accounts that hold a separator.
  using Propio = std::function<std::optional<std::string>()>;
  using DeCuenta = std::function<std::optional<std::string>(const std::string& cuenta)>;
  using ConSeparador = std::function<std::unordered_set<std::string>()>;
  Hogares(Propio propio, DeCuenta deCuenta, ConSeparador conSeparador)
      : propio_(std::move(propio)), deCuenta_(std::move(deCuenta)), conSeparador_(std::move(conSeparador)) {}

  // The path a name of the Tilde form stands for; nothing when its account
  // has no home, its account's name is longer than any account's may be,
  // or holds a separator and no account listed does (never looked up), or
  // the path is as long as a path may be.
  std::optional<std::string> Expande(std::string_view escrito);

 private:
  Propio propio_;
  DeCuenta deCuenta_;
  ConSeparador conSeparador_;
  std::optional<std::optional<std::string>> hogar_;
  std::optional<std::unordered_set<std::string>> conSeparadorListadas_;
  std::unordered_map<std::string, std::optional<std::string>> casas_;
};

}  // namespace qz::palabras
