#pragma once
// The client of S3-compatible object storage (AWS, MinIO, Ceph RGW, Wasabi,
// B2's S3 interface): HTTPS only, requests signed with AWS Signature V4,
// path-style or virtual-host addressing.

#include "Remoto/ClienteRemoto.h"
#include "Remoto/CurlRemoto.h"

namespace velmarith::remoto {

struct TEnvioInacabado {
  std::string Chave;  // the object key, entities undone
  std::string Id;     // the upload id
};

// The uploads of a ListMultipartUploads answer and, when it is cut short,
// the markers of the next page (empty otherwise).
std::vector<TEnvioInacabado> LerEnviosInacabados(const std::string& AXml,
                                                 std::string& AProximaChave,
                                                 std::string& AProximoId);

class TClienteS3 final : public TClienteRemoto {
 public:
  // Every copy but an empty one goes as a multipart upload, in parts of
  // this size (more when the file would need over 10,000 parts): the object
  // exists only once the upload is completed, whatever the server does with
  // a request cut short. Each part's ETag is checked against its MD5.
  static constexpr int64_t TAMANHO_PARTE = 16 * 1024 * 1024;

  TClienteS3(TDestinoRemoto ADestino, TOpcoesEnvio AOpcoes);
  void Enviar(const std::string& AArquivo, const std::string& ANome) override;
  // ListObjectsV2 page by page. A server that gives back a continuation
  // token it gave before raises EFalhaRemota (not transient).
  std::vector<TArquivoRemoto> Listar() override;
  void Excluir(const std::string& ANome) override;
  // ListMultipartUploads under the prefix, then AbortMultipartUpload of each
  // accepted name directly in it. A server without the listing (HTTP 501,
  // NotImplemented) keeps none to discard. Markers the server gave before
  // end the listing: what it found so far is discarded.
  void DescartarEnviosInacabados(const std::function<bool(const std::string&)>& ADaTarefa) override;
  std::string Local(const std::string& ANome) const override;

 private:
  std::string Chave(const std::string& ANome) const { return FPrefixo + ANome; }
  // The URL of an object key (empty: the bucket) with an already sorted and
  // encoded query.
  std::string Url(const std::string& AChave, const std::string& AConsulta = "") const;
  void EnviarInteiro(const std::string& AArquivo, const std::string& ANome);
  void EnviarEmPartes(const std::string& AArquivo, const std::string& ANome, int64_t ATamanho);
  int64_t TamanhoRemoto(const std::string& ANome);

  TDestinoRemoto FDestino;
  TOpcoesEnvio FOpcoes;
  TConexoesCurl FConexoes = NovasConexoes();
  std::string FPrefixo;  // "" or the folder ending with "/"
};

}  // namespace velmarith::remoto
