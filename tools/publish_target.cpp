/*
 * Defines the clients' and launchers' publication targets, each with its manifest, serial record,
 * signature lines and name rule.
 */
#include "tools/publish_target.h"

#include "quen_manifest/update_file_name.h"
#include "quen_manifest/update_protocol.h"

// The blank in each record's name keeps any published file from taking it.
const publish_target kPublishClients = {update_manifest_name, ".tessel_publish serial", "client executables",
                                        manifest_signature_lines::with_previous_release, update_file_name_refusal};
const publish_target kPublishLaunchers = {update_launcher_manifest_name, ".tessel_publish launcher serial",
                                          "launcher builds", manifest_signature_lines::current,
                                          update_launcher_build_name_refusal};

const publish_target& publish_other_target(const publish_target& target) {
  // Compares addresses, so any target other than kPublishClients itself, even a copy of it, maps
  // to kPublishClients.
  return &target == &kPublishClients ? kPublishLaunchers : kPublishClients;
}
