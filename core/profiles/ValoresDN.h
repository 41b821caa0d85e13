// The value list of a DN, exported by the core library. It has a header of
// its own because the crypto library exports a C function of the same name
// and signature: a source that needs both declarations cannot see them side
// by side, so it includes only the one it calls.
#pragma once

// The values of dn (at most its first 450 bytes), each followed by "*":
// "CN=Ana Gil, O=Empresa, C=ES" gives "Ana Gil*Empresa*ES*". dn is cut
// alternately at '=' and ',' as strtok would (empty pieces are skipped), so
// attribute names and the blanks after commas drop out. The characters are
// copied to out without a terminating NUL (pass a zeroed buffer of 450
// bytes). Returns 0.
int ValoresDN(const char* dn, char* out);
