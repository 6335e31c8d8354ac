#include "untStrings.h"

#include <array>
#include <cstddef>

namespace velmarith {

namespace {

constexpr std::size_t QUANTIDADE = 19;

constexpr std::array<const char*, QUANTIDADE> CHAVES = {"nome_tarefa",
                                                        "servidor",
                                                        "porta",
                                                        "usuario",
                                                        "senha",
                                                        "banco",
                                                        "dia_semana",
                                                        "horario",
                                                        "destino",
                                                        "manter",
                                                        "tipo",
                                                        "origem",
                                                        "compactar",
                                                        "compactar_senha",
                                                        "eventos_pre_backup",
                                                        "eventos_pos_backup",
                                                        "utilizar_marca_tempo",
                                                        "compactar_criptografia",
                                                        "verificar_conteudo"};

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
