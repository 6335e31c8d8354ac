/*
 * Builds the MariaDB test databases and runs TvmBackupDataBase against the test server under a
 * fixed clock. It also inspects what a run leaves behind: the lines of the SQL file, the entries
 * of the destination folder, a restore through the mariadb client, and the table checksums used to
 * compare before and after. The restore test calls them in that order: UsarTemporarioProprio and
 * server start, CriarBancoFixture, Somas, Executar, Entradas, drop, Restaurar, then Somas again.
 * Every query goes through TServidorMariaDB.
 */
#include "ApoioBackup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Apoio/ServidorMariaDB.h"
#include "BancoDados/untBackupDataBase.h"
#include "Comum/untUtil.h"

namespace velmarith::testes {

namespace fs = std::filesystem;

namespace {

// Builds the hex text of every byte value from 0 to 255 in order, 512 characters long, so that
// UNHEX can fill a BLOB with all possible bytes. Example: i = 171 gives 171 >> 4 = 10 ('A') and
// 171 & 15 = 11 ('B').
std::string TodosOsBytes() {
  static const char* digitos = "0123456789ABCDEF";
  std::string hex;
  for (int i = 0; i < 256; ++i) {
    hex += digitos[i >> 4];
    hex += digitos[i & 15];
  }
  return hex;
}

}  // namespace

void CriarBancoVazio(const std::string& ABanco) {
  // Dropping first lets a test run again over a database left by an earlier run. The utf8mb4
  // character set holds the four-byte characters the fixture stores.
  TServidorMariaDB::ExecutarSQL("DROP DATABASE IF EXISTS `" + ABanco + "`; CREATE DATABASE `" +
                                ABanco + "` CHARACTER SET utf8mb4");
}

void CriarBancoFixture(const std::string& ABanco, int AGrandes) {
  CriarBancoVazio(ABanco);
  // This is an SQL expression, not text. Inside it, '' is one quote and the C++ "\\\\" reaches the
  // server as two backslashes, which read as one in a string literal. CHAR(0), CR, LF and CHAR(26)
  // add the bytes that a dump must escape, and the same value fills both the VARCHAR and TEXT
  // columns.
  const std::string texto =
      "CONCAT('aspas '' duplas \" barra \\\\ nul ', CHAR(0), ' cr', CHAR(13), ' lf', CHAR(10),"
      " ' z', CHAR(26), ' 😀 ação €')";
  // NO_AUTO_VALUE_ON_ZERO makes the explicit id 0 stay 0 instead of taking the next auto value,
  // and the later insert with NULL then gets an auto value. grande is filled from the seq_1_to_N
  // sequence table. Its trigger is created only after the rows exist, so the stored text stays
  // lowercase. v_a reads v_b, which sorts after it by name.
  TServidorMariaDB::ExecutarSQL(
      "USE `" + ABanco +
      "`;"
      "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';"
      "CREATE TABLE tipos (id INT AUTO_INCREMENT PRIMARY KEY, ti TINYINT, su SMALLINT UNSIGNED,"
      " mi MEDIUMINT, bi BIGINT, bu BIGINT UNSIGNED, de DECIMAL(30,10), fl FLOAT, db DOUBLE,"
      " d DATE, t TIME(3), dt DATETIME(6), ts TIMESTAMP NULL DEFAULT NULL, y YEAR, j JSON,"
      " b BIT(10), e ENUM('a','b c','d''e'), s SET('x','y','z'), c CHAR(10), v VARCHAR(300),"
      " tx TEXT, bl BLOB, vb VARBINARY(50)) ENGINE=InnoDB;"
      "INSERT INTO tipos VALUES (0, -128, 65535, -8388608, -9223372036854775808,"
      " 18446744073709551615, -12345678901234567890.0123456789, 3.14159, 2.718281828459045,"
      " '1000-01-01', '-838:59:59.999', '9999-12-31 23:59:59.999999', '2018-08-14 23:30:05',"
      " 2155, '{\"chave\": [1, \"dois\", null]}', b'1010101010', 'd''e', 'x,z', 'fixo',"
      " " +
      texto + ", " + texto + ", UNHEX('" + TodosOsBytes() +
      "'), '');"
      "INSERT INTO tipos (id) VALUES (NULL);"
      "INSERT INTO tipos (ti, fl, db, v, bl, vb) VALUES (1, 1e-30, -1.5e300, 'ç', 0x00, 0x01FF);"
      "CREATE TABLE vazia (id INT PRIMARY KEY, nome VARCHAR(20));"
      "CREATE TABLE grande (id INT PRIMARY KEY, texto VARCHAR(100));"
      "INSERT INTO grande SELECT seq, CONCAT('linha numero ', seq, ' com algum texto a mais')"
      " FROM seq_1_to_" +
      std::to_string(AGrandes) +
      ";"
      "CREATE TABLE literais (id INT PRIMARY KEY, n DECIMAL(6,2), d DATE, txt VARCHAR(50),"
      " bl BLOB);"
      "INSERT INTO literais VALUES (1, -12.50, '2018-08-14', 'a''b\"c\\\\d', 0x01FF),"
      " (2, NULL, NULL, NULL, ''), (3, 0, '2000-01-01', CONCAT('x', CHAR(0), CHAR(10),"
      " CHAR(13), CHAR(26)), NULL);"
      "CREATE TABLE `order` (id INT PRIMARY KEY, `key` VARCHAR(10), `a b` INT, `1x` INT);"
      "INSERT INTO `order` VALUES (1, 'k', 2, 3);"
      "CREATE TABLE ocultas (id INT PRIMARY KEY, segredo INT INVISIBLE,"
      " dobro INT AS (id * 2) VIRTUAL);"
      "INSERT INTO ocultas (id, segredo) VALUES (1, 42), (2, 43);"
      "CREATE FUNCTION f_dobro(x INT) RETURNS INT DETERMINISTIC RETURN x * 2;"
      "CREATE PROCEDURE p_conta(OUT n INT)\nBEGIN\n  SELECT COUNT(*) INTO n FROM tipos;\nEND;"
      "CREATE TRIGGER trg_grande BEFORE INSERT ON grande FOR EACH ROW"
      " SET NEW.texto = UPPER(NEW.texto);"
      "CREATE VIEW v_b AS SELECT id, f_dobro(id) AS dobro FROM tipos;"
      "CREATE VIEW v_a AS SELECT id, dobro FROM v_b WHERE dobro > 0;");
}

std::string Executar(const TExecucao& A) {
  // The fixed clock makes the time stamp in the file name depend only on A.Momento.
  TRelogioFixo relogio(A.Momento);
  try {
    TvmBackupDataBase backup(relogio, A.Controle);
    backup.ArquivoHistorico = A.Historico;
    backup.AntesDeVerificar = A.AntesDeVerificar;
    backup.Remoto = A.Remoto;
    backup.OpcoesRemoto = A.OpcoesRemoto;
    backup.Cancelamento = A.Cancelamento;
    // An empty server, user or password, or port 0, falls back to the test server's own values.
    backup.Executar(A.NomeBackup, A.Servidor.empty() ? TServidorMariaDB::Host() : A.Servidor,
                    A.Usuario.empty() ? TServidorMariaDB::Usuario() : A.Usuario,
                    A.Senha.empty() ? TServidorMariaDB::Senha() : A.Senha, A.Banco,
                    A.Porta ? A.Porta : TServidorMariaDB::Porta(), A.Destino, A.Compactar,
                    TSenhaZip(A.SenhaZip, A.Criptografia), A.Manter, A.Identificador, A.MarcaTempo);
  } catch (const std::exception& e) {
    // Any std::exception becomes its message, so callers compare against "" for success.
    return e.what();
  }
  return "";
}

// The text is split only at CR LF, so a lone LF stays inside a line. Text left after the last CR
// LF is kept only when it is not empty: "a\r\nb\r\n" and "a\r\nb" both give {"a", "b"}.
std::vector<std::string> Linhas(const std::string& AArquivo) {
  std::string texto = LerBytes(AArquivo);
  std::vector<std::string> linhas;
  size_t inicio = 0;
  for (size_t fim; (fim = texto.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
    linhas.push_back(texto.substr(inicio, fim - inicio));
  if (inicio < texto.size()) linhas.push_back(texto.substr(inicio));
  return linhas;
}

std::vector<std::string> Entradas(const std::string& APasta) {
  std::vector<std::string> nomes;
  std::error_code erro;
  // The error_code form makes a missing folder give an empty list instead of throwing.
  for (const auto& e : fs::directory_iterator(APasta, erro))
    nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

std::string PastaTrabalho(const std::string& AChave) {
  // The path ends with '/', ready for appending file names.
  return TvmUtil::BuscarDiretorioTemporario() + "backup_mysql_database/" + AChave + "/";
}

// The command goes through the shell. --no-defaults keeps local option files out, and stdout and
// stderr both go to a file in a temporary folder that the function's own object owns. A non-zero
// status returns that output, or "mariadb failed" when the output is empty.
std::string Restaurar(const std::string& AArquivoSql) {
  TPastaTemporaria pasta;
  std::string saida = pasta / "saida.txt";
  std::string comando = "mariadb --no-defaults --socket='" + TServidorMariaDB::Socket() +
                        "' -uroot < '" + AArquivoSql + "' > '" + saida + "' 2>&1";
  if (std::system(comando.c_str()) == 0) return "";
  std::string texto = LerBytes(saida);
  return texto.empty() ? "mariadb failed" : texto;
}

std::vector<std::string> Somas(const std::string& ABanco) {
  std::vector<std::string> somas;
  // The Table_type filter leaves views out, since CHECKSUM TABLE applies to base tables.
  for (auto& linha : TServidorMariaDB::Consultar("SHOW FULL TABLES FROM `" + ABanco +
                                                 "` WHERE Table_type = 'BASE TABLE'")) {
    auto soma = TServidorMariaDB::Consultar("CHECKSUM TABLE `" + ABanco + "`.`" + linha[0] + "`");
    // Column 1 of the CHECKSUM TABLE row is the checksum. Sorting makes two calls comparable
    // whatever order the tables are listed in.
    somas.push_back(linha[0] + "=" + soma.at(0).at(1));
  }
  std::sort(somas.begin(), somas.end());
  return somas;
}

void UsarTemporarioProprio() {
  // The static folder is created on the first call and kept until the program ends, so later calls
  // point TMPDIR at the same place.
  static TPastaTemporaria pasta;
  ::setenv("TMPDIR", pasta.Caminho().c_str(), 1);
}

}  // namespace velmarith::testes
