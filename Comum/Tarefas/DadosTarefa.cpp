/*
 * Converts a task's section of tarefas.ini to and from the editors' structures. Reading goes
 * through TLeitorTarefa: LerAgendamento fills the settings both kinds share, and LerTarefaBanco or
 * LerTarefaArquivo add their own keys plus flags telling whether optional groups (remote copy,
 * kind of run, retention) were in the section. Writing runs the other way: ValoresTarefaBanco or
 * ValoresTarefaArquivo build the ordered key list from the same table, appending an optional group
 * only when it is in use or its flag says the section held it, and GravarSecao writes that list.
 * Day lists and the folder-plus-file path are shared helpers.
 */
#include "Comum/Tarefas/DadosTarefa.h"

#include "Comum/Agendamento.h"
#include "Comum/IniFile.h"
#include "Comum/ListaTexto.h"
#include "Comum/Relatorios.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

std::string SimNao(bool AValor) { return AValor ? VALOR_SIM : VALOR_NAO; }

// Numbers of a comma list; false when one is not a day.
bool LerNumerosDias(const std::string& ATexto, std::vector<int>& ADias) {
  for (const std::string& item : LerListaTexto(ATexto, ',')) {
    // Empty items are skipped rather than refused.
    if (item.empty()) continue;
    if (item.find_first_not_of("0123456789") != std::string::npos) return false;
    // The length check runs before stoi, so a long run of digits is refused instead of overflowing
    // stoi; "06" passes as 6, while "7" and "123" fail.
    if (item.size() > 2 || std::stoi(item) > 6) return false;
    ADias.push_back(std::stoi(item));
  }
  return true;
}

}  // namespace

std::string CaminhoIni(const std::string& ADiretorio, const char* AArquivo) {
  // A folder given as "C:/x/" or "C:/x" gives the same path, "C:/x/" followed by the file name.
  if (!ADiretorio.empty() && ADiretorio.back() == '/') return ADiretorio + AArquivo;
  return ADiretorio + "/" + AArquivo;
}

std::string EscreverDiasSemana(const TDiasSemana& ADias) {
  std::string lista;
  for (std::size_t dia = 0; dia < ADias.size(); ++dia) {
    if (!ADias[dia]) continue;
    if (!lista.empty()) lista += ',';
    lista += static_cast<char>('0' + dia);
  }
  // The leading ";" puts every day after the separator, so all are read back as checked: days 1, 3
  // and 5 give ";1,3,5".
  return lista.empty() ? lista : ";" + lista;
}

TDiasSemana LerDiasSemana(const std::string& AValor) {
  TDiasSemana dias{};
  // Any other character, a blank included, makes the whole value read as no day at all.
  if (AValor.find_first_not_of("0123456789,;") != std::string::npos) return dias;
  const std::size_t separador = AValor.find(';');
  std::vector<int> indeterminados, marcados;
  const std::string antes = AValor.substr(0, separador);
  const std::string depois =
      separador == std::string::npos ? std::string() : AValor.substr(separador + 1);
  // A second ";" also gives no day.
  if (depois.find(';') != std::string::npos) return dias;
  // Days before ";" are checked for form but then dropped: "1,2;3" checks only day 3, and "1,2"
  // with no ";" checks none.
  if (!LerNumerosDias(antes, indeterminados) || !LerNumerosDias(depois, marcados)) return dias;
  // LerNumerosDias lets only 0 to 6 through, so the index stays inside the array.
  for (int dia : marcados) dias[static_cast<std::size_t>(dia)] = true;
  return dias;
}

bool AlgumDia(const TDiasSemana& ADias) {
  for (bool dia : ADias)
    if (dia) return true;
  return false;
}

std::string NovaSecao() {
  std::string secao = TvmUtil::CreateGuid();
  if (secao.empty()) throw EvmErro("Não foi possível criar o identificador da nova tarefa");
  return secao;
}

namespace {

// A value no user types: the key is missing when it comes back.
bool TemChave(const TLeitorTarefa& L, const TChaveTarefa& AChave) {
  static constexpr const char* AUSENTE = "\x01ausente\x01";
  return L.Texto(AChave, AUSENTE) != AUSENTE;
}

TAgendamento LerAgendamento(const TLeitorTarefa& L) {
  TAgendamento a;
  a.Dias = LerDiasSemana(L.Texto(CHAVE_DIA_SEMANA));
  // A missing horario takes the table's "00:00:00", not the service's HORARIO_PADRAO_SERVICO.
  a.Horario = L.Texto(CHAVE_HORARIO);
  a.Destino = L.Texto(CHAVE_DESTINO);
  a.Manter = L.Texto(CHAVE_MANTER);
  a.Compactar = L.SimNao(CHAVE_COMPACTAR);
  a.SenhaZip = TvmUtil::DecodeString(L.Texto(CHAVE_COMPACTAR_SENHA));
  a.UtilizarMarcaTempo = L.SimNao(CHAVE_UTILIZAR_MARCA_TEMPO);
  a.CriptografiaZip = LerCriptografiaZip(L.Texto(CHAVE_COMPACTAR_CRIPTOGRAFIA));
  a.EmailSucesso = L.SimNao(CHAVE_EMAIL_SUCESSO_TAREFA);
  a.RecuperarPerdidas = L.SimNao(CHAVE_RECUPERAR_PERDIDAS_TAREFA);
  // Each count goes through Inteiro with default 0, so an out-of-range value reads as 0.
  a.Retencao = {L.Inteiro(CHAVE_RETER_DIARIAS, 0), L.Inteiro(CHAVE_RETER_SEMANAIS, 0),
                L.Inteiro(CHAVE_RETER_MENSAIS, 0), L.Inteiro(CHAVE_RETER_ANUAIS, 0)};
  // Presence, not value, sets the flag: a section holding reter_diarias=0 keeps all four reter_*
  // keys on the next write.
  a.RetencaoNoArquivo = TemChave(L, CHAVE_RETER_DIARIAS) || TemChave(L, CHAVE_RETER_SEMANAIS) ||
                        TemChave(L, CHAVE_RETER_MENSAIS) || TemChave(L, CHAVE_RETER_ANUAIS);
  return a;
}

// A task that never had an off-site copy keeps its section as it was.
void AcrescentarRemoto(TValoresSecao& AValores, const TDestinoRemoto& ARemoto, bool ANoArquivo) {
  // Remote keys are appended when the copy is active or the section already held remoto_protocolo;
  // otherwise none are added.
  if (!ARemoto.Ativo() && !ANoArquivo) return;
  const auto chaves = ChavesDestinoRemoto(ARemoto);
  AValores.insert(AValores.end(), chaves.begin(), chaves.end());
}

}  // namespace

TAgendamento LerAgendamento(const TIniFile& AIni, const std::string& ASecao) {
  return LerAgendamento(TLeitorTarefa(AIni, ASecao));
}

TDadosTarefaBanco LerTarefaBanco(const TIniFile& AIni, const std::string& ASecao) {
  return LerTarefaBanco(TLeitorTarefa(AIni, ASecao), AIni.ValueExists(ASecao, "remoto_protocolo"));
}

TDadosTarefaArquivo LerTarefaArquivo(const TIniFile& AIni, const std::string& ASecao) {
  return LerTarefaArquivo(TLeitorTarefa(AIni, ASecao),
                          AIni.ValueExists(ASecao, "remoto_protocolo"));
}

TDadosTarefaBanco LerTarefaBanco(const TLeitorTarefa& l, bool ARemotoNoArquivo) {
  TDadosTarefaBanco t;
  t.NomeTarefa = l.Texto(CHAVE_NOME_TAREFA);
  t.Servidor = l.Texto(CHAVE_SERVIDOR);
  t.Porta = l.Texto(CHAVE_PORTA);
  t.Usuario = l.Texto(CHAVE_USUARIO);
  // The password is stored scrambled and decoded here; ValoresTarefaBanco encodes it again on
  // write.
  t.Senha = TvmUtil::DecodeString(l.Texto(CHAVE_SENHA));
  t.Banco = l.Texto(CHAVE_BANCO);
  t.Agendamento = LerAgendamento(l);
  t.TestarRestauracao = l.SimNao(CHAVE_TESTAR_RESTAURACAO);
  t.Remoto = l.Remoto();
  t.RemotoNoArquivo = ARemotoNoArquivo;
  return t;
}

TDadosTarefaArquivo LerTarefaArquivo(const TLeitorTarefa& l, bool ARemotoNoArquivo) {
  TDadosTarefaArquivo t;
  t.NomeTarefa = l.Texto(CHAVE_NOME_TAREFA);
  t.Origem = LerListaTexto(l.Texto(CHAVE_ORIGEM));
  t.EventosPreBackup = LerListaTexto(l.Texto(CHAVE_EVENTOS_PRE_BACKUP));
  t.EventosPosBackup = LerListaTexto(l.Texto(CHAVE_EVENTOS_POS_BACKUP));
  t.Agendamento = LerAgendamento(l);
  t.VerificarConteudo = l.SimNao(CHAVE_VERIFICAR_CONTEUDO_TAREFA);
  t.Remoto = l.Remoto();
  t.RemotoNoArquivo = ARemotoNoArquivo;
  t.Execucao.Tipo = LerTipoExecucao(l.Texto(CHAVE_TIPO_EXECUCAO));
  t.Execucao.CompletaACada = l.Inteiro(CHAVE_COMPLETA_A_CADA, 0);
  t.Execucao.CompletaDias = LerDiasSemana(l.Texto(CHAVE_COMPLETA_DIAS));
  // As with RetencaoNoArquivo, any one of the three keys present makes AcrescentarFinais write all
  // three again.
  t.Execucao.NoArquivo = TemChave(l, CHAVE_TIPO_EXECUCAO) || TemChave(l, CHAVE_COMPLETA_A_CADA) ||
                         TemChave(l, CHAVE_COMPLETA_DIAS);
  return t;
}

namespace {

void AcrescentarAgendamento(TValoresSecao& AValores, const TAgendamento& A) {
  // These eight keys follow the table order from dia_semana to the zip encryption key; each caller
  // appends its own key (testar_restauracao or verificar_conteudo) right after them.
  AValores.insert(AValores.end(), {{CHAVE_DIA_SEMANA.Nome, EscreverDiasSemana(A.Dias)},
                                   {CHAVE_HORARIO.Nome, A.Horario},
                                   {CHAVE_DESTINO.Nome, A.Destino},
                                   {CHAVE_MANTER.Nome, A.Manter},
                                   {CHAVE_COMPACTAR.Nome, SimNao(A.Compactar)},
                                   {CHAVE_COMPACTAR_SENHA.Nome, TvmUtil::EncodeString(A.SenhaZip)},
                                   {CHAVE_UTILIZAR_MARCA_TEMPO.Nome, SimNao(A.UtilizarMarcaTempo)},
                                   {CHAVE_COMPACTAR_CRIPTOGRAFIA.Nome,
                                    EscreverCriptografiaZip(A.CriptografiaZip)}});
}

// The keys both kinds of task write after every other key, in this order;
// a file task's kind of run (AExecucao) goes between them and retention.
void AcrescentarFinais(TValoresSecao& AValores, const TAgendamento& A,
                       const TExecucaoArquivo* AExecucao = nullptr) {
  AValores.emplace_back(CHAVE_EMAIL_SUCESSO_TAREFA.Nome, SimNao(A.EmailSucesso));
  AValores.emplace_back(CHAVE_RECUPERAR_PERDIDAS_TAREFA.Nome, SimNao(A.RecuperarPerdidas));
  // Only a file task passes AExecucao. Its keys are written when the kind is not Completa or the
  // section held one of them, so a Completa task read from a section without them writes none and
  // that part of its section is unchanged.
  if (AExecucao && (AExecucao->Tipo != TTipoExecucao::Completa || AExecucao->NoArquivo)) {
    AValores.emplace_back(CHAVE_TIPO_EXECUCAO.Nome, EscreverTipoExecucao(AExecucao->Tipo));
    AValores.emplace_back(CHAVE_COMPLETA_A_CADA.Nome, std::to_string(AExecucao->CompletaACada));
    AValores.emplace_back(CHAVE_COMPLETA_DIAS.Nome, EscreverDiasSemana(AExecucao->CompletaDias));
  }
  // The same rule for retention: written when some count is active or a reter_* key was in the
  // section.
  if (A.Retencao.Ativa() || A.RetencaoNoArquivo) {
    AValores.emplace_back(CHAVE_RETER_DIARIAS.Nome, std::to_string(A.Retencao.Diarias));
    AValores.emplace_back(CHAVE_RETER_SEMANAIS.Nome, std::to_string(A.Retencao.Semanais));
    AValores.emplace_back(CHAVE_RETER_MENSAIS.Nome, std::to_string(A.Retencao.Mensais));
    AValores.emplace_back(CHAVE_RETER_ANUAIS.Nome, std::to_string(A.Retencao.Anuais));
  }
}

}  // namespace

TValoresSecao ValoresTarefaBanco(const TDadosTarefaBanco& T) {
  // Order: tipo to banco, the shared schedule, testar_restauracao, remoto_*, then the final keys;
  // tipo is always TIPO_BANCO_DADOS.
  TValoresSecao valores = {
      {CHAVE_TIPO.Nome, TIPO_BANCO_DADOS}, {CHAVE_NOME_TAREFA.Nome, T.NomeTarefa},
      {CHAVE_SERVIDOR.Nome, T.Servidor},   {CHAVE_PORTA.Nome, T.Porta},
      {CHAVE_USUARIO.Nome, T.Usuario},     {CHAVE_SENHA.Nome, TvmUtil::EncodeString(T.Senha)},
      {CHAVE_BANCO.Nome, T.Banco}};
  AcrescentarAgendamento(valores, T.Agendamento);
  valores.emplace_back(CHAVE_TESTAR_RESTAURACAO.Nome, SimNao(T.TestarRestauracao));
  AcrescentarRemoto(valores, T.Remoto, T.RemotoNoArquivo);
  AcrescentarFinais(valores, T.Agendamento);
  return valores;
}

TValoresSecao ValoresTarefaArquivo(const TDadosTarefaArquivo& T) {
  // Each list is joined by EscreverListaTexto; LerTarefaArquivo splits it back with LerListaTexto.
  TValoresSecao valores = {{CHAVE_TIPO.Nome, TIPO_ARQUIVO},
                           {CHAVE_NOME_TAREFA.Nome, T.NomeTarefa},
                           {CHAVE_ORIGEM.Nome, EscreverListaTexto(T.Origem)},
                           {CHAVE_EVENTOS_PRE_BACKUP.Nome, EscreverListaTexto(T.EventosPreBackup)},
                           {CHAVE_EVENTOS_POS_BACKUP.Nome, EscreverListaTexto(T.EventosPosBackup)}};
  AcrescentarAgendamento(valores, T.Agendamento);
  valores.emplace_back(CHAVE_VERIFICAR_CONTEUDO_TAREFA.Nome, SimNao(T.VerificarConteudo));
  AcrescentarRemoto(valores, T.Remoto, T.RemotoNoArquivo);
  // Passing &T.Execucao puts the kind-of-run keys between recuperar_perdidas and reter_*.
  AcrescentarFinais(valores, T.Agendamento, &T.Execucao);
  return valores;
}

std::string TextoEvento(const std::string& ATipo, const std::string& AArgumento) {
  // EVENTO_EXECUTAR with a plain argument gives "EXEC," followed by the argument; the quoting of
  // an argument holding a comma or quote is left to EscreverListaTexto.
  return EscreverListaTexto({ATipo, AArgumento}, ',');
}

void GravarSecao(const std::string& ACaminho, const std::string& ASecao,
                 const TValoresSecao& AValores) {
  TIniFile ini(ACaminho);
  // Each call opens its own TIniFile on ACaminho; nothing is kept between writes.
  ini.WriteStrings(ASecao, AValores);
}

}  // namespace velmarith
