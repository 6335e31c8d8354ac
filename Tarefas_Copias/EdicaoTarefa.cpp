/*
 * Builds and saves an edited task from tarefas.ini plus the given key values, acting as the
 * graphical editors would. LerEdicao picks the section and kind and checks each value. It reads
 * the task twice through TLeitorTarefa: once as stored, and once with the given values laid over
 * the stored ones, so Preparar can compare before and after. GravarEdicao runs LerEdicao,
 * validates the result, tests the connection only when its values changed, then writes the
 * section. ParametrosConexao turns a database task into connection settings.
 */
#include "EdicaoTarefa.h"

#include <algorithm>
#include <map>

#include "Comum/IniFile.h"
#include "Comum/Tarefas/CadastroTarefas.h"
#include "Comum/Tarefas/ValidacaoTarefa.h"
#include "Comum/untUtil.h"
#include "Plataforma/Erros.h"

namespace velmarith {

namespace {

bool ChaveDe(const std::string& AChave, std::initializer_list<TChaveTarefa> AChaves) {
  return std::any_of(AChaves.begin(), AChaves.end(),
                     [&](const TChaveTarefa& c) { return AChave == c.Nome; });
}

// The keys only one kind of task has.
void ValidarChaveDoTipo(const std::string& AChave, bool ABanco) {
  // Refuses a key meant for the other kind of task, e.g. origem on a database task or servidor on
  // a file task.
  if (ABanco && ChaveDe(AChave, {CHAVE_ORIGEM, CHAVE_EVENTOS_PRE_BACKUP, CHAVE_EVENTOS_POS_BACKUP,
                                 CHAVE_VERIFICAR_CONTEUDO_TAREFA, CHAVE_TIPO_EXECUCAO,
                                 CHAVE_COMPLETA_A_CADA, CHAVE_COMPLETA_DIAS}))
    throw EvmErro("A chave " + AChave + " não é de tarefa de banco de dados");
  if (!ABanco && ChaveDe(AChave, {CHAVE_SERVIDOR, CHAVE_PORTA, CHAVE_USUARIO, CHAVE_SENHA,
                                  CHAVE_BANCO, CHAVE_TESTAR_RESTAURACAO}))
    throw EvmErro("A chave " + AChave + " não é de tarefa de arquivos");
}

// What the editors' check boxes do when they change: unchecking "Compactar"
// empties the zip password, unchecking the time stamps sets "Manter" to 1.
void AplicarDependencias(TAgendamento& A, const TAgendamento& AAntes,
                         const std::map<std::string, std::string>& ADados) {
  // The zip password is emptied when Compactar changes either way, unless the values given include
  // a new password.
  if (A.Compactar != AAntes.Compactar && !ADados.count(CHAVE_COMPACTAR_SENHA.Nome))
    A.SenhaZip.clear();
  // Manter becomes 1 only when time stamps go from on to off and no manter value was given.
  if (!A.UtilizarMarcaTempo && AAntes.UtilizarMarcaTempo && !ADados.count(CHAVE_MANTER.Nome))
    A.Manter = std::to_string(1);  // not a literal: GCC 12 warns wrongly (-Wrestrict)
}

template <typename TTarefa>
void Preparar(TTarefa& T, const TTarefa& AAntes, const std::map<std::string, std::string>& ADados) {
  T.NomeTarefa = NomeTarefaMaiusculo(T.NomeTarefa);
  AjustarComoEditor(T.Agendamento);
  AplicarDependencias(T.Agendamento, AAntes.Agendamento, ADados);
}

}  // namespace

TParametrosConexao ParametrosConexao(const TDadosTarefaBanco& T) {
  TParametrosConexao p;
  p.Servidor = T.Servidor;
  p.Usuario = T.Usuario;
  p.Senha = T.Senha;
  p.Banco = T.Banco;
  const int64_t porta = LerInteiro(T.Porta, 0);
  // A port that reads as 0, negative or above 65535 becomes 3306.
  p.Porta = porta > 0 && porta < 65536 ? static_cast<unsigned>(porta) : 3306;
  return p;
}

TTarefaEditada LerEdicao(const std::string& ADiretorio, const TEdicaoTarefa& E) {
  const TIniFile ini(CaminhoIni(ADiretorio, ARQUIVO_TAREFAS));
  TTarefaEditada r;
  // A new section comes from NovaSecao; its kind comes from E.Tipo for a new task, otherwise from
  // the file's "tipo" or its default.
  r.Secao = E.Secao.empty() ? NovaSecao() : E.Secao;
  const std::string tipo =
      E.Secao.empty() ? E.Tipo : ini.ReadString(r.Secao, CHAVE_TIPO.Nome, CHAVE_TIPO.Padrao);
  // A section of another or no kind opens in the database editor.
  r.Banco = tipo != TIPO_ARQUIVO;

  std::map<std::string, std::string> dados;
  for (const auto& [chave, valor] : E.Valores) {
    // A "tipo" value passes only when it equals the stored kind or the kind the task is edited as,
    // so the kind can be restated but never changed.
    if (chave == CHAVE_TIPO.Nome && valor != tipo &&
        valor != (r.Banco ? TIPO_BANCO_DADOS : TIPO_ARQUIVO))
      throw EvmErro("O tipo de uma tarefa não muda: \"" + valor + "\" numa tarefa do tipo \"" +
                    (r.Banco ? TIPO_BANCO_DADOS : TIPO_ARQUIVO) + "\"");
    ValidarChaveDoTipo(chave, r.Banco);
    // A password is checked in clear by the task's check.
    if (!ChaveDe(chave, {CHAVE_SENHA, CHAVE_COMPACTAR_SENHA}) && chave != "remoto_senha")
      ValidarTextoChave(chave, valor);
    // A later value for the same key replaces an earlier one, so a CHAVE=VALOR overrides the
    // section read with --ini.
    dados[chave] = valor;
    // A connection given again as stored (a section shown and given back)
    // needs no new test.
    r.ConexaoDada =
        r.ConexaoDada ||
        (ChaveDe(chave, {CHAVE_SERVIDOR, CHAVE_PORTA, CHAVE_USUARIO, CHAVE_SENHA, CHAVE_BANCO}) &&
         valor != ini.ReadString(r.Secao, chave, ""));
  }
  const TLeitorTarefa antes(ini, r.Secao);
  // Reads a given value first, then the file, then the key's default.
  const TLeitorTarefa novo([&](const std::string& AChave, const std::string& APadrao) {
    const auto dado = dados.find(AChave);
    return dado != dados.end() ? dado->second : ini.ReadString(r.Secao, AChave, APadrao);
  });
  // Remote settings count as present when stored or when remoto_protocolo is among the values
  // given.
  const bool remotoNoArquivo =
      ini.ValueExists(r.Secao, "remoto_protocolo") || dados.count("remoto_protocolo") > 0;
  if (r.Banco) {
    r.TarefaBanco = LerTarefaBanco(novo, remotoNoArquivo);
    Preparar(r.TarefaBanco, LerTarefaBanco(antes, remotoNoArquivo), dados);
  } else {
    r.TarefaArquivo = LerTarefaArquivo(novo, remotoNoArquivo);
    Preparar(r.TarefaArquivo, LerTarefaArquivo(antes, remotoNoArquivo), dados);
  }
  return r;
}

std::string GravarEdicao(const std::string& ADiretorio, const TEdicaoTarefa& E) {
  const std::string caminho = CaminhoIni(ADiretorio, ARQUIVO_TAREFAS);
  TTarefaEditada t = LerEdicao(ADiretorio, E);
  if (t.Banco) {
    ValidarTarefaBanco(t.TarefaBanco);
    TvmUtil::ValidarNomeTarefaDuplicado(t.Secao, t.TarefaBanco.NomeTarefa, caminho);
    if (t.ConexaoDada) {
      const TParametrosConexao p = ParametrosConexao(t.TarefaBanco);
      // The port is stored as the number used, so an unreadable port is saved as 3306.
      t.TarefaBanco.Porta = std::to_string(p.Porta);  // the connect dialog's port, a number
      if (E.TestarConexao) E.TestarConexao(p);
    }
    // Reached only after every check has passed, so a refused edit never writes the section.
    GravarSecao(caminho, t.Secao, ValoresTarefaBanco(t.TarefaBanco));
  } else {
    ValidarTarefaArquivo(t.TarefaArquivo);
    TvmUtil::ValidarNomeTarefaDuplicado(t.Secao, t.TarefaArquivo.NomeTarefa, caminho);
    GravarSecao(caminho, t.Secao, ValoresTarefaArquivo(t.TarefaArquivo));
  }
  return t.Secao;
}

}  // namespace velmarith
