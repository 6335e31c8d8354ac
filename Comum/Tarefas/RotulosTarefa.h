#pragma once
// The labels under which the manager's detail tab shows the keys of a task
// section: one for every key of CHAVES_TAREFA (checked at compile time,
// key by key and in order) and of the off-site copy (RotulosDestinoRemoto).
// The passwords are marked, so that no screen shows their stored form.

#include <array>
#include <string>
#include <string_view>

#include "Comum/Tarefas/ChavesTarefa.h"
#include "Remoto/DestinoRemoto.h"

namespace velmarith {

inline constexpr std::array<TRotuloChave, CHAVES_TAREFA.size()> ROTULOS_TAREFA = {{
    {CHAVE_TIPO.Nome, "Tipo"},
    {CHAVE_NOME_TAREFA.Nome, "Nome da tarefa"},
    {CHAVE_SERVIDOR.Nome, "Servidor"},
    {CHAVE_PORTA.Nome, "Porta"},
    {CHAVE_USUARIO.Nome, "Usuário"},
    {CHAVE_SENHA.Nome, "Senha", true},
    {CHAVE_BANCO.Nome, "Banco"},
    {CHAVE_ORIGEM.Nome, "Origem"},
    {CHAVE_EVENTOS_PRE_BACKUP.Nome, "Eventos pré-backup"},
    {CHAVE_EVENTOS_POS_BACKUP.Nome, "Eventos pós-backup"},
    {CHAVE_DIA_SEMANA.Nome, "Dia da semana"},
    {CHAVE_HORARIO.Nome, "Horário"},
    {CHAVE_DESTINO.Nome, "Destino"},
    {CHAVE_MANTER.Nome, "Manter número de cópias"},
    {CHAVE_COMPACTAR.Nome, "Compactar"},
    {CHAVE_COMPACTAR_SENHA.Nome, "Compactar - senha", true},
    {CHAVE_UTILIZAR_MARCA_TEMPO.Nome, "Utilizar marcas de tempo"},
    {CHAVE_COMPACTAR_CRIPTOGRAFIA.Nome, "Compactar - criptografia"},
    {CHAVE_TESTAR_RESTAURACAO.Nome, "Testar restauração"},
    {CHAVE_VERIFICAR_CONTEUDO_TAREFA.Nome, "Verificar conteúdo"},
    {CHAVE_EMAIL_SUCESSO_TAREFA.Nome, "E-mail também em caso de sucesso"},
    {CHAVE_RECUPERAR_PERDIDAS_TAREFA.Nome, "Recuperar execução perdida"},
    {CHAVE_TIPO_EXECUCAO.Nome, "Tipo de execução"},
    {CHAVE_COMPLETA_A_CADA.Nome, "Completa a cada (execuções)"},
    {CHAVE_COMPLETA_DIAS.Nome, "Completa nos dias"},
    {CHAVE_RETER_DIARIAS.Nome, "Reter - diárias"},
    {CHAVE_RETER_SEMANAIS.Nome, "Reter - semanais"},
    {CHAVE_RETER_MENSAIS.Nome, "Reter - mensais"},
    {CHAVE_RETER_ANUAIS.Nome, "Reter - anuais"},
}};

namespace detalhe {
constexpr bool RotulosNaOrdemDasChaves() {
  for (std::size_t i = 0; i < CHAVES_TAREFA.size(); ++i)
    if (std::string_view(ROTULOS_TAREFA[i].Chave) != CHAVES_TAREFA[i].Nome) return false;
  return true;
}
}  // namespace detalhe
static_assert(detalhe::RotulosNaOrdemDasChaves(),
              "every key of CHAVES_TAREFA has its label, in the same order");

// The label of a stored key (exact, case-sensitive match), a task key or an
// off-site one; nullptr for a key that is none of ours.
const TRotuloChave* RotuloChave(const std::string& AChave);

}  // namespace velmarith
