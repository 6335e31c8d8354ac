// S3's unfinished multipart uploads: the listing as AWS documents it, and a
// server without the listing (s3rver answers NotImplemented) where the copy
// still goes. Listings whose server gives back a marker it gave before.
#include <gtest/gtest.h>

#include "Apoio/PastaTemporaria.h"
#include "Apoio/ServidorRespostasS3.h"
#include "Apoio/ServidoresRemotos.h"
#include "Remoto/ClienteS3.h"
#include "Remoto/CopiaExterna.h"
#include "Remoto/CurlRemoto.h"

namespace velmarith::remoto {
namespace {

// Feeds the parser well-formed uploads followed by malformed ones: an Upload with an empty Key,
// one without UploadId and one cut off mid-tag. The expectations require only the two complete
// entries back, with the &amp;, &lt; and &gt; entities decoded in both keys and ids.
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
  // chave and id are out-parameters that receive the NextKeyMarker and NextUploadIdMarker values,
  // the pair a follow-up page request is built from.
  std::string chave, id;
  const auto envios = LerEnviosInacabados(xml, chave, id);
  ASSERT_EQ(envios.size(), 2u);
  EXPECT_EQ(envios[0].Chave, "erp/VENDAS_20260101_000000.zip");
  EXPECT_EQ(envios[0].Id, "VXBsb2FkIElE");
  EXPECT_EQ(envios[1].Chave, "erp/A&B <1>.zip");
  EXPECT_EQ(envios[1].Id, "id&2");
  EXPECT_EQ(chave, "erp/VENDAS_20260102_000000.zip");
  EXPECT_EQ(id, "id&2");
  // Both out-parameters still hold the previous call's markers here; a page with IsTruncated false
  // and no Next* elements must overwrite them with empty strings rather than leave them as they
  // were.
  LerEnviosInacabados("<IsTruncated>false</IsTruncated>", chave, id);
  EXPECT_EQ(chave + id, "");
}

// The same parser on indented XML whose uploads carry nested Initiator and Owner blocks with their
// own ID elements, which must not be taken for an upload's Key or UploadId.
TEST(ClienteS3, ListaDeEnviosInacabadosComoAwsDocumenta) {
  // AWS's own example answer (ListMultipartUploads, API reference), laid
  // out as printed there.
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<ListMultipartUploadsResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">
  <Bucket>bucket</Bucket>
  <KeyMarker></KeyMarker>
  <UploadIdMarker></UploadIdMarker>
  <NextKeyMarker>my-movie.m2ts</NextKeyMarker>
  <NextUploadIdMarker>YW55IGlkZWEgd2h5IGVsdmluZydzIHVwbG9hZCBmYWlsZWQ</NextUploadIdMarker>
  <MaxUploads>3</MaxUploads>
  <IsTruncated>true</IsTruncated>
  <Upload>
    <Key>my-divisor</Key>
    <UploadId>XMgbGlrZSBlbHZpbmcncyBub3QgaGF2aW5nIG11Y2ggbHVjaw</UploadId>
    <Initiator>
      <ID>arn:aws:iam::111122223333:user/user1-11111a31-17b5-4fb7-9df5-b111111f13de</ID>
      <DisplayName>user1-11111a31-17b5-4fb7-9df5-b111111f13de</DisplayName>
    </Initiator>
    <Owner>
      <ID>75aa57f09aa0c8caeab4f8c24e99d10f8e7faeebf76c078efc7c6caea54ba06a</ID>
      <DisplayName>OwnerDisplayName</DisplayName>
    </Owner>
    <StorageClass>REDUCED_REDUNDANCY</StorageClass>
    <Initiated>2010-11-10T20:48:33.000Z</Initiated>
  </Upload>
  <Upload>
    <Key>my-movie.m2ts</Key>
    <UploadId>VXBsb2FkIElEIGZvciBlbHZpbmcncyBteS1tb3ZpZS5tMnRzIHVwbG9hZA</UploadId>
    <Initiator>
      <ID>b1d16700c70b0b05597d7acd6a3f92be</ID>
      <DisplayName>InitiatorDisplayName</DisplayName>
    </Initiator>
    <Owner>
      <ID>b1d16700c70b0b05597d7acd6a3f92be</ID>
      <DisplayName>OwnerDisplayName</DisplayName>
    </Owner>
    <StorageClass>STANDARD</StorageClass>
    <Initiated>2010-11-10T20:48:33.000Z</Initiated>
  </Upload>
</ListMultipartUploadsResult>)";
  std::string chave, id;
  const auto envios = LerEnviosInacabados(xml, chave, id);
  ASSERT_EQ(envios.size(), 2u);
  EXPECT_EQ(envios[0].Chave, "my-divisor");
  EXPECT_EQ(envios[0].Id, "XMgbGlrZSBlbHZpbmcncyBub3QgaGF2aW5nIG11Y2ggbHVjaw");
  EXPECT_EQ(envios[1].Chave, "my-movie.m2ts");
  // The markers come from NextKeyMarker and NextUploadIdMarker, not from the empty KeyMarker and
  // UploadIdMarker near the top.
  EXPECT_EQ(chave, "my-movie.m2ts");
  EXPECT_EQ(id, "YW55IGlkZWEgd2h5IGVsdmluZydzIHVwbG9hZCBmYWlsZWQ");
}

// Pages of ListObjectsV2 and ListMultipartUploads whose server gives back a
// marker it already gave: the same one on the next page, or the first one
// again two pages on.
struct TMarcaRepetida {
  // Names the instance; the name generator at INSTANTIATE_TEST_SUITE_P turns it into the test's
  // suffix.
  const char* Caso;
  bool Ciclo;  // A, B, A rather than A, A
};

class ClienteS3MarcaRepetida : public testing::TestWithParam<TMarcaRepetida> {};

// Every page claims IsTruncated true and holds one key under erp/, so nothing but repeat detection
// can end the listing.
std::string PaginaObjetos(const std::string& AChave, const std::string& AProxima) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult "
         "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>copias</Name>"
         "<Prefix>erp/</Prefix><KeyCount>1</KeyCount><MaxKeys>1</MaxKeys>"
         "<Delimiter>/</Delimiter><IsTruncated>true</IsTruncated><Contents><Key>erp/" +
         AChave +
         "</Key><Size>5</Size><StorageClass>STANDARD</StorageClass></Contents>"
         "<NextContinuationToken>" +
         AProxima + "</NextContinuationToken></ListBucketResult>";
}

// Ciclo false: page one hands token "1/ZmlsZTE=", page two hands it again. Ciclo true: page one
// gives "1/ZmlsZTE=", page two "2", page three "1/ZmlsZTE=" again. Either way the repeated token
// is the one named in the error.
TEST_P(ClienteS3MarcaRepetida, ListagemDeObjetosFalhaEmVezDeGirar) {
  testes::TServidorRespostasS3 servidor;
  const std::string fim = "delimiter=%2F&list-type=2&prefix=erp%2F";
  servidor.Responder(fim, PaginaObjetos("A.zip", "1/ZmlsZTE="));
  // The token sent back appears percent-encoded in the query, with / as %2F and = as %3D.
  servidor.Responder("continuation-token=1%2FZmlsZTE%3D&" + fim,
                     PaginaObjetos("B.zip", GetParam().Ciclo ? "2" : "1/ZmlsZTE="));
  servidor.Responder("continuation-token=2&" + fim, PaginaObjetos("C.zip", "1/ZmlsZTE="));
  TOpcoesEnvio opcoes;
  // A single attempt keeps retries out of the test.
  opcoes.Tentativas = 1;
  const auto cliente = CriarClienteRemoto(servidor.Destino("erp"), opcoes);
  try {
    cliente->Listar();
    // Reaching this line means Listar returned normally despite the repeated marker, which fails
    // the test.
    FAIL() << "a listagem que não avança terminou sem erro";
  } catch (const EFalhaRemota& e) {
    // The repeat must be reported as non-transient, so it is not classed as a passing fault.
    EXPECT_FALSE(e.Transitoria());
    EXPECT_NE(std::string(e.what()).find("repetiu a marca de continuação \"1/ZmlsZTE=\""),
              std::string::npos)
        << e.what();
  }
}

// Each upload's id is "u-" plus its key, and NextUploadIdMarker is "id-" plus the next key marker,
// so each follow-up query can be written out in advance.
std::string PaginaEnvios(const std::string& AChave, const std::string& AProxima) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListMultipartUploadsResult "
         "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Bucket>copias</Bucket>"
         "<NextKeyMarker>" +
         AProxima + "</NextKeyMarker><NextUploadIdMarker>id-" + AProxima +
         "</NextUploadIdMarker><Prefix>erp/</Prefix><MaxUploads>1</MaxUploads>"
         "<IsTruncated>true</IsTruncated><Upload><Key>" +
         AChave + "</Key><UploadId>u-" + AChave +
         "</UploadId><StorageClass>STANDARD</StorageClass></Upload></ListMultipartUploadsResult>";
}

// Unlike the object listing, this scan must end without throwing, since nothing here catches an
// exception.
TEST_P(ClienteS3MarcaRepetida, VarreduraDeEnviosInacabadosTermina) {
  // Every page's upload is asked about, each once; none is the task's, so
  // nothing is aborted.
  testes::TServidorRespostasS3 servidor;
  servidor.Responder("prefix=erp%2F&uploads=", PaginaEnvios("erp/A.zip", "erp/sub/A.zip"));
  servidor.Responder(
      "key-marker=erp%2Fsub%2FA.zip&prefix=erp%2F&upload-id-marker=id-erp%2Fsub%2FA.zip&uploads=",
      PaginaEnvios("erp/B.zip", GetParam().Ciclo ? "erp/sub/B.zip" : "erp/sub/A.zip"));
  servidor.Responder(
      "key-marker=erp%2Fsub%2FB.zip&prefix=erp%2F&upload-id-marker=id-erp%2Fsub%2FB.zip&uploads=",
      PaginaEnvios("erp/C.zip", "erp/sub/A.zip"));
  TOpcoesEnvio opcoes;
  opcoes.Tentativas = 1;
  const auto cliente = CriarClienteRemoto(servidor.Destino("erp"), opcoes);
  std::vector<std::string> perguntados;
  // The callback receives names with the erp/ prefix removed, as the expected lists show.
  cliente->DescartarEnviosInacabados([&](const std::string& ANome) {
    perguntados.push_back(ANome);
    return false;
  });
  const std::vector<std::string> esperados =
      GetParam().Ciclo ? std::vector<std::string>{"A.zip", "B.zip", "C.zip"}
                       : std::vector<std::string>{"A.zip", "B.zip"};
  EXPECT_EQ(perguntados, esperados);
}

// The lambda gives the two instances the suffixes MesmaMarca and CicloDeDuas.
INSTANTIATE_TEST_SUITE_P(Marcas, ClienteS3MarcaRepetida,
                         testing::Values(TMarcaRepetida{"MesmaMarca", false},
                                         TMarcaRepetida{"CicloDeDuas", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Caso); });

// Runs the whole copy through EnviarCopiaExterna with a callback that answers true for every name;
// no exception may escape, so the failing unfinished-upload listing must not fail the copy.
TEST(ClienteS3, ServidorSemListaDeEnviosInacabados) {
  testes::TPastaTemporaria local;
  testes::TServidorS3 servidor;
  testes::GravarBytes(local / "VENDAS_20260101_000000.zip", "dados");
  TOpcoesEnvio opcoes;
  opcoes.Tentativas = 1;
  EnviarCopiaExterna(
      servidor.Destino("erp"), local / "VENDAS_20260101_000000.zip", 2,
      [](const std::string&) { return true; }, opcoes);
  // The uploaded archive is the only object left under erp.
  EXPECT_EQ(servidor.Arquivos("erp"), std::vector<std::string>{"VENDAS_20260101_000000.zip"});
}

}  // namespace
}  // namespace velmarith::remoto
