// Fuzzes the signature line parser and the streaming verifier of signed
// manifests, fed in blocks of fuzzed sizes.
//
// Mode 0 parses the input as one line: an accepted line must be the one
// spelling the formatter gives its fields. Mode 1 verifies the input as a
// manifest: the verdict must not depend on the block sizes, and nothing
// unsigned by the trusted key may pass. Mode 2 signs the input as content
// and flips one byte of the result at a fuzzed place: the signed manifest
// must pass in any blocks, the altered one never.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "quen_trust/manifest_ed25519.h"
#include "quen_trust/manifest_signature_line.h"
#include "quen_trust/manifest_signature_verifier.h"
#include "quen_trust/manifest_signer.h"

namespace {

const int64_t kNow = 1800000000;
const char kManifestName[] = "manifest_macos_executables.txt.gz";

struct Signing {
  Signing() : key(manifest_ed25519_generate()) {
    if (key == nullptr || !manifest_ed25519_public_key(key, &trusted)) abort();
  }
  EVP_PKEY* key;
  manifest_public_key trusted;
};

Signing& signing() {
  static Signing* once = new Signing();
  return *once;
}

// Verifies text in blocks whose sizes come from sizes (count of them; none:
// one block).
manifest_signature_result verify(const std::string& text, const uint8_t* sizes, size_t count, int64_t highest) {
  manifest_signature_verifier verifier;
  if (!verifier.start(&signing().trusted, 1, {kManifestName, kNow, highest, -1})) abort();
  size_t at = 0;
  for (size_t i = 0; at < text.size(); ++i) {
    size_t block = count ? 1 + sizes[i % count] : text.size();
    if (block > text.size() - at) block = text.size() - at;
    int going = verifier.feed(text.data() + at, block);
    if (going != 0 && going != 1) abort();
    at += block;
  }
  return verifier.finish();
}

void check_line(const std::string& line) {
  manifest_signature_fields fields;
  if (manifest_signature_line_parse(line.data(), line.size(), &fields) != MANIFEST_SIGNATURE_LINE_OK) return;
  Buffer again;
  manifest_signature_line_format(fields, &again);
  if (line + "\n" != again.text) abort();
}

void check_text(const std::string& text, const uint8_t* sizes, size_t count) {
  manifest_signature_result whole = verify(text, nullptr, 0, 0);
  if (whole == MANIFEST_SIGNATURE_OK) abort();
  if (verify(text, sizes, count, 0) != whole) abort();
}

void check_signed(const std::string& content, const uint8_t* sizes, size_t count, uint64_t serial, size_t flip) {
  Buffer line;
  int64_t serial_value = static_cast<int64_t>(serial >> 1) | 1;
  const manifest_signature_lines which =
      serial & 1 ? manifest_signature_lines::current : manifest_signature_lines::with_previous_release;
  if (!manifest_sign(signing().key, {kManifestName, serial_value, kNow, kNow + 1}, which, content.data(), content.size(),
                     &line)) {
    abort();
  }
  std::string text = line.text + content;
  if (verify(text, sizes, count, serial_value) != MANIFEST_SIGNATURE_OK) abort();
  text[flip % text.size()] ^= static_cast<char>(1 + flip / text.size() % 255);
  if (verify(text, sizes, count, 0) == MANIFEST_SIGNATURE_OK) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 + sizeof(uint64_t) + sizeof(uint32_t)) return 0;
  const int mode = data[0] % 3;
  const size_t count = data[1] % 8;
  uint64_t serial;
  uint32_t flip;
  memcpy(&serial, data + 2, sizeof(serial));
  memcpy(&flip, data + 2 + sizeof(serial), sizeof(flip));
  const size_t head = 2 + sizeof(serial) + sizeof(flip);
  if (size < head + count) return 0;
  const uint8_t* sizes = data + head;
  std::string payload(reinterpret_cast<const char*>(data + head + count), size - head - count);
  if (mode == 0) check_line(payload);
  if (mode == 1) check_text(payload, sizes, count);
  if (mode == 2) check_signed(payload, sizes, count, serial, flip);
  return 0;
}
