/*
 * Grows the array in push. When the array is full, push allocates a block twice the capacity,
 * copies the count pointers into it, frees the previous heap block (never inline_slots) and
 * switches data to the new block. For example, the 65th push moves from 64 inline slots to 128
 * heap slots. The destructor frees data only when it has left the inline slots.
 */
#include "quen_core/pointerarray.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quen_core/quen_notify.h"

VoidPointerArray::~VoidPointerArray() {
  if (data != inline_slots) free(data);
}

void VoidPointerArray::push(const void* p) {
  if (count == capacity) {
    int grown = capacity * 2;
    const void** block = static_cast<const void**>(malloc(sizeof(const void*) * grown));
    if (!block) {
      char message[128];
      snprintf(message, sizeof message,
               "Error in VoidPointerArray::push(), unable to grow to %d slots.", grown);
      library_code_notify(message, 1, 0);
      return;
    }
    memcpy(block, data, sizeof(const void*) * count);
    if (data != inline_slots) free(data);
    data = block;
    capacity = grown;
  }
  data[count++] = p;
}
