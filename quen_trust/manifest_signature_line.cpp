/*
 * Parses, formats and states the fields of a manifest's signature line. Each version has a
 * null-ended table of field rules in a fixed order: the parser walks the line byte by byte through
 * a state machine and hands each value to its rule's take function, the formatter writes the same
 * fields in the same order, and the statement sets out the fields without the signature as lines
 * of text. Version 1 lacks the manifest and signed fields, which the parser clears for it.
 */
#include "quen_trust/manifest_signature_line.h"

#include <stdio.h>
#include <string.h>

#include "quen_core/quen_base64.h"
#include "quen_core/quen_hex.h"
#include "quen_trust/manifest_text_codes.h"

namespace {

const char kTag[] = "#tessel-signature";
// The version's text: kVersionHead, its digit, a blank.
const char kVersionHead[] = " v";

// Takes the length bytes of a field's value into fields; 1 when valid.
typedef int (*field_take)(const char* value, size_t length, manifest_signature_fields* fields);

// Copies value into out (digits + 1 bytes) when it is exactly digits
// lower-case hexadecimal digits.
int take_hex(const char* value, size_t length, size_t digits, char* out) {
  // The output buffer's size less its terminator sets digits, so a value one digit short or long
  // is refused before its digits are checked.
  if (length != digits || !quen_is_lower_hex_text(value, length)) return 0;
  memcpy(out, value, length);
  out[length] = '\0';
  return 1;
}

int take_key(const char* value, size_t length, manifest_signature_fields* fields) {
  return take_hex(value, length, sizeof(fields->key_id) - 1, fields->key_id);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '/';
}

int take_manifest(const char* value, size_t length, manifest_signature_fields* fields) {
  // An empty name, one longer than kManifestSignedNameMost, or one that starts at '/' is refused
  // before any byte is copied.
  if (length == 0 || length > kManifestSignedNameMost || value[0] == '/') return 0;
  for (size_t i = 0; i < length; ++i) {
    if (!is_name_char(value[i])) return 0;
  }
  memcpy(fields->manifest, value, length);
  fields->manifest[length] = '\0';
  return 1;
}

int take_signed(const char* value, size_t length, manifest_signature_fields* fields) {
  return manifest_decode_decimal(value, length, 0, &fields->signed_at);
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

// The rule's take function checks and stores a value only for its own field.
struct field_rule {
  const char* name;  // with its '='
  field_take take;
};

// Each name carries its '=', so matching the name also matches the separator.
const field_rule kKey = {"key=", take_key};
const field_rule kManifest = {"manifest=", take_manifest};
const field_rule kSerial = {"serial=", take_serial};
const field_rule kSigned = {"signed=", take_signed};
const field_rule kExpires = {"expires=", take_expires};
const field_rule kSha256 = {"sha256=", take_sha256};
const field_rule kSignature = {"sig=", take_signature};

// The order here is the one the parser demands and the formatter writes; version 1 has no
// manifest= and no signed=.
const field_rule* const kFieldsV1[] = {&kKey, &kSerial, &kExpires, &kSha256, &kSignature, nullptr};
const field_rule* const kFieldsV2[] = {&kKey,     &kManifest, &kSerial,    &kSigned,
                                       &kExpires, &kSha256,   &kSignature, nullptr};

// The fields of version, in their order, ending in null; null for a
// version without a line.
const field_rule* const* fields_of(int version) {
  // Any other digit, 0 or 3 for example, gives null, and the parser calls the line malformed.
  return version == 1 ? kFieldsV1 : version == 2 ? kFieldsV2 : nullptr;
}

void append_field(Buffer* out, const field_rule& rule, const char* value) {
  // Exactly one blank precedes each field, as the parser expects between fields.
  out->append_char(' ');
  out->append(rule.name);
  out->append(value);
}

void append_number(Buffer* out, const field_rule& rule, int64_t number) {
  char digits[24];
  // 24 bytes hold any int64 in decimal with its sign and terminator.
  snprintf(digits, sizeof(digits), "%lld", static_cast<long long>(number));
  append_field(out, rule, digits);
}

}  // namespace

// One state per position of the line: the tag that tells a signature line
// from any other comment, the version's head, digit and blank, then each
// field's name and value in the version's fixed order.
manifest_signature_line_result manifest_signature_line_parse(const char* line, size_t length,
                                                             manifest_signature_fields* fields) {
  enum { sw_tag, sw_version_head, sw_version_digit, sw_version_end, sw_name, sw_value } state = sw_tag;
  size_t matched = 0;
  const field_rule* const* field = nullptr;
  size_t value_start = 0;
  // The loop runs one step past the last byte so that the end of the line is handled as its own
  // event, which closes the last value.
  for (size_t i = 0; i <= length; ++i) {
    const bool end = i == length;
    const char c = end ? '\0' : line[i];
    switch (state) {
      case sw_tag:
        // Until the whole tag has matched, any difference means the line is some other comment:
        // ABSENT, not MALFORMED.
        if (end || c != kTag[matched]) return MANIFEST_SIGNATURE_LINE_ABSENT;
        if (kTag[++matched] != '\0') break;
        // The length limit is tested only once the tag matched, so a long line of any other kind
        // stays ABSENT.
        if (length > kManifestSignatureLineMost) return MANIFEST_SIGNATURE_LINE_MALFORMED;
        state = sw_version_head;
        matched = 0;
        break;
      case sw_version_head:
        if (end || c != kVersionHead[matched]) return MANIFEST_SIGNATURE_LINE_MALFORMED;
        if (kVersionHead[++matched] == '\0') state = sw_version_digit;
        break;
      case sw_version_digit:
        // c - '0' is taken before end is tested; at the end c is '\0', which gives -48 and a null
        // table, and both lead to MALFORMED.
        field = fields_of(c - '0');
        if (end || field == nullptr) return MANIFEST_SIGNATURE_LINE_MALFORMED;
        fields->version = c - '0';
        // A version 1 line brings no manifest or signed field, so these get defined empty values
        // here.
        fields->manifest[0] = '\0';
        fields->signed_at = 0;
        state = sw_version_end;
        break;
      case sw_version_end:
        // A blank must follow the digit, so " v12" or a line that stops after the digit is
        // malformed.
        if (c != ' ') return MANIFEST_SIGNATURE_LINE_MALFORMED;
        state = sw_name;
        matched = 0;
        break;
      case sw_name:
        // Names must come exactly in the table's order: a field reordered, left out or added fails
        // here.
        if (end || c != (*field)->name[matched]) return MANIFEST_SIGNATURE_LINE_MALFORMED;
        if ((*field)->name[++matched] != '\0') break;
        state = sw_value;
        // The value begins just after the '=' that completed the name.
        value_start = i + 1;
        break;
      case sw_value:
        // A value runs to the next blank or the line's end, so no value can hold a blank; a
        // doubled blank makes the next name test fail.
        if (!end && c != ' ') break;
        if (!(*field)->take(line + value_start, i - value_start, fields)) return MANIFEST_SIGNATURE_LINE_MALFORMED;
        // The table and the line must end together: fields still due at the end, or anything after
        // the last field, such as a trailing blank, make the line malformed.
        if (*++field == nullptr || end) {
          return *field == nullptr && end ? MANIFEST_SIGNATURE_LINE_OK : MANIFEST_SIGNATURE_LINE_MALFORMED;
        }
        state = sw_name;
        matched = 0;
        break;
    }
  }
  return MANIFEST_SIGNATURE_LINE_MALFORMED;
}

void manifest_signature_line_format(const manifest_signature_fields& fields, Buffer* out) {
  char version[8];
  // For version 2 this gives " v2", the head and digit the parser reads back.
  snprintf(version, sizeof(version), "%s%d", kVersionHead, fields.version);
  out->append(kTag);
  out->append(version);
  append_field(out, kKey, fields.key_id);
  // For version 2 the optional fields land where kFieldsV2 expects them, between key and serial
  // and between serial and expires.
  if (fields.version >= 2) append_field(out, kManifest, fields.manifest);
  append_number(out, kSerial, fields.serial);
  if (fields.version >= 2) append_number(out, kSigned, fields.signed_at);
  append_number(out, kExpires, fields.expires);
  append_field(out, kSha256, fields.sha256);
  // The signature is encoded into a buffer of its own because append_field takes its value as
  // text.
  Buffer signature;
  base64_encode(&signature, fields.signature, manifest_signature_fields::kSignatureBytes);
  append_field(out, kSignature, signature.text);
  out->append_char('\n');
}

void manifest_signature_statement(const manifest_signature_fields& fields, Buffer* out) {
  // snprintf cuts the statement at 512 bytes rather than writing past the buffer.
  char text[512];
  if (fields.version >= 2) {
    // One field per line after a heading with the version, in the tables' order; the signature
    // itself is left out.
    snprintf(text, sizeof(text),
             "tessel manifest v2\nkey %s\nmanifest %s\nserial %lld\nsigned %lld\nexpires %lld\nsha256 %s\n",
             fields.key_id, fields.manifest, static_cast<long long>(fields.serial),
             static_cast<long long>(fields.signed_at), static_cast<long long>(fields.expires), fields.sha256);
  } else {
    // Any version below 2 gets the version 1 statement, without manifest and signed.
    snprintf(text, sizeof(text), "tessel manifest v1\nkey %s\nserial %lld\nexpires %lld\nsha256 %s\n",
             fields.key_id, static_cast<long long>(fields.serial), static_cast<long long>(fields.expires),
             fields.sha256);
  }
  out->append(text);
}
