/*
 * Downloads the update manifest, inflates its gzip or zlib data as it arrives, splits the text
 * into lines and turns them into patch, release or file entries. When keys exist, either the
 * caller's verifier or one built from the built-in keys, every inflated byte is also fed to the
 * verifier. A line refused under a verifier is only remembered, because the signature verdict at
 * the end decides what is reported. After the download, repeated names are dropped and the
 * signature is finished. fetch returns the entry count, or kRefused, kNotFound or -1. A download
 * restart resets all parse state and restarts the verifier.
 */
#include "quen_updater/http_fetch_remote_manifest.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <new>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_trust/built_in_keys.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "quen_core/quen_hex.h"
#include "quen_core/quen_text_escape.h"

namespace {

// Inflated text produced by one call of inflate.
const int kInflateBlock = 65536;

// 15 window bits (32 KiB) plus 32: recognise a gzip or a zlib header.
const int kWindowBitsAnyHeader = 47;

const int kCategoryWarning = 2;

// The length of a SHA-256 digest in hexadecimal digits.
const size_t kSha256HexDigits = 64;

// The words of a refusal for a name the launcher does not take.
const char kRefusedName[] = "lists a name this launcher refuses:";

void report_repeated(int count) {
  char message[160];
  snprintf(message, sizeof message,
           "Warning in http_fetch_remote_manifest_data::fetch(), %d entries repeated a name listed before; the first "
           "entry of each name is kept.",
           count);
  library_code_notify(message, kCategoryWarning, 0);
}

// "The update server's manifest has <count> malformed <what> lines; they
// were left out."
void report_malformed(int count, const char* what) {
  char message[160];
  snprintf(message, sizeof message, "The update server's manifest has %d malformed %s lines; they were left out.",
           count, what);
  library_code_notify(message, kCategoryWarning, 0);
}

}  // namespace

// The defaults allow at most 64 MiB of inflated text (64 << 20) and 100000 lines of entries,
// patches and releases together. names_noted compares names through entry_names_equal on this
// object.
http_fetch_remote_manifest_data::http_fetch_remote_manifest_data()
    : entry_count(0),
      repeated_count(0),
      malformed_patch_count(0),
      malformed_release_count(0),
      stream(),
      stream_ended(0),
      progress_user_data(nullptr),
      progress_callback(nullptr),
      verifier(nullptr),
      verifier_refused(0),
      not_found_quiet(0),
      limits(),
      max_inflated_bytes(64LL << 20),
      max_entries(100000),
      inflated_bytes(0),
      reach(),
      name_rule(nullptr),
      names_noted(&entry_names_equal, this),
      checking(nullptr),
      fetched_(0),
      content_refused_(0) {
  // The whole download gets 60 seconds.
  limits.total_ms = 60000;
}

http_fetch_remote_manifest_data::~http_fetch_remote_manifest_data() {
  // Ends the inflate stream before the entries go.
  zlib_decompress_finish();
  free_entries();
}

void http_fetch_remote_manifest_data::free_entries() {
  // Clearing fetched_ marks the entries as unusable after any refusal or failure.
  fetched_ = 0;
  names_noted.clear();
  entries.clear();
  entry_count = 0;
  repeated_count = 0;
  malformed_patch_count = 0;
  malformed_release_count = 0;
  patches.clear();
  releases.clear();
}

// Runs before each download and on every restart, so no line, count or refusal of an earlier
// attempt survives.
int http_fetch_remote_manifest_data::reset() {
  free_entries();
  line.clear();
  // Harmless on a stream that was never initialised or already ended.
  zlib_decompress_finish();
  // No input yet, zlib's own allocator.
  stream = z_stream();
  stream_ended = 0;
  inflated_bytes = 0;
  verifier_refused = 0;
  content_refused_ = 0;
  content_refusal_.clear();
  // Returns 0 when zlib cannot set up the stream, which makes fetch return -1.
  return inflateInit2(&stream, kWindowBitsAnyHeader) == Z_OK;
}

int http_fetch_remote_manifest_data::zlib_decompress_finish() { return inflateEnd(&stream); }

int http_fetch_remote_manifest_data::fetch(const char* host, int port, int secure, const char* path) {
  quen_http_endpoint server;
  // A host that cannot be looked up fails the fetch below.
  server.resolve(host, port, "");
  server.use_tls = secure;
  return fetch(server, path);
}

int http_fetch_remote_manifest_data::choose_verifier(const char* name) {
  // A verifier set by the caller wins. Otherwise the built-in keys decide, and an empty key list
  // means no checking at all (checking stays null).
  checking = verifier;
  if (checking) return 1;
  manifest_public_key keys[kManifestTrustedKeysMost];
  const int count = manifest_trusted_keys_parse(built_in_update_keys, keys, kManifestTrustedKeysMost);
  if (count == 0) return 1;
  checking = &own_verifier;
  // A key list that cannot be parsed (-1) still points checking at own_verifier but returns 0, so
  // fetch answers kRefused before any download.
  return count > 0 && own_verifier.start(keys, count, {name, reach.env->unix_seconds(), 0, -1});
}

int http_fetch_remote_manifest_data::refuse_line(const char* what, const char* text, const char* reason) {
  content_refusal_.clear();
  // For example: "The update server's manifest is signed, but lists a name this launcher refuses:
  // 'x' (reason)." The text is escaped for the log.
  content_refusal_.append(checking ? "The update server's manifest is signed, but " : "The update server's manifest ");
  content_refusal_.append(what);
  content_refusal_.append(" '");
  quen_append_escaped(text, quen_escape_for::log_text, &content_refusal_);
  content_refusal_.append("'");
  if (reason) {
    content_refusal_.append(" (");
    content_refusal_.append(reason);
    content_refusal_.append(")");
  }
  content_refusal_.append(".");
  line.clear();
  // Under a verifier the refusal is only recorded and 1 keeps the download going, so the verifier
  // sees the whole text. Without one, the fetch stops at once.
  if (checking) {
    // Whether the line was signed is known only at the end of the text.
    content_refused_ = 1;
    return 1;
  }
  library_code_notify(content_refusal_.text, kCategoryWarning, 0);
  free_entries();
  return 0;
}

int http_fetch_remote_manifest_data::refuse_text() {
  // Returning 0 stops the download, and fetch then reports kRefused even though the download
  // failed.
  verifier_refused = 1;
  free_entries();
  return 0;
}

int http_fetch_remote_manifest_data::fetch(const quen_http_endpoint& server, const char* name) {
  if (!reset()) return -1;
  // A key list that cannot be used refuses every manifest before anything is requested.
  if (!choose_verifier(name)) return kRefused;
  Buffer path;
  server.append_path(name, &path);
  quen_http_downloader downloader;
  downloader.limits = limits;
  downloader.not_found_quiet = not_found_quiet;
  downloader.reach = reach;
  // Published anew under the same name: no cache may answer from its store.
  downloader.revalidate = 1;
  downloader.data_callback = download_data_callback;
  downloader.progress_callback = download_progress_callback;
  downloader.restart_callback = download_restart_callback;
  downloader.callback_owner = this;
  // A server that is not resolved is never connected to.
  int downloaded = downloader.set_endpoint(server) && downloader.download(server.host.text, path.text);
  // The stream is ended here whether the download succeeded or not. stream_ended still records
  // whether the data was complete.
  zlib_decompress_finish();
  // A verifier refusal takes precedence over the download's own failure.
  if (verifier_refused) return kRefused;
  if (!downloaded) return downloader.not_found && not_found_quiet ? kNotFound : -1;
  return finish_text();
}

int http_fetch_remote_manifest_data::finish_text() {
  // Data that stops before the compressed stream's end is never used, signed or not.
  if (!stream_ended) {
    library_code_notify("Error in http_fetch_remote_manifest_data::fetch(), compressed data ended early.",
                        kCategoryWarning, 0);
    return -1;
  }
  // Checked before finish, so a deferred line refusal ends the fetch as kRefused without this
  // function finishing the signature.
  if (content_refused_) {
    // The verifier's verdict (its finish) tells whether the refused line
    // was signed.
    free_entries();
    return kRefused;
  }
  if (!drop_repeated_names()) return -1;
  if (repeated_count > 0) report_repeated(repeated_count);
  // The signature is finished only after the whole text has been fed. Any result other than OK
  // empties the entries.
  if (checking && checking->finish() != MANIFEST_SIGNATURE_OK) {
    free_entries();
    return kRefused;
  }
  if (malformed_patch_count > 0) report_malformed(malformed_patch_count, "patch");
  if (malformed_release_count > 0) report_malformed(malformed_release_count, "release");
  // fetched_ is set only on this path, after every check has passed.
  fetched_ = 1;
  return entry_count;
}

int http_fetch_remote_manifest_data::download_data_callback(void* data, const char* bytes, int length) {
  http_fetch_remote_manifest_data* self = static_cast<http_fetch_remote_manifest_data*>(data);
  // Bytes after the end of the compressed stream are ignored.
  if (self->stream_ended) return 1;
  self->stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
  self->stream.avail_in = static_cast<uInt>(length);
  for (;;) {
    char text[kInflateBlock];
    self->stream.next_out = reinterpret_cast<Bytef*>(text);
    self->stream.avail_out = sizeof text;
    int status = inflate(&self->stream, Z_NO_FLUSH);
    // Z_BUF_ERROR means inflate cannot progress with this input, so it waits for the next block.
    if (status == Z_BUF_ERROR) return 1;
    if (status != Z_OK && status != Z_STREAM_END) {
      library_code_notify("Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip inflate failed?",
                          kCategoryWarning, 0);
      return 0;
    }
    int produced = static_cast<int>(sizeof text - self->stream.avail_out);
    self->inflated_bytes += produced;
    // The cap is checked before the block reaches the verifier or the line splitter. Passing 64
    // MiB by one byte refuses the manifest.
    if (self->inflated_bytes > self->max_inflated_bytes) return self->refuse_at_cap("bytes of text", self->max_inflated_bytes);
    if (produced > 0 && !self->download_data_callback_uncompressed(text, produced)) return 0;
    if (status == Z_STREAM_END) {
      // The end of the compressed text ends its last line too.
      self->stream_ended = 1;
      // A last line without a feed is completed here. An empty pending line needs nothing.
      return self->line.length == 0 || self->complete_line();
    }
    // Input used up and output not full: inflate holds nothing more.
    if (self->stream.avail_in == 0 && self->stream.avail_out > 0) return 1;
  }
}

void http_fetch_remote_manifest_data::download_progress_callback(void* data, int received, int total) {
  http_fetch_remote_manifest_data* self = static_cast<http_fetch_remote_manifest_data*>(data);
  // The caller's progress callback is optional.
  if (self->progress_callback) self->progress_callback(self->progress_user_data, received, total);
}

int http_fetch_remote_manifest_data::download_restart_callback(void* data) {
  http_fetch_remote_manifest_data* self = static_cast<http_fetch_remote_manifest_data*>(data);
  // Fails the restart when zlib cannot reinitialise or the verifier refuses to start over.
  return self->reset() && (!self->checking || self->checking->restart());
}

int http_fetch_remote_manifest_data::download_data_callback_uncompressed(const char* bytes, int count) {
  // The verifier is fed first, with every inflated byte, so the signature covers exactly the text
  // that was received.
  if (checking && !checking->feed(bytes, static_cast<size_t>(count))) return refuse_text();
  // After a refused line only the verifier reads on.
  if (content_refused_) return 1;
  const char* end = bytes + count;
  while (bytes < end) {
    const char* feed = static_cast<const char*>(memchr(bytes, '\n', static_cast<size_t>(end - bytes)));
    const char* stop = feed ? feed : end;
    // Keep what fits in the line; the rest of an overlong line is dropped.
    int held = line.length < Buffer::kSize - 1 ? line.length : Buffer::kSize - 1;
    int room = Buffer::kSize - 1 - held;
    int take = stop - bytes < room ? static_cast<int>(stop - bytes) : room;
    memcpy(line.text + held, bytes, static_cast<size_t>(take));
    line.length = held + take;
    line.text[line.length] = '\0';
    // Without a feed, the partial line waits for the next block.
    if (!feed) break;
    if (!complete_line()) return 0;
    // A line refused under a verifier skips the rest of this block.
    if (content_refused_) return 1;
    bytes = feed + 1;
  }
  return 1;
}

int http_fetch_remote_manifest_data::complete_line() {
  // A line ended by CR LF reads as one ended by LF alone.
  if (line.length > 0 && line.text[line.length - 1] == '\r') line.text[--line.length] = '\0';
  const int patch = take_patch_line();
  // A patch line is tried first, and a release line only when the line is not a patch. 1 means
  // stored or counted as malformed; -1 means store_line refused.
  const int release = patch != 0 ? patch : take_release_line();
  if (release != 0) {
    line.clear();
    return release > 0;
  }
  mzu_manifest_fields fields;
  if (!parse_manifest_fields("downloaded data", line.text, &fields)) {
    // Without a verifier, one unreadable line fails the whole fetch.
    if (!checking) {
      // The parser has reported the line.
      line.clear();
      free_entries();
      return 0;
    }
    if (fields.name_refusal) return refuse_line(kRefusedName, fields.name, fields.name_refusal);
    return refuse_line("has a line this launcher cannot read:", line.text, fields.complaint);
  }
  // A line that parses but has no hash adds no entry.
  if (!fields.hash) {
    line.clear();
    return 1;
  }
  if (const char* refusal = name_rule ? name_rule(fields.name) : nullptr) {
    return refuse_line(kRefusedName, fields.name, refusal);
  }
  // Under a verifier every entry needs a 64-digit lower-case SHA-256 digest.
  if (checking && !(fields.hash_length == kSha256HexDigits && quen_is_lower_hex_text(fields.hash, kSha256HexDigits))) {
    return refuse_line("lists an entry without a SHA-256 digest:", fields.name, nullptr);
  }
  // Repeated names are found once the whole list is here.
  uint32_t ref = 0;
  // Names are only noted here, and drop_repeated_names resolves repeats once the whole text has
  // been read.
  int noted = entries.append(fields.hash, fields.hash_length, fields.size, fields.name, &ref) &&
              names_noted.add(fields.name, strlen(fields.name), ref);
  line.clear();
  if (!noted) return refuse_out_of_memory();
  // The check comes after the append, so with max_entries 100000 the 100000th line is kept and the
  // 100001st refuses the manifest.
  if (at_entry_cap()) return refuse_at_cap("entries", max_entries);
  ++entry_count;
  return 1;
}

// Returns 0 for a line that is not a patch line, 1 when it is stored or counted as malformed, and
// -1 when storing is refused.
int http_fetch_remote_manifest_data::take_patch_line() {
  update_patch_line patch;
  switch (update_patch_line_parse(line.text, static_cast<size_t>(line.length), &patch)) {
    case update_patch_line_result::not_patch_line:
      return 0;
    case update_patch_line_result::malformed:
      ++malformed_patch_count;
      return 1;
    case update_patch_line_result::ok:
      break;
  }
  return store_line([&] { patches.push_back(patch); });
}

int http_fetch_remote_manifest_data::take_release_line() {
  update_release_line release;
  const update_release_line_result read =
      update_release_line_parse(line.text, static_cast<size_t>(line.length), &release);
  if (read == update_release_line_result::not_release_line) return 0;
  if (read == update_release_line_result::malformed) {
    ++malformed_release_count;
    return 1;
  }
  return store_line([&] { releases.add(release); });
}

int http_fetch_remote_manifest_data::store_line(const std::function<void()>& store) {
  // Patches and releases share the entry cap, so they are refused at the same total.
  if (at_entry_cap()) {
    refuse_at_cap("entries", max_entries);
    return -1;
  }
  // Allocation failure while storing becomes a refusal instead of an exception out of the download
  // callback.
  try {
    store();
  } catch (const std::bad_alloc&) {
    refuse_out_of_memory();
    return -1;
  }
  return 1;
}

int http_fetch_remote_manifest_data::at_entry_cap() const {
  // Counts entries, patches and releases together against max_entries.
  return entry_count + static_cast<long long>(patches.size()) + static_cast<long long>(releases.size()) >=
         max_entries;
}

int http_fetch_remote_manifest_data::refuse_out_of_memory() {
  library_code_notify("Error in http_fetch_remote_manifest_data::complete_line(), out of memory.", kCategoryWarning, 0);
  free_entries();
  return 0;
}

int http_fetch_remote_manifest_data::drop_repeated_names() {
  // find removes each later entry of a name through drop_entry and returns how many were removed,
  // or a negative value when it runs out of memory.
  long long found = names_noted.find(&drop_entry);
  if (found < 0) {
    library_code_notify("Error in http_fetch_remote_manifest_data::fetch(), out of memory.", kCategoryWarning, 0);
    free_entries();
    return 0;
  }
  repeated_count = static_cast<int>(found);
  // For example, 10 entries with 3 repeats leave entry_count at 7.
  entry_count -= repeated_count;
  return 1;
}

int http_fetch_remote_manifest_data::entry_names_equal(void* data, uint32_t a, uint32_t b) {
  const mzu_entry_arena& entries = static_cast<http_fetch_remote_manifest_data*>(data)->entries;
  // Two references are equal when their entries carry the same name.
  return strcmp(entries.name_at(a), entries.name_at(b)) == 0;
}

void http_fetch_remote_manifest_data::drop_entry(void* data, uint32_t ref) {
  static_cast<http_fetch_remote_manifest_data*>(data)->entries.remove(ref);
}

int http_fetch_remote_manifest_data::refuse_at_cap(const char* what, long long cap) {
  char message[160];
  // Names the limit in the sentence, for example "more than 100000 entries (the limit)."
  snprintf(message, sizeof message, "The update server's manifest was refused: it has more than %lld %s (the limit).",
           cap, what);
  library_code_notify(message, kCategoryWarning, 0);
  free_entries();
  return 0;
}
