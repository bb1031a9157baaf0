// The update server's list of files, fetched and parsed on the fly.
//
// http_fetch_remote_manifest_data downloads the remote manifest, gzip (or
// zlib) compressed manifest text, and turns it into a list of entries in
// memory. The body is inflated block by block inside the downloader's data
// callback and the text is split into lines as it comes out; each completed
// line is parsed at once with parse_manifest_entry (source name
// "downloaded data"), so neither the compressed nor the inflated text is
// ever held whole: only the current line (at most 5999 characters; the rest
// of a longer line is dropped) and a 64 KiB output block on the stack.
//
// The text ends where the compressed stream ends; a last line without a
// line feed counts. A body that stops before the end of its compressed
// stream is a failed fetch, as is anything after which the downloader
// reports a failure.
//
// With a signature verifier set, every byte of the inflated text passes
// through it before it is split into lines, and a manifest it refuses is
// a failed fetch of its own result: the download stops as soon as the
// verifier has refused, and the list is emptied.
//
// Thread safety: none. An object belongs to the thread that calls fetch
// (the update run's thread); the progress callback runs on that thread,
// inside fetch.

#ifndef QUEN_UPDATER_HTTP_FETCH_REMOTE_MANIFEST_H
#define QUEN_UPDATER_HTTP_FETCH_REMOTE_MANIFEST_H

#include <zlib.h>

#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_updater/manifest_signature_verifier.h"
#include "quen_updater/mzu_file_manifest_entry.h"

// Told the body bytes received so far and the announced length (-1: none).
typedef void (*http_fetch_progress_callback)(void* user_data, int received, int total);

class http_fetch_remote_manifest_data {
 public:
  // Empty line and list, entry count 0, stream cleared (not yet
  // initialised), no progress callback.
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
  // a syntax error the list is empty; after other failures it holds what
  // was parsed before. Returns kRefused, with the list empty, when the
  // verifier (if set) refused the manifest; its finish() then says why.
  // Read the list only after a result of 0 or more.
  int fetch(const quen_http_endpoint& server, const char* name);

  // fetch's result for a manifest the signature verifier refused.
  static const int kRefused = -2;

  // The same for path on host:port over plain HTTP (secure is not used:
  // the update server speaks plain HTTP), host being looked up first; a
  // host that cannot be looked up gives -1.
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

  // Passes count bytes of inflated text to the verifier (if set), then
  // splits them into lines and parses each one a line feed completes.
  // Returns 1, or 0 after a syntax error (reported by the parser) or a
  // refusal of the verifier, either of which frees the whole list.
  int download_data_callback_uncompressed(const char* bytes, int count);

  Buffer line;                          // the line not yet completed
  mzu_file_manifest_entry* entries;     // parsed list, in line order; owned
  mzu_file_manifest_entry** tail_link;  // where the next entry is hung
  int entry_count;
  z_stream stream;
  int stream_ended;  // 1 once the compressed stream has reached its end

  // Set by the user after construction.
  void* progress_user_data;
  http_fetch_progress_callback progress_callback;
  // Started by the user (manifest_signature_verifier::start) before each
  // fetch, or null (the default) for a manifest that is not checked. Not
  // owned.
  manifest_signature_verifier* verifier;
  // 1 once the verifier has refused the text of the current fetch.
  int verifier_refused;

 private:
  // Parses the current line, hangs its entry (if any) at the tail and
  // empties the line. 1, or 0 after a syntax error.
  int complete_line();
  // Frees the list and empties it.
  void free_entries();
};

#endif  // QUEN_UPDATER_HTTP_FETCH_REMOTE_MANIFEST_H
