#include "Comum/SolicitacoesExecucao.h"

#include <filesystem>

#include "Comum/IniFile.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

constexpr const char* SECAO = "EXECUTAR";

}  // namespace

void SolicitarExecucao(const std::string& APasta, const std::string& ASecao,
                       const std::string& AQuando) {
  TIniFile(APasta + ARQUIVO_SOLICITACOES).WriteString(SECAO, ASecao, AQuando);
}

std::vector<std::string> ConsumirSolicitacoes(const std::string& APasta) {
  const std::string arquivo = APasta + ARQUIVO_SOLICITACOES;
  std::error_code erro;
  if (!std::filesystem::exists(arquivo, erro)) return {};
  const plataforma::TBloqueioArquivo trava(arquivo);
  const TIniFile solicitacoes(arquivo);
  std::vector<std::string> secoes = solicitacoes.ReadSection(SECAO);
  std::filesystem::remove(arquivo, erro);
  if (erro) throw ErroSistema(erro.value());
  return secoes;
}

bool ExecucaoSolicitada(const std::string& APasta, const std::string& ASecao) {
  return TIniFile(APasta + ARQUIVO_SOLICITACOES).ValueExists(SECAO, ASecao);
}

}  // namespace velmarith
