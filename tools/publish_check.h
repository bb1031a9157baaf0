// Checking a published output directory as a launcher would, before the
// players see it and from the operators' monitoring.
//
// The check reads one of OUT_DIR's compressed manifests (the clients' or
// the launchers', tools/publish_target.h) and, with the public keys
// of a key file (what tessel_keygen writes; several keys separated by
// blanks or line ends, as a launcher's build takes them), verifies its
// signature as a launcher built with those keys would: key, manifest
// name, signature, expiry, and a serial not below the highest the tool
// has issued there. A manifest that launchers of the previous release
// never ask for must not carry the version 1 line that they read
// (manifest_signer.h). It then checks every line as a launcher reads it
// (names a launcher takes there, nothing reserved) and every listed file: present
// as a regular file, with the listed size and SHA-256 digest. Without a
// key file it checks as a launcher built without keys, which checks no
// signature, and says so.
//
// It also shows what the release lines say (tools/publish_releases.h):
// the roll-outs, the step each one is at and when it completes, and the
// withdrawn names.
//
// Every problem is one line on the standard output beginning with
// "problem: "; a manifest that expires within kPublishCheckWarnDays days
// gets a "warning: " line; the last line sums up. For the tool's single
// thread.

#ifndef TOOLS_PUBLISH_CHECK_H
#define TOOLS_PUBLISH_CHECK_H

#include <string>

#include "tools/publish_target.h"

// Days before the expiry from which the check warns.
const int kPublishCheckWarnDays = 7;

// Checks the manifest of target published in the directory out and its
// files. Returns the exit code: 0 when a launcher would take them, 1 when
// it would not (or the key file cannot be read), 2 when the manifest
// cannot be read.
int publish_check(const std::string& out, const publish_target& target, const std::string& public_key_path);

#endif  // TOOLS_PUBLISH_CHECK_H
