/*
 * Implements the buffer-chain queue: stores append bytes to write_buffer, opening a new buffer
 * through try_create_new_buffer when there is none or the last one has filled, and reads take
 * bytes from head through take_byte, which hands full buffers that have been read to their end
 * back to the shared spare list. A partly filled buffer stays in place even when read to its end,
 * so later stores continue in it; only full ones are dropped. The spare list is the one piece of
 * state shared between queues, and only get_buffer and free_buffer_list touch it, each under
 * spare_list_mutex. Problems in the chain are reported through warn rather than returned.
 */
#include "quen_socket/quen_socket_data_queue.h"

#include "quen_client_core/quen_client_debug_log.h"

// The spare list starts empty; buffers enter it only through free_buffer_list and are not deleted
// here.
quen_mutex private_socket_queue_buffer::spare_list_mutex;
private_socket_queue_buffer* private_socket_queue_buffer::empty_buffer_list = nullptr;

namespace {

const int kWarningCategory = 4;

// Logs "Warning in quen_socket_data_queue::<caller>, <complaint>".
void warn(const char* caller, const char* complaint) {
  Buffer message;
  message.append("Warning in quen_socket_data_queue::");
  message.append(caller);
  message.append(", ");
  message.append(complaint);
  library_code_notify(message.text, kWarningCategory, 0);
}

}  // namespace

// Pops the first spare buffer under the lock and allocates only when the list was empty, outside
// the lock so one queue's allocation does not hold up the others; the reset below applies to
// reused buffers too, which still carry whatever their last queue left in them.
private_socket_queue_buffer* private_socket_queue_buffer::get_buffer() {
  private_socket_queue_buffer* buffer = nullptr;
  {
    quen_mutex_lock lock(spare_list_mutex);
    buffer = empty_buffer_list;
    if (buffer != nullptr) empty_buffer_list = buffer->next;
  }
  if (buffer == nullptr) buffer = new private_socket_queue_buffer;
  buffer->filled = 0;
  buffer->read_pos = 0;
  buffer->next = nullptr;
  buffer->data[0] = '\0';
  return buffer;
}

// Walks to the end of list before locking, then splices the whole chain in front of the spare list
// in two assignments, so the lock is held briefly however long the list is.
void private_socket_queue_buffer::free_buffer_list(private_socket_queue_buffer* list) {
  if (list == nullptr) return;
  private_socket_queue_buffer* last = list;
  while (last->next != nullptr) last = last->next;
  quen_mutex_lock lock(spare_list_mutex);
  last->next = empty_buffer_list;
  empty_buffer_list = list;
}

quen_socket_data_queue::quen_socket_data_queue()
    : head(nullptr), write_buffer(nullptr), max_buffers(0), buffer_count(0), overflowed(0) {}

quen_socket_data_queue::~quen_socket_data_queue() { private_socket_queue_buffer::free_buffer_list(head); }

// The limit counts buffers, not bytes: with max_buffers 2 and two buffers queued, a third is
// refused even when the first has been read down to its last byte.
int quen_socket_data_queue::try_create_new_buffer() {
  if (max_buffers > 0 && buffer_count >= max_buffers) {
    overflowed = 1;
    return 0;
  }
  private_socket_queue_buffer* buffer = private_socket_queue_buffer::get_buffer();
  if (head == nullptr) {
    head = buffer;
  } else {
    // write_buffer, when set, is already the last buffer, so the walk is usually skipped;
    // otherwise it walks from head.
    private_socket_queue_buffer* last = write_buffer != nullptr ? write_buffer : head;
    while (last->next != nullptr) last = last->next;
    last->next = buffer;
  }
  write_buffer = buffer;
  ++buffer_count;
  // Cleared on success, so overflowed reflects only the latest attempt.
  overflowed = 0;
  return 1;
}

int quen_socket_data_queue::store(char byte) {
  // write_buffer is null both before the first store and right after a buffer fills, so either
  // case opens a new buffer; a refusal leaves the byte unstored and returns 0.
  if (write_buffer == nullptr && !try_create_new_buffer()) return 0;
  write_buffer->data[write_buffer->filled++] = byte;
  // Dropping write_buffer at exactly kCapacity, 4072 bytes, is what makes the next store add a
  // buffer, so filled does not pass kCapacity.
  if (write_buffer->filled == private_socket_queue_buffer::kCapacity) write_buffer = nullptr;
  return 1;
}

int quen_socket_data_queue::store(const char* data, int count) {
  int stored = 0;
  while (stored < count && store(data[stored])) ++stored;
  return stored;
}

int quen_socket_data_queue::store(const char* text) {
  if (text == nullptr) return 0;
  int stored = 0;
  while (text[stored] != '\0' && store(text[stored])) ++stored;
  return stored;
}

private_socket_queue_buffer* quen_socket_data_queue::readable_head(const char* caller) {
  if (head == nullptr) return nullptr;
  if (head->read_pos < head->filled) return head;
  if (head->next != nullptr) warn(caller, "top buffer empty in list of other buffers.");
  return nullptr;
}

bool quen_socket_data_queue::take_byte(char* byte, const char* caller) {
  private_socket_queue_buffer* buffer = head;
  if (buffer == nullptr || buffer->read_pos >= buffer->filled) return false;
  *byte = buffer->data[buffer->read_pos++];
  if (buffer->read_pos < buffer->filled) return true;
  if (buffer->filled < private_socket_queue_buffer::kCapacity) {
    // A partly filled buffer must be the last one.
    if (buffer->next != nullptr) warn(caller, "more buffers in list than expected.");
    return true;
  }
  head = buffer->next;
  if (write_buffer == buffer) write_buffer = nullptr;
  // next is cut first so free_buffer_list moves only this buffer, not the rest of the queue.
  buffer->next = nullptr;
  private_socket_queue_buffer::free_buffer_list(buffer);
  --buffer_count;
  // A buffer was freed, so a store the limit refused may now succeed.
  overflowed = 0;
  return true;
}

int quen_socket_data_queue::read_block(char* destination, int size) {
  const char* caller = "read_block()";
  // A null destination or an unreadable head returns 0 without touching the queue; a size of 0 or
  // less also returns 0.
  if (destination == nullptr || readable_head(caller) == nullptr) return 0;
  int count = 0;
  while (count < size && take_byte(&destination[count], caller)) ++count;
  return count;
}

int quen_socket_data_queue::get_line(Buffer& line) {
  const char* caller = "get_line()";
  line.clear();
  if (readable_head(caller) == nullptr) return 0;
  int count = 0;
  char byte;
  while (true) {
    // Checked before each byte, so at the limit the next byte, line feed or not, stays queued.
    if (line.length >= Buffer::kSize - 1) {
      warn(caller, "dest buffer full.");
      break;
    }
    // The line feed is consumed but neither counted nor appended; a queue that runs dry ends the
    // line the same way.
    if (!take_byte(&byte, caller) || byte == '\n') break;
    line.append_char(byte);
    ++count;
  }
  return count;
}

int quen_socket_data_queue::copy_text_without_remove(Buffer& text) {
  const char* caller = "copy_text_without_remove()";
  if (head == nullptr) return 1;
  if (readable_head(caller) == nullptr) return 0;
  text.clear();
  // Walks every buffer from head without moving read_pos, so the text stays queued.
  for (private_socket_queue_buffer* buffer = head; buffer != nullptr; buffer = buffer->next) {
    for (int i = buffer->read_pos; i < buffer->filled; ++i) {
      if (buffer->data[i] == '\0') {
        warn(caller, "bailing on data zero.");
        return 0;
      }
      text.append_char(buffer->data[i]);
      if (text.length >= Buffer::kSize - 1) {
        warn(caller, "dest buffer full.");
        return 0;
      }
    }
  }
  return 1;
}

int quen_socket_data_queue::is_empty() {
  if (head == nullptr) return 1;
  // A full head read to its end has already been dropped by take_byte, so only a lone head can be
  // read out here.
  return head->next == nullptr && head->read_pos == head->filled ? 1 : 0;
}

int quen_socket_data_queue::get_data_size() {
  // Returns 0 as soon as head has nothing left, without counting later buffers, the same test
  // readable_head makes.
  if (head == nullptr || head->read_pos == head->filled) return 0;
  int size = 0;
  for (private_socket_queue_buffer* buffer = head; buffer != nullptr; buffer = buffer->next) {
    size += buffer->filled - buffer->read_pos;
  }
  return size;
}

int quen_socket_data_queue::get_remaining_space() {
  // No limit, no meaningful room: the queue grows as needed.
  if (max_buffers <= 0) return -1;
  int used = 0;
  for (private_socket_queue_buffer* buffer = head; buffer != nullptr; buffer = buffer->next) {
    used += buffer->filled;
  }
  // Example: max_buffers 3 with two buffers holding 4072 and 100 bytes gives 12216 - 4172 = 8044,
  // bytes already read still counted.
  int space = max_buffers * private_socket_queue_buffer::kCapacity - used;
  if (space < 0) {
    warn("get_remaining_space()", "negative available space?");
    return 0;
  }
  return space;
}

void quen_socket_data_queue::clear() {
  private_socket_queue_buffer::free_buffer_list(head);
  head = nullptr;
  write_buffer = nullptr;
  buffer_count = 0;
  overflowed = 0;
}
