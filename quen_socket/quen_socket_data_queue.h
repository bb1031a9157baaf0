// A first-in first-out byte queue made of fixed-size buffers.
//
// quen_socket_data_queue stages bytes between a protocol engine and a
// socket: the engine stores, the sender reads blocks out. It also hands out
// text lines and copies its text without consuming it, for line-based
// protocols. Buffers never grow; a queue adds 4072-byte buffers as it fills
// and drops them as they are read. Dropped buffers go to one process-wide
// list of spare buffers and are reused, never handed back to the heap, so a
// long transfer allocates at most as many buffers as were ever queued at once.
//
// Thread safety: a queue belongs to one thread at a time. The spare list is
// shared by all queues and guarded by a lock, so queues owned by different
// threads may be used at the same time.

#ifndef QUEN_SOCKET_QUEN_SOCKET_DATA_QUEUE_H
#define QUEN_SOCKET_QUEN_SOCKET_DATA_QUEUE_H

#include "quen_core/quen_mutex.h"
#include "quen_core/quen_string.h"

// One buffer of a queue, or of the spare list.
struct private_socket_queue_buffer {
  static const int kCapacity = 4072;

  int filled;    // bytes stored in data so far
  int read_pos;  // next byte to read; read_pos == filled: nothing left
  private_socket_queue_buffer* next;
  char data[kCapacity];

  // A buffer from the spare list, or a newly allocated one, reset to
  // filled 0, read_pos 0, no next and a first data byte of 0. Never null
  // (allocation failure ends the process as operator new does).
  static private_socket_queue_buffer* get_buffer();

  // Moves every buffer of the list starting at list to the spare list. A
  // null list does nothing.
  static void free_buffer_list(private_socket_queue_buffer* list);

  // The spare list, which the queues of every thread share, and its lock.
  static quen_mutex spare_list_mutex;
  static private_socket_queue_buffer* empty_buffer_list GUARDED_BY(spare_list_mutex);
};

class quen_socket_data_queue {
 public:
  private_socket_queue_buffer* head;          // oldest buffer, read here
  private_socket_queue_buffer* write_buffer;  // last buffer while not full
  int max_buffers;   // limit on buffer_count; 0 or negative: no limit
  int buffer_count;  // buffers in the queue
  int overflowed;    // 1 after a store was refused because of the limit

  // An empty queue without a limit.
  quen_socket_data_queue();
  // Gives every buffer to the spare list.
  ~quen_socket_data_queue();
  quen_socket_data_queue(const quen_socket_data_queue&) = delete;
  quen_socket_data_queue& operator=(const quen_socket_data_queue&) = delete;

  // Stores one byte: 1, or 0 when the buffer limit refuses it.
  int store(char byte);
  // Stores count bytes of data in order; returns how many were stored
  // (fewer than count when the limit refused one).
  int store(const char* data, int count);
  // Stores text up to its NUL (not stored); returns how many characters
  // were stored. A null text stores nothing.
  int store(const char* text);

  // Appends an empty buffer and makes it the write buffer: 1, or 0 with
  // overflowed set when the limit is reached. store() calls it when there
  // is no buffer or the last one is full. Do not call it while the last
  // buffer is partly filled: reads stop, with a warning, at the end of a
  // partly filled buffer that is not the last.
  int try_create_new_buffer();

  // Moves up to size bytes out of the queue into destination and returns
  // their count.
  int read_block(char* destination, int size);

  // Takes the next line out of the queue into line (emptied first) and
  // returns the number of characters put there. The line feed that ends a
  // line is consumed but not stored; carriage returns are stored. Without a
  // line feed the rest of the queue is the line. A line longer than 5999
  // characters is cut there with a warning, its rest staying queued.
  int get_line(Buffer& line);

  // Copies the queued text into text without consuming it. Returns 1 when
  // all of it fitted (also for a queue without buffers, text then
  // untouched); 0 with text holding what was copied when a byte 0 or the
  // 5999-character limit stopped the copy; 0 with text untouched when the
  // head buffer has nothing left.
  int copy_text_without_remove(Buffer& text);

  // 1 when nothing is queued for reading.
  int is_empty();
  // Bytes waiting to be read.
  int get_data_size();
  // Bytes that can still be stored under the limit (bytes already read out
  // of a buffer still count as used); -1 when there is no limit.
  int get_remaining_space();

  // Gives every buffer to the spare list and resets the queue to empty
  // (max_buffers is kept).
  void clear();

 private:
  // The head buffer when it has bytes left to read; else null, with a
  // warning naming caller when other buffers follow an empty head.
  private_socket_queue_buffer* readable_head(const char* caller);
  // Takes the next byte out of the queue (head must be readable_head()).
  // Drops the head when it is full and now read to its end. Returns false
  // when the head had nothing left.
  bool take_byte(char* byte, const char* caller);
};

#endif  // QUEN_SOCKET_QUEN_SOCKET_DATA_QUEUE_H
