#pragma once
// Platform layer: what lies at a path, the names in a folder, patterns over
// names, and removal of single files and empty folders. Plain calls without
// state; none raises.

#include <cstdint>
#include <string>
#include <vector>

namespace velmarith::plataforma {

enum class TTipoCaminho { Nenhum, Arquivo, Pasta, Outro };

// What lies at ACaminho, links followed when ASeguirLink (else a link is
// Outro). ATamanho (optional) receives a regular file's size, else 0.
TTipoCaminho TipoCaminho(const std::string& ACaminho, bool ASeguirLink,
                         int64_t* ATamanho = nullptr);

// The names in APasta in the order the system lists them, "." and ".."
// included. False, with AErro set to the system's error code, when the
// folder cannot be read.
bool ListarNomes(const std::string& APasta, std::vector<std::string>& ANomes, int* AErro = nullptr);

// One entry of a folder: its name; what it is, as TipoCaminho without
// following links tells (a link is Outro); and its size: a regular file's,
// or for anything else that is no folder (a link) that of the regular file
// it leads to, else 0.
struct TEntradaPasta {
  std::string Nome;
  TTipoCaminho Tipo = TTipoCaminho::Nenhum;  // Nenhum: gone since the listing
  int64_t Tamanho = 0;
};

// The entries of APasta but "." and "..", in the order the system lists
// them, each measured from the open folder: what TipoCaminho would tell of
// each path, without walking the path again for each entry (a folder the
// listing names as one needs no status call at all). False, with AErro set
// to the system's error code, when the folder cannot be read.
bool ListarEntradas(const std::string& APasta, std::vector<TEntradaPasta>& AEntradas,
                    int* AErro = nullptr);

// Whether ANome matches the shell pattern APadrao (*, ?, [...], "\" quoting
// the next character); a leading "." is matched like any other character.
bool CasaPadrao(const std::string& APadrao, const std::string& ANome);

// Removes the file (or link) at ACaminho: 0, or the system's error code.
int RemoverArquivo(const std::string& ACaminho);

// Gives the owner every right on the empty folder ACaminho, then removes
// it: 0, or the system's error code.
int RemoverPastaVazia(const std::string& ACaminho);

}  // namespace velmarith::plataforma
