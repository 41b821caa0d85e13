// qzprueba_aparte: runs a program with a mount namespace (and, when asked,
// a queue namespace) of its own, where the test has laid some paths out
// otherwise, so that a program that takes a system path as it is (a tool
// by its absolute path, the default port's queue and /run lock) meets the
// test's stand-in there and nothing of the machine's. Root only.
//
//   qzprueba_aparte [--colas] [--vacio DIR]... [--pon ORIGEN DESTINO]... -- PROGRAM ARGS...
//
//   --colas               a System V queue namespace of its own
//   --vacio DIR           an empty tmpfs over DIR
//   --pon ORIGEN DESTINO  ORIGEN bound over DESTINO (a file over a file, a
//                         directory over a directory)
//
// The program is started with execv, no shell between; what it ends with
// is what this ends with. 125 when the namespace could not be made.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Falla(const std::string& que) {
  std::fprintf(stderr, "qzprueba_aparte: %s: %s\n", que.c_str(), std::strerror(errno));
  std::_Exit(125);
}

}  // namespace

int main(int argc, char** argv) {
  bool colas = false;
  std::vector<std::string> vacios;
  std::vector<std::pair<std::string, std::string>> puestos;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string a = argv[i];
    if (a == "--colas") {
      colas = true;
    } else if (a == "--vacio" && i + 1 < argc) {
      vacios.emplace_back(argv[++i]);
    } else if (a == "--pon" && i + 2 < argc) {
      puestos.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else {
      std::fprintf(stderr, "qzprueba_aparte: opción desconocida %s\n", argv[i]);
      return 125;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "uso: qzprueba_aparte [--colas] [--vacio DIR]... [--pon ORIGEN DESTINO]... -- PROGRAMA ...\n");
    return 125;
  }
  if (::unshare(CLONE_NEWNS | (colas ? CLONE_NEWIPC : 0)) != 0) Falla("unshare");
  // Nothing mounted here is seen outside.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Falla("mount --make-rprivate /");
  for (const std::string& d : vacios)
    if (::mount("tmpfs", d.c_str(), "tmpfs", 0, "mode=0755") != 0) Falla("mount tmpfs " + d);
  for (const auto& [origen, destino] : puestos)
    if (::mount(origen.c_str(), destino.c_str(), nullptr, MS_BIND, nullptr) != 0) Falla("mount --bind " + destino);
  ::execv(argv[i + 1], argv + i + 1);
  Falla(argv[i + 1]);
}
