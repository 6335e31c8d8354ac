/*
 * Converts backup tasks between their INI sections and the TTarefaBanco and TTarefaArquivo
 * records, and validates them before they are stored. Reading goes through LerAgendamento and
 * LerRemoto, which supply a default for every missing key. Writing builds an ordered TValoresSecao
 * list in ValoresTarefa*, and GravarSecao hands that list to the INI file. Days are stored as a
 * digit list after a ';', passwords go through TvmUtil's encoding, and flags are stored as
 * VALOR_SIM or VALOR_NAO. The Validar* functions raise EvmErro at the first problem they find.
 */
#include "DadosTarefa.h"

#include "Comum/Agendamento.h"
#include "Plataforma/Erros.h"
#include "Comum/IniFile.h"
#include "Comum/ListaTexto.h"
#include "Comum/Relatorios.h"
#include "Comum/Windows1252.h"
#include "Comum/untUtil.h"

namespace velmarith {

namespace {

std::string SimNao(bool AValor) { return AValor ? VALOR_SIM : VALOR_NAO; }

// Numbers of a comma list; false when one is not a day.
bool LerNumerosDias(const std::string& ATexto, std::vector<int>& ADias) {
  // Empty items, as in "1,,3", are skipped.
  for (const std::string& item : LerListaTexto(ATexto, ',')) {
    if (item.empty()) continue;
    if (item.find_first_not_of("0123456789") != std::string::npos) return false;
    // The length check before stoi keeps a long run of digits from reaching it. "06" is read as 6
    // and accepted; "7" and "07" are refused.
    if (item.size() > 2 || std::stoi(item) > 6) return false;
    ADias.push_back(std::stoi(item));
  }
  return true;
}

}  // namespace

std::string CaminhoIni(const std::string& ADiretorio, const char* AArquivo) {
  // Example: "dados/" and "dados" both give "dados/" followed by the file name; an empty directory
  // gives "/" followed by it.
  if (!ADiretorio.empty() && ADiretorio.back() == '/') return ADiretorio + AArquivo;
  return ADiretorio + "/" + AArquivo;
}

// Example: Monday and Wednesday (indices 1 and 3) give ";1,3"; no day set gives an empty string,
// without the ';'.
std::string EscreverDiasSemana(const TDiasSemana& ADias) {
  std::string lista;
  for (std::size_t dia = 0; dia < ADias.size(); ++dia) {
    if (!ADias[dia]) continue;
    if (!lista.empty()) lista += ',';
    lista += static_cast<char>('0' + dia);
  }
  return lista.empty() ? lista : ";" + lista;
}

TDiasSemana LerDiasSemana(const std::string& AValor) {
  TDiasSemana dias{};
  // Any character other than digits, ',' and ';' leaves every day unset.
  if (AValor.find_first_not_of("0123456789,;") != std::string::npos) return dias;
  const std::size_t separador = AValor.find(';');
  std::vector<int> indeterminados, marcados;
  // Only the list after the ';' marks days; the list before it must still parse as days but is
  // discarded. Example: "2;1,3" sets days 1 and 3, while "1,3" without a ';' sets none.
  const std::string antes = AValor.substr(0, separador);
  const std::string depois =
      separador == std::string::npos ? std::string() : AValor.substr(separador + 1);
  // A second ';' makes the whole value unreadable, so no day is set.
  if (depois.find(';') != std::string::npos) return dias;
  if (!LerNumerosDias(antes, indeterminados) || !LerNumerosDias(depois, marcados)) return dias;
  // Days are marked only after both lists have parsed, so one bad entry leaves every day unset
  // rather than some.
  for (int dia : marcados) dias[static_cast<std::size_t>(dia)] = true;
  return dias;
}

bool AlgumDia(const TDiasSemana& ADias) {
  for (bool dia : ADias)
    if (dia) return true;
  return false;
}

std::string NovaSecao() {
  // An empty result from CreateGuid is raised as an error instead of being used as a section name.
  std::string secao = TvmUtil::CreateGuid();
  if (secao.empty()) throw EvmErro("Não foi possível criar o identificador da nova tarefa");
  return secao;
}

TAgendamento LerAgendamento(const TIniFile& AIni, const std::string& ASecao) {
  // Defaults for missing keys: time 00:00:00, keep "0", compression off, utilizar_marca_tempo on,
  // and success e-mail and recovery off. Any flag text other than VALOR_SIM reads as false.
  TAgendamento a;
  a.Dias = LerDiasSemana(AIni.ReadString(ASecao, "dia_semana", ""));
  a.Horario = AIni.ReadString(ASecao, "horario", "00:00:00");
  a.Destino = AIni.ReadString(ASecao, "destino", "");
  a.Manter = AIni.ReadString(ASecao, "manter", "0");
  a.Compactar = AIni.ReadString(ASecao, "compactar", VALOR_NAO) == VALOR_SIM;
  a.SenhaZip = TvmUtil::DecodeString(AIni.ReadString(ASecao, "compactar_senha", ""));
  a.UtilizarMarcaTempo = AIni.ReadString(ASecao, "utilizar_marca_tempo", VALOR_SIM) == VALOR_SIM;
  a.CriptografiaZip = LerCriptografiaZip(AIni.ReadString(ASecao, CHAVE_CRIPTOGRAFIA_ZIP, ""));
  a.EmailSucesso = AIni.ReadString(ASecao, CHAVE_EMAIL_SUCESSO, VALOR_NAO) == VALOR_SIM;
  a.RecuperarPerdidas = AIni.ReadString(ASecao, CHAVE_RECUPERAR_PERDIDAS, VALOR_NAO) == VALOR_SIM;
  return a;
}

namespace {

TDestinoRemoto LerRemoto(const TIniFile& AIni, const std::string& ASecao) {
  // Adapts the file to LerDestinoRemoto's reader, which asks for one key and its default at a
  // time.
  return LerDestinoRemoto([&](const std::string& AChave, const std::string& APadrao) {
    return AIni.ReadString(ASecao, AChave, APadrao);
  });
}

// A task that never had an off-site copy keeps its section as it was.
void AcrescentarRemoto(TValoresSecao& AValores, const TDestinoRemoto& ARemoto, bool ANoArquivo) {
  // All the off-site keys are written when the destination is active or the file already names a
  // protocol. Switching a copy off therefore overwrites the old keys instead of leaving them in
  // the file.
  if (!ARemoto.Ativo() && !ANoArquivo) return;
  const auto chaves = ChavesDestinoRemoto(ARemoto);
  AValores.insert(AValores.end(), chaves.begin(), chaves.end());
}

}  // namespace

TTarefaBanco LerTarefaBanco(const TIniFile& AIni, const std::string& ASecao) {
  TTarefaBanco t;
  t.NomeTarefa = AIni.ReadString(ASecao, "nome_tarefa", "");
  t.Servidor = AIni.ReadString(ASecao, "servidor", "");
  t.Porta = AIni.ReadString(ASecao, "porta", "");
  t.Usuario = AIni.ReadString(ASecao, "usuario", "");
  t.Senha = TvmUtil::DecodeString(AIni.ReadString(ASecao, "senha", ""));
  t.Banco = AIni.ReadString(ASecao, "banco", "");
  t.Agendamento = LerAgendamento(AIni, ASecao);
  t.TestarRestauracao = AIni.ReadString(ASecao, "testar_restauracao", VALOR_NAO) == VALOR_SIM;
  t.Remoto = LerRemoto(AIni, ASecao);
  // Records whether the section already had off-site keys, which AcrescentarRemoto needs when the
  // task is saved again.
  t.RemotoNoArquivo = AIni.ValueExists(ASecao, "remoto_protocolo");
  return t;
}

TTarefaArquivo LerTarefaArquivo(const TIniFile& AIni, const std::string& ASecao) {
  TTarefaArquivo t;
  t.NomeTarefa = AIni.ReadString(ASecao, "nome_tarefa", "");
  t.Origem = LerListaTexto(AIni.ReadString(ASecao, "origem", ""));
  t.EventosPreBackup = LerListaTexto(AIni.ReadString(ASecao, "eventos_pre_backup", ""));
  t.EventosPosBackup = LerListaTexto(AIni.ReadString(ASecao, "eventos_pos_backup", ""));
  t.Agendamento = LerAgendamento(AIni, ASecao);
  t.VerificarConteudo = AIni.ReadString(ASecao, CHAVE_VERIFICAR_CONTEUDO, VALOR_NAO) == VALOR_SIM;
  t.Remoto = LerRemoto(AIni, ASecao);
  t.RemotoNoArquivo = AIni.ValueExists(ASecao, "remoto_protocolo");
  return t;
}

namespace {

void AcrescentarAgendamento(TValoresSecao& AValores, const TAgendamento& A) {
  // EmailSucesso and RecuperarPerdidas belong to TAgendamento but are not added here; the callers
  // append them last, after the off-site keys.
  AValores.insert(AValores.end(),
                  {{"dia_semana", EscreverDiasSemana(A.Dias)},
                   {"horario", A.Horario},
                   {"destino", A.Destino},
                   {"manter", A.Manter},
                   {"compactar", SimNao(A.Compactar)},
                   {"compactar_senha", TvmUtil::EncodeString(A.SenhaZip)},
                   {"utilizar_marca_tempo", SimNao(A.UtilizarMarcaTempo)},
                   {CHAVE_CRIPTOGRAFIA_ZIP, EscreverCriptografiaZip(A.CriptografiaZip)}});
}

// The INI files hold one byte per character: a character Windows-1252 lacks
// would come back as "?", a different name or a path that does not exist.
void ValidarCodigoPagina(const char* ACampo, const std::string& AValor) {
  // PrimeiroForaDeWindows1252 returns the first character that cannot be written, or an empty
  // string when all of them can; the error names both the field and that character.
  const std::string caractere = PrimeiroForaDeWindows1252(AValor);
  if (caractere.empty()) return;
  throw EvmErro(std::string("O campo \"") + ACampo + "\" contém o caractere \"" + caractere +
                "\", que não pode ser gravado no arquivo de configuração (Windows-1252). "
                "Remova-o ou troque-o por outro e confirme novamente");
}

void ValidarCodigoPagina(const char* ACampo, const std::vector<std::string>& AValores) {
  for (const std::string& valor : AValores) ValidarCodigoPagina(ACampo, valor);
}

void ValidarAgendamento(const TAgendamento& A) {
  if (!AlgumDia(A.Dias)) throw EvmErro("Dias da semana não informados");
  if (A.Destino.empty()) throw EvmErro("Destino não informado");
  ValidarCodigoPagina("Destino", A.Destino);
  TvmUtil::ValidarSenhaArmazenavel(A.SenhaZip);
}

}  // namespace

TValoresSecao ValoresTarefaBanco(const TTarefaBanco& T) {
  // The list order is the order handed to WriteStrings: type and connection first, then the
  // schedule, the restore test, the off-site keys and the two e-mail and recovery flags.
  TValoresSecao valores = {{"tipo", TIPO_BANCO_DADOS}, {"nome_tarefa", T.NomeTarefa},
                           {"servidor", T.Servidor},   {"porta", T.Porta},
                           {"usuario", T.Usuario},     {"senha", TvmUtil::EncodeString(T.Senha)},
                           {"banco", T.Banco}};
  AcrescentarAgendamento(valores, T.Agendamento);
  valores.emplace_back("testar_restauracao", SimNao(T.TestarRestauracao));
  AcrescentarRemoto(valores, T.Remoto, T.RemotoNoArquivo);
  valores.emplace_back(CHAVE_EMAIL_SUCESSO, SimNao(T.Agendamento.EmailSucesso));
  valores.emplace_back(CHAVE_RECUPERAR_PERDIDAS, SimNao(T.Agendamento.RecuperarPerdidas));
  return valores;
}

TValoresSecao ValoresTarefaArquivo(const TTarefaArquivo& T) {
  TValoresSecao valores = {{"tipo", TIPO_ARQUIVO},
                           {"nome_tarefa", T.NomeTarefa},
                           {"origem", EscreverListaTexto(T.Origem)},
                           {"eventos_pre_backup", EscreverListaTexto(T.EventosPreBackup)},
                           {"eventos_pos_backup", EscreverListaTexto(T.EventosPosBackup)}};
  AcrescentarAgendamento(valores, T.Agendamento);
  valores.emplace_back(CHAVE_VERIFICAR_CONTEUDO, SimNao(T.VerificarConteudo));
  AcrescentarRemoto(valores, T.Remoto, T.RemotoNoArquivo);
  valores.emplace_back(CHAVE_EMAIL_SUCESSO, SimNao(T.Agendamento.EmailSucesso));
  valores.emplace_back(CHAVE_RECUPERAR_PERDIDAS, SimNao(T.Agendamento.RecuperarPerdidas));
  return valores;
}

void ValidarTarefaBanco(const TTarefaBanco& T) {
  // Each check raises at once, so only the first problem found reaches the user, and the presence
  // checks run before the code-page checks.
  if (T.NomeTarefa.empty()) throw EvmErro("Informe o nome da tarefa");
  if (T.Servidor.empty())
    throw EvmErro("Configuração para conexão com o banco de dados não informada");
  ValidarCodigoPagina("Nome", T.NomeTarefa);
  ValidarCodigoPagina("Servidor", T.Servidor);
  ValidarCodigoPagina("Usuário", T.Usuario);
  ValidarCodigoPagina("Banco de dados", T.Banco);
  ValidarAgendamento(T.Agendamento);
  TvmUtil::ValidarSenhaArmazenavel(T.Senha);
  ValidarDestinoRemoto(T.Remoto);
}

void ValidarTarefaArquivo(const TTarefaArquivo& T) {
  if (T.NomeTarefa.empty()) throw EvmErro("Informe o nome da tarefa");
  // An empty origin list is refused; empty event lists are accepted.
  if (T.Origem.empty()) throw EvmErro("Nenhum arquivo/pasta selecionado");
  ValidarCodigoPagina("Nome", T.NomeTarefa);
  ValidarCodigoPagina("Origem", T.Origem);
  ValidarAgendamento(T.Agendamento);
  ValidarCodigoPagina("Eventos pré-backup", T.EventosPreBackup);
  ValidarCodigoPagina("Eventos pós-backup", T.EventosPosBackup);
  ValidarDestinoRemoto(T.Remoto);
}

void ValidarDestinoRemoto(const TDestinoRemoto& D) {
  // The protocol check runs before Ativo is consulted, so an unrecognised protocol name read from
  // the file is always raised.
  if (D.Protocolo == TProtocoloRemoto::Desconhecido)
    throw EvmErro("Protocolo de cópia externa desconhecido: \"" + D.NomeProtocoloLido +
                  "\". Escolha SFTP, FTPS, S3 ou nenhuma");
  if (!D.Ativo()) return;
  // S3 needs a bucket plus an access key and secret, which are held in Usuario and Senha. Every
  // other protocol needs a server, and SFTP also needs a private key or a password.
  if (D.Protocolo == TProtocoloRemoto::S3) {
    if (D.Bucket.empty()) throw EvmErro("Bucket da cópia externa não informado");
    if (D.Usuario.empty() || D.Senha.empty())
      throw EvmErro("Informe a chave de acesso e o segredo da cópia externa por S3");
  } else {
    if (D.Servidor.empty()) throw EvmErro("Servidor da cópia externa não informado");
    if (D.Protocolo == TProtocoloRemoto::Sftp && D.ChavePrivada.empty() && D.Senha.empty())
      throw EvmErro("Informe a chave privada ou a senha da cópia externa por SFTP");
  }
  // Every text field is checked against the code page, including fields the chosen protocol leaves
  // unused.
  ValidarCodigoPagina("Servidor", D.Servidor);
  ValidarCodigoPagina("Pasta remota", D.Pasta);
  ValidarCodigoPagina("Bucket", D.Bucket);
  ValidarCodigoPagina("Região", D.Regiao);
  ValidarCodigoPagina("Usuário da cópia externa", D.Usuario);
  ValidarCodigoPagina("Chave privada", D.ChavePrivada);
  ValidarCodigoPagina("Hosts conhecidos", D.HostsConhecidos);
  ValidarCodigoPagina("Certificados da CA", D.CertificadosCa);
  TvmUtil::ValidarSenhaArmazenavel(D.Senha);
}

std::string TextoEvento(const std::string& ATipo, const std::string& AArgumento) {
  // An event is a two-item comma list: its type, then its argument.
  return EscreverListaTexto({ATipo, AArgumento}, ',');
}

void GravarSecao(const std::string& ACaminho, const std::string& ASecao,
                 const TValoresSecao& AValores) {
  // Each call opens the file anew, and WriteStrings puts the values under ASecao.
  TIniFile ini(ACaminho);
  ini.WriteStrings(ASecao, AValores);
}

}  // namespace velmarith
