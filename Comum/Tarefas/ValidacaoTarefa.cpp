/*
 * Checks task data in two forms: the fields as the editors hand them over, and the raw key values
 * written to the task store. ProblemasTarefaBanco and ProblemasTarefaArquivo run their checks
 * through a TColeta, which keeps at most one message per field, in the order the checks ran. The
 * Validar* wrappers raise the first of those messages. ValidarDestinoRemoto and ValidarTextoChave
 * raise directly at their first problem. LerHorario and LerManter parse the stored forms, and
 * AjustarComoEditor rewrites a schedule with their results.
 */
#include "Comum/Tarefas/ValidacaoTarefa.h"

#include <charconv>
#include <climits>

#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

// The INI files hold one byte per character: a character Windows-1252 lacks
// would come back as "?", a different name or a path that does not exist.
void ValidarCodigoPagina(const char* ACampo, const std::string& AValor) {
  // An empty result means every character fits.
  const std::string caractere = PrimeiroForaDeWindows1252(AValor);
  if (caractere.empty()) return;
  throw EvmErro(std::string("O campo \"") + ACampo + "\" contém o caractere \"" + caractere +
                "\", que não pode ser gravado no arquivo de configuração (Windows-1252). "
                "Remova-o ou troque-o por outro e confirme novamente");
}

void ValidarCodigoPagina(const char* ACampo, const std::vector<std::string>& AValores) {
  for (const std::string& valor : AValores) ValidarCodigoPagina(ACampo, valor);
}

// Collects the problems: each check raises its message, kept with its
// control; a control with a problem is not checked again.
class TColeta {
 public:
  template <typename F>
  void Conferir(TCampoTarefa ACampo, F&& ACheque) {
    // The first problem of a field wins, so the order of the checks decides its message. An empty
    // name keeps "Informe o nome da tarefa", and the code-page check on Nome is then skipped.
    for (const TProblemaTarefa& p : FProblemas)
      if (p.Campo == ACampo) return;
    // Only EvmErro is collected; any other exception leaves the collection.
    try {
      ACheque();
    } catch (const EvmErro& erro) {
      FProblemas.push_back({ACampo, erro.what()});
    }
  }
  // Falha goes through Conferir, so it too is skipped for a field that already has a problem.
  void Falha(TCampoTarefa ACampo, const char* AMensagem) {
    Conferir(ACampo, [AMensagem] { throw EvmErro(AMensagem); });
  }
  std::vector<TProblemaTarefa> FProblemas;
};

void ConferirAgendamento(TColeta& AColeta, const TAgendamento& A) {
  // An empty Destino is recorded first, so its code-page check below is skipped.
  if (!AlgumDia(A.Dias)) AColeta.Falha(TCampoTarefa::Dias, "Dias da semana não informados");
  if (A.Destino.empty()) AColeta.Falha(TCampoTarefa::Destino, "Destino não informado");
  AColeta.Conferir(TCampoTarefa::Destino, [&] { ValidarCodigoPagina("Destino", A.Destino); });
  AColeta.Conferir(TCampoTarefa::SenhaZip, [&] { TvmUtil::ValidarSenhaArmazenavel(A.SenhaZip); });
}

// Each count of the retention by age within the editors' boxes.
void ConferirRetencao(TColeta& AColeta, const TRetencaoIdade& R) {
  // All four counts share one check, so only the first out-of-range count is reported: Semanais =
  // -1 gives "... -1 semanas ...".
  AColeta.Conferir(TCampoTarefa::Retencao, [&] {
    const std::pair<int, const char*> valores[] = {
        {R.Diarias, "dias"}, {R.Semanais, "semanas"}, {R.Mensais, "meses"}, {R.Anuais, "anos"}};
    for (const auto& [valor, unidade] : valores)
      if (valor < 0 || valor > RETENCAO_MAXIMA)
        throw EvmErro("Retenção por idade inválida: " + std::to_string(valor) + " " + unidade +
                      ". Informe de 0 a " + std::to_string(RETENCAO_MAXIMA) +
                      " em cada campo (0: não usa)");
  });
}

// A run that copies only what changed is one copy of a chain, kept beside
// the copies it builds on: without time stamps each run would overwrite the
// one before, and the chain would lose its full.
void ConferirExecucao(TColeta& AColeta, const TExecucaoArquivo& E, const TAgendamento& A) {
  // A full run needs neither time stamps nor a CompletaACada check.
  if (E.Tipo == TTipoExecucao::Completa) return;
  if (!A.UtilizarMarcaTempo)
    AColeta.Falha(TCampoTarefa::TipoExecucao,
                  "Execução incremental ou diferencial exige \"Criar backups separados "
                  "utilizando marcas de tempo\": cada execução é uma cópia própria da cadeia, "
                  "que a restauração usa junto com as anteriores");
  // The throw sits inside Conferir so that the message lands under CompletaACada, not under
  // TipoExecucao.
  if (E.CompletaACada < 0 || E.CompletaACada > COMPLETA_A_CADA_MAXIMO)
    AColeta.Conferir(TCampoTarefa::CompletaACada, [&] {
      throw EvmErro("Completa a cada inválido: " + std::to_string(E.CompletaACada) +
                    " execuções. Informe de 0 a " + std::to_string(COMPLETA_A_CADA_MAXIMO) +
                    " (0: só quando a cadeia não tiver completa)");
    });
}

void LevantarPrimeiro(const std::vector<TProblemaTarefa>& AProblemas) {
  // The message raised is the first one in check order.
  if (!AProblemas.empty()) throw EvmErro(AProblemas.front().Mensagem);
}

bool Digitos(const std::string& ATexto, std::size_t AInicio, std::size_t AFim) {
  // An empty range is not digits, so "" and ":30" fail.
  if (AInicio >= AFim) return false;
  for (std::size_t i = AInicio; i < AFim; ++i)
    if (ATexto[i] < '0' || ATexto[i] > '9') return false;
  return true;
}

// A decimal in [AMinimo, AMaximo]; nullopt when not one.
std::optional<int64_t> Numero(const std::string& ATexto, int64_t AMinimo, int64_t AMaximo) {
  int64_t valor = 0;
  const char* fim = ATexto.data() + ATexto.size();
  // from_chars takes a leading '-' but no '+' or blanks. Checking ponteiro against fim rejects
  // trailing text such as "12a", and a value out of int64 range gives an error.
  const auto [ponteiro, erro] = std::from_chars(ATexto.data(), fim, valor);
  if (erro != std::errc() || ponteiro != fim || valor < AMinimo || valor > AMaximo)
    return std::nullopt;
  return valor;
}

bool ChaveSimNao(const std::string& AChave) {
  for (const TChaveTarefa& c : {CHAVE_COMPACTAR, CHAVE_UTILIZAR_MARCA_TEMPO,
                                CHAVE_TESTAR_RESTAURACAO, CHAVE_VERIFICAR_CONTEUDO_TAREFA,
                                CHAVE_EMAIL_SUCESSO_TAREFA, CHAVE_RECUPERAR_PERDIDAS_TAREFA})
    if (AChave == c.Nome) return true;
  // This off-site key is compared as the literal text it is stored under.
  return AChave == "remoto_estilo_caminho";
}

}  // namespace

std::vector<TProblemaTarefa> ProblemasTarefaBanco(const TDadosTarefaBanco& T) {
  TColeta c;
  using C = TCampoTarefa;
  // Emptiness is checked before the code page, so an empty field shows its "Informe"/"não
  // informada" message.
  if (T.NomeTarefa.empty()) c.Falha(C::Nome, "Informe o nome da tarefa");
  if (T.Servidor.empty())
    c.Falha(C::Conexao, "Configuração para conexão com o banco de dados não informada");
  c.Conferir(C::Nome, [&] { ValidarCodigoPagina("Nome", T.NomeTarefa); });
  c.Conferir(C::Conexao, [&] { ValidarCodigoPagina("Servidor", T.Servidor); });
  c.Conferir(C::Usuario, [&] { ValidarCodigoPagina("Usuário", T.Usuario); });
  c.Conferir(C::Banco, [&] { ValidarCodigoPagina("Banco de dados", T.Banco); });
  ConferirAgendamento(c, T.Agendamento);
  c.Conferir(C::Senha, [&] { TvmUtil::ValidarSenhaArmazenavel(T.Senha); });
  c.Conferir(C::CopiaExterna, [&] { ValidarDestinoRemoto(T.Remoto); });
  ConferirRetencao(c, T.Agendamento.Retencao);
  return c.FProblemas;
}

std::vector<TProblemaTarefa> ProblemasTarefaArquivo(const TDadosTarefaArquivo& T) {
  TColeta c;
  using C = TCampoTarefa;
  if (T.NomeTarefa.empty()) c.Falha(C::Nome, "Informe o nome da tarefa");
  if (T.Origem.empty()) c.Falha(C::Origem, "Nenhum arquivo/pasta selecionado");
  c.Conferir(C::Nome, [&] { ValidarCodigoPagina("Nome", T.NomeTarefa); });
  c.Conferir(C::Origem, [&] { ValidarCodigoPagina("Origem", T.Origem); });
  ConferirAgendamento(c, T.Agendamento);
  c.Conferir(C::EventosPreBackup,
             [&] { ValidarCodigoPagina("Eventos pré-backup", T.EventosPreBackup); });
  c.Conferir(C::EventosPosBackup,
             [&] { ValidarCodigoPagina("Eventos pós-backup", T.EventosPosBackup); });
  c.Conferir(C::CopiaExterna, [&] { ValidarDestinoRemoto(T.Remoto); });
  ConferirExecucao(c, T.Execucao, T.Agendamento);
  ConferirRetencao(c, T.Agendamento.Retencao);
  return c.FProblemas;
}

// Gives the same checks as ProblemasTarefaBanco, but raises only the first problem.
void ValidarTarefaBanco(const TDadosTarefaBanco& T) { LevantarPrimeiro(ProblemasTarefaBanco(T)); }

void ValidarTarefaArquivo(const TDadosTarefaArquivo& T) {
  LevantarPrimeiro(ProblemasTarefaArquivo(T));
}

// Only the execution and retention rules run here, without the name, origin or schedule checks.
void ValidarExecucaoArquivo(const TDadosTarefaArquivo& T) {
  TColeta c;
  ConferirExecucao(c, T.Execucao, T.Agendamento);
  ConferirRetencao(c, T.Agendamento.Retencao);
  LevantarPrimeiro(c.FProblemas);
}

void ValidarDestinoRemoto(const TDestinoRemoto& D) {
  // An unknown protocol is rejected even for an inactive copy; past this line, an inactive copy
  // skips the rest.
  if (D.Protocolo == TProtocoloRemoto::Desconhecido)
    throw EvmErro("Protocolo de cópia externa desconhecido: \"" + D.NomeProtocoloLido +
                  "\". Escolha SFTP, FTPS, S3 ou nenhuma");
  if (!D.Ativo()) return;
  if (D.Protocolo == TProtocoloRemoto::S3) {
    if (D.Bucket.empty()) throw EvmErro("Bucket da cópia externa não informado");
    if (D.Usuario.empty() || D.Senha.empty())
      throw EvmErro("Informe a chave de acesso e o segredo da cópia externa por S3");
  } else {
    if (D.Servidor.empty()) throw EvmErro("Servidor da cópia externa não informado");
    // SFTP needs a private key or a password, while FTPS needs only the server.
    if (D.Protocolo == TProtocoloRemoto::Sftp && D.ChavePrivada.empty() && D.Senha.empty())
      throw EvmErro("Informe a chave privada ou a senha da cópia externa por SFTP");
  }
  ValidarServidorRemoto(D);
  ValidarCodigoPagina("Pasta remota", D.Pasta);
  ValidarCodigoPagina("Bucket", D.Bucket);
  ValidarCodigoPagina("Região", D.Regiao);
  ValidarCodigoPagina("Usuário da cópia externa", D.Usuario);
  ValidarCodigoPagina("Chave privada", D.ChavePrivada);
  ValidarCodigoPagina("Hosts conhecidos", D.HostsConhecidos);
  ValidarCodigoPagina("Certificados da CA", D.CertificadosCa);
  if (D.LimiteKBps < 0 || D.LimiteKBps > LIMITE_ENVIO_MAXIMO)
    throw EvmErro("Limite de envio inválido: " + std::to_string(D.LimiteKBps) +
                  ". Informe KiB/s, de 0 a " + std::to_string(LIMITE_ENVIO_MAXIMO));
  TvmUtil::ValidarSenhaArmazenavel(D.Senha);
}

void AjustarComoEditor(TAgendamento& A) {
  // An unreadable time falls back to "00:00" and an unreadable count to 0. For example, "7:05:30"
  // becomes "07:05", while "7:5" becomes "00:00".
  A.Horario = LerHorario(A.Horario).value_or("00:00");
  A.Manter = std::to_string(LerManter(A.Manter).value_or(0));
}

std::optional<std::string> LerHorario(const std::string& AValor) {
  const std::size_t doisPontos = AValor.find(':');
  // The hour has one or two characters before the first ':'.
  if (doisPontos == std::string::npos || doisPontos == 0 || doisPontos > 2) return std::nullopt;
  const std::size_t segundos = AValor.find(':', doisPontos + 1);
  const std::size_t fimMinutos = segundos == std::string::npos ? AValor.size() : segundos;
  // The minutes are exactly two digits, since fimMinutos - doisPontos counts the ':' too.
  if (!Digitos(AValor, 0, doisPontos) || fimMinutos - doisPontos != 3 ||
      !Digitos(AValor, doisPontos + 1, fimMinutos))
    return std::nullopt;
  // Optional seconds must be two digits from 00 to 59, and they are then dropped.
  if (segundos != std::string::npos &&
      (AValor.size() - segundos != 3 || !Digitos(AValor, segundos + 1, AValor.size()) ||
       std::stoi(AValor.substr(segundos + 1)) > 59))
    return std::nullopt;
  const int hora = std::stoi(AValor.substr(0, doisPontos));
  const int minuto = std::stoi(AValor.substr(doisPontos + 1, 2));
  // "24:00" and "12:60" fail here.
  if (hora > 23 || minuto > 59) return std::nullopt;
  // Both parts are padded to two digits: "9:07" gives "09:07".
  const std::string texto = {static_cast<char>('0' + hora / 10), static_cast<char>('0' + hora % 10),
                             ':', static_cast<char>('0' + minuto / 10),
                             static_cast<char>('0' + minuto % 10)};
  return texto;
}

std::optional<int> LerManter(const std::string& AValor) {
  // An empty or blank-only value is not a number.
  const std::size_t inicio = AValor.find_first_not_of(" \t");
  if (inicio == std::string::npos) return std::nullopt;
  std::string texto = AValor.substr(inicio, AValor.find_last_not_of(" \t") - inicio + 1);
  // One leading '+' is dropped, so "+5" gives 5 and "++5" fails. "-3" passes as -3.
  if (texto[0] == '+') texto.erase(0, 1);
  if (texto.empty() || texto[0] == '+') return std::nullopt;
  // The value must fit in an int, so "99999999999" fails.
  const auto valor = Numero(texto, INT_MIN, INT_MAX);
  if (!valor) return std::nullopt;
  return static_cast<int>(*valor);
}

// Longer than the rest on purpose: one rule per key, read as a table.
void ValidarTextoChave(const std::string& AChave, const std::string& AValor) {
  // A line break would split the INI line, so any value containing one is rejected.
  if (AValor.find_first_of("\r\n") != std::string::npos)
    throw EvmErro("O valor de " + AChave + " não pode ter quebras de linha");
  ValidarCodigoPagina(AChave.c_str(), AValor);
  if (AChave == CHAVE_HORARIO.Nome && !LerHorario(AValor))
    throw EvmErro("Horário inválido: \"" + AValor + "\". Informe hh:mm, de 00:00 a 23:59");
  if (AChave == CHAVE_MANTER.Nome && !LerManter(AValor))
    throw EvmErro("Manter: \"" + AValor + "\" não é um número");
  // A day list passes only when it equals its own rewritten form, as EscreverDiasSemana produces
  // it. An empty value is allowed.
  for (const auto& [chave, rotulo] : {std::pair{CHAVE_DIA_SEMANA, "Dias da semana"},
                                      std::pair{CHAVE_COMPLETA_DIAS, "Dias da completa"}})
    if (AChave == chave.Nome && !AValor.empty() &&
        EscreverDiasSemana(LerDiasSemana(AValor)) != AValor)
      throw EvmErro(std::string(rotulo) + " inválidos: \"" + AValor +
                    "\". Informe \";\" e os dias separados por \",\", de 0 (domingo) a 6 "
                    "(sábado), em ordem: ;1,3,5");
  // This uses the same round trip as the day lists, but here an empty value is not exempt.
  if (AChave == CHAVE_TIPO_EXECUCAO.Nome && EscreverTipoExecucao(LerTipoExecucao(AValor)) != AValor)
    throw EvmErro("Tipo de execução desconhecido: \"" + AValor + "\". Informe " +
                  EXECUCAO_COMPLETA + ", " + EXECUCAO_INCREMENTAL + " ou " + EXECUCAO_DIFERENCIAL);
  if (AChave == CHAVE_COMPLETA_A_CADA.Nome && !Numero(AValor, 0, COMPLETA_A_CADA_MAXIMO))
    throw EvmErro("Completa a cada inválido: \"" + AValor + "\". Informe um número de 0 a " +
                  std::to_string(COMPLETA_A_CADA_MAXIMO));
  for (const TChaveTarefa& chave :
       {CHAVE_RETER_DIARIAS, CHAVE_RETER_SEMANAIS, CHAVE_RETER_MENSAIS, CHAVE_RETER_ANUAIS})
    if (AChave == chave.Nome && !Numero(AValor, 0, RETENCAO_MAXIMA))
      throw EvmErro("Retenção por idade inválida: " + AChave + "=\"" + AValor +
                    "\". Informe um número de 0 a " + std::to_string(RETENCAO_MAXIMA));
  // The database port may be empty, but 0 fails.
  if (AChave == CHAVE_PORTA.Nome && !AValor.empty() && !Numero(AValor, 1, 65535))
    throw EvmErro("Porta inválida: \"" + AValor + "\". Informe um número de 1 a 65535");
  // The off-site port may be empty; otherwise 0 to 65535 passes.
  if (AChave == "remoto_porta" && !AValor.empty() && !Numero(AValor, 0, 65535))
    throw EvmErro("Porta da cópia externa inválida: \"" + AValor +
                  "\". Informe um número de 1 a 65535, ou vazio para a do protocolo");
  if (AChave == "remoto_limite_kbps" && !AValor.empty() && !Numero(AValor, 0, LIMITE_ENVIO_MAXIMO))
    throw EvmErro("Limite de envio inválido: \"" + AValor + "\". Informe KiB/s, de 0 a " +
                  std::to_string(LIMITE_ENVIO_MAXIMO));
  if (AChave == CHAVE_COMPACTAR_CRIPTOGRAFIA.Nome && !AValor.empty() &&
      AValor != VALOR_CRIPTOGRAFIA_TRADICIONAL && AValor != VALOR_CRIPTOGRAFIA_AES256)
    throw EvmErro("Criptografia desconhecida: \"" + AValor + "\". Informe " +
                  VALOR_CRIPTOGRAFIA_TRADICIONAL + " ou " + VALOR_CRIPTOGRAFIA_AES256);
  // The yes/no keys must match VALOR_SIM or VALOR_NAO exactly, so an empty value fails.
  if (ChaveSimNao(AChave) && AValor != VALOR_SIM && AValor != VALOR_NAO)
    throw EvmErro("O valor de " + AChave + " deve ser " + VALOR_SIM + " ou " + VALOR_NAO +
                  ", e não \"" + AValor + "\"");
}

}  // namespace velmarith
