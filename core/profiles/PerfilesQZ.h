// The profile store: users, applications, groups, user relations,
// joint-signature conditions and transfer links in the profile files of the
// profiles directory, and the installation-path and viewer-list lookups.
//
// The store keeps no records: every call opens its file, works and closes
// it, so several programs on several machines can share the profiles.
// Readers hand out arrays from the C runtime that the caller frees with
// free(). Changes cascade as an administrator expects (deleting a user or an
// application removes what refers to it; renaming renames it everywhere) and
// some of them show message boxes through the message seam.
#pragma once

#include <string>
#include <vector>

#include "core/profiles/RegistrosPerfiles.h"

// The layouts of earlier versions (PerfilesAntiguos.h).
struct t_UsuarioAntiguo;
struct t_AplicacionAntigua;
struct t_Aplicacion510;
struct t_RelUsuarioGrupoAplicacionAntigua;
struct t_RelUsuarioGrupoAplicacion510;

class CPerfilesQZ {
 public:
  CPerfilesQZ();
  virtual ~CPerfilesQZ();

  // --- Installation paths and viewer list ---------------------------------

  // 1 with *ruta set to the registry's InstallPath (empty when the key exists
  // without the value; the text belongs to this object), 0 when the key is
  // missing.
  int BuscaInstallPath(char** ruta);
  // 1 when the profiles directory is known (read once per object from the
  // "path" file, "./" when there is none), -1 when "path" exists but cannot
  // be read.
  int LeePath();
  // Profiles directory + "/" + nombre into m_szPath; 1, or 0 (m_szPath empty).
  int ConstruyePath(const char* nombre);
  // Rewrites "path" with a new profiles directory and creates that
  // directory: 1, 0 (no "path" file known), -3 (cannot open), -2 (cannot write).
  int ModificaPath(const char* dir);
  // Appends the display names of "visualizadores.txt" to lista: the count,
  // 0 (no list, or a non-empty filter), -1 (read error), -2 (empty file).
  int LeerVisualizadores(const std::string& filtro, std::vector<std::string>* lista);
  int LeerVisualizadores(const std::string& filtro, std::vector<std::string>& lista);
  // A display name to its command (programas becomes that one command), or
  // with an empty name, programas[0]'s display name into nombre: 1 found,
  // 0 not found or no list, -1 read error.
  int BuscaVisualizador(std::string& nombre, std::vector<std::string>* programas);

  // True the first time a process reports a profile or viewer-list file it
  // could not open; later failures stay silent.
  static bool PrimerFalloApertura();

  // --- Users ("userqz.cfg") -------------------------------------------------
  //
  // Filter of LeerUsuarios: iTipo 2 any type, 4 local users (0 and 3), any
  // other value that type only; a non-empty alias must be equal; with
  // iNumCertificados above 0 the user must match the filter's first
  // certificate (DN matching, and serial matching when its serial is given).

  int LeerUsuarios(const t_Usuario* filtro, t_Usuario** out);
  // The user with that alias, any type: 1 (copied into *out) or 0.
  int LeerUsuario(const char* alias, t_Usuario* out);
  // The first user, any type, one of whose certificates matches dn: 1 or 0.
  int LeerDN(const char* dn, t_Usuario* out);
  // All users one of whose certificates matches dn; the second argument is
  // not used.
  int LeerUsuariosDN(const char* dn, const char* noUsado, t_Usuario** out);
  // 1; -4 (a live user has that alias, after a warning box); -3 (the file
  // can neither be opened nor created, after a stop box). With agregar false
  // the remembered free slot is reused when it is still free.
  int InsertarUsuario(const t_Usuario* usuario, bool agregar);
  // Replaces the user antes by despues and renames it in its relations and
  // conditions. A type change of a user with relations is refused (stop
  // box; despues gets antes' type back) and the rest is still written.
  void ModificarUsuario(const t_Usuario* antes, t_Usuario* despues);
  // Deletes the user (key: alias, type or selector 2) and its relations.
  void EliminarUsuario(const t_Usuario* usuario);
  // 1 when dn is one of the user's certificates (exactly or by DN values).
  static int DNEsDeUsuario(const char* dn, t_Usuario usuario);
  // True when dn equals one of n certificates' DN exactly or lists the same
  // values in the same order (ValoresDN).
  static bool ComparaValoresDNArrBisBis(const char* dn, int n, const t_Certificado* certificados);
  // True when serie is not empty and equals one of n certificates' serials.
  static bool ComparaValoresSerialNumberArr(const std::string& serie, int n, const t_Certificado* certificados);

  // --- Applications ("aplicqz.cfg") ----------------------------------------
  //
  // Filter of LeerAplicaciones: iSentido 11 any, 7 verification (4), 9
  // signing (3), any other value that direction only; a non-empty name must
  // be equal.

  int LeerAplicaciones(const t_Aplicacion* filtro, t_Aplicacion** out);
  // The application with that name, any direction: 1 or 0.
  int LeerAplicacion(const char* nombre, t_Aplicacion* out);
  // 1; -5 (the name exists; no message); -3 (file failure).
  int InsertarAplicacion(const t_Aplicacion* aplicacion, bool agregar);
  // Replaces antes by despues and carries the change to groups, relations
  // (name and viewer) and conditions. A direction change of an application
  // with users is refused (stop box; despues gets antes' direction and the
  // fields that depend on it back) and the rest is still written.
  // The transfer code belongs to the store: left empty in despues, the
  // stored code is kept, so editing an application never loses it.
  void ModificarAplicacion(const t_Aplicacion* antes, t_Aplicacion* despues);
  // Deletes the application and its relations, groups and conditions.
  void EliminarAplicacion(const t_Aplicacion* aplicacion);
  // Creates nueva as a copy of origen with its relations, groups and
  // conditions: 1, or 0 (no origen, nueva exists, or the insert failed).
  int AltaCopiaAplicacion(const char* nueva, const char* origen);
  static int AplicacionMancomunada(const t_Aplicacion* aplicacion);
  static int DameAplicacionAttached(const t_Aplicacion* aplicacion);
  static int DameAplicacionAttachedUnFichero(const t_Aplicacion* aplicacion);
  static int DameVerificarCRL(const t_Aplicacion* aplicacion);
  static int DameVerificarCA(const t_Aplicacion* aplicacion);
  // Set or clear one bit of the certificate checks (1 revocation lists,
  // 2 chain); values outside 0-3 stay as they are.
  static void PonVerificarCRL(t_Aplicacion* aplicacion, int activar);
  static void PonVerificarCA(t_Aplicacion* aplicacion, int activar);
  // Kept for callers; the fields they would set are set directly.
  static void PonAplicacionAttached(t_Aplicacion* aplicacion, int valor);
  static void PonAplicacionAttachedUnFichero(t_Aplicacion* aplicacion, int valor);
  static void PonAplicacionMancomunada(t_Aplicacion* aplicacion, int valor);

  // --- Groups ("aplicgroupqz.cfg") -----------------------------------------

  // Live groups whose non-empty group and application equal the filter's.
  // A file that cannot be opened gives 0 silently.
  int LeerRelGrupoAplicacion(const t_RelGrupoAplicacion* filtro, t_RelGrupoAplicacion** out);
  int LeerGrupo(const char* grupo, const char* aplicacion, t_RelGrupoAplicacion* out);
  // 1; -7 (the group exists in that application, after a warning box);
  // -8 (written, but both limits are on and the minimum exceeds the
  // maximum); -3 (file failure).
  int InsertarRelGrupoAplicacion(const t_RelGrupoAplicacion* grupo, bool agregar);
  // Replaces the group and renames it in its members' relations.
  void ModificarRelGrupoAplicacion(const t_RelGrupoAplicacion* antes, const t_RelGrupoAplicacion* despues);
  // Deletes the group; its members stay in the application without group.
  void EliminarRelGrupoAplicacion(const t_RelGrupoAplicacion* grupo);

  // --- User relations ("aplicgroupuserqz.cfg") -----------------------------

  // Live relations whose non-empty user, group and application equal the
  // filter's.
  int LeerRelUsuarioGrupoAplicacion(const t_RelUsuarioGrupoAplicacion* filtro, t_RelUsuarioGrupoAplicacion** out);
  // No duplicate check: 1 or -3.
  int InsertarRelUsuarioGrupoAplicacion(const t_RelUsuarioGrupoAplicacion* relacion, bool agregar);
  void ModificarRelUsuarioGrupoAplicacion(const t_RelUsuarioGrupoAplicacion* antes,
                                          const t_RelUsuarioGrupoAplicacion* despues);
  // Deletes the relation (information box) and takes the user out of the
  // application's joint-signature conditions.
  void EliminarRelUsuarioGrupoAplicacion(const t_RelUsuarioGrupoAplicacion* relacion);

  // --- Joint-signature conditions ("condicqz.cfg") -------------------------

  // Live conditions of that application (compared always, also when empty).
  // A file that cannot be opened gives 0 silently.
  int LeerCondicionesAplicacion(const char* aplicacion, t_Condicion** out);
  // No duplicate check; always reuses the remembered free slot: 1 or -3.
  int InsertarCondicion(const t_Condicion* condicion);
  // Key of both: application, user list, signatures and amount all equal.
  void ModificarCondicion(const t_Condicion* antes, const t_Condicion* despues);
  void EliminarCondicion(const t_Condicion* condicion);
  // The condition's aliases (cut at each ", "); their count.
  static int DameListaUsuariosCondicion(const t_Condicion* condicion, std::vector<std::string>& lista);
  // Writes the list into the condition, or deletes it when the list is
  // empty. A list that does not fit the field (249 characters joined) is
  // refused with a stop box and the condition stays as it was.
  void PonListaUsuariosCondicion(const std::vector<std::string>& lista, const t_Condicion* condicion);
  // Takes the user out of every condition of a joint-signature application.
  void EliminaUsuarioCondiciones(const char* usuario, const char* aplicacion);

  // --- Transfer links ("aplicquillex.cfg", read only) ----------------------

  // The first live link of that application: 1 or 0.
  int LeerRelQuillexAplicacion(const char* nombre, t_RelQuillexAplicacion* out);
  // The first live link whose application (when the filter's is not empty)
  // and transfer code (when given; trailing blanks ignored) match: 1 or 0.
  int LeerRelQuillexAplicacion(const t_RelQuillexAplicacion* filtro, t_RelQuillexAplicacion* out);

  // --- Earlier versions' layouts, read from the ".vsant" copies -----------
  //
  // Read only, by the migration tool (PerfilesAntiguos.cpp). The filters work
  // as the current ones: users by type selector (2 any, 4 local) and alias;
  // applications by direction selector (11 any; the 5.1.x readers also take
  // 7 for 4 or 6 and 9 for 3 or 8) and name; relations by application, user
  // and group. Empty texts match anything.

  int LeerUsuariosAntigua(const t_UsuarioAntiguo* filtro, t_UsuarioAntiguo** out);
  int LeerUsuarioAntigua(const char* alias, t_UsuarioAntiguo* out);
  // Each element carries its transfer code from "aplicquillex.cfg".
  int LeerAplicacionesAntigua(const t_AplicacionAntigua* filtro, t_AplicacionAntigua** out);
  int LeerAplicacionAntigua(const char* nombre, t_AplicacionAntigua* out);
  int LeerAplicaciones510(const t_Aplicacion510* filtro, t_Aplicacion510** out);
  // The 5.1.0 layout, into 5.1.1 records.
  int LeerAplicacionesError510(const t_Aplicacion510* filtro, t_Aplicacion510** out);
  int LeerRelUsuarioGrupoAplicacionAntigua(const t_RelUsuarioGrupoAplicacionAntigua* filtro,
                                           t_RelUsuarioGrupoAplicacionAntigua** out);
  int LeerRelUsuarioGrupoAplicacion510(const t_RelUsuarioGrupoAplicacion510* filtro,
                                       t_RelUsuarioGrupoAplicacion510** out);

  // --- State kept by the object -------------------------------------------
  char m_szPath[260];         // the result of the latest ConstruyePath
  char m_szDirPerfiles[260];  // empty until LeePath succeeds; then cached
  char m_szInstallPath[260];  // the registry value, or "./"
  char m_szFicheroPath[260];  // the "path" file that was read, or "path"
  std::vector<std::string> m_aLista;  // kept for derived classes

 private:
  // Takes a user out of the conditions of the given applications, or puts
  // nuevo in its place.
  void CambiaUsuarioEnCondiciones(const std::vector<std::string>& aplicaciones, const std::string& usuario,
                                  const std::string* nuevo);
  std::string m_installRegistro;  // the text BuscaInstallPath hands out
  // Opens visualizadores.txt into its lines; 1, 0 (cannot open), -1, -2.
  int LeeLineasVisualizadores(std::vector<std::string>& lineas, bool avisaVacio);
};
