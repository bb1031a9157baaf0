// The update server's list of files, fetched and parsed on the fly.
//
// http_fetch_remote_manifest_data downloads the remote manifest, gzip (or
// zlib) compressed manifest text, and turns it into a list of entries in
// memory (packed in an mzu_entry_arena, mzu_entry_arena.h). The body is inflated block by block inside the downloader's data
// callback and the text is split into lines as it comes out; each completed
// line is parsed at once with parse_manifest_entry (source name
// "downloaded data"), so neither the compressed nor the inflated text is
// ever held whole: only the current line (at most 5999 characters; the rest
// of a longer line is dropped) and a 64 KiB output block on the stack.
//
// The request asks every cache on its way to check with the server before
// it answers from its store (quen_http_downloader.h, revalidate): a
// manifest is published anew under the same name.
//
// The text ends where the compressed stream ends; a last line without a
// line feed counts. A carriage return at the end of a line is dropped, so
// that CR LF line ends read as line feeds. Of entries with the same name
// the first is kept and the later ones are left out once the text has
// ended (counted, and named in one warning, category 2, at the end of the
// fetch). A body that stops before the end of its compressed
// stream is a failed fetch, as is anything after which the downloader
// reports a failure.
//
// Limits, so that a hostile or broken server cannot hold the update run or
// fill memory: the downloader's limits (quen_transfer_watch.h) with the
// whole fetch bounded to limits.total_ms (60000 after construction); at
// most max_inflated_bytes of text (64 MiB) and max_entries entries
// (100000; entries with a repeated name count too). Exceeding a cap fails the fetch with one log line naming it,
// and frees the list.
// A connection that breaks during the body is tried again from the start,
// on the downloader's retry schedule (quen_http_downloader.h): the list,
// the line, the inflation and the verifier begin anew, so no entry is
// taken twice.
// Every byte of the inflated text passes through a signature verifier
// before it is split into lines, unless the program trusts no keys: the
// one its user sets, or else one of the fetch's own that checks against
// the keys the program was built with (built_in_keys.h), with no record of
// serials accepted before. A manifest the verifier refuses is a failed
// fetch of its own result: the download stops as soon as the verifier has
// refused, and the list is emptied. A line of a checked manifest that the
// reader refuses (a name the launcher does not take, for the name rule's
// reason, or an entry without a SHA-256 digest, which a checked manifest
// must give every entry) refuses the manifest too, but the verifier reads
// on to the end of the text, so that the verdict says whether that line was
// signed: a manifest altered after signing is refused as such, and one
// signed as it is with the sentence of content_refusal(), which names the
// line (escaped, quen_text_escape.h) and why it was refused.
// The list is handed out (verified_entries) only after a fetch that
// succeeded, checked or not checked as just said: unverified entries
// never leave the object.
// The patch lines of the text (quen_manifest/update_patch_line.h) are
// collected the same way and handed out under the same rule
// (verified_patches); they count against max_entries with the entries.
// A line that begins like a patch line but is malformed is left out, and
// the fetch says once how many it left out: it was signed with the rest of
// a checked text, so it is no alteration, and a later publishing tool may
// write lines this reader does not know; refusing the manifest for it
// would stop every update of the launchers already out.
// The release lines (quen_manifest/update_release_line.h: roll-outs and
// withdrawals) are gathered into a plan under the same rules: handed out
// with the entries (verified_releases), counted against max_entries, a
// malformed one left out and counted.
//
// Thread safety: none. An object belongs to the thread that calls fetch
// (the update run's thread); the progress callback runs on that thread,
// inside fetch.

#ifndef QUEN_UPDATER_HTTP_FETCH_REMOTE_MANIFEST_H
#define QUEN_UPDATER_HTTP_FETCH_REMOTE_MANIFEST_H

#include <zlib.h>

#include <functional>
#include <vector>

#include "quen_core/quen_string.h"
#include "quen_core/quen_repeated_texts.h"
#include "quen_socket/quen_http_downloader.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_socket/quen_http_reach.h"
#include "quen_socket/quen_transfer_watch.h"
#include "quen_trust/manifest_signature_verifier.h"
#include "quen_manifest/mzu_entry_arena.h"
#include "quen_manifest/update_patch_line.h"
#include "quen_manifest/update_release_plan.h"

// Told the body bytes received so far and the announced length (-1: none).
typedef void (*http_fetch_progress_callback)(void* user_data, int received, int total);

class http_fetch_remote_manifest_data {
 public:
  // Empty line and list, entry count 0, stream cleared (not yet
  // initialised), no progress callback, the limits above.
  http_fetch_remote_manifest_data();
  // Frees the list and ends an inflation still running.
  ~http_fetch_remote_manifest_data();
  http_fetch_remote_manifest_data(const http_fetch_remote_manifest_data&) = delete;
  http_fetch_remote_manifest_data& operator=(const http_fetch_remote_manifest_data&) = delete;

  // GETs name below the root path of server (quen_http_endpoint::
  // append_path), resolved before, and parses the body into the list.
  // Returns the number of entries read, or -1 on any failure: inflation
  // that cannot start (nothing is downloaded), a server that is not
  // resolved (nothing is connected to), a failed download (reported by
  // the downloader), a body that is not gzip or zlib data, a compressed
  // stream that does not end, or a line that is not a manifest line. After
  // a syntax error the list is empty. Returns kRefused, with the list
  // empty, when the verifier refused the manifest; its finish() then says
  // why. Returns kNotFound as said at not_found_quiet. The list is handed
  // out only after a result of 0 or more.
  int fetch(const quen_http_endpoint& server, const char* name);

  // The entries of the last fetch, in line order, once it has returned 0
  // or more; null before, and after any failure or refusal. Owned by this
  // object until its next fetch or reset.
  const mzu_entry_arena* verified_entries() const { return fetched_ ? &entries : nullptr; }

  // The patch lines of the last fetch, in line order, under the same rule
  // as verified_entries (null before, and after any failure or refusal).
  const std::vector<update_patch_line>* verified_patches() const { return fetched_ ? &patches : nullptr; }

  // The plan of the release lines of the last fetch, under the same rule.
  const update_release_plan* verified_releases() const { return fetched_ ? &releases : nullptr; }

  // fetch's result for a manifest the signature verifier refused.
  static const int kRefused = -2;
  // fetch's result for a manifest the server answered it does not have
  // (404 or 410) while not_found_quiet is set: nothing was logged.
  static const int kNotFound = -3;

  // The same for path on host:port, over HTTPS when secure is 1, host
  // being looked up first; a host that cannot be looked up gives -1.
  int fetch(const char* host, int port, int secure, const char* path);

  // Frees the list, empties it and the current line, and starts a fresh
  // inflation (a running one is ended first). 1 when inflation could be
  // initialised, else 0.
  int reset();

  // Ends the inflation (inflateEnd) and returns zlib's result.
  int zlib_decompress_finish();

  // The downloader's data callback (data is the object): inflates the
  // block and passes the text on. 1 to go on; 0 to abort the download,
  // after corrupt compressed data (reported, category 2) or a syntax error.
  // Bytes after the end of the compressed stream are ignored.
  static int download_data_callback(void* data, const char* bytes, int length);

  // The downloader's progress callback (data is the object): passes the
  // numbers to progress_callback, if set.
  static void download_progress_callback(void* data, int received, int total);

  // The downloader's restart callback (data is the object): reset, and a
  // restart of the verifier (if set). 1 when both succeeded, else 0.
  static int download_restart_callback(void* data);

  // Passes count bytes of inflated text to the verifier (if set), then
  // splits them into lines and parses each one a line feed completes.
  // Returns 1, or 0 after a syntax error (reported by the parser) or a
  // refusal of the verifier, either of which frees the whole list.
  int download_data_callback_uncompressed(const char* bytes, int count);

  // Ends the text that the data callbacks passed in, as fetch does once
  // the download is complete: fails (-1) when the compressed stream has
  // not ended, drops the repeated names, asks the verifier for its verdict
  // (kRefused, the list emptied, when it refuses) and, with everything
  // in order, lets the list out (verified_entries) and returns the number
  // of entries.
  int finish_text();

  // Once the whole text is parsed: takes every entry whose name was listed
  // before out of the list, counting them in repeated_count (entry_count
  // drops by as many). 1, or 0 when memory runs out (reported; the list is
  // then freed).
  int drop_repeated_names();

  Buffer line;  // the line not yet completed
  int entry_count;
  int repeated_count;       // entries left out for a name seen before
  int malformed_patch_count;  // patch lines left out as malformed
  int malformed_release_count;  // release lines left out as malformed
  z_stream stream;
  int stream_ended;  // 1 once the compressed stream has reached its end

  // Set by the user after construction.
  void* progress_user_data;
  http_fetch_progress_callback progress_callback;
  // Started by the user (manifest_signature_verifier::start) before each
  // fetch, or null (the default) for the check against the program's own
  // keys described above. Not owned.
  manifest_signature_verifier* verifier;
  // 1 once the verifier has refused the text of the current fetch.
  int verifier_refused;

  // 1: a manifest the server does not have is the user's to tell
  // (kNotFound); 0 after construction: a failed fetch like any other.
  int not_found_quiet;

  // Limits (see above), set by the user after construction.
  quen_transfer_limits limits;
  long long max_inflated_bytes;
  int max_entries;
  long long inflated_bytes;  // text inflated so far in this fetch
  // How the download reaches the server and waits for it, handed whole to
  // its downloader; quen_http_reach's defaults after construction. Its env
  // is also the clock the program's own keys are checked with.
  quen_http_reach reach;
  // The rule the names of the entries must meet besides the one of every
  // manifest line (update_file_name.h), giving the reason for a name it
  // refuses; null (after construction): none.
  const char* (*name_rule)(const char* name);

  // After a fetch that returned kRefused because of a line of the text
  // rather than its signature: one sentence that names the line and says
  // why it was refused ("The update server's manifest is signed, but lists
  // a name this launcher refuses: '...' (...)."); otherwise null. Owned by
  // this object until the next fetch.
  const char* content_refusal() const { return content_refused_ ? content_refusal_.text : nullptr; }

 private:
  // Parses the current line (without a carriage return at its end),
  // appends its entry (if any, and if its name is new) and empties the
  // line. 1, or 0 after a syntax error, a cap or when memory runs out
  // (reported); the list is then freed.
  int complete_line();
  // Frees the list and empties it.
  void free_entries();
  // Takes the current line when it is a patch line: 1 taken (or left out
  // as malformed), 0 another line, -1 after the cap (reported; the list
  // is then freed).
  int take_patch_line();
  // The same for a release line.
  int take_release_line();
  // Keeps a line taken, through store (which may throw std::bad_alloc),
  // unless the cap is reached: 1, or -1 after the cap or when memory runs
  // out (reported; the list is then freed).
  int store_line(const std::function<void()>& store);
  // 1 when the entries and patch lines taken so far reach max_entries.
  int at_entry_cap() const;
  // Reports that memory ran out while a line was taken, frees the list
  // and returns 0.
  int refuse_out_of_memory();
  // The verifier of this fetch of the manifest name: the user's, else the
  // fetch's own started with the program's keys, else (no keys) null. 1,
  // or 0 when the program's keys cannot be read (the manifest is then
  // refused).
  int choose_verifier(const char* name);
  // Refuses the text being fetched after the verifier refused it: 0.
  int refuse_text();
  // Refuses the manifest for the current line: the sentence says that it
  // does what, naming text (escaped) and reason (if not null). A checked
  // manifest is read on to the end by the verifier alone (1); any other
  // is refused at once (0), the sentence notified (category 2).
  int refuse_line(const char* what, const char* text, const char* reason);
  // Logs that the manifest went past the named cap, frees the list and
  // returns 0.
  int refuse_at_cap(const char* what, long long cap);
  // names_noted's callbacks (data is the object): whether the entries under
  // a and b have the same name; take the entry under ref out of the list.
  static int entry_names_equal(void* data, uint32_t a, uint32_t b);
  static void drop_entry(void* data, uint32_t ref);

  // The names of the list, by their references into entries, while it is
  // parsed.
  quen_repeated_texts names_noted;
  mzu_entry_arena entries;  // parsed list, in line order
  std::vector<update_patch_line> patches;  // the patch lines, in line order
  update_release_plan releases;            // what the release lines say
  // The verifier of the current fetch (see choose_verifier), and the
  // fetch's own.
  manifest_signature_verifier* checking;
  manifest_signature_verifier own_verifier;
  int fetched_;  // 1 once the last fetch succeeded: the list may go out
  int content_refused_;     // 1 once a line of the current fetch was refused
  Buffer content_refusal_;  // why (refuse_line)
};

#endif  // QUEN_UPDATER_HTTP_FETCH_REMOTE_MANIFEST_H
