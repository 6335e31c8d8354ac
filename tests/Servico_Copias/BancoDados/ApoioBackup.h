#pragma once
// What the database backup tests share: the fixture database, a run of the
// job against the test server, and the lines of an SQL file.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Apoio/PastaTemporaria.h"
#include "Comum/Cancelamento.h"
#include "Comum/DataHora.h"
#include "Execucao/ControleTarefas.h"
#include "Remoto/ClienteRemoto.h"
#include "Remoto/DestinoRemoto.h"
#include "Zip/CriptografiaZip.h"

namespace velmarith::testes {

// Creates ABanco (dropped first) with every column type, an empty table, a
// table of AGrandes rows, views over views, a function, a procedure and a
// trigger, and names that need quotes.
void CriarBancoFixture(const std::string& ABanco, int AGrandes = 3000);

// Creates ABanco with nothing in it.
void CriarBancoVazio(const std::string& ABanco);

// The settings of one run; the defaults back up ABanco unpacked with time
// stamps into Destino.
struct TExecucao {
  std::string NomeBackup = "VENDAS LOJA";
  std::string Banco;
  std::string Destino;
  std::string Senha;  // the database account's; empty: the test account's
  std::string Usuario;
  std::string Servidor;
  int Porta = 0;
  bool Compactar = false;
  std::string SenhaZip;
  TCriptografiaZip Criptografia = TCriptografiaZip::Tradicional;
  int Manter = 0;
  std::string Identificador = "{5A0E0B4C-0F5B-4E7A-9C1D-2B3C4D5E6F70}";
  bool MarcaTempo = true;
  TDataHora Momento = CriarDataHora(2018, 8, 14, 23, 30, 5);
  std::string Historico;  // the history file
  std::shared_ptr<TControleTarefas> Controle;
  std::function<void(const std::string& ACopia)> AntesDeVerificar;
  TDestinoRemoto Remoto;  // none by default
  TOpcoesEnvio OpcoesRemoto;
  std::shared_ptr<TCancelamento> Cancelamento;  // none by default
};

// Runs the job; returns "" on success, else the error's message.
std::string Executar(const TExecucao& AExecucao);

// The file split at CR LF (the last, empty piece dropped).
std::vector<std::string> Linhas(const std::string& AArquivo);

// Entries of a folder (names only, sorted); empty when it does not exist.
std::vector<std::string> Entradas(const std::string& APasta);

// The work folder of a task under $TMPDIR.
std::string PastaTrabalho(const std::string& AChave);

// Restores the SQL file with the mariadb client as root; returns its output
// on failure, "" on success.
std::string Restaurar(const std::string& AArquivoSql);

// CHECKSUM TABLE of every base table of ABanco, "name=checksum" sorted.
std::vector<std::string> Somas(const std::string& ABanco);

// Points $TMPDIR at a folder of the test program's own (before any thread).
void UsarTemporarioProprio();

}  // namespace velmarith::testes
