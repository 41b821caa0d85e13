// Runs a program (argv[1], with the arguments after it) with a file-size
// limit of nothing and the signal that limit raises ignored: every write to
// a file fails with EFBIG, as writes do on a full disk.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 127;
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limite {};
  if (::getrlimit(RLIMIT_FSIZE, &limite) != 0) return 127;
  limite.rlim_cur = 0;
  if (::setrlimit(RLIMIT_FSIZE, &limite) != 0) return 127;
  ::execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
