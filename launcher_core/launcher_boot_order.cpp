/*
 * Orders the client names that may boot and reads the crash-detect file naming the last one tried.
 * The names go through a sorted heap with a reversed strcmp, so they come out in descending byte
 * order.
 */
#include "launcher_core/launcher_boot_order.h"

#include <stdio.h>
#include <string.h>

#include "quen_core/quen_line_reader.h"
#include "quen_core/sortedheap.h"
#include "quen_manifest/update_protocol.h"

int executable_filename_cmp(const void* a, const void* b) {
  // Arguments swapped: comparing b with a makes the heap yield larger strings first, for example
  // "v2" before "v1".
  return strcmp(static_cast<const char*>(b), static_cast<const char*>(a));
}

int launcher_list_boot_order(mzu_file_manifest* manifest, const char* directory, int beta,
                             const update_release_plan* withdrawn, PointerArray<const char>* names,
                             PointerArray<const char>* passed_over) {
  // A result of 0 or less ends here with 0 and nothing pushed.
  if (manifest->remove_entries_for_deleted_files(directory) <= 0) return 0;
  SortedVoidHeap heap(executable_filename_cmp);
  for (const mzu_file_manifest_entry* entry = manifest->entries; entry != nullptr; entry = entry->next) {
    if (entry->name == nullptr) continue;
    // Withdrawal is checked before beta filtering, so a withdrawn beta name is reported as passed
    // over even outside beta mode.
    if (withdrawn != nullptr && withdrawn->is_withdrawn(entry->name)) {
      if (passed_over != nullptr) passed_over->push(entry->name);
      continue;
    }
    if (beta || !update_is_beta_name(entry->name)) heap.store(entry->name);
  }
  int count = 0;
  // get returns null once the heap is empty. The pushed pointers point into the manifest's
  // entries, so the manifest must outlive names.
  for (; const void* name = heap.get(); ++count) names->push(static_cast<const char*>(name));
  return count;
}

void launcher_read_crash_detect_file(const char* path, char* previous, int size) {
  previous[0] = '\0';
  // The "e" flag opens the file close-on-exec (glibc). A missing file leaves previous empty.
  FILE* file = fopen(path, "rbe");
  if (file == nullptr) return;
  fget_line(file, previous, size);
  fclose(file);
}

bool launcher_boot_passes_over(const char* name, const char* previous, int count) {
  // With a single candidate, the one that failed is retried rather than leaving nothing to boot.
  return count > 1 && strcmp(name, previous) == 0;
}
