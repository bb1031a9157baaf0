// Drives a socket data queue with a stream of store, read, line, copy and
// clear operations taken from the input, and checks every result against a
// plain deque of the bytes that should be queued.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <string>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_socket/quen_socket_data_queue.h"

namespace {

// Prints the text of the failed condition before aborting, so the crash shows which property
// broke. The do/while(0) makes it a single statement, so it works after an unbraced if, as in
// check_stored and check_invariants.
#define CHECK(cond)                                    \
  do {                                                 \
    if (!(cond)) {                                     \
      fprintf(stderr, "check failed: %s\n", #cond);    \
      abort();                                         \
    }                                                  \
  } while (0)

// The model caps the lines it expects from get_line and copy_text_without_remove at this many
// characters.
const int kLineLimit = Buffer::kSize - 1;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  // Returns 0 once the input is used up, so reads past the end stay defined. At the end, length()
  // gives 0 and bytes() gives an empty string.
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Up to count bytes as they come; fewer at the end of the input.
  std::string bytes(size_t count) {
    // Clamped to what is left. pos_ never exceeds size_, so the subtraction cannot wrap.
    size_t n = count < size_ - pos_ ? count : size_ - pos_;
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  // A length up to about 3 buffers, spread so that small ones are common.
  int length() {
    // A first byte below 0x80 is the length itself, 0 to 127. With the top bit set, the low seven
    // bits count hundreds and the next byte is added: 0x83 then 0x05 gives 305. The largest length
    // is 127*100+255 = 12955.
    int high = byte();
    return (high & 0x80) ? (high & 0x7f) * 100 + byte() : high;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void check_stored(quen_socket_data_queue& queue, std::deque<char>& model, const std::string& offered,
                  int stored) {
  // A store may accept only a prefix of what it is offered, and never more. The model takes
  // exactly the accepted bytes. A short store must come with the overflow flag and a buffer limit.
  CHECK(stored >= 0 && stored <= static_cast<int>(offered.size()));
  model.insert(model.end(), offered.begin(), offered.begin() + stored);
  if (stored < static_cast<int>(offered.size())) CHECK(queue.overflowed == 1 && queue.max_buffers > 0);
}

void check_read_block(quen_socket_data_queue& queue, std::deque<char>& model, int size) {
  std::string block(static_cast<size_t>(size) + 1, '\0');
  int count = queue.read_block(&block[0], size);
  // Expects min(size, queued bytes), taken from the front in order. For example, 10 queued bytes
  // and a size of 305 give 10.
  int expected = size < static_cast<int>(model.size()) ? size : static_cast<int>(model.size());
  CHECK(count == expected);
  for (int i = 0; i < count; ++i) {
    CHECK(block[static_cast<size_t>(i)] == model.front());
    model.pop_front();
  }
}

void check_get_line(quen_socket_data_queue& queue, std::deque<char>& model) {
  Buffer line;
  int count = queue.get_line(line);
  std::string expected;
  // A line ends at the first newline, which is consumed but not returned, or at kLineLimit
  // characters, with the rest left queued. "ab\ncd" gives "ab" and leaves "cd".
  while (static_cast<int>(expected.size()) < kLineLimit && !model.empty()) {
    char c = model.front();
    model.pop_front();
    if (c == '\n') break;
    expected.push_back(c);
  }
  CHECK(count == static_cast<int>(expected.size()));
  CHECK(line.length == count);
  CHECK(memcmp(line.text, expected.data(), expected.size()) == 0);
}

void check_copy(quen_socket_data_queue& queue, const std::deque<char>& model) {
  Buffer text;
  text.append("untouched");
  // A queue that never had a buffer returns 1 and leaves text alone. Buffers that are all read
  // return 0 and also leave it alone. Otherwise text becomes the queued bytes up to the first NUL
  // or kLineLimit, with 0 if cut there and 1 if not. Nothing is removed, so the model is not
  // popped.
  bool had_buffer = queue.head != nullptr;
  int result = queue.copy_text_without_remove(text);
  if (!had_buffer) {
    CHECK(result == 1 && strcmp(text.text, "untouched") == 0);
    return;
  }
  if (model.empty()) {
    CHECK(result == 0 && strcmp(text.text, "untouched") == 0);
    return;
  }
  std::string expected;
  int expected_result = 1;
  for (char c : model) {
    if (c == '\0') {
      expected_result = 0;
      break;
    }
    expected.push_back(c);
    if (static_cast<int>(expected.size()) == kLineLimit) {
      expected_result = 0;
      break;
    }
  }
  CHECK(result == expected_result);
  CHECK(expected == text.text);
}

void check_invariants(quen_socket_data_queue& queue, const std::deque<char>& model) {
  CHECK(queue.get_data_size() == static_cast<int>(model.size()));
  CHECK(queue.is_empty() == (model.empty() ? 1 : 0));
  // With a limit, the buffer count and the remaining space stay within max_buffers buffers.
  // Without a limit, the remaining space is reported as -1.
  if (queue.max_buffers > 0) {
    CHECK(queue.buffer_count <= queue.max_buffers);
    int space = queue.get_remaining_space();
    CHECK(space >= 0 && space <= queue.max_buffers * private_socket_queue_buffer::kCapacity);
  } else {
    CHECK(queue.get_remaining_space() == -1);
  }
  int buffers = 0;
  // Each buffer keeps 0 <= read_pos <= filled <= capacity. Every buffer but the last is full, so
  // queued data is packed with no gaps. The list length must match buffer_count.
  for (private_socket_queue_buffer* b = queue.head; b != nullptr; b = b->next) {
    ++buffers;
    CHECK(b->read_pos >= 0 && b->read_pos <= b->filled && b->filled <= private_socket_queue_buffer::kCapacity);
    if (b->next != nullptr) CHECK(b->filled == private_socket_queue_buffer::kCapacity);
  }
  CHECK(buffers == queue.buffer_count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  disable_library_code_notify();
  Input input(data, size);
  quen_socket_data_queue queue;
  // Gives 0 to 4 buffers. A value of 0 means the queue has no limit.
  queue.max_buffers = input.byte() % 5;  // 0: no limit
  std::deque<char> model;
  while (!input.empty()) {
    // The invariants are checked after every one of the seven operations, not only at the end.
    switch (input.byte() % 7) {
      case 0: {
        std::string one(1, static_cast<char>(input.byte()));
        check_stored(queue, model, one, queue.store(one[0]));
        break;
      }
      case 1: {
        int count = input.length();
        std::string bytes = input.bytes(static_cast<size_t>(count));
        check_stored(queue, model, bytes, queue.store(bytes.data(), static_cast<int>(bytes.size())));
        break;
      }
      case 2: {
        std::string text = input.bytes(static_cast<size_t>(input.length()));
        // Cut at the first NUL, so the model offers what the C-string store can see.
        text = text.c_str();  // up to the first NUL
        check_stored(queue, model, text, queue.store(text.c_str()));
        break;
      }
      case 3:
        check_read_block(queue, model, input.length());
        break;
      case 4:
        check_get_line(queue, model);
        break;
      case 5:
        check_copy(queue, model);
        break;
      case 6:
        queue.clear();
        model.clear();
        break;
    }
    check_invariants(queue, model);
  }
  return 0;
}
