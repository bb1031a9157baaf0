// The trust policy of an update run: the check of the server's manifest
// against the keys a program trusts, with the record of the highest
// serial it accepted.
//
// A program built with keys (built_in_keys.h) fetches the
// manifest through a signature verifier (manifest_signature_verifier.h)
// and uses it only when it is signed by one of them, unchanged, not
// expired, and its serial is not below the highest one accepted before,
// which the serial file in the configuration directory keeps
// (update_serial_file.h). The serial of an accepted manifest is stored
// before any executable is downloaded. A serial file that exists but
// cannot be read, or holds anything but a serial, refuses every manifest
// signed before the file's last change: the launcher cannot tell an older
// manifest from a newer one without it, so it keeps the clients it has
// until a manifest signed later arrives, whose serial then replaces the
// damaged file, or until the player removes the file as the refusal says.
//
// Beside the serial file a key record names the key that signed the
// stored serial (update_serial_key.h). When it names a key the program no
// longer trusts, the stored serial is ignored (one line says so) and the
// next accepted manifest's serial replaces it, even a lower one: a leaked
// key that signed a huge serial is cured by a build that drops the key.
// The key record is written after each serial stored, so a serial kept
// without one gets it with the next serial stored.
//
// Each refusal is logged as one plain sentence, which refusal() also
// gives for the status line. An expired manifest also gets its signing
// and expiry times and the clock's in the log, and when the clock is far
// past the expiry, the sentence says the clock looks wrong. A launcher built without keys checks nothing
// and logs "Updates are not signed: this launcher was built without update
// keys." once per update run.
//
// Use: prepare() before the fetch, set the fetch's verifier to verifier(),
// then fetched() with the fetch's verdict. Log lines need a log level
// above 0.
//
// Thread safety: none; an object belongs to the update run's thread.

#ifndef QUEN_TRUST_MANIFEST_TRUST_H
#define QUEN_TRUST_MANIFEST_TRUST_H

#include <stdint.h>

#include "quen_core/quen_string.h"
#include "quen_trust/manifest_signature_verifier.h"

// How a fetch through the verifier ended.
enum class manifest_fetch_verdict {
  fetched,  // the whole manifest arrived and the verifier (if any) took it
  failed,   // no usable manifest arrived (nothing to judge)
  refused,  // the verifier, or the reader of a line, refused the text
};

class manifest_trust {
 public:
  manifest_trust();

  // Sets up the check of one fetch for the keys of keys_text (as
  // manifest_trusted_keys.h reads them), of the manifest called
  // manifest_name (which its signature must name), with the serial file at
  // serial_path (null: no record is read or kept), its key record at
  // serial_key_path (null: none is read or kept) and the current Unix time
  // now. Returns 1 when the fetch may go ahead; 0 when every manifest is
  // refused already (a damaged serial file that cannot tell its age, or a
  // key list that cannot be read), after logging why.
  int prepare(const char* keys_text, const char* manifest_name, const char* serial_path, const char* serial_key_path,
              int64_t now);

  // The verifier to set on the fetch: null when the build has no keys.
  manifest_signature_verifier* verifier();

  // Takes the fetch's verdict. For a manifest refused, logs why and
  // returns 0: content_refusal (the reader's sentence, when it refused a
  // line) for a manifest whose signature holds, else the verifier's
  // sentence. For an accepted signed manifest, logs
  // "Manifest signature verified: key <id>, serial <n>." and stores its
  // serial when it is above the stored one, or the stored one was damaged
  // or is ignored, and then its key id in the key record (a failure to
  // store either is logged and the manifest still used). Returns 1 in
  // every other case.
  int fetched(manifest_fetch_verdict verdict, const char* content_refusal = nullptr);

  // The sentence of the last refusal, or null while nothing has been
  // refused; valid until the next call of prepare or fetched.
  const char* refusal() const { return refusal_; }

 private:
  int refuse(const char* sentence);
  int refuse_for_damaged_serial();
  int refuse_verdict(manifest_signature_result result);
  // Stores the accepted serial and its key id.
  void store_serial(const manifest_signature_fields& signature);

  manifest_signature_verifier verifier_;
  bool checking_;
  bool serial_damaged_;
  bool serial_afresh_ = false;  // the stored serial's key is no longer trusted
  Buffer serial_path_;
  Buffer serial_key_path_;
  int64_t stored_serial_;
  int64_t now_ = 0;
  Buffer refusal_text_;
  const char* refusal_;
};

#endif  // QUEN_TRUST_MANIFEST_TRUST_H
