// The tree of the user's applications and the lists of the main view.
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "apps/user/AyudasUsuario.h"
#include "apps/user/ConexionesServidores.h"
#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "ui/common/ImagenesRecurso.h"
#include "ui/common/Texto.h"

namespace qz::usuario {

namespace {

// Builds the tree of the user's applications and fills the main list with applications, users,
// group members or files. The tree and the lists draw on the same readers of profile relations.
// The file lists also check signatures, work out amount and state, look up comments and turn it
// all into cell text. Each list prepares its columns before adding rows, and the two file lists
// clear comentariosLeidos_ so that the comment directory is read again once per build. The
// selected row then decides which command flags are on. Other commands read these cells back, so
// their order and wording matter.
constexpr int kRolImagen = Qt::UserRole + 1;
// The tree's images.
constexpr int kImgAplicacion = 3, kImgUsuarioPropio = 4, kImgOtroUsuario = 6, kImgGrupo = 7, kImgVerificacion = 9;
// The list's images.
constexpr int kImgFilaAplicacion = 0, kImgFilaPropia = 34, kImgFilaOtro = 35, kImgComentado = 36;

// The parent given to the constructor owns the node, so nobody else deletes it. The image number
// is kept as data as well as drawn; its icon is the resource 300 above it, such as 303 for image
// 3.
QTreeWidgetItem* Nodo(QTreeWidgetItem* padre, const std::string& texto, int imagen) {
  auto* nodo = new QTreeWidgetItem(padre);
  nodo->setText(0, qz::ui::AQString(texto));
  nodo->setData(0, kRolImagen, imagen);
  nodo->setIcon(0, qz::ui::IconoRecurso(300 + imagen, 20));
  return nodo;
}

// Changes only A to Z and leaves every other byte alone, so accented letters pass untouched and
// the result does not depend on the locale.
std::string Minusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The trailing blanks make a title wider, and AnchoVentanaListas measures the padded titles, so
// changing a count changes the width of the window.
std::string Rellena(const char* titulo, int blancos) { return std::string(titulo) + std::string(blancos, ' '); }

// The order is fixed by the rows of ListaFicherosUsuario and by OnFirmar, which reads the state
// from column 1, the amount from 2 and the signers from 3.
const std::vector<std::string>& TitulosFicheros() {
  static const std::vector<std::string> t = {Rellena("Fichero", 50), Rellena("Estado", 51),
                                             Rellena("Importe total (€)", 16), Rellena("Firmado por", 46),
                                             Rellena("Comentado por", 44)};
  return t;
}

// Differs from the other file list in column 1, which names the application instead of the state.
// Amount and signers keep positions 2 and 3, so OnFirmar can read both lists alike.
const std::vector<std::string>& TitulosFicherosAFirmar() {
  static const std::vector<std::string> t = {Rellena("Fichero", 50), Rellena("Aplicación", 20),
                                             Rellena("Importe Total (€)", 13), Rellena("Firmado por", 46),
                                             Rellena("Comentado por", 44)};
  return t;
}

}  // namespace

// Writes an amount as ImporteDeCelda reads it back. Values up to -1 are not amounts but marks, so
// only those above -1 are formatted.
std::string CeldaImporte(double importe) {
  if (importe > -1) {
    // Rounded to whole cents first, so that the integer and decimal parts come from the same
    // number: 1234.5 gives 123450, then 1234 and 50, shown as "1.234,50".
    const long long centimos = std::llround(importe * 100);
    // The sign is written apart, because dividing would lose it in small amounts: -0.5 is -50
    // cents, whose integer part is 0, and it must still read "-0,50".
    const long long absoluto = centimos < 0 ? -centimos : centimos;
    const std::string decimales = qz::texto::FormatoC("%02lld", absoluto % 100);
    // Appended piece by piece (GCC 12 warns of a false overlap otherwise).
    std::string celda = centimos < 0 ? "-" : "";
    celda += CTareasFicherosSEPA::FormateaNumeroMiles(static_cast<std::int64_t>(absoluto / 100));
    celda += ',';
    celda += decimales;
    return celda;
  }
  // -100 means that no amount was obtained, the starting value in ListaFicherosUsuario; -1 means
  // the file is not of its norm. Any other value gives an empty cell.
  if (importe == -100) return "-";
  if (importe == -1) return "?";
  return {};
}

// An unsigned file gives a single blank, not an empty text. OnFirmar splits this cell again at ",
// " and skips the blank, so the separator has to stay the same in both places.
std::string CeldaFirmantes(const std::vector<std::string>& firmantes) {
  if (firmantes.empty()) return " ";
  std::string r;
  for (const std::string& f : firmantes) r += (r.empty() ? "" : ", ") + f;
  return r;
}

// A star marks the user's own comments: with authors ana and luis, and luis at the screen, it
// gives "ana, luis*".
std::string CeldaComentadores(const std::vector<std::string>& autores, const std::string& usuario) {
  std::string r;
  for (const std::string& a : autores) r += (r.empty() ? "" : ", ") + a + (a == usuario ? "*" : "");
  return r;
}

// A state outside the table, such as -1, or one without a text is shown as "-" rather than used as
// an index.
std::string TextoEstado(const char* const* tabla, int numero, int estado) {
  if (estado < 0 || estado >= numero || tabla[estado] == nullptr) return "-";
  return tabla[estado];
}

// Gives the window width at which either file list shows its columns without scrolling sideways:
// the larger of the two sums of column widths, plus what surrounds the list.
int CUserQZView::AnchoVentanaListas() const {
  int columnas = 0;
  for (const auto* titulos : {&TitulosFicheros(), &TitulosFicherosAFirmar()}) {
    int suma = 0;
    // Each title is measured both as the list and as the header would draw it, and the wider
    // counts, since the two may use different fonts.
    for (const std::string& t : *titulos)
      suma += std::max(qz::ui::AnchoColumnaTitulo(*lista_, t), qz::ui::AnchoColumnaTitulo(*lista_->horizontalHeader(), t));
    columnas = std::max(columnas, suma);
  }
  // The list lies 256 pixels in from the window's sides (the tree on its
  // left); its frame and its vertical scroll bar take their share.
  return 256 + columnas + 2 * lista_->frameWidth() + lista_->verticalScrollBar()->sizeHint().width() + 2;
}

void CUserQZView::AnadeFilaVisible(const std::vector<std::string>& textos, int imagen, int imagenUltima) {
  // Every row is added and its columns widened, even when the drawing below is left for a later
  // row.
  const int fila = gestion_.AnadeFila(textos, *lista_, imagen, imagenUltima);
  lista_->AmpliaColumnas(fila);
  // Drawn as it comes, at the pace a person can follow.
  if (dibujoLista_.isValid() && dibujoLista_.elapsed() < qz::ui::kMilisegundosEntreDibujos) return;
  lista_->viewport()->repaint();
  // Lets the window refresh while the list is built, but holds back clicks and keys, which could
  // otherwise start a command or another list halfway through this one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  dibujoLista_.start();
}

// Collects the names of the applications related to the logged-in user. Relations whose
// application cannot be read are left out. The returned count is the size of the vector, so the
// caller should pass an empty one.
int CUserQZView::DameAplicacionesUsuario(int filtro, std::vector<std::string>& nombres) {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_RelUsuarioGrupoAplicacion f{};
  qz::perfiles::PonTexto(f.szUsuario, m_sUsuario);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  const int n = flujo.LeerRelUsuarioGrupoAplicacion(&f, &relaciones);
  for (int i = 0; i < n; ++i) {
    t_Aplicacion a{};
    if (flujo.LeerAplicacion(relaciones[i].szAplicacion, &a) != 1) continue;
    // Filter 9 keeps only applications with sense 3 and filter 7 only those with sense 4; another
    // value, such as the 11 that LlenaArbol uses, keeps both.
    if ((filtro == 9 && a.iSentido != 3) || (filtro == 7 && a.iSentido != 4)) continue;
    nombres.push_back(Texto(a.szNombre));
  }
  std::free(relaciones);
  return static_cast<int>(nombres.size());
}

// Fills three parallel vectors, where one index gives the user, the group (empty when there is
// none) and the signing level of the same relation. They must be pushed together to stay aligned.
int CUserQZView::DameUsuariosAplicacion(const std::string& aplicacion, std::vector<std::string>& usuarios,
                                        std::vector<std::string>& grupos, std::vector<int>& niveles) {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_RelUsuarioGrupoAplicacion f{};
  qz::perfiles::PonTexto(f.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  const int n = flujo.LeerRelUsuarioGrupoAplicacion(&f, &relaciones);
  int cuantos = 0;
  for (int i = 0; i < n; ++i) {
    t_Usuario u{};
    t_Aplicacion a{};
    if (flujo.LeerUsuario(relaciones[i].szUsuario, &u) != 1 || flujo.LeerAplicacion(relaciones[i].szAplicacion, &a) != 1)
      continue;
    const bool local = u.iTipo == 0 || u.iTipo == 3;
    // Users of types 0 and 3 go with applications of sense 3, and those of type 1 with sense 4.
    // Any other pairing is left out of the tree and of the user list.
    if (!((local && a.iSentido == 3) || (u.iTipo == 1 && a.iSentido == 4))) continue;
    usuarios.push_back(Texto(relaciones[i].szUsuario));
    grupos.push_back(Texto(relaciones[i].szGrupo));
    niveles.push_back(static_cast<int>(relaciones[i].iNivelFirma));
    ++cuantos;
  }
  std::free(relaciones);
  return cuantos;
}

void CUserQZView::LlenaArbol() {
  // Emptying and refilling the tree could change its current node, and the signals would then run
  // the selection code over half-built branches. The blocker lifts itself on return.
  const QSignalBlocker bloqueo(arbol_);
  // takeChildren only detaches the nodes and hands them over, so they have to be deleted here. The
  // two roots stay.
  for (QTreeWidgetItem* raiz : {m_hFirma, m_hVerificacion}) qDeleteAll(raiz->takeChildren());
  std::vector<std::string> nombres;
  DameAplicacionesUsuario(11, nombres);
  for (const std::string& nombre : nombres) {
    t_Aplicacion a{};
    if (app_.Flujo().LeerAplicacion(nombre.c_str(), &a) != 1) continue;
    if (a.iSentido != 3 && a.iSentido != 4) continue;
    const bool firma = a.iSentido == 3;
    QTreeWidgetItem* nodoApp = Nodo(firma ? m_hFirma : m_hVerificacion, nombre, kImgAplicacion);
    std::vector<std::string> usuarios, grupos;
    std::vector<int> niveles;
    DameUsuariosAplicacion(nombre, usuarios, grupos, niveles);
    // Below verification every user has the same image; below signing the logged-in user's own
    // node stands out from the others.
    auto imagen = [&](const std::string& u) {
      return !firma ? kImgVerificacion : (u == m_sUsuario ? kImgUsuarioPropio : kImgOtroUsuario);
    };
    // Users without a group come first, directly below the application. This depth is what lets
    // the commands find the application in the parent for them and in the grandparent for group
    // members.
    for (std::size_t i = 0; i < usuarios.size(); ++i)
      if (grupos[i].empty()) Nodo(nodoApp, usuarios[i], imagen(usuarios[i]));
    // Keeps the group nodes already made, so that members of one group share a node even if their
    // relations are not consecutive: groups A, B, A give two nodes, with two users under A.
    std::vector<std::pair<std::string, QTreeWidgetItem*>> conocidos;
    for (std::size_t i = 0; i < usuarios.size(); ++i) {
      if (grupos[i].empty()) continue;
      QTreeWidgetItem* nodoGrupo = nullptr;
      for (const auto& [g, n] : conocidos)
        if (g == grupos[i]) nodoGrupo = n;
      if (nodoGrupo == nullptr) {
        nodoGrupo = Nodo(nodoApp, grupos[i], kImgGrupo);
        conocidos.emplace_back(grupos[i], nodoGrupo);
      }
      Nodo(nodoGrupo, usuarios[i], imagen(usuarios[i]));
    }
  }
}

int CUserQZView::DameComentadoresFichero(const std::string& fichero, std::vector<std::string>& autores) {
  // The directory is read on the first file asked for and the names serve for the rest of the
  // list, instead of one reading per file.
  if (!comentariosLeidos_) LeeComentarios();
  for (const std::string& n : comentarios_) {
    std::string autor;
    // EsDe tells whether a comment belongs to the file and gives its author. An author with
    // several comments on the same file is listed once.
    if (comentadores_->EsDe(n, fichero, &autor) && std::find(autores.begin(), autores.end(), autor) == autores.end())
      autores.push_back(autor);
  }
  return static_cast<int>(autores.size());
}

void CUserQZView::LeeComentarios() {
  const std::string directorio = DirectorioComentarios();
  comentarios_.clear();
  // Made anew for each reading, so it must exist before DameComentadoresFichero goes through the
  // names.
  comentadores_.emplace(app_.Flujo());
  // Members write there: a link, FIFO or hard-linked file is not a comment.
  for (const auto& e : qz::ficheros::BuscaFicheros(directorio, "*"))
    if (!e.esDirectorio) comentarios_.push_back(e.nombre);
  // The order a directory listing gives: by name, without regard to case.
  std::sort(comentarios_.begin(), comentarios_.end(),
            [](const std::string& a, const std::string& b) { return Minusculas(a) < Minusculas(b); });
  comentariosLeidos_ = true;
}

void CUserQZView::ListaAplicaciones(int filtro) {
  if (filtro == 11)
    gestion_.PreparaColumnas({"Aplicación", "Propósito", "Tipo de firma", "Estado"}, *lista_);
  else
    gestion_.PreparaColumnas({"Aplicación", "Tipo de firma", "Estado"}, *lista_);
  // These widths at least, all left-aligned; a column widens to its widest
  // cell as the rows come.
  const std::vector<int> anchos = filtro == 11 ? std::vector<int>{150, 100, 300, 300} : std::vector<int>{150, 300, 300};
  for (std::size_t i = 0; i < anchos.size(); ++i) lista_->setColumnWidth(static_cast<int>(i), anchos[i]);
  std::vector<std::string> nombres;
  const int n = DameAplicacionesUsuario(filtro, nombres);
  std::string texto = qz::texto::FormatoC("Obteniendo los estados de las %d aplicaciones, por favor espere...\n\n", n);
  // The wait window gets one step more than there are applications, which also keeps the total
  // above zero when there are none.
  MuestraTrabajando(texto, n + 1, 197);
  bool primera = true;
  const int columnaEstado = filtro == 11 ? 3 : 2;
  for (const std::string& nombre : nombres) {
    t_Aplicacion a{};
    std::vector<std::string> fila{nombre};
    if (app_.Flujo().LeerAplicacion(nombre.c_str(), &a) != 1) {
      // An application that cannot be read keeps its row, with "-" in the remaining columns: three
      // with filter 11, which has the purpose column, and two without it.
      fila.insert(fila.end(), filtro == 11 ? 3 : 2, "-");
    } else {
      if (filtro == 11) fila.push_back(a.iSentido == 3 ? "Firmar" : (a.iSentido == 4 ? "Verificar" : ""));
      fila.push_back(Texto(a.szModoFirma));
      // A state that depends on signatures not checked is said to be so.
      const int estado = app_.Flujo().DameEstadoAplicacion(nombre);
      const std::string texto = app_.Flujo().TextoEstadoAplicacion(estado);
      fila.push_back(texto.empty() ? "-" : texto);
    }
    // The wait text grows with each name, so the user sees which applications have been gone
    // through.
    texto += (primera ? "" : ", ") + nombre;
    primera = false;
    MuestraTrabajando(texto, 0, 0);
    const int i = gestion_.AnadeFila(fila, *lista_, kImgFilaAplicacion, -1);
    // The state column in the colour of its state.
    const std::string color = CFicherosAplicacionQZ::ColorEstado(fila[static_cast<std::size_t>(columnaEstado)]);
    lista_->Filas().PonColor(i, columnaEstado,
                             color == "verde" ? 0x228B22u : (color == "ambar" ? 0xFF8C00u : 0xFF0000u));
    for (int c = 0; c < columnaEstado; ++c) lista_->Filas().PonColor(i, c, 0x000000u);
    lista_->Refresca();
    lista_->AmpliaColumnas(i);
    lista_->viewport()->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  OcultaTrabajando();
}

void CUserQZView::ListaUsuarios(const std::string& aplicacion) {
  gestion_.PreparaColumnas({Rellena("Usuario", 11), Rellena("Grupo", 13), Rellena("Nivel de Firma", 15)}, *lista_);
  std::vector<std::string> usuarios, grupos;
  std::vector<int> niveles;
  DameUsuariosAplicacion(aplicacion, usuarios, grupos, niveles);
  for (std::size_t i = 0; i < usuarios.size(); ++i)
    gestion_.AnadeFila({usuarios[i], grupos[i].empty() ? "-" : grupos[i], std::to_string(niveles[i])}, *lista_,
                       usuarios[i] == m_sUsuario ? kImgFilaPropia : kImgFilaOtro, -1);
  lista_->AmpliaColumnas();
}

void CUserQZView::ListaMiembrosGrupo(const std::string& aplicacion, const std::string& grupo) {
  gestion_.PreparaColumnas({Rellena("Usuario", 11), Rellena("Grupo", 12), "Firmas Obligatorias del Grupo",
                            "Firmas Permitidas al Grupo"},
                           *lista_);
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  // The limits belong to the relation of the group with the application, and the members to the
  // relations of the users, so two separate readings are needed.
  t_RelGrupoAplicacion fg{};
  qz::perfiles::PonTexto(fg.szGrupo, grupo);
  qz::perfiles::PonTexto(fg.szAplicacion, aplicacion);
  t_RelGrupoAplicacion* grupos = nullptr;
  const int ng = flujo.LeerRelGrupoAplicacion(&fg, &grupos);
  t_RelUsuarioGrupoAplicacion fr{};
  qz::perfiles::PonTexto(fr.szGrupo, grupo);
  qz::perfiles::PonTexto(fr.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  const int nr = flujo.LeerRelUsuarioGrupoAplicacion(&fr, &relaciones);
  // Both are required: without the group's limits or without members only the headings remain.
  if (ng > 0 && nr > 0) {
    const t_RelGrupoAplicacion& g = grupos[0];
    for (int i = 0; i < nr; ++i) {
      const std::string alias = Texto(relaciones[i].szUsuario);
      // A limit that is not in use is shown as "-", since the stored number then says nothing.
      gestion_.AnadeFila({alias, grupo, g.iUsarMinimo != 0 ? std::to_string(g.iMinimo) : "-",
                          g.iUsarMaximo != 0 ? std::to_string(g.iMaximo) : "-"},
                         *lista_, alias == m_sUsuario ? kImgFilaPropia : kImgFilaOtro, -1);
    }
  }
  // Freed outside the condition, because one reading may have brought an array even when the other
  // found nothing.
  std::free(grupos);
  std::free(relaciones);
  lista_->AmpliaColumnas();
}

void CUserQZView::ListaFicherosUsuario(const std::string& aplicacion, const std::string& usuario) {
  gestion_.PreparaColumnas(TitulosFicheros(), *lista_);
  // The rows keep each file's name as it is on disk, which the commands
  // act on; the list shows it so that no two names look alike.
  lista_->Filas().PonColumnasDeNombres({0});
  comentariosLeidos_ = false;  // read once per build of the list
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_Aplicacion a{};
  t_Usuario u{};
  // If the application or the user cannot be read, the list stays with its headings and no rows.
  if (flujo.LeerAplicacion(aplicacion.c_str(), &a) != 1 || flujo.LeerUsuario(usuario.c_str(), &u) != 1) return;
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  t_FicheroAplicacion* entradas = nullptr;
  const int n = flujo.DameFicherosAplicacionQZ(aplicacion.c_str(), &entradas);
  // A negative count from the workflow is taken as zero for the progress steps, and the loop below
  // then does not run.
  MuestraTrabajando("Comprobando los ficheros y sus estados...", std::max(n, 0) + 1, 193);
  for (int i = 0; i < n; ++i) {
    const std::string primero = Texto(entradas[i].szDatos);
    MuestraTrabajando(qz::texto::FormatoC("Comprobando los ficheros y sus estados...\n\n%d de %d --> %s", i + 1, n,
                                          qz::texto::NombreMostrable(primero).c_str()),
                      0, 0);
    std::string nombre = primero;
    // In an application to verify, the entry is known by its signature file, so the name of the
    // data file is worked out from it.
    if (a.iSentido != 3) flujo.FicheroDatosCorrespondienteAFirma(aplicacion, Texto(entradas[i].szFirma), nombre);
    // -1 means the state is still to be found, and -100 that there is no amount, which the cell
    // shows as "-".
    int estado = -1;
    double importe = -100;
    std::vector<std::string> firmantes;
    if (a.iSentido != 3 && a.iCifrar != 0) {
      // For an application to verify that uses encryption, signatures are not checked here. If its
      // .DES file does not exist the state is fixed as encrypted or compressed; otherwise it is
      // left to the general calculation below.
      if (CFicherosAplicacionQZ::ExisteFichero(datos + "/" + aplicacion + ".DES") == 0)
        estado = qz::flujo::kFicheroCifradoComprimido;
    } else {
      std::string ruta;
      flujo.FicheroDatos(aplicacion, nombre, ruta);
      std::vector<std::string> sujetos;
      std::string textoImporte;
      if (const int r = flujo.DameFirmantesFichero(Texto(entradas[i].szFirma), aplicacion, firmantes, sujetos,
                                                   textoImporte);
          r < 0) {
        // Signatures that could not be checked get their own state, so that they are not shown as
        // wrong ones. The amount keeps its -100.
        estado = r == qz::flujo::kFirmasSinComprobar ? qz::flujo::kEstadoXadesSinComprobar : qz::flujo::kFirmaInvalida;
      } else {
        importe = CFicherosAplicacionQZ::ImporteFichero(a, textoImporte, ruta);
        if (importe == -1) estado = qz::flujo::kFicheroNoEsDeLaNorma;
      }
    }
    // Runs only when no earlier step fixed a state. It depends on the relation of the user whose
    // branch is listed, who need not be the one logged in.
    if (estado < 0) {
      t_RelUsuarioGrupoAplicacion fr{};
      qz::perfiles::PonTexto(fr.szUsuario, usuario);
      qz::perfiles::PonTexto(fr.szAplicacion, aplicacion);
      t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
      const int nr = flujo.LeerRelUsuarioGrupoAplicacion(&fr, &relaciones);
      // With no relation found, the filter itself is used, which holds the user and the
      // application and zero in the rest. The copy is made before the array is freed.
      t_RelUsuarioGrupoAplicacion relacion = nr > 0 ? relaciones[0] : fr;
      std::free(relaciones);
      estado = flujo.DameEstadoFicheroUsuario(importe, a, relacion, firmantes);
    }
    std::vector<std::string> autores;
    DameComentadoresFichero(nombre, autores);
    std::vector<std::string> fila{nombre, TextoEstado(TextosEstadosFichero, qz::flujo::kNumEstadosFichero, estado),
                                  CeldaImporte(importe), CeldaFirmantes(firmantes)};
    // The fifth cell is added only when there are comments, and the comment image on the last
    // column goes with it.
    if (!autores.empty()) fila.push_back(CeldaComentadores(autores, m_sUsuario));
    AnadeFilaVisible(fila, -1, autores.empty() ? -1 : kImgComentado);
  }
  std::free(entradas);
  OcultaTrabajando();
}

void CUserQZView::ListaFicherosAFirmar() {
  m_bServiciosComprobados = false;
  comentariosLeidos_ = false;  // read once per build of the list
  gestion_.PreparaColumnas(TitulosFicherosAFirmar(), *lista_);
  lista_->Filas().PonColumnasDeNombres({0});  // as in ListaFicherosUsuario
  // Without the servers the list stays empty, with its columns already prepared.
  if (!ConectaServidores(m_sUsuario)) return;
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  t_RelUsuarioGrupoAplicacion fr{};
  qz::perfiles::PonTexto(fr.szUsuario, m_sUsuario);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  const int nr = flujo.LeerRelUsuarioGrupoAplicacion(&fr, &relaciones);
  for (int r = 0; r < nr; ++r) {
    t_Aplicacion a{};
    if (flujo.LeerAplicacion(relaciones[r].szAplicacion, &a) != 1) continue;
    const std::string aplicacion = Texto(a.szNombre);
    std::string datos, busqueda, firmas;
    CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
    // The signing services are checked when the first XAdES application turns up, so a user with
    // none never waits for them. This comes before the test of the sense, so an application to
    // verify can also start it.
    if (EsModoFirmaXades(a.szModoFirma) && !m_bServiciosComprobados) {
      if (!CompruebaServiciosFirma()) {
        // The program is about to end, and the relations are released here because this return
        // skips the release at the end.
        std::free(relaciones);
        app_.Termina(1);
        return;
      }
      OcultaTrabajando();
    }
    if (a.iSentido != 3) continue;
    bool cerrada = false;
    // Any one of these files in the signature directory closes the application to signing, so none
    // of its files are offered.
    for (const char* sufijo : {".p7b", ".Rec.Acept.p7b", ".Rec.Recha.p7b", ".ValEmiRec.p7b"})
      if (CFicherosAplicacionQZ::ExisteFichero(firmas + "/" + aplicacion + sufijo) != 0) cerrada = true;
    if (cerrada) continue;
    t_FicheroAplicacion* entradas = nullptr;
    const int n = flujo.DameFicherosAplicacionQZ(aplicacion.c_str(), &entradas);
    MuestraTrabajando(qz::texto::FormatoC("Comprobando los %d ficheros de la aplicación %s...", std::max(n, 0),
                                          aplicacion.c_str()),
                      std::max(n, 0) + 1, 193);
    for (int i = 0; i < n; ++i) {
      const std::string nombre = Texto(entradas[i].szDatos);
      MuestraTrabajando(qz::texto::FormatoC("Comprobando los ficheros de la aplicación %s...\n\n%d de %d - %s",
                                            aplicacion.c_str(), i + 1, n,
                                            qz::texto::NombreMostrable(nombre).c_str()),
                        0, 0);
      std::vector<std::string> firmantes, sujetos;
      std::string textoImporte;
      // A file whose signatures are wrong or could not be checked is left out here, while
      // ListaFicherosUsuario shows it with its state.
      if (flujo.DameFirmantesFichero(Texto(entradas[i].szFirma), aplicacion, firmantes, sujetos, textoImporte) < 0)
        continue;
      const double importe = CFicherosAplicacionQZ::ImporteFichero(a, textoImporte, datos + "/" + nombre);
      // The relation read above belongs to the logged-in user and this application, so no further
      // reading is needed.
      const int estado = flujo.DameEstadoFicheroUsuario(importe, a, relaciones[r], firmantes);
      // A file that is not of its norm is listed too, with "?" as its amount, so that the user
      // sees it; OnFirmar works out its state again and does not take the row as permission to
      // sign.
      if (estado != qz::flujo::kPuedeFirmar && estado != qz::flujo::kFicheroNoEsDeLaNorma) continue;
      std::vector<std::string> autores;
      DameComentadoresFichero(nombre, autores);
      // Column 1 must be the application's name: OnFirmar takes it from there and counts the rows
      // that share it.
      std::vector<std::string> fila{nombre, aplicacion, CeldaImporte(importe), CeldaFirmantes(firmantes)};
      if (!autores.empty()) fila.push_back(CeldaComentadores(autores, m_sUsuario));
      AnadeFilaVisible(fila, -1, autores.empty() ? -1 : kImgComentado);
    }
    std::free(entradas);
  }
  std::free(relaciones);
  OcultaTrabajando();
}

void CUserQZView::ClickFila() {
  const int fila = lista_->FilaSeleccionada();
  if (fila < 0) {
    // With no row selected the commands that need one are switched off, and the actions are
    // refreshed to show it.
    m_iFlagComandosFichero = m_iFlagMostrar = m_iFlagComandosAplicacion = m_iFlagDescifrar = 0;
    ActualizaAcciones();
    return;
  }
  const std::string primera = lista_->TextoSeleccionado(0);
  // Set before the switch as the usual case; the default branch clears it again for selections
  // where it does not apply.
  m_iFlagMostrar = 1;
  switch (m_iTipoSeleccion) {
    // These are the file lists: the user's, directly or inside a group, and the files to sign.
    case 6:
    case 15:
    case 18: m_iFlagComandosFichero = 1; break;
    case 1:
    case 2:
    case 3: {
      m_iFlagComandosAplicacion = 1;
      // The application commands work on this member and not on the list, so it has to follow each
      // click.
      m_sAplicacionActual = primera;
      t_Aplicacion a{};
      // The state is in column 3 when the list has the purpose column and in column 2 when it has
      // not, as ListaAplicaciones lays them out.
      const std::string estado = lista_->TextoSeleccionado(m_iTipoSeleccion == 1 ? 3 : 2);
      // Decrypting is offered only for an application to verify in exactly this state. The
      // comparison is with the text of the cell, so a change in the wording of that state must be
      // made here too.
      m_iFlagDescifrar = app_.Flujo().LeerAplicacion(primera.c_str(), &a) == 1 && a.iSentido == 4 &&
                                 estado == "Habilitado el envío. Cifrada y/o comprimida"
                             ? 1
                             : 0;
      break;
    }
    // Rows of these selections can be shown but get no file or application commands here.
    case 10:
    case 12: break;
    default: m_iFlagComandosAplicacion = m_iFlagDescifrar = m_iFlagMostrar = 0; break;
  }
  ActualizaAcciones();
}

}  // namespace qz::usuario
