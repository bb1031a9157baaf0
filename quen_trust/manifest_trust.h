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
// Beside the serial file the key record keeps the highest serial accepted
// with each key and the keys that builds retired (update_serial_key.h).
// The program's keys decide, at the start of every fetch: the floor for
// the next manifest is the highest serial among the keys it trusts; the
// serials of a key it retires no longer count (one line says so, and the
// key is recorded as retired at the next store); a serial of a key it does
// not know, or a key it trusts that the record marks retired, mean that a
// newer launcher has taken over the updates: the program runs no update
// at all (prepare says superseded; the log names the key and says what
// the player can do). A program built without keys knows no key, so a
// record that holds any serial supersedes it too. A key record that is
// damaged is treated as a damaged serial file. An accepted manifest that changes the record has the key
// record stored first, then the serial file with the program's floor, for
// launchers of earlier releases, which read only that.
//
// Each refusal is logged as one plain sentence, which refusal() also
// gives for the status line. An expired manifest also gets its signing
// and expiry times and the clock's in the log, and when the clock is far
// past the expiry, the sentence says the clock looks wrong. A launcher built without keys checks nothing
// and logs "Updates are not signed: this launcher was built without update
// keys." once per update run.
//
// Use: prepare() before the fetch, and when it says go, set the fetch's
// verifier to verifier(), then fetched() with the fetch's verdict. Log lines need a log level
// above 0.
//
// Thread safety: none; an object belongs to the update run's thread.

#ifndef QUEN_TRUST_MANIFEST_TRUST_H
#define QUEN_TRUST_MANIFEST_TRUST_H

#include <stdint.h>

#include "quen_core/quen_string.h"
#include "quen_trust/manifest_signature_verifier.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "quen_trust/update_serial_key.h"

// How a fetch through the verifier ended.
enum class manifest_fetch_verdict {
  fetched,  // the whole manifest arrived and the verifier (if any) took it
  failed,   // no usable manifest arrived (nothing to judge)
  refused,  // the verifier, or the reader of a line, refused the text
};

enum class manifest_trust_start {
  go,          // the fetch may go ahead
  refused,     // every manifest is refused already: refusal() says why
  superseded,  // a newer launcher's keys have taken over: no update at all
};

class manifest_trust {
 public:
  manifest_trust();

  // Sets up the check of one fetch for the keys of keys_text, retiring
  // those of retired_keys_text (both as manifest_trusted_keys.h reads
  // them), of the manifest called manifest_name (which its signature must
  // name), with the serial file at serial_path and the key record at
  // serial_key_path (each null: none is read or kept) and the current Unix
  // time now. Returns go when the fetch may go ahead; refused when every
  // manifest is refused already (a damaged record that cannot tell its
  // age, or a key list that cannot be read); superseded when the key
  // record says a newer launcher has taken over; each after logging why.
  [[nodiscard]] manifest_trust_start prepare(const char* keys_text, const char* retired_keys_text,
                                             const char* manifest_name, const char* serial_path,
                                             const char* serial_key_path, int64_t now);

  // The verifier to set on the fetch: null when the build has no keys.
  manifest_signature_verifier* verifier();

  // Takes the fetch's verdict. For a manifest refused, logs why and
  // returns 0: content_refusal (the reader's sentence, when it refused a
  // line) for a manifest whose signature holds, else the verifier's
  // sentence. For an accepted signed manifest, logs
  // "Manifest signature verified: key <id>, serial <n>." and stores the
  // key record and the serial file as they change (a failure to store
  // either is logged and the manifest still used). Returns 1 in every
  // other case.
  int fetched(manifest_fetch_verdict verdict, const char* content_refusal = nullptr);

  // The sentence of the last refusal, or null while nothing has been
  // refused; valid until the next call of prepare or fetched.
  const char* refusal() const { return refusal_; }

 private:
  manifest_trust_start refuse(const char* sentence);
  manifest_trust_start refuse_for_damaged_record();
  int refuse_verdict(manifest_signature_result result);
  // Reads the retired keys; false when they, or the trusted keys read
  // before, cannot be used.
  bool read_retired_keys(const char* retired_keys_text);
  update_key_sets key_sets() const;
  // True, after the line that says so, when judgement says a newer
  // launcher has taken over.
  bool superseded(const update_key_judgement& judgement) const;
  // Stores the accepted serial of the signature's key.
  void store_serial(const manifest_signature_fields& signature);

  manifest_signature_verifier verifier_;
  manifest_public_key keys_[kManifestTrustedKeysMost];
  int key_count_ = 0;
  manifest_public_key retired_[kManifestRetiredKeysMost];
  int retired_count_ = 0;
  bool checking_;
  Buffer serial_path_;
  Buffer serial_key_path_;
  // The record as read, whether the key record was in its current format,
  // and the floor it gives.
  update_key_record record_;
  bool record_current_ = false;
  int64_t floor_ = 0;
  // The damaged file of the record, or empty.
  Buffer damaged_path_;
  int64_t now_ = 0;
  Buffer refusal_text_;
  const char* refusal_;
};

#endif  // QUEN_TRUST_MANIFEST_TRUST_H
