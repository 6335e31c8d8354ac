/*
 * Builds every path one backup run uses from the task name, database, destination and moment. One
 * root name, either the base alone or base, database and stamp, gives the dump, archive and final
 * names. The task's work folder sits inside the shared folder of work folders, and NomeDeArquivo
 * keeps that folder's name to one path segment.
 */
#include "BancoDados/NomesBackup.h"

#include <algorithm>

#include "Plataforma/Caminhos.h"

namespace velmarith {

namespace {

// A name that stays one entry of its folder: "/" would make it a path.
std::string NomeDeArquivo(std::string ANome) {
  std::replace(ANome.begin(), ANome.end(), '/', '_');
  // A name that is empty or starts with a dot (".", ".." or hidden) gets a leading "_", so ".."
  // becomes "_..".
  if (ANome.empty() || ANome.front() == '.') ANome.insert(0, "_");
  return ANome;
}

}  // namespace

TNomesBackup FormarNomes(const std::string& ANomeBackup, const std::string& ADataBase,
                         const std::string& ADestino, bool ACompactar, bool AUtilizarMarcaTempo,
                         const std::string& AIdentificador, const std::string& APastaTrabalhos,
                         const TDataHora& AMomento) {
  TNomesBackup n;
  n.NomeBase = ANomeBackup;
  std::replace(n.NomeBase.begin(), n.NomeBase.end(), ' ', '_');
  std::replace(n.NomeBase.begin(), n.NomeBase.end(), '/', '_');
  n.MarcaTempo = FormatarMarcaTempo(AMomento);
  std::string raiz =
      AUtilizarMarcaTempo ? n.NomeBase + "_" + ADataBase + "_" + n.MarcaTempo : n.NomeBase;
  n.NomeDump = raiz + ".sql";
  n.PastaTrabalho = ComBarra(APastaTrabalhos) +
                    NomeDeArquivo(AIdentificador.empty() ? n.NomeBase : AIdentificador) + "/";
  n.ArquivoSql = n.PastaTrabalho + n.NomeDump;
  n.ArquivoZip = n.PastaTrabalho + raiz + ".zip";
  n.Saida = ACompactar ? n.ArquivoZip : n.ArquivoSql;
  n.Extensao = ACompactar ? ".zip" : ".sql";
  n.Destino = ComBarra(ADestino);
  n.NomeFinal = raiz + n.Extensao;
  n.ArquivoFinal = n.Destino + n.NomeFinal;
  return n;
}

}  // namespace velmarith
