#include "quen_trust/manifest_signature_line.h"

#include <stdio.h>
#include <string.h>

#include "quen_core/quen_base64.h"
#include "quen_trust/manifest_text_codes.h"

namespace {

const char kTag[] = "#tessel-signature";
const char kVersion[] = " v1 ";

// Takes the length bytes of a field's value into fields; 1 when valid.
typedef int (*field_take)(const char* value, size_t length, manifest_signature_fields* fields);

bool is_lower_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Copies value into out (digits + 1 bytes) when it is exactly digits
// lower-case hexadecimal digits.
int take_hex(const char* value, size_t length, size_t digits, char* out) {
  if (length != digits) return 0;
  for (size_t i = 0; i < length; ++i) {
    if (!is_lower_hex_digit(value[i])) return 0;
  }
  memcpy(out, value, length);
  out[length] = '\0';
  return 1;
}

int take_key(const char* value, size_t length, manifest_signature_fields* fields) {
  return take_hex(value, length, sizeof(fields->key_id) - 1, fields->key_id);
}

int take_serial(const char* value, size_t length, manifest_signature_fields* fields) {
  return manifest_decode_decimal(value, length, 1, &fields->serial);
}

int take_expires(const char* value, size_t length, manifest_signature_fields* fields) {
  return manifest_decode_decimal(value, length, 0, &fields->expires);
}

int take_sha256(const char* value, size_t length, manifest_signature_fields* fields) {
  return take_hex(value, length, sizeof(fields->sha256) - 1, fields->sha256);
}

int take_signature(const char* value, size_t length, manifest_signature_fields* fields) {
  return manifest_decode_base64(value, length, fields->signature, manifest_signature_fields::kSignatureBytes);
}

struct field_rule {
  const char* name;  // with its '='
  field_take take;
};

const field_rule kFields[] = {
    {"key=", take_key},       {"serial=", take_serial}, {"expires=", take_expires},
    {"sha256=", take_sha256}, {"sig=", take_signature},
};
const size_t kFieldCount = sizeof(kFields) / sizeof(kFields[0]);
enum field_index { kKey, kSerial, kExpires, kSha256, kSignature };

void append_field(Buffer* out, field_index index, const char* value) {
  if (index != kKey) out->append_char(' ');
  out->append(kFields[index].name);
  out->append(value);
}

void append_number(Buffer* out, field_index index, int64_t number) {
  char digits[24];
  snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(number));
  append_field(out, index, digits);
}

}  // namespace

// One state per position of the line: the tag that tells a signature line
// from any other comment, the version, then each field's name and value in
// their fixed order.
manifest_signature_line_result manifest_signature_line_parse(const char* line, size_t length,
                                                             manifest_signature_fields* fields) {
  enum { sw_tag, sw_version, sw_name, sw_value } state = sw_tag;
  size_t matched = 0;
  size_t field = 0;
  size_t value_start = 0;
  for (size_t i = 0; i <= length; ++i) {
    const bool end = i == length;
    const char c = end ? '\0' : line[i];
    switch (state) {
      case sw_tag:
        if (end || c != kTag[matched]) return MANIFEST_SIGNATURE_LINE_ABSENT;
        if (kTag[++matched] != '\0') break;
        if (length > kManifestSignatureLineMost) return MANIFEST_SIGNATURE_LINE_MALFORMED;
        state = sw_version;
        matched = 0;
        break;
      case sw_version:
        if (end || c != kVersion[matched]) return MANIFEST_SIGNATURE_LINE_MALFORMED;
        if (kVersion[++matched] != '\0') break;
        state = sw_name;
        matched = 0;
        break;
      case sw_name:
        if (end || c != kFields[field].name[matched]) return MANIFEST_SIGNATURE_LINE_MALFORMED;
        if (kFields[field].name[++matched] != '\0') break;
        state = sw_value;
        value_start = i + 1;
        break;
      case sw_value:
        if (!end && c != ' ') break;
        if (!kFields[field].take(line + value_start, i - value_start, fields)) {
          return MANIFEST_SIGNATURE_LINE_MALFORMED;
        }
        if (++field == kFieldCount || end) {
          return field == kFieldCount && end ? MANIFEST_SIGNATURE_LINE_OK : MANIFEST_SIGNATURE_LINE_MALFORMED;
        }
        state = sw_name;
        matched = 0;
        break;
    }
  }
  return MANIFEST_SIGNATURE_LINE_MALFORMED;
}

void manifest_signature_line_format(const manifest_signature_fields& fields, Buffer* out) {
  out->append(kTag);
  out->append(kVersion);
  append_field(out, kKey, fields.key_id);
  append_number(out, kSerial, fields.serial);
  append_number(out, kExpires, fields.expires);
  append_field(out, kSha256, fields.sha256);
  Buffer signature;
  base64_encode(&signature, fields.signature, manifest_signature_fields::kSignatureBytes);
  append_field(out, kSignature, signature.text);
  out->append_char('\n');
}

void manifest_signature_statement(const manifest_signature_fields& fields, Buffer* out) {
  char text[256];
  snprintf(text, sizeof(text), "tessel manifest v1\nkey %s\nserial %lld\nexpires %lld\nsha256 %s\n", fields.key_id,
           static_cast<long long>(fields.serial), static_cast<long long>(fields.expires), fields.sha256);
  out->append(text);
}
