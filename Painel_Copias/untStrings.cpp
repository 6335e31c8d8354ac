#include "untStrings.h"

#include <array>
#include <cstddef>

#include "Comum/Tarefas/ChavesTarefa.h"

namespace velmarith {

namespace {

constexpr std::size_t QUANTIDADE = 19;

constexpr std::array<const char*, QUANTIDADE> CHAVES = {
    CHAVE_NOME_TAREFA.Nome,
    CHAVE_SERVIDOR.Nome,
    CHAVE_PORTA.Nome,
    CHAVE_USUARIO.Nome,
    CHAVE_SENHA.Nome,
    CHAVE_BANCO.Nome,
    CHAVE_DIA_SEMANA.Nome,
    CHAVE_HORARIO.Nome,
    CHAVE_DESTINO.Nome,
    CHAVE_MANTER.Nome,
    CHAVE_TIPO.Nome,
    CHAVE_ORIGEM.Nome,
    CHAVE_COMPACTAR.Nome,
    CHAVE_COMPACTAR_SENHA.Nome,
    CHAVE_EVENTOS_PRE_BACKUP.Nome,
    CHAVE_EVENTOS_POS_BACKUP.Nome,
    CHAVE_UTILIZAR_MARCA_TEMPO.Nome,
    CHAVE_COMPACTAR_CRIPTOGRAFIA.Nome,
    CHAVE_VERIFICAR_CONTEUDO_TAREFA.Nome,
};

constexpr std::array<const char*, QUANTIDADE> DESCRICOES = {"Nome da tarefa",
                                                            "Servidor",
                                                            "Porta",
                                                            "Usuário",
                                                            "Senha",
                                                            "Banco",
                                                            "Dia da semana",
                                                            "Horário",
                                                            "Destino",
                                                            "Manter número de cópias",
                                                            "Tipo",
                                                            "Origem",
                                                            "Compactar",
                                                            "Compactar - senha",
                                                            "Eventos pré-backup",
                                                            "Eventos pós-backup",
                                                            "Utilizar marcas de tempo",
                                                            "Compactar - criptografia",
                                                            "Verificar conteúdo"};

}  // namespace

std::string DescricaoPropriedade(const std::string& AChave) {
  for (std::size_t i = 0; i < QUANTIDADE; ++i) {
    if (AChave == CHAVES[i]) return DESCRICOES[i];
  }
  return {};
}

}  // namespace velmarith
