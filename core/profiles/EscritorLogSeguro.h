// Where MuestraMensaje's log records go. The secure log provides the writer;
// until a program links one, log records are dropped.
#pragma once

using FuncionEscribeLogSeguro = bool (*)(const char* texto, const char* nombre);

// Installs the writer; returns the previous one.
FuncionEscribeLogSeguro InstalaEscritorLogSeguro(FuncionEscribeLogSeguro f);
