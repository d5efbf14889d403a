#include "platform/os/Md5.h"

#include <openssl/evp.h>

namespace platform::os {

Md5Digest md5(const void* data, size_t size) {
  Md5Stream s;
  s.update(data, size);
  return s.finish();
}

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr);
}

Md5Stream::~Md5Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5Stream::update(const void* data, size_t size) {
  if (size > 0) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}

Md5Digest Md5Stream::finish() {
  Md5Digest out{};
  unsigned int len = 0;
  auto* c = static_cast<EVP_MD_CTX*>(ctx_);
  EVP_DigestFinal_ex(c, out.data(), &len);
  EVP_DigestInit_ex(c, EVP_md5(), nullptr);
  return out;
}

}  // namespace platform::os
