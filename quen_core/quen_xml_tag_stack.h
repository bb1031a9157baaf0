// The stack of open tag names shared by the XML reader and writer.
//
// One entry per open element, allocated when the tag is opened and freed
// when it is closed; the stack has no depth limit. The owner (a reader or a
// writer) holds the top pointer and frees what is left in its destructor.
// An entry belongs to the thread of its owner.

#ifndef QUEN_CORE_QUEN_XML_TAG_STACK_H
#define QUEN_CORE_QUEN_XML_TAG_STACK_H

struct quen_xml_tag_stack_entry {
  static const int kNameSize = 1000;

  char name[kNameSize];  // the tag text, cut to kNameSize - 1 characters
  quen_xml_tag_stack_entry* next;  // the entry below, or null
};

// Pushes a new entry holding name (at most 999 characters kept; a null name
// is kept as the empty text) on the stack whose top is *top.
void quen_xml_push_tag(quen_xml_tag_stack_entry** top, const char* name);

// Takes the top entry off the stack and returns it (the caller frees it with
// delete), or null when the stack is empty.
quen_xml_tag_stack_entry* quen_xml_pop_tag(quen_xml_tag_stack_entry** top);

// Frees every entry; *top becomes null.
void quen_xml_free_tag_stack(quen_xml_tag_stack_entry** top);

#endif  // QUEN_CORE_QUEN_XML_TAG_STACK_H
