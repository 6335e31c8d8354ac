// What a file backup leaves out without failing, and how it says so: a file
// written to during the run (never archived as a mix of versions), a stored
// file replaced by another one under its name (bytes, time and mode of one
// and the same version), files and folders the service may not read. The
// run ends "com avisos": a warning event naming each file, the history
// entry marked. Archives are read back by unzip and 7-Zip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ProgramaExterno.h"
#include "Apoio/ReceptorSyslog.h"
#include "Apoio/SemPrivilegioLeitura.h"
#include "Arquivos/BackupArquivos.h"
#include "Comum/IniFile.h"
#include "Estado/Andamento.h"

namespace velmarith {
namespace {

namespace fs = std::filesystem;
using testes::ExecutarPrograma;
using testes::GravarBytes;
using testes::LerBytes;
using testes::TPastaTemporaria;
using testes::TSemPrivilegioLeitura;

// One version of the rewritten file: every block says which version it is,
// so a mix of versions shows in the bytes.
std::string Bloco(unsigned AVersao, size_t ATamanho) {
  std::string linha = "versao " + std::to_string(AVersao) + " do arquivo vivo\n";
  std::string bloco;
  while (bloco.size() < ATamanho) bloco += linha;
  bloco.resize(ATamanho);
  return bloco;
}

struct TModo {
  const char* Nome;
  bool Compactar;
  bool Conteudo = false;  // a folder copy checked byte by byte
};
const TModo MODOS[] = {{"ZIP", true}, {"pasta", false}};

class AvisosBackup : public ::testing::Test {
 protected:
  TPastaTemporaria P;
  testes::TReceptorSyslog Receptor;
  TRelogioFixo Relogio{CriarDataHora(2024, 3, 10, 14, 30, 5)};
  std::string TmpAnterior;
  bool TinhaTmp = false;

  void SetUp() override {
    fs::create_directories(P / "origem/Dados");
    GravarBytes(P / "origem/Dados/fixo.txt", "fixo");
    fs::create_directories(P / "tmp");
    if (const char* t = std::getenv("TMPDIR")) TinhaTmp = true, TmpAnterior = t;
    ::setenv("TMPDIR", (P / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (TinhaTmp)
      ::setenv("TMPDIR", TmpAnterior.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  bool Executar(const TModo& AModo, TAndamento& AAndamento, const std::string& ASenha = "",
                TCriptografiaZip ACriptografia = TCriptografiaZip::Aes256) {
    const TSenhaZip senha(ASenha, ACriptografia);
    return ExecutarBackupArquivos("{ID}", "TAREFA", P / "origem/Dados", P / "destino",
                                  AModo.Compactar, senha, 0, "", "", false, Relogio,
                                  P / "history.ini", {AModo.Conteudo, {}}, {}, &AAndamento);
  }

  // The job's events: type and text.
  std::vector<std::pair<int, std::string>> Eventos() {
    std::vector<std::pair<int, std::string>> r;
    for (const auto& e : Receptor.ReceberTodos(std::chrono::milliseconds(50)))
      r.emplace_back(e.Tipo, e.Mensagem);
    return r;
  }

  // The backup as files: the archive extracted by AExtrair, or the folder.
  std::string Conteudo(const TModo& AModo, const std::string& ASenha, bool A7z = false) {
    if (!AModo.Compactar) return P / "destino/TAREFA";
    const std::string saida = P / (A7z ? "x7z" : "xunzip");
    fs::remove_all(saida);
    fs::create_directories(saida);
    const auto r = A7z ? testes::ExtrairCom7z(P / "destino/TAREFA.zip", ASenha, saida)
                       : testes::ExtrairComUnzip(P / "destino/TAREFA.zip", ASenha, saida);
    EXPECT_EQ(r.Codigo, 0) << r.Saida;
    return saida;
  }

  // A run "com avisos": made, with one warning event naming each of
  // ANomeados and the success event after it, the history entry marked.
  void ConferirComAvisos(const TAndamento& AAndamento, const std::vector<std::string>& ANomeados,
                         const std::string& AResumo) {
    const auto eventos = Eventos();
    ASSERT_EQ(eventos.size(), 2u);
    EXPECT_EQ(eventos[0].first, 2);
    for (const auto& nome : ANomeados)
      EXPECT_NE(eventos[0].second.find(nome), std::string::npos) << eventos[0].second;
    EXPECT_NE(eventos[0].second.find(AResumo), std::string::npos) << eventos[0].second;
    EXPECT_EQ(eventos[1].first, 4);
    EXPECT_EQ(eventos[1].second.rfind("Backup executado com avisos, ", 0), 0u) << eventos[1].second;
    EXPECT_EQ(AAndamento.Avisos, eventos[0].second);
    EXPECT_TRUE(AAndamento.Erro.empty()) << AAndamento.Erro;
    const TIniFile historico(P / "history.ini");
    const auto entradas = historico.ReadSubSections("{ID}");
    ASSERT_FALSE(entradas.empty());
    EXPECT_EQ(historico.ReadString(entradas.back(), "resultado", ""), "Com avisos");
    EXPECT_NE(historico.ReadString(entradas.back(), "avisos", "").find(AResumo), std::string::npos);
  }
};

// The file is rewritten in place, block after block, the whole time the job
// runs: every reading of it sees it change, so it is named and left out;
// were a version of it kept, it would be one version throughout. A folder
// copy checked byte by byte reads the file through memory, not in the
// kernel: the same holds.
TEST_F(AvisosBackup, ArquivoReescritoDuranteACopiaNuncaFicaMisturado) {
  constexpr size_t BLOCO = 64 << 10, BLOCOS = 512;  // 32 MiB
  const std::string vivo = P / "origem/Dados/vivo.log";
  const TModo modos[] = {MODOS[0], MODOS[1], {"pasta, conteúdo conferido", false, true}};
  for (const auto& modo : modos) {
    SCOPED_TRACE(modo.Nome);
    fs::remove_all(P / "destino");
    fs::remove(P / "history.ini");
    std::string inicial;
    for (size_t b = 0; b < BLOCOS; ++b) inicial += Bloco(0, BLOCO);
    GravarBytes(vivo, inicial);
    std::atomic<bool> parar{false};
    std::atomic<unsigned> versoes{0};
    std::thread escritor([&] {
      const int fd = ::open(vivo.c_str(), O_WRONLY);
      for (unsigned versao = 1; !parar; ++versao) {
        const std::string bloco = Bloco(versao, BLOCO);
        for (size_t b = 0; b < BLOCOS && !parar; ++b)
          ASSERT_EQ(::pwrite(fd, bloco.data(), BLOCO, static_cast<off_t>(b * BLOCO)),
                    static_cast<ssize_t>(BLOCO));
        versoes = versao;
      }
      ::close(fd);
    });
    TAndamento andamento;
    const bool feito = Executar(modo, andamento);
    parar = true;
    escritor.join();
    ASSERT_TRUE(feito) << andamento.Erro;
    EXPECT_GT(versoes.load(), 1u) << "the writer kept writing through the run";
    ConferirComAvisos(andamento, {vivo}, "1 arquivo(s) alterado(s) durante a leitura");
    const std::string copia = Conteudo(modo, "");
    EXPECT_EQ(LerBytes(copia + "/Dados/fixo.txt"), "fixo");
    if (fs::exists(copia + "/Dados/vivo.log")) {
      ADD_FAILURE() << "a file named as left out is in the backup";
      const std::string lido = LerBytes(copia + "/Dados/vivo.log");
      const std::string primeiro = lido.substr(0, BLOCO);
      for (size_t b = 0; b < BLOCOS; ++b)
        ASSERT_EQ(lido.compare(b * BLOCO, BLOCO, primeiro), 0) << "versions mixed at block " << b;
    }
  }
}

// Incompressible files are stored: their bytes are read a second time when
// the entry is written. Each is replaced by rename the whole time the job
// runs, by turns with one of another size, time and mode: every entry holds
// one version with that version's own time and mode, or it is named and
// left out. Under each encryption scheme, since a file written again is
// encrypted again.
TEST_F(AvisosBackup, ArquivoArmazenadoTrocadoPorOutroFicaComUmaSoVersao) {
  struct TVersao {
    std::string Bytes;
    mode_t Modo;
    time_t Quando;
  };
  const TVersao versoes[2] = {{testes::BytesAleatorios(6 << 20, 1), 0640, 1000000000},
                              {testes::BytesAleatorios(9 << 20, 2), 0604, 1100000000}};
  const std::vector<std::string> nomes = {"a.bin", "b.bin", "c.bin", "d.bin"};
  struct TCaso {
    const char* Nome;
    std::string Senha;
    TCriptografiaZip Criptografia;
  } casos[] = {{"sem senha", "", TCriptografiaZip::Aes256},
               {"AES", "s3nha", TCriptografiaZip::Aes256},
               {"tradicional", "s3nha", TCriptografiaZip::Tradicional}};
  auto gravar = [&](const std::string& ACaminho, const TVersao& AVersao) {
    GravarBytes(ACaminho, AVersao.Bytes);
    ::chmod(ACaminho.c_str(), AVersao.Modo);
    const timespec tempos[2] = {{AVersao.Quando, 0}, {AVersao.Quando, 0}};
    ::utimensat(AT_FDCWD, ACaminho.c_str(), tempos, 0);
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nome);
    fs::remove_all(P / "destino");
    for (const auto& n : nomes) gravar(P / ("origem/Dados/" + n), versoes[0]);
    std::atomic<bool> parar{false};
    std::atomic<unsigned> trocas{0};
    std::thread trocador([&] {
      for (unsigned vez = 1; !parar; ++vez) {
        for (const auto& n : nomes) {
          const std::string temporario = P / ("troca." + n);
          gravar(temporario, versoes[vez % 2]);
          ASSERT_EQ(::rename(temporario.c_str(), (P / ("origem/Dados/" + n)).c_str()), 0);
        }
        trocas = vez;
      }
    });
    TAndamento andamento;
    const bool feito = Executar({"ZIP", true}, andamento, c.Senha, c.Criptografia);
    parar = true;
    trocador.join();
    ASSERT_TRUE(feito) << andamento.Erro;
    EXPECT_GT(trocas.load(), 1u);
    const auto eventos = Eventos();
    ASSERT_FALSE(eventos.empty());
    // unzip reads no AES entries.
    for (bool sete : {false, true}) {
      if (!sete && c.Criptografia == TCriptografiaZip::Aes256 && !c.Senha.empty()) continue;
      SCOPED_TRACE(sete ? "7z" : "unzip");
      const std::string copia = Conteudo({"ZIP", true}, c.Senha, sete);
      for (const auto& n : nomes) {
        SCOPED_TRACE(n);
        const std::string arquivo = copia + "/Dados/" + n;
        if (!fs::exists(arquivo)) {
          EXPECT_NE(eventos[0].second.find(P / ("origem/Dados/" + n)), std::string::npos)
              << "left out without a word";
          continue;
        }
        const std::string lido = LerBytes(arquivo);
        const TVersao* v = lido == versoes[0].Bytes   ? &versoes[0]
                           : lido == versoes[1].Bytes ? &versoes[1]
                                                      : nullptr;
        ASSERT_NE(v, nullptr) << "no whole version: " << lido.size() << " bytes";
        struct stat info {};
        ASSERT_EQ(::stat(arquivo.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, v->Modo);
        EXPECT_EQ(info.st_mtime, v->Quando);
      }
    }
    EXPECT_EQ(ExecutarPrograma({"7zz", "t", "-p" + c.Senha, P / "destino/TAREFA.zip"}).Codigo, 0);
  }
}

// A file and a folder the service account may not read (mode 0000, the
// permission override taken from the running thread): passed over, named
// with the system's reason and counted; everything else is in the backup.
TEST_F(AvisosBackup, ArquivoEPastaSemLeituraSaoNomeadosEContados) {
  if (::geteuid() == 0) {
    __user_cap_header_struct cabecalho{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct dados[2]{};
    ASSERT_EQ(::syscall(SYS_capget, &cabecalho, dados), 0);
    if (!(dados[0].permitted & (1u << CAP_DAC_OVERRIDE)))
      GTEST_SKIP() << "root without the permission override: nothing to take away";
  }
  const std::string arquivo = P / "origem/Dados/fechado.txt";
  const std::string pasta = P / "origem/Dados/trancada";
  GravarBytes(arquivo, "fechado");
  fs::create_directories(pasta);
  GravarBytes(pasta + "/dentro.txt", "dentro");
  for (const auto& modo : MODOS) {
    SCOPED_TRACE(modo.Nome);
    fs::remove_all(P / "destino");
    fs::remove(P / "history.ini");
    ::chmod(arquivo.c_str(), 0);
    ::chmod(pasta.c_str(), 0);
    TAndamento andamento;
    bool feito = false;
    {
      TSemPrivilegioLeitura sem;
      feito = Executar(modo, andamento);
    }
    ::chmod(arquivo.c_str(), 0644);
    ::chmod(pasta.c_str(), 0755);
    ASSERT_TRUE(feito) << andamento.Erro;
    ConferirComAvisos(andamento, {arquivo + " (Permission denied)", pasta + " (Permission denied)"},
                      "2 arquivo(s) ou pasta(s) que não puderam ser lidos");
    const std::string copia = Conteudo(modo, "");
    EXPECT_EQ(LerBytes(copia + "/Dados/fixo.txt"), "fixo");
    EXPECT_FALSE(fs::exists(copia + "/Dados/fechado.txt"));
    EXPECT_FALSE(fs::exists(copia + "/Dados/trancada/dentro.txt"));
  }
}

// Without anything left out the run is a plain success: no warning.
TEST_F(AvisosBackup, SemNadaDeForaNaoHaAviso) {
  for (const auto& modo : MODOS) {
    SCOPED_TRACE(modo.Nome);
    fs::remove(P / "history.ini");
    TAndamento andamento;
    ASSERT_TRUE(Executar(modo, andamento));
    const auto eventos = Eventos();
    ASSERT_EQ(eventos.size(), 1u);
    EXPECT_EQ(eventos[0].first, 4);
    EXPECT_EQ(eventos[0].second.rfind("Backup executado com sucesso, ", 0), 0u);
    EXPECT_TRUE(andamento.Avisos.empty());
    const TIniFile historico(P / "history.ini");
    EXPECT_EQ(historico.ReadString("{ID}\\0", "resultado", "ausente"), "ausente");
  }
}

}  // namespace
}  // namespace velmarith
