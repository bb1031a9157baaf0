// The stack of open tag names shared by the XML reader and writer.

#include "quen_core/quen_xml_tag_stack.h"

#include <string.h>

void quen_xml_push_tag(quen_xml_tag_stack_entry** top, const char* name) {
  quen_xml_tag_stack_entry* entry = new quen_xml_tag_stack_entry;
  entry->name[0] = '\0';
  if (name) strncat(entry->name, name, quen_xml_tag_stack_entry::kNameSize - 1);
  entry->next = *top;
  *top = entry;
}

quen_xml_tag_stack_entry* quen_xml_pop_tag(quen_xml_tag_stack_entry** top) {
  quen_xml_tag_stack_entry* entry = *top;
  if (entry) *top = entry->next;
  return entry;
}

void quen_xml_free_tag_stack(quen_xml_tag_stack_entry** top) {
  while (quen_xml_tag_stack_entry* entry = quen_xml_pop_tag(top)) delete entry;
}
