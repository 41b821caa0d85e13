// Server shares. Shares are mounted by the machine itself (fstab, autofs,
// systemd mount units), never by our programs: a share counts as connected when the
// mount table lists a mount of //ADDRESS/SHARE whose mount point answers in
// time (a dead server leaves its mount point hanging, and a program waiting
// on it would hang with it). No credential ever passes through this layer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qz::recursos {

// The mount table read: /proc/self/mountinfo unless a test names another
// file (empty restores the system's).
void PonTablaMontajes(std::string ruta);
std::string TablaMontajes();

// Splits a share path, "\\ADDRESS\SHARE" or "//ADDRESS/SHARE", into its
// address and share; false for anything else.
bool DivideRecurso(std::string_view ruta, std::string& servidor, std::string& recurso);

// The mount point of //servidor/recurso in the mount table (compared without
// regard to case, as share names are), or nothing.
std::optional<std::string> PuntoMontaje(std::string_view servidor, std::string_view recurso);

// Whether `directorio` can be read within `limite`. The look runs on a
// thread of its own, which is left behind when the file system hangs.
bool RespondeATiempo(const std::string& directorio,
                     std::chrono::milliseconds limite = std::chrono::milliseconds(3000));

// 1 when the share of `rutaRecurso` is mounted and its mount point answers,
// else 0.
int EstaConectado(std::string_view rutaRecurso);

}  // namespace qz::recursos
