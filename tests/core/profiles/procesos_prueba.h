// Several processes on one profiles directory, as programs on several
// machines use it: children forked from the test, held at a barrier and
// released together so that their operations really meet.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "tests/support/cuerpos.h"

namespace qz::prueba {

// Runs cuerpo(0) .. cuerpo(n - 1) in n child processes that start together;
// each child ends with the value cuerpo returned (0 to 255) as its exit
// code. The exit codes in order; -1 for a child that did not end normally.
template <class F>
std::vector<int> EnProcesos(int n, F&& cuerpo) {
  int barrera[2];
  if (::pipe(barrera) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  std::vector<pid_t> hijos;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = qz::prueba::ForkSinHilos();
    if (pid == 0) {
      ::close(barrera[1]);
      char c;
      // Every child waits here until the parent closes its end of the pipe.
      while (::read(barrera[0], &c, 1) < 0) {
      }
      ::close(barrera[0]);
      ::_exit(cuerpo(i));
    }
    if (pid < 0) ADD_FAILURE() << "fork";
    else hijos.push_back(pid);
  }
  ::close(barrera[0]);
  ::close(barrera[1]);
  std::vector<int> codigos;
  for (pid_t h : hijos) {
    int estado = 0;
    const bool acabado = ::waitpid(h, &estado, 0) == h && WIFEXITED(estado);
    codigos.push_back(acabado ? WEXITSTATUS(estado) : -1);
  }
  return codigos;
}

}  // namespace qz::prueba
