/*
 * Tests quen_socket_data_queue. It stores bytes in a linked list of private_socket_queue_buffer
 * blocks of kCapacity bytes each. Reads start at head, and writes go into write_buffer. Buffers
 * that have been read or cleared go onto the static empty_buffer_list, guarded by
 * spare_list_mutex, and later stores take them back from there. The tests cover max_buffers and
 * the overflowed flag, line splitting, copies that leave the queue as it was, and the logged
 * warnings when the list is out of order. The last test runs two queues on separate threads
 * against the one shared spare list.
 */
#include "quen_socket/quen_socket_data_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

// Used to size data that ends exactly at, or just past, a buffer boundary.
const int kCapacity = private_socket_queue_buffer::kCapacity;

// Bytes that differ from their neighbours, so that lost or swapped bytes show.
std::string pattern(int size) {
  std::string text;
  for (int i = 0; i < size; ++i) text.push_back(static_cast<char>('a' + (i * 7) % 26));
  return text;
}

// Calls read_block until it returns 0 or less. Block sizes that differ from kCapacity (64, 1000,
// 3000, 4096, 5000, 999) make single reads cross buffer boundaries.
std::string read_all(quen_socket_data_queue& queue, int block) {
  std::string text;
  std::string chunk(static_cast<size_t>(block), '\0');
  int count;
  while ((count = queue.read_block(&chunk[0], block)) > 0) text.append(chunk, 0, static_cast<size_t>(count));
  return text;
}

// The spare list is shared by every queue in the process, so the walk holds spare_list_mutex to
// keep another thread from changing the links under it.
bool on_spare_list(const private_socket_queue_buffer* buffer) {
  quen_mutex_lock lock(private_socket_queue_buffer::spare_list_mutex);
  for (const private_socket_queue_buffer* spare = private_socket_queue_buffer::empty_buffer_list; spare != nullptr;
       spare = spare->next) {
    if (spare == buffer) return true;
  }
  return false;
}

// Exactly kCapacity bytes fill one buffer and leave write_buffer null, so a full buffer is not
// kept for writing. One more byte adds a second buffer, which becomes write_buffer. Without a
// buffer limit, remaining space is -1.
TEST(QuenSocketDataQueueTest, FillsBuffersOfFixedSize) {
  quen_socket_data_queue queue;
  EXPECT_EQ(1, queue.is_empty());
  std::string data = pattern(kCapacity);
  EXPECT_EQ(kCapacity, queue.store(data.data(), kCapacity));
  EXPECT_EQ(1, queue.buffer_count);
  EXPECT_EQ(nullptr, queue.write_buffer);
  EXPECT_EQ(1, queue.store('!'));
  EXPECT_EQ(2, queue.buffer_count);
  EXPECT_EQ(queue.head->next, queue.write_buffer);
  EXPECT_EQ(kCapacity + 1, queue.get_data_size());
  EXPECT_EQ(0, queue.is_empty());
  EXPECT_EQ(-1, queue.get_remaining_space());
}

// With one buffer allowed, a store of 5000 bytes keeps kCapacity of them, returns that count and
// sets overflowed. Every later store or new buffer is refused with 0. Draining the queue clears
// the flag and lets the next store through.
TEST(QuenSocketDataQueueTest, LimitRefusesBytesUntilABufferLeaves) {
  quen_socket_data_queue queue;
  queue.max_buffers = 1;
  std::string data = pattern(5000);
  EXPECT_EQ(kCapacity, queue.store(data.data(), 5000));
  EXPECT_EQ(1, queue.overflowed);
  EXPECT_EQ(0, queue.store('x'));
  EXPECT_EQ(0, queue.store("more"));
  EXPECT_EQ(0, queue.try_create_new_buffer());
  EXPECT_EQ(0, queue.get_remaining_space());

  EXPECT_EQ(data.substr(0, kCapacity), read_all(queue, 1000));
  EXPECT_EQ(0, queue.overflowed);
  EXPECT_EQ(4, queue.store("more"));
}

// A fully read buffer leaves the queue, so head becomes null, and goes to the spare list. The next
// store takes the same buffer back with filled and read_pos reset.
TEST(QuenSocketDataQueueTest, ReadBuffersGoToTheSpareListAndAreReused) {
  quen_socket_data_queue queue;
  std::string data = pattern(kCapacity);
  queue.store(data.data(), kCapacity);
  private_socket_queue_buffer* buffer = queue.head;
  EXPECT_EQ(data, read_all(queue, 4096));
  EXPECT_EQ(nullptr, queue.head);
  EXPECT_EQ(0, queue.buffer_count);
  EXPECT_EQ(1, queue.is_empty());
  EXPECT_TRUE(on_spare_list(buffer));

  queue.store('z');
  EXPECT_EQ(buffer, queue.head);  // the spare list hands out the newest spare first
  EXPECT_EQ(1, buffer->filled);
  EXPECT_EQ(0, buffer->read_pos);
  EXPECT_FALSE(on_spare_list(buffer));
}

// Storing 3 × kCapacity + 17 bytes one at a time needs 4 buffers: three full ones and one holding
// 17 bytes.
TEST(QuenSocketDataQueueTest, KeepsOrderAcrossBuffers) {
  quen_socket_data_queue queue;
  std::string data = pattern(3 * kCapacity + 17);
  for (char c : data) queue.store(c);
  EXPECT_EQ(4, queue.buffer_count);
  EXPECT_EQ(static_cast<int>(data.size()), queue.get_data_size());
  EXPECT_EQ(data, read_all(queue, 3000));
  // The partly filled last buffer stays for further writing.
  EXPECT_EQ(1, queue.buffer_count);
  EXPECT_EQ(0, queue.get_data_size());
  EXPECT_EQ(1, queue.is_empty());
  EXPECT_EQ(queue.head, queue.write_buffer);
}

// 2 × kCapacity + 1 bytes span three buffers. clear returns all of them to the spare list and
// resets the pointers and the count, but keeps max_buffers.
TEST(QuenSocketDataQueueTest, ClearGivesEveryBufferToTheSpareList) {
  quen_socket_data_queue queue;
  queue.max_buffers = 5;
  queue.store(pattern(2 * kCapacity + 1).c_str());
  ASSERT_EQ(3, queue.buffer_count);
  const private_socket_queue_buffer* buffers[] = {queue.head, queue.head->next, queue.head->next->next};
  queue.clear();
  for (const private_socket_queue_buffer* buffer : buffers) EXPECT_TRUE(on_spare_list(buffer));
  EXPECT_EQ(nullptr, queue.head);
  EXPECT_EQ(nullptr, queue.write_buffer);
  EXPECT_EQ(0, queue.buffer_count);
  EXPECT_EQ(5, queue.max_buffers);
  EXPECT_EQ(1, queue.is_empty());
}

TEST(QuenSocketDataQueueTest, RemainingSpaceCountsBytesAlreadyRead) {
  quen_socket_data_queue queue;
  queue.max_buffers = 2;
  EXPECT_EQ(2 * kCapacity, queue.get_remaining_space());
  std::string data = pattern(100);
  queue.store(data.data(), 100);
  EXPECT_EQ(data, read_all(queue, 64));
  // The single buffer is partly filled, so it stays after the read, and the 100 bytes already read
  // still take up its room.
  EXPECT_EQ(8044, queue.get_remaining_space());

  // No limit: no meaningful room to report.
  queue.max_buffers = 0;
  EXPECT_EQ(-1, queue.get_remaining_space());
}

// get_line splits only at line feeds. The line feed is dropped, but a carriage return before it
// stays. Text without a final line feed comes back as a last line. On an empty queue the result is
// 0 and the destination is emptied, so "old" is cleared.
TEST(QuenSocketDataQueueTest, LinesEndAtLineFeedsOrWhereTheDataEnds) {
  struct Case {
    std::string queued;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ab\r\ncd", {"ab\r", "cd"}},
      {"one\n\nthree\n", {"one", "", "three"}},
      {"\n", {""}},
      {"no line feed", {"no line feed"}},
  };
  for (const Case& c : cases) {
    quen_socket_data_queue queue;
    queue.store(c.queued.c_str());
    for (const std::string& expected : c.lines) {
      Buffer line;
      EXPECT_EQ(static_cast<int>(expected.size()), queue.get_line(line)) << c.queued;
      EXPECT_EQ(expected, std::string(line.text, static_cast<size_t>(line.length)));
    }
    EXPECT_EQ(0, queue.get_data_size()) << c.queued;
    Buffer line;
    line.append("old");
    EXPECT_EQ(0, queue.get_line(line));
    EXPECT_EQ(0, line.length);
  }
}

// A line longer than Buffer can hold is cut at kSize − 1 bytes, leaving room for the terminator,
// and a warning is logged. The next call returns the rest: kSize + 10 − (kSize − 1) = 11 bytes,
// and then "next".
TEST(QuenSocketDataQueueTest, LongLineIsCutAndItsRestStaysQueued) {
  quen_test::LogCapture log;
  quen_socket_data_queue queue;
  std::string data = pattern(Buffer::kSize + 10) + "\nnext";
  queue.store(data.c_str());
  Buffer line;
  EXPECT_EQ(Buffer::kSize - 1, queue.get_line(line));
  EXPECT_EQ(data.substr(0, Buffer::kSize - 1), line.text);
  EXPECT_EQ("Warning in quen_socket_data_queue::get_line(), dest buffer full.\n", log.text());
  EXPECT_EQ(11, queue.get_line(line));
  EXPECT_EQ(data.substr(Buffer::kSize - 1, 11), line.text);
  EXPECT_EQ(4, queue.get_line(line));
  EXPECT_STREQ("next", line.text);
}

// The copy stops at a zero byte, so "ab\0cd" gives "ab" with result 0. Text of kSize − 1 bytes
// fills the destination and also gives 0, even though all of it fits. In every case, read_all
// afterwards still returns all the queued bytes.
TEST(QuenSocketDataQueueTest, CopyLeavesTheQueueAsItWas) {
  quen_test::LogCapture log;
  struct Case {
    std::string queued;
    int result;
    std::string copied;
    std::string warning;
  };
  const std::string full = pattern(Buffer::kSize - 1);
  const Case cases[] = {
      {"line one\nline two", 1, "line one\nline two", ""},
      {pattern(kCapacity + 50), 1, pattern(kCapacity + 50), ""},
      {std::string("ab\0cd", 5), 0, "ab", "bailing on data zero."},
      {full, 0, full, "dest buffer full."},
      {full + "x", 0, full, "dest buffer full."},
  };
  for (const Case& c : cases) {
    quen_socket_data_queue queue;
    queue.store(c.queued.data(), static_cast<int>(c.queued.size()));
    std::string before = log.text();
    Buffer text;
    EXPECT_EQ(c.result, queue.copy_text_without_remove(text)) << c.queued.size();
    EXPECT_EQ(c.copied, text.text);
    // Only the log text added since this case began is compared, so each case sees just its own
    // warning.
    std::string logged = log.text().substr(before.size());
    EXPECT_EQ(c.warning.empty() ? ""
                                : "Warning in quen_socket_data_queue::copy_text_without_remove(), " + c.warning + "\n",
              logged);
    EXPECT_EQ(c.queued, read_all(queue, 999));
  }
}

// A queue with no buffers copies nothing, returns 1 and leaves the old text in place. A head
// buffer that has been read to its end returns 0, again without touching the text.
TEST(QuenSocketDataQueueTest, CopyOfAQueueWithoutBuffersLeavesTheTextAlone) {
  quen_socket_data_queue queue;
  Buffer text;
  text.append("kept");
  EXPECT_EQ(1, queue.copy_text_without_remove(text));
  EXPECT_STREQ("kept", text.text);

  queue.store("x");
  char byte;
  queue.read_block(&byte, 1);
  EXPECT_EQ(0, queue.copy_text_without_remove(text));  // head buffer read to its end
  EXPECT_STREQ("kept", text.text);
}

// The stored data sits behind an empty head, and every reader stops there. get_data_size then
// reports 0 while is_empty reports 0 (not empty), so the two disagree.
TEST(QuenSocketDataQueueTest, ReadsStopAtAnEmptyHeadWithBuffersBehindIt) {
  quen_test::LogCapture log;
  quen_socket_data_queue queue;
  // Misuse: a second new buffer behind an empty one.
  ASSERT_EQ(1, queue.try_create_new_buffer());
  ASSERT_EQ(1, queue.try_create_new_buffer());
  queue.store("data");
  char block[8];
  Buffer text;
  EXPECT_EQ(0, queue.read_block(block, sizeof(block)));
  EXPECT_EQ(0, queue.get_line(text));
  EXPECT_EQ(0, queue.copy_text_without_remove(text));
  EXPECT_EQ(0, queue.get_data_size());
  EXPECT_EQ(0, queue.is_empty());
  EXPECT_EQ(
      "Warning in quen_socket_data_queue::read_block(), top buffer empty in list of other buffers.\n"
      "Warning in quen_socket_data_queue::get_line(), top buffer empty in list of other buffers.\n"
      "Warning in quen_socket_data_queue::copy_text_without_remove(), top buffer empty in list of other buffers.\n",
      log.text());
}

// "cd" goes into the second buffer, but read_block returns only the first buffer's 2 bytes and
// logs that the list is longer than expected.
TEST(QuenSocketDataQueueTest, ReadsStopAtAPartlyFilledBufferThatIsNotTheLast) {
  quen_test::LogCapture log;
  quen_socket_data_queue queue;
  queue.store("ab");
  ASSERT_EQ(1, queue.try_create_new_buffer());  // misuse: the first buffer is not full
  queue.store("cd");
  char block[8];
  EXPECT_EQ(2, queue.read_block(block, sizeof(block)));
  EXPECT_EQ("Warning in quen_socket_data_queue::read_block(), more buffers in list than expected.\n", log.text());
}

// A null text or a zero count stores nothing and makes no buffer. A zero size or a null
// destination reads nothing, and all 3 stored bytes stay queued.
TEST(QuenSocketDataQueueTest, NothingHappensForEmptyArguments) {
  quen_socket_data_queue queue;
  EXPECT_EQ(0, queue.store(static_cast<const char*>(nullptr)));
  EXPECT_EQ(0, queue.store("abc", 0));
  EXPECT_EQ(0, queue.buffer_count);
  queue.store("abc");
  char block[4];
  EXPECT_EQ(0, queue.read_block(block, 0));
  EXPECT_EQ(0, queue.read_block(nullptr, 4));
  EXPECT_EQ(3, queue.get_data_size());
}

// Each thread stores three buffers' worth of data, reads it back and clears, 200 times over. Each
// round sends buffers through the shared spare list.
TEST(QuenSocketDataQueueTest, QueuesOnTwoThreadsShareTheSpareList) {
  // Each thread cycles buffers through the shared spare list many times;
  // a lost or doubly used buffer corrupts the data one of them reads back.
  auto cycle = [](char seed, bool* intact) {
    quen_socket_data_queue queue;
    std::string data;
    for (int i = 0; i < 3 * kCapacity; ++i) data.push_back(static_cast<char>(seed + i % 7));
    *intact = true;
    for (int round = 0; round < 200; ++round) {
      queue.store(data.data(), static_cast<int>(data.size()));
      if (read_all(queue, 5000) != data) *intact = false;
      queue.clear();
    }
  };
  bool first_intact = false;
  bool second_intact = false;
  std::thread first(cycle, 'a', &first_intact);
  std::thread second(cycle, 'A', &second_intact);
  first.join();
  second.join();
  EXPECT_TRUE(first_intact);
  EXPECT_TRUE(second_intact);
}

}  // namespace
