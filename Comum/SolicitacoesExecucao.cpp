/*
 * Passes run and cancel requests through two INI files in the given folder. The Solicitar
 * functions write a key (the task's section) with its time, and the Solicitado and Solicitada
 * checks look that key up. The Consumir functions take every pending request at once by reading
 * the section and then deleting the file.
 */
#include "Comum/SolicitacoesExecucao.h"

#include <filesystem>

#include "Comum/IniFile.h"
#include "Plataforma/Arquivos.h"
#include "Plataforma/Erros.h"

namespace velmarith {
namespace {

constexpr const char* SECAO = "EXECUTAR";
constexpr const char* SECAO_CANCELAR = "CANCELAR";

// A missing file, or one whose existence cannot be checked, gives no requests. The folder lock is
// held across the read and the removal, so a writer taking the same lock cannot add a request
// between them that would be lost. A failed removal raises, and the requests already read are not
// returned.
std::vector<std::string> Consumir(const std::string& AArquivo, const char* ASecao) {
  std::error_code erro;
  if (!std::filesystem::exists(AArquivo, erro)) return {};
  const plataforma::TBloqueioArquivo trava(AArquivo);
  const TIniFile solicitacoes(AArquivo);
  std::vector<std::string> secoes = solicitacoes.ReadSection(ASecao);
  std::filesystem::remove(AArquivo, erro);
  if (erro) throw ErroSistema(erro.value());
  return secoes;
}

}  // namespace

void SolicitarExecucao(const std::string& APasta, const std::string& ASecao,
                       const std::string& AQuando) {
  TIniFile(APasta + ARQUIVO_SOLICITACOES).WriteString(SECAO, ASecao, AQuando);
}

std::vector<std::string> ConsumirSolicitacoes(const std::string& APasta) {
  return Consumir(APasta + ARQUIVO_SOLICITACOES, SECAO);
}

bool ExecucaoSolicitada(const std::string& APasta, const std::string& ASecao) {
  return TIniFile(APasta + ARQUIVO_SOLICITACOES).ValueExists(SECAO, ASecao);
}

void SolicitarCancelamento(const std::string& APasta, const std::string& ASecao,
                           const std::string& AQuando) {
  TIniFile(APasta + ARQUIVO_CANCELAMENTOS).WriteString(SECAO_CANCELAR, ASecao, AQuando);
}

std::vector<std::string> ConsumirCancelamentos(const std::string& APasta) {
  return Consumir(APasta + ARQUIVO_CANCELAMENTOS, SECAO_CANCELAR);
}

bool CancelamentoSolicitado(const std::string& APasta, const std::string& ASecao) {
  return TIniFile(APasta + ARQUIVO_CANCELAMENTOS).ValueExists(SECAO_CANCELAR, ASecao);
}

}  // namespace velmarith
