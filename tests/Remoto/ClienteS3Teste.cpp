// S3's unfinished multipart uploads: the listing as AWS documents it, and a
// server without the listing (s3rver answers NotImplemented) where the copy
// still goes.
#include <gtest/gtest.h>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServidoresRemotos.h"
#include "Remoto/ClienteS3.h"
#include "Remoto/CopiaExterna.h"

namespace velmarith::remoto {
namespace {

TEST(ClienteS3, ListaDeEnviosInacabados) {
  // The shape of AWS's ListMultipartUploads answer, cut short after two.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<ListMultipartUploadsResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
      "<Bucket>copias</Bucket><KeyMarker></KeyMarker><UploadIdMarker></UploadIdMarker>"
      "<NextKeyMarker>erp/VENDAS_20260102_000000.zip</NextKeyMarker>"
      "<NextUploadIdMarker>id&amp;2</NextUploadIdMarker><Prefix>erp/</Prefix>"
      "<MaxUploads>2</MaxUploads><IsTruncated>true</IsTruncated>"
      "<Upload><Key>erp/VENDAS_20260101_000000.zip</Key><UploadId>VXBsb2FkIElE</UploadId>"
      "<Initiator><ID>x</ID></Initiator><StorageClass>STANDARD</StorageClass></Upload>"
      "<Upload><Key>erp/A&amp;B &lt;1&gt;.zip</Key><UploadId>id&amp;2</UploadId></Upload>"
      "<Upload><Key></Key><UploadId>sem-chave</UploadId></Upload>"
      "<Upload><Key>erp/sem-id.zip</Key></Upload>"
      "<Upload><Key>erp/cortado.zip</Key><UploadId>x";
  std::string chave, id;
  const auto envios = LerEnviosInacabados(xml, chave, id);
  ASSERT_EQ(envios.size(), 2u);
  EXPECT_EQ(envios[0].Chave, "erp/VENDAS_20260101_000000.zip");
  EXPECT_EQ(envios[0].Id, "VXBsb2FkIElE");
  EXPECT_EQ(envios[1].Chave, "erp/A&B <1>.zip");
  EXPECT_EQ(envios[1].Id, "id&2");
  EXPECT_EQ(chave, "erp/VENDAS_20260102_000000.zip");
  EXPECT_EQ(id, "id&2");
  LerEnviosInacabados("<IsTruncated>false</IsTruncated>", chave, id);
  EXPECT_EQ(chave + id, "");
}

TEST(ClienteS3, ServidorSemListaDeEnviosInacabados) {
  testes::TPastaTemporaria local;
  testes::TServidorS3 servidor;
  testes::GravarBytes(local / "VENDAS_20260101_000000.zip", "dados");
  TOpcoesEnvio opcoes;
  opcoes.Tentativas = 1;
  EnviarCopiaExterna(
      servidor.Destino("erp"), local / "VENDAS_20260101_000000.zip", 2,
      [](const std::string&) { return true; }, opcoes);
  EXPECT_EQ(servidor.Arquivos("erp"), std::vector<std::string>{"VENDAS_20260101_000000.zip"});
}

}  // namespace
}  // namespace velmarith::remoto
