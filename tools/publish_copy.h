// Copying one client executable into the output directory while taking its
// SHA-256 digest and size, so that the manifest line describes exactly the
// bytes that were published. For the tool's single thread.

#ifndef TOOLS_PUBLISH_COPY_H
#define TOOLS_PUBLISH_COPY_H

#include <string>

// Copies source_path to directory/name through a publish_output_file. On
// success returns 1 with the SHA-256 digest of the copied bytes as 64
// lower-case hexadecimal digits in *sha256_hex and their count in *size.
// Returns 0 after reporting when the source is not a regular file, cannot
// be read, grows beyond 2147483647 bytes while it is read, or the copy
// cannot be written; an old file of that name is then left as it was.
int publish_copy_file(const std::string& source_path, const std::string& directory, const std::string& name,
                      std::string* sha256_hex, int* size);

#endif  // TOOLS_PUBLISH_COPY_H
