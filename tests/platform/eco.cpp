// Test helper: prints each argument as "<length>:<bytes>\n" on stdout, then
// does what the environment asks: QZ_ECO_NOMBRE=1 prints first the name it
// was started by ("prog:<last part of argv[0]>", a link's name: one helper
// stands for several programs), QZ_ECO_STDERR=text writes text to stderr,
// QZ_ECO_PWD=1 prints the working directory, QZ_ECO_SENAL=n raises signal
// n, QZ_ECO_CODIGO=n exits with n.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (std::getenv("QZ_ECO_NOMBRE")) {
    const char* barra = std::strrchr(argv[0], '/');
    std::printf("prog:%s\n", barra ? barra + 1 : argv[0]);
  }
  for (int i = 1; i < argc; ++i) std::printf("%zu:%s\n", std::strlen(argv[i]), argv[i]);
  std::fflush(stdout);
  if (const char* e = std::getenv("QZ_ECO_STDERR")) std::fprintf(stderr, "%s", e);
  if (std::getenv("QZ_ECO_PWD")) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) std::printf("pwd:%s\n", buf);
  }
  std::fflush(stdout);
  if (const char* s = std::getenv("QZ_ECO_SENAL")) raise(std::atoi(s));
  if (const char* c = std::getenv("QZ_ECO_CODIGO")) return std::atoi(c);
  return 0;
}
