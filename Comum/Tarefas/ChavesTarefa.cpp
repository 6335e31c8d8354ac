/*
 * Builds TLeitorTarefa's read function over a TIniFile section or a TSecaoIni, and narrows integer
 * reads to int.
 */
#include "Comum/Tarefas/ChavesTarefa.h"

#include <cstdint>

#include "Comum/IniFile.h"

namespace velmarith {

TLeitorTarefa::TLeitorTarefa(const TSecaoIni& ASecao)
    : FLer([&ASecao](const std::string& AChave, const std::string& APadrao) {
        return ASecao.ReadString(AChave, APadrao);
      }) {}

TLeitorTarefa::TLeitorTarefa(const TIniFile& AIni, const std::string& ASecao)
    : FLer([&AIni, ASecao](const std::string& AChave, const std::string& APadrao) {
        return AIni.ReadString(ASecao, AChave, APadrao);
      }) {}

int TLeitorTarefa::Inteiro(const TChaveTarefa& AChave, int APadrao) const {
  const int64_t valor = LerInteiro(Texto(AChave, ""), APadrao);
  // 3000000000 fits int64_t but not int, so it yields APadrao instead of a wrapped value.
  return valor < INT32_MIN || valor > INT32_MAX ? APadrao : static_cast<int>(valor);
}

}  // namespace velmarith
