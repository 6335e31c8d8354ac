#pragma once
// The manifest every copy of a file task carries (a ZIP archive as an entry,
// a folder copy as a file at its top, both named NOME_MANIFESTO): the kind of
// run, the chain it belongs to, and every path present in the sources at the
// run's time with the status it was copied or compared with and the copy
// that holds that version. A copy without it is a full copy of an older
// version, restored as it always was.
//
// Text, UTF-8 bytes as the names are stored, "\n" line ends:
//   velmarith-manifesto 1
//   tipo<TAB>Completa|Incremental|Diferencial
//   momento<TAB>yyyymmdd_hhnnss
//   tarefa<TAB><nome_tarefa>
//   completa<TAB><the chain's full copy: its own name for a full run>
//   anterior<TAB><the copy this run was compared with; empty for a full>
//   <empty line>
//   one line per item, fields separated by TAB:
//   tipo(d|f|l) tamanho mtime_ns ctime_ns inode dispositivo modo(octal) copia caminho
// Numbers are decimal (mtime and ctime signed nanoseconds since the epoch),
// modo the octal st_mode & 07777. caminho is the entry's path in the copy,
// "/" separated, no leading "/" (a folder without its trailing "/"); copia
// is "." for this copy, else the name (file or folder name, no path) of the
// copy in the same destination that holds this version. In tarefa,
// completa, anterior, caminho and copia a backslash, TAB, LF and CR are
// written "\\", "\t", "\n", "\r" (a task's name may hold a backslash, and
// the copies' names are made from it).
// Items are in the order the run walked them (parents before children).
//
// A manifest inside a copy is outside input (the destination may be written
// by others): LerManifesto refuses anything not exactly in this form. Every
// routine is pure and may run on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Comum/TipoExecucao.h"

namespace velmarith {

// The name of the manifest at the top of a copy. A source item of this name
// at the top of a copy is never written there (the job passes it over and
// says so), so no file of the sources can stand in for the manifest.
inline constexpr const char* NOME_MANIFESTO = ".velmarith-manifesto";
// The copy field of an item held by the copy the manifest is in.
inline constexpr const char* COPIA_PROPRIA = ".";

struct TItemManifesto {
  char Tipo = 'f';  // 'd' folder, 'f' file, 'l' symbolic link
  uint64_t Tamanho = 0;
  int64_t Modificado = 0, Alterado = 0;  // st_mtim and st_ctim in ns
  uint64_t Inode = 0, Dispositivo = 0;
  uint32_t Modo = 0;
  std::string Copia = COPIA_PROPRIA;
  std::string Caminho;
};

struct TManifestoCopia {
  TTipoExecucao Tipo = TTipoExecucao::Completa;
  std::string Momento, Tarefa, Completa, Anterior;
  std::vector<TItemManifesto> Itens;
};

std::string EscreverManifesto(const TManifestoCopia& AManifesto);

// Raises EvmErro naming the line when the text is not a manifest of this
// form: an unknown header or version, a missing or repeated field, a number
// that does not parse whole, a modo above 07777, a tipo other than d, f or
// l, a caminho that is empty, absolute, holds a NUL or has an empty, "." or
// ".." component, or a copia that is empty, "..", or holds a "/" or a NUL
// (it must name a copy beside this one), a Completa or Anterior of the same
// kind (Anterior empty exactly when the run is Completa), a momento not of
// the form yyyymmdd_hhnnss, a text not ending in LF (cut short), or a
// caminho repeated.
TManifestoCopia LerManifesto(std::string_view ATexto);

// True when AAgora is not the version AAntes recorded: a different kind,
// size, modification time, change time, inode or device. Links and folders
// compare the same way.
bool ItemMudou(const TItemManifesto& AAntes, const TItemManifesto& AAgora);

}  // namespace velmarith
